// CQuarlMergeThirdPage: the output file, the checks of "&Merge" and the merge's
// summary; the start, abort and end of the job are the page base's steps.
#include "wizard/QuarlMergeThirdPage.h"

#include "platform/core/Text.h"
#include "platform/ui/UiServices.h"
#include "wizard/MergeFinishDetailsDlg.h"
#include "wizard/PagePaths.h"
#include "wizard/QuarlPropertySheet.h"

namespace {
constexpr int kLogo = 1054;
constexpr char16_t kPdfFilter[] = u"Pdf Files (*.pdf)|*.pdf|All Files (*.*)|*.*||";
constexpr unsigned kRefusal = platform::MB_OK | platform::MB_TOPMOST;

// The merge's side of the shared job steps: Finish reads "&Merge"; a merge
// runs from its start to the end of its completion; after it pages 4 and 6
// start empty.
const JobPageKind kMergeJob{
    u"&Merge",
    CQuarlMergeThirdPage::IDC_OUTPUT,
    &MergeWorkerThread,
    u"Merging is in progress. Please wait...",
    u"Merging is in progress. Abort Merge?",
    kMergeFailedText,
    /*keepGoingMeansRunning=*/false,
    &CQuarlPropertySheet::m_bMergeDone,
    [](CQuarlPropertySheet& sheet) -> CQuarlWizardPage& { return sheet.m_pageMergeFiles; },
};
}  // namespace

CQuarlMergeThirdPage::CQuarlMergeThirdPage() : CQuarlWizardPage(IDD, kLogo) {
    SetJobKind(kMergeJob);
    MapMessage(WM_MERGE_DONE, [this](uintptr_t wParam, intptr_t lParam) { return OnMergeDone(wParam, lParam); });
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

void CQuarlMergeThirdPage::OnBrowseMergeOutput() {
    if (IsJobRunning()) return;
    platform::FileDialogOptions options;
    options.filter = kPdfFilter;
    std::u16string path;
    platform::Services().GetSaveFileName(this, options, path);
    m_strOutputPath = WithPdfExtension(path);
    SetDlgItemText(IDC_OUTPUT, m_strOutputPath);
}

bool CQuarlMergeThirdPage::OnWizardFinish() {
    CQuarlPropertySheet* sheet = Sheet();
    if (!sheet || RefuseSecondStart()) return false;
    const std::u16string path = GetDlgItemText(IDC_OUTPUT);
    if (path.empty()) return Refuse(u"Select a location to save the merged file.", kRefusal);
    // An existing entry is never replaced, a source of the merge or a link
    // (dangling or not) included.
    if (NameIsTaken(path)) return Refuse(u"File with this name already exists, choose another name.", kRefusal);
    if (NameTooLong(MakeAbsolutePath(path))) return Refuse(u"File name is too long.", kRefusal);
    if (const int errorNumber = TestCreateFile(path); errorNumber != 0)
        return Refuse(PathErrorMessage(path, errorNumber), kRefusal);
    sheet->m_job.SetMergeOutput(MakeAbsolutePath(path));
    StartJob();
    return Stay();
}

intptr_t CQuarlMergeThirdPage::OnMergeDone(uintptr_t wParam, intptr_t) { return OnJobDone(wParam); }

void CQuarlMergeThirdPage::ShowJobSummary(const std::u16string& status, const JobDelivery& /*delivery*/) {
    CQuarlPropertySheet* sheet = Sheet();
    // The summary lists the entries in merge order: those left out with the
    // reason, and those that the merged file holds when it arrived; the
    // status names the first entries left out.
    const bool delivered = sheet->m_pOutputNames && !sheet->m_pOutputNames->empty();
    const MergeOutcomeList merged = sheet->m_job.MergeOutcomes(delivered);
    CMergeFinishDetailsDlg summary(sheet);
    summary.SetStatusText(MergeStatusText(status, sheet->m_job.m_lstSkippedEntries));
    summary.SetDestFolder(sheet->GetResultFolder());
    summary.m_pSourceList = &merged;
    summary.m_pOutputList = sheet->m_pOutputNames;
    summary.DoModal();
}
