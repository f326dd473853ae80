// CQuarlMergeFirstPage: the file grid, adding files and folders, removing rows, Next and Back.
#include "wizard/QuarlMergeFirstPage.h"

#include <QCoreApplication>
#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "engine/PdfWriter.h"
#include "platform/core/Files.h"
#include "platform/core/Text.h"
#include "platform/ui/UiServices.h"
#include "wizard/MergeRangeExpansion.h"
#include "wizard/PagePaths.h"
#include "wizard/QuarlPropertySheet.h"

namespace {
constexpr int kLogo = 1052;
constexpr int kRangeHelpBitmap = 157;
constexpr int kTooltipMilliseconds = 32767;
const QColor kFailureCell(255, 0, 0);
const QColor kRangeHelpTransparent(255, 235, 139);
const QColor kRangeHelpBackground(218, 223, 234);
const QRect kGridRect(QPoint(0, 135), QPoint(509, 369));  // (0, 135) to (510, 370), right and bottom outside
constexpr char16_t kPdfFilter[] = u"Pdf Files (*.pdf)|*.pdf|All Files (*.*)|*.*||";
// How often a folder scan lets the user's input through.
constexpr int64_t kInputIntervalMs = 30;

// Every question and notice of the page goes through here, so each message box is raised above
// other windows.
int Ask(const char16_t* text, unsigned buttons) {
    return platform::AfxMessageBox(text, buttons | platform::MB_TOPMOST);
}

// The size in whole kilobytes; a file whose size cannot be read counts 0.
std::u16string SizeInKilobytesText(const std::u16string& path) {
    const int64_t bytes = FileSizeOf(path);
    // Integer division truncates: 1500 bytes shows 1 and 1023 bytes shows 0.
    return platform::ToText(bytes < 0 ? 0 : bytes / 1024);
}
}  // namespace

const char16_t CQuarlMergeFirstPage::kRangeHelpText[] =
    u"Specify a range for merging multiple PDFs. For example:\n"
    u"2 = Extracts page number 2 in the new merge document.\n"
    u"2, 7 = Extracts page no. 2 and 7 in new merge document.\n"
    u"1-9 = Extracts page no. 1 to 9 in a new merge document.";
// The reason a failed row shows when the PDF writer leaves no error text of its own.
const char16_t CQuarlMergeFirstPage::kReadErrorText[] =
    u"File Read Error. File may be corrupt or may be in use by another process.";

CQuarlMergeFirstPage::CQuarlMergeFirstPage() : CQuarlWizardPage(IDD, kLogo) {}

bool CQuarlMergeFirstPage::OnCreate() {
    // Made before the template's controls, so it lies beneath them.
    m_grid = MakeGrid(IDC_GRID, kGridRect);
    return true;
}

// Item may give null for a control that the template lacks, so each button pointer is tested
// before use in OnInitDialog and OnRangeHelp.
void CQuarlMergeFirstPage::DoDataExchange() {
    m_btnAddFile = Item<platform::PushButton>(IDC_ADD_FILE);
    m_btnAddFolder = Item<platform::PushButton>(IDC_ADD_FOLDER);
    m_btnRemove = Item<platform::PushButton>(IDC_REMOVE);
    m_btnRemoveAll = Item<platform::PushButton>(IDC_REMOVE_ALL);
    m_btnRangeHelp = Item<platform::PushButton>(IDC_RANGE_HELP);
}

bool CQuarlMergeFirstPage::OnInitDialog() {
    CQuarlWizardPage::OnInitDialog();
    DoDataExchange();
    MapCommand(IDC_ADD_FILE, [this] { OnAddFile(); });
    MapCommand(IDC_ADD_FOLDER, [this] { OnAddFolder(); });
    MapCommand(IDC_REMOVE, [this] { OnRemoveFile(); });
    MapCommand(IDC_REMOVE_ALL, [this] { OnRemoveAllFiles(); });
    MapCommand(IDC_RANGE_HELP, [this] { OnRangeHelp(); });
    // Among the mapped commands, OnStopAdding is the only one with no m_bAdding check, so the
    // processEvents call inside a scan can deliver it.
    MapCommand(IDC_STOP_ADDING, [this] { OnStopAdding(); });

    platform::PushButton::EnableWinXPTheme(true);
    if (m_btnAddFile) m_btnAddFile->SetTooltip(QStringLiteral("Add File to list"));
    if (m_btnAddFolder) m_btnAddFolder->SetTooltip(QStringLiteral("Add Folder to list"));
    if (m_btnRemove) m_btnRemove->SetTooltip(QStringLiteral("Remove selected file from list"));
    if (m_btnRemoveAll) m_btnRemoveAll->SetTooltip(QStringLiteral("Remove all files from list"));

    // Columns are inserted in the order of the COL_ values, which AppendRow's texts and every
    // GetCellText call rely on.
    m_grid->InsertColumn(COL_FILE_NAME, QStringLiteral("File Name"), 80);
    m_grid->InsertColumn(COL_PAGES, QStringLiteral("Pages"), 50);
    m_grid->InsertColumn(COL_SIZE, QStringLiteral("Size(KB)"), 80);
    m_grid->InsertColumn(COL_LOCATION, QStringLiteral("Location"), 150);
    m_grid->InsertColumn(COL_RANGE, QStringLiteral("Range"), 130);

    SetHeadingFont({IDC_HEADING});

    if (m_btnRangeHelp) {
        const QPixmap bitmap = platform::LoadBitmap(kRangeHelpBitmap);
        m_btnRangeHelp->SetBitmaps(bitmap, kRangeHelpTransparent, bitmap, kRangeHelpTransparent);
        m_btnRangeHelp->SetColor(platform::PushButton::BkColorIn, kRangeHelpBackground);
        m_btnRangeHelp->SetColor(platform::PushButton::BkColorOut, kRangeHelpBackground);
        m_btnRangeHelp->SetColor(platform::PushButton::BkColorFocus, kRangeHelpBackground);
        // Called once here so that the tooltip holds the help text from the start, not only after
        // the button is pressed.
        OnRangeHelp();
    }
    return true;
}

bool CQuarlMergeFirstPage::OnSetActive() {
    PostWizardButtons(platform::PSWIZB_BACK | platform::PSWIZB_NEXT);
    // Once after a finished merge the page starts empty; a list built after
    // that stays.
    if (TakeJobEnded()) {
        m_lstDetails.clear();
        m_grid->RemoveAll();
    }
    // With no rows left no readable file can remain, so the count is reset to match the empty
    // grid.
    if (m_grid->GetRowCount() == 0) m_nValidFiles = 0;
    return CQuarlWizardPage::OnSetActive();
}

void CQuarlMergeFirstPage::OnRangeHelp() {
    if (m_bAdding || !m_btnRangeHelp) return;
    m_btnRangeHelp->SetTooltipText(QString::fromStdU16String(kRangeHelpText));
    m_btnRangeHelp->SetTooltipDisplayTime(kTooltipMilliseconds);
}

void CQuarlMergeFirstPage::AppendRow(const std::u16string& path, const std::u16string& pages,
                                     const std::u16string& range, bool readable) {
    const QStringList texts{QString::fromStdU16String(platform::FileNameOf(path)), QString::fromStdU16String(pages),
                            QString::fromStdU16String(SizeInKilobytesText(path)),
                            QString::fromStdU16String(platform::FolderOf(path)), QString::fromStdU16String(range)};
    const int row = m_grid->AddRow(texts);
    // Every column left of Range is read-only; Range is editable only for a readable file, whose
    // row holds its default range.
    for (int column = COL_FILE_NAME; column < COL_RANGE; ++column) m_grid->SetCellReadOnly(row, column, true);
    m_grid->SetCellReadOnly(row, COL_RANGE, !readable);
    if (readable) return;
    // A failed row holds the reason in place of a range and 0 under Pages; OnRemoveFile and
    // OnWizardNext tell failed rows apart by that 0.
    m_grid->SetCellBackground(row, COL_RANGE, kFailureCell);
    // The column is too narrow for most reasons: the whole row shows its
    // reason whole where the pointer rests.
    for (int column = COL_FILE_NAME; column <= COL_RANGE; ++column)
        m_grid->SetCellToolTip(row, column, QString::fromStdU16String(range));
}

void CQuarlMergeFirstPage::ReadFileIntoRow(CPdfWriter& writer, const std::u16string& path) {
    // Only a regular file is opened: a named pipe or a device could keep the
    // window waiting for good. Anything else under a chosen name gets a row
    // with the system's reason ("Is a directory"), as the merge names it.
    if (const int error = platform::RegularFileError(path); platform::IsNotARegularFile(error)) {
        AppendRow(path, u"0", platform::SystemErrorText(error), false);
        return;
    }
    // A file that the writer cannot open gets no row and is not counted.
    if (!writer.OpenPdfFile(path)) return;
    // The page-tree walk stops at once while the flag is clear.
    writer.m_bContinue = true;
    // The reason of an earlier file is none of this one's.
    writer.SetLastErrorText(std::u16string());
    // The writer's own error text is preferred; the fallback is used only when the writer gave
    // none.
    auto reason = [&writer](const char16_t* fallback) {
        const std::u16string text = writer.GetLastErrorText();
        return text.empty() ? std::u16string(fallback) : text;
    };
    if (!writer.ReadDocumentStructure()) {
        const std::u16string why = reason(kReadErrorText);
        writer.ClosePdfFile();
        AppendRow(path, u"0", why, false);
        return;
    }
    // The page count becomes the row's Pages text; in every outcome the file is closed before the
    // row is added.
    const int32_t pageCount = writer.LoadPageList();
    writer.ClosePdfFile();
    if (pageCount <= 0) {
        // A page list read without a fault is a file without pages: the
        // row says so, as the merge would.
        AppendRow(path, u"0", reason(kNoPagesText), false);
        return;
    }
    // Example: a 12-page file gets Pages 12 and Range 1-12, and a one-page file gets Range 1. Only
    // this path raises m_nValidFiles.
    AppendRow(path, platform::ToText(pageCount), DefaultMergeRange(pageCount), true);
    ++m_nValidFiles;
}

void CQuarlMergeFirstPage::OnAddFile() {
    if (m_bAdding) return;
    platform::FileDialogOptions options;
    options.title = u"Select.PDF file(s)";
    options.filter = kPdfFilter;
    options.allowMultiple = true;
    std::vector<std::u16string> paths;
    if (!platform::Services().GetOpenFileNames(this, options, paths)) return;
    // One writer serves all the chosen files in turn; ReadFileIntoRow resets its continue flag and
    // its error text for each file.
    CPdfWriter writer;
    writer.m_pOwner = Sheet();
    // This loop neither calls HandlePendingInput nor sets m_bAdding, so the window takes no input
    // until every chosen file is read.
    for (const std::u16string& path : paths) ReadFileIntoRow(writer, path);
}

void CQuarlMergeFirstPage::OnAddFolder() {
    if (m_bAdding) return;
    std::u16string folder;
    if (!platform::Services().BrowseForFolder(this, u"Select folder", folder)) return;
    // m_bAdding is raised before the scan and lowered after it, which bars the other commands as
    // well as Back, Next and Cancel while processEvents runs inside the scan.
    m_strScanFolder = folder;
    m_bAdding = true;
    ShowDlgItem(IDC_STOP_ADDING, true);
    m_inputClock.start();
    AddFolderFiles(m_strScanFolder);
    m_bAdding = false;
    ShowDlgItem(IDC_STOP_ADDING, false);
}

// The scan loop reads the flag after each HandlePendingInput call, which is where this click is
// delivered.
void CQuarlMergeFirstPage::OnStopAdding() { m_bAdding = false; }

void CQuarlMergeFirstPage::HandlePendingInput() {
    // Events are handled at most once per kInputIntervalMs of scanning, so a large folder still
    // responds without running processEvents on every entry.
    if (m_inputClock.elapsed() < kInputIntervalMs) return;
    m_inputClock.restart();
    // Every other handler of the page returns at once while m_bAdding is set.
    QCoreApplication::processEvents();
}

bool CQuarlMergeFirstPage::IsPdfFileName(const std::u16string& name) { return HasPdfExtension(name); }

void CQuarlMergeFirstPage::AddFolderFiles(const std::u16string& folder) {
    namespace fs = std::filesystem;
    // The entries in name order, so a scan gives the same rows every time.
    std::vector<fs::directory_entry> entries;
    std::error_code error;
    // A read error ends the listing but keeps the entries gathered so far, and the scan goes on
    // with those.
    for (fs::directory_iterator it(platform::ToPath(folder), error), end; !error && it != end; it.increment(error))
        entries.push_back(*it);
    if (entries.empty()) return;
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path().filename() < b.path().filename(); });

    CPdfWriter writer;
    writer.m_pOwner = Sheet();
    for (const fs::directory_entry& entry : entries) {
        HandlePendingInput();
        // After Stop Adding, each nested call returns here on its next entry, so the whole
        // recursion unwinds.
        if (!m_bAdding) return;
        const std::u16string name = platform::FromPath(entry.path().filename());
        // Names starting with a dot count as hidden and are skipped, files and folders alike.
        if (name.empty() || name.front() == u'.') continue;  // hidden
        std::error_code statusError;
        // symlink_status describes the entry itself, so a link is seen as a link and only a real
        // subfolder is scanned by recursion.
        const fs::file_status own = entry.symlink_status(statusError);
        if (statusError) continue;
        if (fs::is_directory(own)) {
            AddFolderFiles(platform::FromPath(entry.path()));
            continue;
        }
        // A link to a folder is never followed (a link can lead back up the tree).
        if (fs::is_symlink(own) && fs::is_directory(entry.status(statusError))) continue;
        // A link to a file is read through ReadFileIntoRow, but only when the link's own name ends
        // in .pdf.
        if (!IsPdfFileName(name)) continue;
        ReadFileIntoRow(writer, platform::FromPath(entry.path()));
    }
}

void CQuarlMergeFirstPage::OnRemoveFile() {
    if (m_bAdding) return;
    if (m_grid->GetRowCount() == 0) {
        Ask(u"No files exist in the list.", platform::MB_OK);
        return;
    }
    const int row = m_grid->GetCurSel();
    if (row < 0) {
        Ask(u"Select a file to remove from the list.", platform::MB_OK);
        return;
    }
    if (Ask(u"Remove selected file from the list?", platform::MB_YESNO) != platform::IDYES) return;
    // Pages is read before the row goes, so the count of readable files falls only for a row that
    // was counted.
    const bool readable = m_grid->GetCellText(row, COL_PAGES) != QStringLiteral("0");
    m_grid->RemoveRow(row);
    if (readable) --m_nValidFiles;
}

void CQuarlMergeFirstPage::OnRemoveAllFiles() {
    if (m_bAdding) return;
    if (m_grid->GetRowCount() == 0) {
        Ask(u"No files exist in the list.", platform::MB_OK);
        return;
    }
    if (Ask(u"Remove all files from the list?", platform::MB_YESNO) != platform::IDYES) return;
    m_grid->RemoveAll();
    m_nValidFiles = 0;
}

intptr_t CQuarlMergeFirstPage::OnWizardBack() {
    if (m_bAdding) return -1;
    // Back always leads to the sheet's first page.
    if (platform::PropertySheet* sheet = GetParentSheet()) sheet->SetActivePage(0);
    return 0;
}

intptr_t CQuarlMergeFirstPage::OnWizardNext() {
    if (m_bAdding) return -1;
    // CommitEdit stores a Range cell that is still being typed into, so the expansion reads the
    // edited text.
    m_grid->CommitEdit();
    // The check counts readable rows, not all rows; failed rows never reach the merge.
    if (m_nValidFiles < 2) {
        Ask(u"Add atleast 2 valid PDF files to merge", platform::MB_OK);
        return -1;
    }
    // The list is rebuilt from the grid on every Next, so edits made after an earlier Next replace
    // the old entries.
    m_lstDetails.clear();
    for (int row = 0; row < m_grid->GetRowCount(); ++row) {
        const std::u16string pages = m_grid->GetCellText(row, COL_PAGES).toStdU16String();
        if (pages == u"0") continue;
        // Example: a 12-page row with Range 2,5-7 adds the entries 2, 5, 6 and 7; with Range 1-12
        // it adds one whole-file entry.
        ExpandMergeRange(m_grid->GetCellText(row, COL_FILE_NAME).toStdU16String(), pages,
                         m_grid->GetCellText(row, COL_LOCATION).toStdU16String(),
                         m_grid->GetCellText(row, COL_RANGE).toStdU16String());
    }
    // The merge order page keeps a pointer to this page's member list, which is cleared and
    // refilled on later visits.
    if (CQuarlPropertySheet* sheet = Sheet()) sheet->m_pageMergeOrder.m_pSourceDetails = &m_lstDetails;
    return 0;
}

bool CQuarlMergeFirstPage::OnQueryCancel() {
    // The wizard stays while a folder scan runs; Stop Adding ends it.
    if (m_bAdding) return false;
    return CQuarlWizardPage::OnQueryCancel();
}

// The :: prefix picks the free function of the same name, which appends to m_lstDetails.
void CQuarlMergeFirstPage::ExpandMergeRange(const std::u16string& fileName, const std::u16string& pagesText,
                                            const std::u16string& folder, const std::u16string& rangeText) {
    ::ExpandMergeRange(m_lstDetails, fileName, pagesText, folder, rangeText);
}

void CQuarlMergeFirstPage::ExpandMergeSpan(const std::u16string& fileName, const std::u16string& pagesText,
                                           const std::u16string& folder, const std::u16string& token) {
    ::ExpandMergeSpan(m_lstDetails, fileName, pagesText, folder, token);
}

// Uses the page count character set, which also holds the comma and the hyphen; ExpandMergeRange
// calls it only on a last token without a hyphen.
bool CQuarlMergeFirstPage::HasInvalidRangeChars(const std::u16string& token) { return ::HasInvalidRangeChars(token); }
