// CFirstPage: page 0 of the wizard: split one PDF file or merge several. Next
// sends the wizard into the split branch (page 1) or the merge branch (page 4).
#pragma once

#include "wizard/QuarlWizardPage.h"

class CFirstPage : public CQuarlWizardPage {
    Q_OBJECT
public:
    enum { IDD = 129 };
    CFirstPage();

    bool OnInitDialog() override;
    bool OnSetActive() override;
    intptr_t OnWizardNext() override;

    int m_nChoice = 0;  // 0 split, 1 merge

    // The last page of the split branch: selecting it lets the standard Next
    // land on the first page of the merge branch.
    static constexpr int kSplitDestinationPage = 3;
};
