// CQuarlMergeThirdPage: page 6 of the wizard: the merged output file, the start of
// the merge and its completion.
#pragma once

#include "wizard/QuarlWizardPage.h"

class CQuarlMergeThirdPage : public CQuarlWizardPage {
    Q_OBJECT
public:
    enum { IDD = 135 };
    CQuarlMergeThirdPage();
};
