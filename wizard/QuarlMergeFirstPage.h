// CQuarlMergeFirstPage: page 4 of the wizard: the files to merge and their page
// ranges.
#pragma once

#include "wizard/QuarlWizardPage.h"

class CQuarlMergeFirstPage : public CQuarlWizardPage {
    Q_OBJECT
public:
    enum { IDD = 133 };
    CQuarlMergeFirstPage();
};
