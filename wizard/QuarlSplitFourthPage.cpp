// CQuarlSplitFourthPage: Browse, the checks of Finish, the start of the split,
// the abort question and the completion.
#include "wizard/QuarlSplitFourthPage.h"

#include "engine/PdfHandler.h"
#include "platform/core/Text.h"
#include "platform/ui/UiServices.h"
#include "wizard/PagePaths.h"
#include "wizard/QuarlPropertySheet.h"
#include "wizard/SplitFinishDetailsDlg.h"

namespace {

constexpr int kLogo = 1051;
constexpr int kHeading = 1056;
constexpr int kFirstPage = 0;
constexpr char16_t kPdfFilter[] = u"Pdf Files (*.pdf)|*.pdf|All Files (*.*)|*.*||";
constexpr char16_t kInProgressText[] = u"Splitting is in progress. Please wait...";
constexpr char16_t kNameExistsText[] = u"File with this name already exists, choose another name.";

// The page count of a PDF file as the split reads it; 0 when it cannot be read.
int32_t ReadPageCount(const std::u16string& path) {
    CPdfHandler reader;
    reader.m_bContinue = true;
    if (!reader.OpenPdfFile(path)) return 0;
    int32_t count = 0;
    if (reader.ReadDocumentStructure()) count = reader.LoadPageList();
    reader.ClosePdfFile();
    return count;
}

}  // namespace

CQuarlSplitFourthPage::CQuarlSplitFourthPage() : CQuarlWizardPage(IDD, kLogo) {}

bool CQuarlSplitFourthPage::OnInitDialog() {
    CQuarlWizardPage::OnInitDialog();
    SetHeadingFont({kHeading});
    MapCommand(IDC_BROWSE, [this] { OnBrowseDestination(); });
    MapMessage(WM_SPLIT_DONE, [this](uintptr_t wParam, intptr_t lParam) { return OnSplitDone(wParam, lParam); });
    return true;
}

bool CQuarlSplitFourthPage::IsSplitRunning() const {
    const CQuarlPropertySheet* sheet = Sheet();
    return sheet && (sheet->m_job.IsRunning() || sheet->m_job.KeepGoing());
}

bool CQuarlSplitFourthPage::OnSetActive() {
    PostWizardButtons(platform::PSWIZB_BACK | platform::PSWIZB_FINISH);
    if (CQuarlPropertySheet* sheet = Sheet()) {
        sheet->SetFinishText(u"&Split");
        if (sheet->m_bSplitDone) {
            SetDlgItemText(IDC_DEST_EDIT, u"");
            sheet->m_bSplitDone = false;
        }
    }
    return CQuarlWizardPage::OnSetActive();
}

void CQuarlSplitFourthPage::OnBrowseDestination() {
    if (IsSplitRunning()) return;
    platform::FileDialogOptions options;
    options.filter = kPdfFilter;
    std::u16string path;
    platform::Services().GetSaveFileName(nullptr, options, path);
    if (path.empty()) return;
    SetDlgItemText(IDC_DEST_EDIT, WithPdfExtension(path));
}

bool CQuarlSplitFourthPage::Stay() {
    // A running split may have completed while a message box was open and
    // taken the wizard back to page 0; it stays there then.
    platform::PropertySheet* sheet = GetParentSheet();
    if (sheet && sheet->GetActivePage() == this) sheet->SetActivePage(this);
    return false;
}

bool CQuarlSplitFourthPage::Refuse(const std::u16string& message, unsigned flags) {
    platform::AfxMessageBox(message, flags);
    return Stay();
}

bool CQuarlSplitFourthPage::WouldNameExistingFile(const std::u16string& basePath) const {
    const CQuarlPropertySheet* sheet = Sheet();
    if (!sheet) return false;
    // Every part that the chosen mode can make of this source, counted as the
    // split counts them; the source itself is such a file too.
    const int64_t parts = sheet->m_job.CountSplitParts(ReadPageCount(sheet->m_job.GetSplitSource()));
    for (int64_t part = 1; part <= parts; ++part)
        if (PathAccessError(SplitPartPath(basePath, part)) == 0) return true;
    return false;
}

bool CQuarlSplitFourthPage::OnWizardFinish() {
    if (IsSplitRunning()) return Refuse(kInProgressText, platform::MB_OK | platform::MB_TOPMOST);
    const std::u16string typed = GetDlgItemText(IDC_DEST_EDIT);
    if (typed.empty()) return Refuse(u"Please select a location to save the splitted files.", platform::MB_OK);
    // A relative path is stored absolute, so that the outputs land where the
    // tests below looked.
    const std::u16string path = MakeAbsolutePath(typed);
    if (PathAccessError(path) == 0) return Refuse(kNameExistsText, platform::MB_OK | platform::MB_TOPMOST);
    if (WouldNameExistingFile(path)) return Refuse(kNameExistsText, platform::MB_OK | platform::MB_TOPMOST);
    if (const int error = TestCreateFile(path))
        return Refuse(PathErrorMessage(path, error), platform::MB_OK | platform::MB_TOPMOST);
    StartSplit(path);
    return Stay();
}

void CQuarlSplitFourthPage::StartSplit(const std::u16string& basePath) {
    CQuarlPropertySheet* sheet = Sheet();
    if (!sheet) return;
    CSplitMergeJob& job = sheet->m_job;
    job.SetSplitDestination(basePath);
    if (QPushButton* cancel = sheet->Button(platform::IDCANCEL)) cancel->setText(QStringLiteral("Cancel"));
    if (!sheet->m_pProgressWnd) {
        auto* progress = new CQuarlProgressAnimate;
        // The window only shows progress: the keyboard stays with the wizard,
        // whose Cancel button aborts the split.
        progress->setAttribute(Qt::WA_ShowWithoutActivating);
        progress->Create(this);
        sheet->m_pProgressWnd = progress;
        progress->m_stcStatus.SetWindowText(kInProgressText);
    }
    sheet->m_pProgressWnd->ShowWindow(platform::SW_SHOW);
    sheet->m_pProgressWnd->CenterWindow();

    job.m_pNotifyWnd = this;
    job.SetKeepGoing(true);
    sheet->m_bSplitDone = false;
    job.m_writer.m_pOwner = sheet;
    if (!job.StartWorker(&SplitWorkerThread)) {
        // No thread could be started: nothing runs, so end as a failed split.
        const std::string failed = kSplitFailedText;
        OnSplitDone(reinterpret_cast<uintptr_t>(failed.c_str()), 0);
    }
}

intptr_t CQuarlSplitFourthPage::OnSplitDone(uintptr_t wParam, intptr_t /*lParam*/) {
    CQuarlPropertySheet* sheet = Sheet();
    if (!sheet) return 1;
    const std::u16string status = DeliverFinishedJob(wParam);

    {
        CSplitFinishDetailsDlg summary(sheet);
        summary.SetStatusText(status);
        summary.SetSourceFile(sheet->GetCurrentSource());
        summary.m_pOutputList = sheet->m_pOutputNames;
        summary.SetDestFolder(sheet->GetResultFolder());
        summary.DoModal();
    }

    sheet->ClearKeepGoing();
    sheet->SetActivePage(kFirstPage);
    if (QPushButton* cancel = sheet->Button(platform::IDCANCEL)) cancel->setText(QStringLiteral("&Close"));
    sheet->m_bSplitDone = true;
    return 1;
}

bool CQuarlSplitFourthPage::OnQueryCancel() {
    if (IsSplitRunning()) {
        if (platform::AfxMessageBox(u"Splitting is in progress, Abort Split?",
                                    platform::MB_YESNO | platform::MB_TOPMOST) == platform::IDYES)
            Sheet()->ClearKeepGoing();
        return false;
    }
    return AskCloseApplication();
}

intptr_t CQuarlSplitFourthPage::OnWizardBack() {
    if (IsSplitRunning()) {
        Stay();
        return -1;
    }
    return 0;
}
