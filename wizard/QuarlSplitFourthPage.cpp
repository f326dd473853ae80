// CQuarlSplitFourthPage: Browse, the checks of Finish and the split's summary;
// the start, abort and end of the job are the page base's steps.
#include "wizard/QuarlSplitFourthPage.h"

#include "engine/PdfHandler.h"
#include "platform/core/Files.h"
#include "platform/core/Text.h"
#include "platform/ui/UiServices.h"
#include "wizard/PagePaths.h"
#include "wizard/QuarlPropertySheet.h"
#include "wizard/SplitFinishDetailsDlg.h"

namespace {

constexpr int kLogo = 1051;
constexpr int kHeading = 1056;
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

// The split's side of the shared job steps: Finish reads "&Split"; the page
// views a job as running while the keep-going flag is set too; after a split
// pages 1 and 3 start with empty paths.
const JobPageKind kSplitJob{
    u"&Split",
    CQuarlSplitFourthPage::IDC_DEST_EDIT,
    &SplitWorkerThread,
    kInProgressText,
    u"Splitting is in progress, Abort Split?",
    kSplitFailedText,
    /*keepGoingMeansRunning=*/true,
    &CQuarlPropertySheet::m_bSplitDone,
    [](CQuarlPropertySheet& sheet) -> CQuarlWizardPage& { return sheet.m_pageSplitSource; },
};

}  // namespace

CQuarlSplitFourthPage::CQuarlSplitFourthPage() : CQuarlWizardPage(IDD, kLogo) { SetJobKind(kSplitJob); }

bool CQuarlSplitFourthPage::OnInitDialog() {
    CQuarlWizardPage::OnInitDialog();
    SetHeadingFont({kHeading});
    MapCommand(IDC_BROWSE, [this] { OnBrowseDestination(); });
    MapMessage(WM_SPLIT_DONE, [this](uintptr_t wParam, intptr_t lParam) { return OnSplitDone(wParam, lParam); });
    return true;
}

void CQuarlSplitFourthPage::OnBrowseDestination() {
    if (IsJobRunning()) return;
    platform::FileDialogOptions options;
    options.filter = kPdfFilter;
    std::u16string path;
    platform::Services().GetSaveFileName(nullptr, options, path);
    if (path.empty()) return;
    SetDlgItemText(IDC_DEST_EDIT, WithPdfExtension(path));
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
    if (RefuseSecondStart()) return false;
    const std::u16string typed = GetDlgItemText(IDC_DEST_EDIT);
    if (typed.empty()) return Refuse(u"Please select a location to save the splitted files.", platform::MB_OK);
    // A relative path is stored absolute, so that the outputs land where the
    // tests below looked.
    const std::u16string path = MakeAbsolutePath(typed);
    if (PathAccessError(path) == 0) return Refuse(kNameExistsText, platform::MB_OK | platform::MB_TOPMOST);
    // The parts are counted from the source's pages, read here: a source that
    // became a folder, a pipe or a device since it was chosen is refused as
    // the source page refuses it, before anything opens it.
    if (const CQuarlPropertySheet* sheet = Sheet(); sheet != nullptr) {
        const std::u16string source = sheet->m_job.GetSplitSource();
        if (const int error = platform::RegularFileError(source); platform::IsNotARegularFile(error))
            return Refuse(PathErrorMessage(source, error), platform::MB_OK | platform::MB_TOPMOST);
    }
    if (WouldNameExistingFile(path)) return Refuse(kNameExistsText, platform::MB_OK | platform::MB_TOPMOST);
    if (const int error = TestCreateFile(path))
        return Refuse(PathErrorMessage(path, error), platform::MB_OK | platform::MB_TOPMOST);
    if (CQuarlPropertySheet* sheet = Sheet()) sheet->m_job.SetSplitDestination(path);
    StartJob();
    return Stay();
}

intptr_t CQuarlSplitFourthPage::OnSplitDone(uintptr_t wParam, intptr_t /*lParam*/) { return OnJobDone(wParam); }

void CQuarlSplitFourthPage::ShowJobSummary(const std::u16string& status) {
    CQuarlPropertySheet* sheet = Sheet();
    CSplitFinishDetailsDlg summary(sheet);
    summary.SetStatusText(status);
    summary.SetSourceFile(sheet->GetCurrentSource());
    summary.m_pOutputList = sheet->m_pOutputNames;
    summary.SetDestFolder(sheet->GetResultFolder());
    summary.DoModal();
}
