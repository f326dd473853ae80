// CQuarlSplitFourthPage: Browse, the checks of Finish and the split's summary;
// the start, abort and end of the job are the page base's steps.
#include "wizard/QuarlSplitFourthPage.h"

#include <algorithm>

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
constexpr char16_t kNameTooLongText[] = u"File name is too long.";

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

int64_t CQuarlSplitFourthPage::CountPossibleParts() const {
    const CQuarlPropertySheet* sheet = Sheet();
    if (!sheet) return 1;
    return std::max<int64_t>(1, sheet->m_job.CountSplitParts(ReadPageCount(sheet->m_job.GetSplitSource())));
}

bool CQuarlSplitFourthPage::WouldNameExistingFile(const std::u16string& basePath, int64_t parts) {
    for (int64_t part = 1; part <= parts; ++part)
        if (NameIsTaken(SplitPartPath(basePath, part))) return true;
    return false;
}

bool CQuarlSplitFourthPage::OnWizardFinish() {
    if (RefuseSecondStart()) return false;
    const std::u16string typed = GetDlgItemText(IDC_DEST_EDIT);
    if (typed.empty()) return Refuse(u"Please select a location to save the splitted files.", platform::MB_OK);
    // A relative path is stored absolute, so that the outputs land where the
    // tests below looked.
    const std::u16string path = MakeAbsolutePath(typed);
    constexpr unsigned kRefusal = platform::MB_OK | platform::MB_TOPMOST;
    if (NameIsTaken(path)) return Refuse(kNameExistsText, kRefusal);
    // The parts are counted from the source's pages, read here: a source that
    // became a folder, a pipe or a device since it was chosen is refused as
    // the source page refuses it, before anything opens it.
    if (const CQuarlPropertySheet* sheet = Sheet(); sheet != nullptr) {
        const std::u16string source = sheet->m_job.GetSplitSource();
        if (const int error = platform::RegularFileError(source); platform::IsNotARegularFile(error))
            return Refuse(PathErrorMessage(source, error), kRefusal);
    }
    // The part with the highest number has the longest name of all.
    const int64_t parts = CountPossibleParts();
    if (NameTooLong(path) || NameTooLong(SplitPartPath(path, parts))) return Refuse(kNameTooLongText, kRefusal);
    if (WouldNameExistingFile(path, parts)) return Refuse(kNameExistsText, kRefusal);
    if (const int error = TestCreateFile(path)) return Refuse(PathErrorMessage(path, error), kRefusal);
    if (CQuarlPropertySheet* sheet = Sheet()) sheet->m_job.SetSplitDestination(path);
    StartJob();
    return Stay();
}

intptr_t CQuarlSplitFourthPage::OnSplitDone(uintptr_t wParam, intptr_t /*lParam*/) { return OnJobDone(wParam); }

void CQuarlSplitFourthPage::ShowJobSummary(const std::u16string& status, const JobDelivery& delivery) {
    CQuarlPropertySheet* sheet = Sheet();
    CSplitFinishDetailsDlg summary(sheet);
    summary.SetStatusText(status);
    summary.SetSourceFile(sheet->GetCurrentSource());
    // The worker finishes the parts in their order and stops at the first
    // that fails: the finished ones are parts 1, 2, 3 ... by their place.
    summary.SetParts(delivery.outputs);
    summary.m_pOutputList = sheet->m_pOutputNames;
    summary.SetDestFolder(sheet->GetResultFolder());
    summary.DoModal();
}
