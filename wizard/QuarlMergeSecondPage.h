// CQuarlMergeSecondPage: page 5 of the wizard: the order of the merge entries.
#pragma once

#include "wizard/QuarlWizardPage.h"

class CQuarlMergeSecondPage : public CQuarlWizardPage {
    Q_OBJECT
public:
    enum { IDD = 134 };
    CQuarlMergeSecondPage();
};
