// CSplitFinishDetailsDlg: the texts, the folder link and the table of parts.
#include "wizard/SplitFinishDetailsDlg.h"

#include <QKeyEvent>
#include <QStyle>
#include <algorithm>

#include "platform/core/Text.h"
#include "wizard/ProductSettings.h"

CSplitFinishDetailsDlg::CSplitFinishDetailsDlg(QWidget* parent) : Dialog(IDD, parent) {}

// m_list stays null when the dialog has no list item, and every use of the table below is guarded
// by that null check.
void CSplitFinishDetailsDlg::DoDataExchange() {
    m_list = Item<platform::ListView>(IDC_LIST);
    m_linkFolder.SubclassDlgItem(IDC_FOLDER_LINK, this);
}

bool CSplitFinishDetailsDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    // The list and the link are bound after the base set-up and before anything below touches
    // them; without this call m_list stays null and no table is built.
    DoDataExchange();
    setWindowTitle(QString::fromStdU16String(product::kApplicationName));

    m_fontBold = MakeBoldFont();
    for (int id : {IDC_STATUS, IDC_SOURCE_LABEL, IDC_FOLDER_LABEL}) SetItemFont(id, m_fontBold);

    if (m_list) {
        // Wide enough for part numbers of six digits in the list's font: the
        // digits and the margins that the view draws around a cell's text.
        const int margin = m_list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_list) + 1;
        // For example, with a focus margin of 2 (so 3 here) and 7 pixels per digit, the width is
        // 42 + 6 + 1 = 49, which beats the floor of 40.
        const int sixDigits = m_list->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 2 * margin + 1;
        m_list->InsertColumn(0, QStringLiteral("No."), Qt::AlignLeft, std::max(40, sixDigits));
        m_list->InsertColumn(1, QStringLiteral("Splitted Files"), Qt::AlignLeft, 400);
        m_list->SetGridLines(true);
        m_list->SetFullRowSelect(true);
    }

    SetDlgItemText(IDC_SOURCE, m_strSourceFile);
    SetDlgItemText(IDC_FOLDER_LINK, m_strDestFolder);
    SetDlgItemText(IDC_STATUS, m_strStatus);
    ShowWholeText(IDC_STATUS);

    m_linkFolder.SetURL(m_strDestFolder);
    m_linkFolder.SetToolTipText(u"Click here to open destination folder");

    if (m_list) {
        for (size_t i = 0; i < m_lstParts.size(); ++i) {
            const OutputArrival& part = m_lstParts[i];
            // Rows are numbered from 1 in the order of m_lstParts, so the part at index 0 shows as
            // "1".
            const int row =
                m_list->InsertItem(static_cast<int>(i), QString::fromStdU16String(platform::ToText(int64_t(i) + 1)));
            // A part named "a_2.pdf" whose strNotDelivered is "Disk full" shows as "a_2.pdf (not
            // delivered: Disk full)"; a delivered part shows its name alone.
            const std::u16string shown =
                part.strNotDelivered.empty() ? part.name : part.name + u" (not delivered: " + part.strNotDelivered + u")";
            m_list->SetItemText(row, 1, QString::fromStdU16String(shown));
        }
        // The name column is fitted only after every row is in.
        m_list->FitColumnToView(1);
    }
    // The table is built from m_lstParts, so emptying the sheet's name list here leaves the rows
    // shown untouched.
    if (m_pOutputList) m_pOutputList->clear();
    return true;
}

bool CSplitFinishDetailsDlg::PreTranslateMessage(QKeyEvent* event, QWidget* target) {
    // Returning true swallows Escape before the base dialog sees it; every other key goes on to
    // the base handler.
    if (event->key() == Qt::Key_Escape) return true;
    return Dialog::PreTranslateMessage(event, target);
}
