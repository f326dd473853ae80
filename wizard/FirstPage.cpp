// CFirstPage: the choice between split and merge, and the jump to a branch.
#include "wizard/FirstPage.h"

#include "wizard/ProductSettings.h"
#include "wizard/QuarlPropertySheet.h"

namespace {
constexpr int kSplitRadio = 1018;
constexpr int kMergeRadio = 1019;
constexpr int kOptionsGroup = 1068;
constexpr int kLogo = 1047;
}  // namespace

CFirstPage::CFirstPage() : CQuarlWizardPage(IDD, kLogo) {}

bool CFirstPage::OnInitDialog() {
    CQuarlWizardPage::OnInitDialog();
    CheckDlgButton(kSplitRadio, true);
    CheckDlgButton(kMergeRadio, false);
    m_nChoice = 0;
    SetHeadingFont({kSplitRadio, kMergeRadio, kOptionsGroup});
    return true;
}

bool CFirstPage::OnSetActive() {
    PostWizardButtons(platform::PSWIZB_NEXT);
    if (CQuarlPropertySheet* sheet = Sheet()) {
        sheet->ClearKeepGoing();
        sheet->SetTitle(product::kApplicationName, 0);
    }
    return CQuarlWizardPage::OnSetActive();
}

intptr_t CFirstPage::OnWizardNext() {
    if (IsDlgButtonChecked(kSplitRadio))
        m_nChoice = 0;
    else if (IsDlgButtonChecked(kMergeRadio))
        m_nChoice = 1;
    platform::PropertySheet* sheet = GetParentSheet();
    if (!sheet) return 0;
    // Selecting the page before the target lets the standard Next land on it.
    if (m_nChoice == 0)
        sheet->SetActivePage(0);
    else if (m_nChoice == 1)
        sheet->SetActivePage(kSplitDestinationPage);
    return 0;
}
