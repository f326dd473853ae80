// CQuarlMergeThirdPage: the output file, starting the merge, abort and the merge completion.
#include "wizard/QuarlMergeThirdPage.h"

#include <QPushButton>

#include "platform/core/Text.h"
#include "platform/ui/UiServices.h"
#include "wizard/MergeFinishDetailsDlg.h"
#include "wizard/PagePaths.h"
#include "wizard/QuarlPropertySheet.h"

namespace {
constexpr int kLogo = 1054;
constexpr char16_t kPdfFilter[] = u"Pdf Files (*.pdf)|*.pdf|All Files (*.*)|*.*||";
constexpr char16_t kMergeRunningText[] = u"Merging is in progress. Please wait...";
}  // namespace

CQuarlMergeThirdPage::CQuarlMergeThirdPage() : CQuarlWizardPage(IDD, kLogo) {
    MapMessage(WM_MERGE_DONE, [this](uintptr_t wParam, intptr_t lParam) { return OnMergeDone(wParam, lParam); });
}

bool CQuarlMergeThirdPage::IsJobRunning() const {
    const CQuarlPropertySheet* sheet = Sheet();
    return sheet && sheet->m_job.IsRunning();
}

bool CQuarlMergeThirdPage::OnInitDialog() {
    CQuarlWizardPage::OnInitDialog();
    MapCommand(IDC_BROWSE, [this] { OnBrowseMergeOutput(); });
    platform::PushButton::EnableWinXPTheme(true);
    if (auto* browse = Item<platform::PushButton>(IDC_BROWSE))
        browse->SetTooltip(QStringLiteral("Browse for merge destination"));
    SetHeadingFont({IDC_HEADING});
    return true;
}

bool CQuarlMergeThirdPage::OnSetActive() {
    PostWizardButtons(platform::PSWIZB_BACK | platform::PSWIZB_FINISH);
    if (CQuarlPropertySheet* sheet = Sheet()) {
        sheet->SetFinishText(u"&Merge");
        if (sheet->m_bMergeDone) {
            SetDlgItemText(IDC_OUTPUT, u"");
            sheet->m_bMergeDone = false;
        }
    }
    return CQuarlWizardPage::OnSetActive();
}

void CQuarlMergeThirdPage::OnBrowseMergeOutput() {
    if (IsJobRunning()) return;
    platform::FileDialogOptions options;
    options.filter = kPdfFilter;
    std::u16string path;
    platform::Services().GetSaveFileName(this, options, path);
    m_strOutputPath = WithPdfExtension(path);
    SetDlgItemText(IDC_OUTPUT, m_strOutputPath);
}

bool CQuarlMergeThirdPage::Refuse(const std::u16string& text) {
    platform::AfxMessageBox(text, platform::MB_OK | platform::MB_TOPMOST);
    if (platform::PropertySheet* sheet = GetParentSheet()) sheet->SetActivePage(this);
    return false;
}

bool CQuarlMergeThirdPage::OnWizardFinish() {
    CQuarlPropertySheet* sheet = Sheet();
    if (!sheet) return false;
    const std::u16string path = GetDlgItemText(IDC_OUTPUT);
    if (sheet->m_job.IsRunning()) return Refuse(kMergeRunningText);
    if (path.empty()) return Refuse(u"Select a location to save the merged file.");
    // An existing file is never replaced, a source of the merge included.
    if (PathAccessError(path) == 0) return Refuse(u"File with this name already exists, choose another name.");
    if (const int errorNumber = TestCreateFile(path); errorNumber != 0) return Refuse(PathErrorMessage(path, errorNumber));

    CSplitMergeJob& job = sheet->m_job;
    job.SetMergeOutput(MakeAbsolutePath(path));
    if (QPushButton* cancel = sheet->Button(platform::IDCANCEL)) cancel->setText(QStringLiteral("Cancel"));
    if (!sheet->m_pProgressWnd) {
        auto* progress = new CQuarlProgressAnimate;
        progress->Create(this);
        progress->m_stcStatus.SetWindowText(kMergeRunningText);
        sheet->m_pProgressWnd = progress;
    }
    sheet->m_pProgressWnd->ShowWindow(platform::SW_SHOW);
    sheet->m_pProgressWnd->CenterWindow();

    job.SetKeepGoing(true);
    job.m_pNotifyWnd = this;
    sheet->m_bMergeDone = false;
    job.m_writer.m_pOwner = sheet;
    if (job.StartWorker(MergeWorkerThread)) {
        sheet->SetActivePage(this);
    } else {
        // No thread could be started: nothing runs, so end as a failed merge.
        const std::string failed = kMergeFailedText;
        OnMergeDone(reinterpret_cast<uintptr_t>(failed.c_str()), 0);
    }
    return false;
}

intptr_t CQuarlMergeThirdPage::OnMergeDone(uintptr_t wParam, intptr_t) {
    CQuarlPropertySheet* sheet = Sheet();
    if (!sheet) return 1;
    const std::u16string status = DeliverFinishedJob(wParam);

    CMergeFinishDetailsDlg summary(sheet);
    summary.SetStatusText(status);
    summary.SetDestFolder(sheet->GetResultFolder());
    summary.m_pSourceList = sheet->m_pMergeSourceList;
    summary.m_pOutputList = sheet->m_pOutputNames;
    summary.DoModal();

    sheet->SetActivePage(0);
    if (QPushButton* cancel = sheet->Button(platform::IDCANCEL)) cancel->setText(QStringLiteral("&Close"));
    sheet->m_bMergeDone = true;
    return 1;
}

bool CQuarlMergeThirdPage::OnQueryCancel() {
    if (IsJobRunning()) {
        if (platform::AfxMessageBox(u"Merging is in progress. Abort Merge?",
                                    platform::MB_YESNO | platform::MB_TOPMOST) != platform::IDNO) {
            if (CQuarlPropertySheet* sheet = Sheet()) sheet->ClearKeepGoing();
        }
        return false;
    }
    return AskCloseApplication();
}

intptr_t CQuarlMergeThirdPage::OnWizardBack() {
    if (IsJobRunning()) {
        if (platform::PropertySheet* sheet = GetParentSheet()) sheet->SetActivePage(this);
        return -1;
    }
    return 0;
}
