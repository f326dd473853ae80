// CQuarlSplitThirdPage: page 2 of the wizard: how the source is split.
#pragma once

#include "wizard/QuarlWizardPage.h"

class CQuarlSplitThirdPage : public CQuarlWizardPage {
    Q_OBJECT
public:
    enum { IDD = 131 };
    CQuarlSplitThirdPage();
};
