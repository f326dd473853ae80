// CQuarlSplitFourthPage: page 3 of the wizard: the base output file, the start of
// the split and its completion.
#pragma once

#include "wizard/QuarlWizardPage.h"

class CQuarlSplitFourthPage : public CQuarlWizardPage {
    Q_OBJECT
public:
    enum { IDD = 132 };
    CQuarlSplitFourthPage();
};
