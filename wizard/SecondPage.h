// CSecondPage: page 1 of the wizard: the one PDF file to split.
#pragma once

#include "wizard/QuarlWizardPage.h"

class CSecondPage : public CQuarlWizardPage {
    Q_OBJECT
public:
    enum { IDD = 130 };
    CSecondPage();
};
