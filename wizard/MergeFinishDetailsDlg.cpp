// CMergeFinishDetailsDlg: the table of entries, the links, the emptied output names.
#include "wizard/MergeFinishDetailsDlg.h"

#include <QKeyEvent>

#include "platform/core/Text.h"
#include "wizard/ProductSettings.h"

namespace {
constexpr char16_t kFolderTooltip[] = u"Click here to open destination folder";
}

CMergeFinishDetailsDlg::CMergeFinishDetailsDlg(QWidget* parent) : Dialog(IDD, parent) {}

// Binds the list and both links; OnInitDialog calls it before anything reads m_list or sets the
// links.
void CMergeFinishDetailsDlg::DoDataExchange() {
    m_list = Item<platform::ListView>(IDC_LIST);
    m_linkFolder.SubclassDlgItem(IDC_FOLDER_LINK, this);
    m_linkFile.SubclassDlgItem(IDC_FILE_LINK, this);
}

bool CMergeFinishDetailsDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    DoDataExchange();
    setWindowTitle(QString::fromStdU16String(product::kApplicationName));
    const QFont bold = MakeBoldFont();
    for (int id : {IDC_SOURCES_LABEL, IDC_FILE_LABEL, IDC_FOLDER_LABEL}) SetItemFont(id, bold);

    // With no list control bound, m_list is null and the table is skipped; the links and status
    // are still filled.
    if (m_list) {
        m_list->InsertColumn(0, QStringLiteral("No."), Qt::AlignLeft, 40);
        m_list->InsertColumn(1, QStringLiteral("Source Files"), Qt::AlignLeft, 315);
        m_list->InsertColumn(2, QStringLiteral("Page No."), Qt::AlignLeft, 60);
        m_list->SetGridLines(true);
        m_list->SetFullRowSelect(true);
        // The entries in merge order: those that the merged file holds are
        // numbered 1, 2, 3 in its order; those left out have no number.
        if (m_pSourceList) {
            // number counts only merged entries while row counts every entry: outcomes merged,
            // left out, merged give rows "1", "", "2".
            long long number = 0;
            int row = 0;
            for (const MergeOutcome& outcome : *m_pSourceList) {
                const ST_PDF_DETAILS& entry = outcome.entry;
                const bool merged = outcome.strLeftOutReason.empty();
                if (merged) ++number;
                m_list->InsertItem(row, merged ? QString::fromStdU16String(platform::ToText(number)) : QString());
                const std::u16string name =
                    merged ? entry.strFileName : entry.strFileName + u" (not merged: " + outcome.strLeftOutReason + u")";
                m_list->SetItemText(row, 1, QString::fromStdU16String(name));
                // A page text of "0" stands for the whole file and shows as All Pages.
                m_list->SetItemText(row, 2, entry.strPageText == u"0" ? QStringLiteral("All Pages")
                                                                      : QString::fromStdU16String(entry.strPageText));
                ++row;
            }
        }
        m_list->FitColumnToView(1);
    }

    // Only the first output name becomes the file link; a null or empty list leaves that link's
    // text unset.
    if (m_pOutputList && !m_pOutputList->empty()) SetDlgItemText(IDC_FILE_LINK, m_pOutputList->front());
    SetDlgItemText(IDC_FOLDER_LINK, m_strDestFolder);
    SetDlgItemText(IDC_STATUS, m_strStatus);
    SetItemFont(IDC_STATUS, bold);
    ShowWholeText(IDC_STATUS);

    m_linkFolder.SetURL(m_strDestFolder);
    m_linkFolder.SetToolTipText(kFolderTooltip);
    // The file path is the plain joining of the folder and the link's text, with no separator
    // added between them.
    m_linkFile.SetURL(m_strDestFolder + GetDlgItemText(IDC_FILE_LINK));
    // The caller's output list is emptied once its first name has been read into the link.
    if (m_pOutputList) m_pOutputList->clear();
    return true;
}

bool CMergeFinishDetailsDlg::PreTranslateMessage(QKeyEvent* event, QWidget* target) {
    // Escape is swallowed and never reaches Dialog's own key handling; every other key goes on to
    // it.
    if (event->key() == Qt::Key_Escape) return true;
    return Dialog::PreTranslateMessage(event, target);
}
