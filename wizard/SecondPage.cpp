// CSecondPage: set-up, Browse, and the checks of Next.
#include "wizard/SecondPage.h"

#include "platform/core/Files.h"
#include "platform/core/Text.h"
#include "platform/ui/Controls.h"
#include "platform/ui/UiServices.h"
#include "wizard/PagePaths.h"
#include "wizard/QuarlPropertySheet.h"

namespace {
constexpr int kLogo = 1049;
constexpr int kHeading = 1055;
constexpr char16_t kPdfFilter[] = u"Pdf Files (*.pdf)|*.pdf|All Files (*.*)|*.*||";
}  // namespace

CSecondPage::CSecondPage() : CQuarlWizardPage(IDD, kLogo) {}

bool CSecondPage::OnInitDialog() {
    CQuarlWizardPage::OnInitDialog();
    platform::PushButton::EnableWinXPTheme(true);
    if (auto* browse = Item<platform::PushButton>(IDC_BROWSE))
        browse->SetTooltip(QStringLiteral("Browse for source pdf file"));
    SetHeadingFont({kHeading});
    MapCommand(IDC_BROWSE, [this] { OnBrowseSource(); });
    return true;
}

bool CSecondPage::OnSetActive() {
    PostWizardButtons(platform::PSWIZB_BACK | platform::PSWIZB_NEXT);
    // Once after a finished split the next one starts from an empty path.
    if (TakeJobEnded()) SetDlgItemText(IDC_SOURCE_EDIT, u"");
    return CQuarlWizardPage::OnSetActive();
}

void CSecondPage::OnBrowseSource() {
    platform::FileDialogOptions options;
    options.title = u"Select.PDF file";
    options.filter = kPdfFilter;
    std::vector<std::u16string> paths;
    platform::Services().GetOpenFileNames(nullptr, options, paths);
    // Cancel empties the edit, as the dialog's path name is then empty.
    SetDlgItemText(IDC_SOURCE_EDIT, paths.empty() ? std::u16string() : paths.front());
}

std::u16string CSecondPage::FormatSizeText(int64_t size) {
    if (size < 0) size = 0;
    return platform::FormatText(u"%d bytes (%d KB)", {size, size / 1024});
}

intptr_t CSecondPage::Refuse(const std::u16string& message) {
    platform::AfxMessageBox(message, platform::MB_OK | platform::MB_TOPMOST);
    if (platform::PropertySheet* sheet = GetParentSheet()) sheet->SetActivePage(0);
    FocusRefusedItem(IDC_SOURCE_EDIT);
    return 0;
}

intptr_t CSecondPage::OnWizardNext() {
    const std::u16string typed = GetDlgItemText(IDC_SOURCE_EDIT);
    if (typed.empty()) return Refuse(u"Please select a PDF file to split");

    if (!HasPdfExtension(typed)) return Refuse(u"Select a valid PDF file to split");

    // A relative path is stored absolute, so that the job reads the file the
    // test below found whatever the current folder is later.
    const std::u16string path = MakeAbsolutePath(typed);
    // Only a regular file is a source: a folder, a named pipe or a device is
    // refused like a missing file, with the system's reason.
    int64_t size = 0;
    if (const int error = platform::RegularFileError(path, &size)) return Refuse(PathErrorMessage(path, error));

    CQuarlPropertySheet* sheet = Sheet();
    if (!sheet) return 0;
    sheet->m_job.SetSplitSource(path);
    sheet->m_pageSplitOptions.SetFileInfo(platform::FileNameOf(path), platform::FolderOf(path),
                                          FormatSizeText(size));
    return 0;
}
