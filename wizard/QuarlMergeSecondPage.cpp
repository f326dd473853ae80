// CQuarlMergeSecondPage: the entry grid, Up and Down, and the merge list built by Next.
#include "wizard/QuarlMergeSecondPage.h"

#include <algorithm>
#include <memory>

#include "platform/core/Text.h"
#include "platform/ui/UiServices.h"
#include "wizard/MergeRangeExpansion.h"
#include "wizard/QuarlPropertySheet.h"

namespace {
constexpr int kLogo = 1053;
constexpr int kUpIcon = 176;
constexpr int kDownIcon = 177;
// The rectangle is in page coordinates; MakeGrid receives it in OnCreate.
const QRect kGridRect(QPoint(0, 135), QPoint(529, 369));  // (0, 135) to (530, 370), right and bottom outside

// Every message from this page goes through here, as an OK-only box kept above other windows.
void Tell(const char16_t* text) { platform::AfxMessageBox(text, platform::MB_OK | platform::MB_TOPMOST); }
}  // namespace

CQuarlMergeSecondPage::CQuarlMergeSecondPage() : CQuarlWizardPage(IDD, kLogo) {}

bool CQuarlMergeSecondPage::OnCreate() {
    // The grid has to exist before OnInitDialog, because that method adds its columns through
    // m_grid.
    m_grid = MakeGrid(IDC_GRID, kGridRect);
    return true;
}

bool CQuarlMergeSecondPage::OnInitDialog() {
    CQuarlWizardPage::OnInitDialog();
    m_btnUp = Item<platform::PushButton>(IDC_UP);
    m_btnDown = Item<platform::PushButton>(IDC_DOWN);
    MapCommand(IDC_UP, [this] { OnMoveUp(); });
    MapCommand(IDC_DOWN, [this] { OnMoveDown(); });
    platform::PushButton::EnableWinXPTheme(true);
    m_grid->InsertColumn(COL_NO, QStringLiteral("No"), 50);
    m_grid->InsertColumn(COL_FILE_NAME, QStringLiteral("File Name"), 100);
    m_grid->InsertColumn(COL_PAGE_NUMBER, QStringLiteral("Page Number"), 100);
    m_grid->InsertColumn(COL_LOCATION, QStringLiteral("Location"), 255);
    SetHeadingFont({IDC_HEADING});
    return true;
}

bool CQuarlMergeSecondPage::OnSetActive() {
    PostWizardButtons(platform::PSWIZB_BACK | platform::PSWIZB_NEXT);
    // The rows are rebuilt from the merge files page's entries on every activation, so any order
    // set on an earlier visit is dropped.
    m_grid->RemoveAll();
    if (m_pSourceDetails) {
        int number = 0;
        for (const ST_PDF_DETAILS& entry : *m_pSourceDetails) {
            ++number;
            // An entry with no page text, or with the text "0", stands for the whole file and
            // shows kAllPagesEntryText. Next later reads that shown text back, not the empty or
            // "0" original.
            const bool wholeFile = entry.strPageText.empty() || entry.strPageText == u"0";
            const int row = m_grid->AddRow({QString::fromStdU16String(platform::ToText(number)),
                                            QString::fromStdU16String(entry.strFileName),
                                            QString::fromStdU16String(wholeFile ? kAllPagesEntryText : entry.strPageText),
                                            QString::fromStdU16String(entry.strFolder)});
            // Columns No, File Name and Page Number become read-only. The loop stops before
            // COL_LOCATION, so Location stays editable.
            for (int column = COL_NO; column < COL_LOCATION; ++column) m_grid->SetCellReadOnly(row, column, true);
        }
    }
    const QSize iconSize(16, 16);
    if (m_btnUp) {
        m_btnUp->setIcon(platform::LoadIcon(kUpIcon));
        m_btnUp->setIconSize(iconSize);
    }
    if (m_btnDown) {
        m_btnDown->setIcon(platform::LoadIcon(kDownIcon));
        m_btnDown->setIconSize(iconSize);
    }
    return CQuarlWizardPage::OnSetActive();
}

void CQuarlMergeSecondPage::OnMoveUp() { MoveRow(-1, u"Select file to move"); }

void CQuarlMergeSecondPage::OnMoveDown() { MoveRow(+1, u"Select file to move."); }

void CQuarlMergeSecondPage::MoveRow(int step, const char16_t* noSelectionText) {
    if (m_grid->GetRowCount() == 0) {
        Tell(u"No items found.");
        return;
    }
    // A cell still being edited is committed first, so its text moves with the row.
    m_grid->CommitEdit();
    const int row = m_grid->GetCurSel();
    if (row < 0) {
        Tell(noSelectionText);
        return;
    }
    const int neighbour = row + step;
    // Up on the first row, or Down on the last, does nothing and shows no message.
    if (neighbour < 0 || neighbour >= m_grid->GetRowCount()) return;

    auto texts = [this](int r) {
        return QStringList{m_grid->GetCellText(r, COL_FILE_NAME), m_grid->GetCellText(r, COL_PAGE_NUMBER),
                           m_grid->GetCellText(r, COL_LOCATION)};
    };
    const QStringList moved = texts(row);
    const QStringList other = texts(neighbour);
    // Both rows go and come back in swapped places, numbered by their new
    // index; the rebuilt rows are editable in every cell.
    const int top = std::min(row, neighbour);
    // The lower row goes first so that index top still names the upper one. Example: moving row 2
    // up gives neighbour 1 and top 1. Rows 2 and 1 are removed, then the moved texts come back at
    // index 1 numbered "2", and the other row's texts come back at index 2 numbered "3".
    m_grid->RemoveRow(top + 1);
    m_grid->RemoveRow(top);
    const QStringList& first = step < 0 ? moved : other;
    const QStringList& second = step < 0 ? other : moved;
    m_grid->InsertRowAt(top, QStringList{QString::number(top + 1)} + first);
    m_grid->InsertRowAt(top + 1, QStringList{QString::number(top + 2)} + second);
    // The selection follows the moved row to its new index.
    m_grid->SetCurSel(neighbour);
}

intptr_t CQuarlMergeSecondPage::OnWizardNext() {
    m_grid->CommitEdit();
    // No merge ever runs over an empty list.
    if (m_grid->GetRowCount() == 0) {
        Tell(u"No items found.");
        // The -1 answer keeps Next from leaving this page.
        return -1;
    }
    // A new list each time: a run that is still finishing keeps the one it started with.
    auto details = std::make_shared<PdfDetailsList>();
    details->reserve(static_cast<size_t>(m_grid->GetRowCount()));
    for (int row = 0; row < m_grid->GetRowCount(); ++row) {
        // Rows become entries in their shown order, which is the order the merge receives.
        details->push_back(ST_PDF_DETAILS{m_grid->GetCellText(row, COL_FILE_NAME).toStdU16String(),
                                          m_grid->GetCellText(row, COL_LOCATION).toStdU16String(),
                                          m_grid->GetCellText(row, COL_PAGE_NUMBER).toStdU16String()});
    }
    if (CQuarlPropertySheet* sheet = Sheet()) {
        // m_nTotalFiles counts rows, so a file listed twice counts twice. With no sheet, the list
        // is dropped and Next still returns 0.
        sheet->m_nTotalFiles = static_cast<int32_t>(details->size());
        sheet->m_job.m_pMergeList = std::move(details);
    }
    return 0;
}
