// The merge branch driven as a user drives it: the wizard on its merge pages,
// files chosen through the scripted dialogs, the merge started and its
// summary read and closed; and the checks of a merged file.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Text.h"
#include "platform/ui/Controls.h"
#include "tests/support/TestSupport.h"
#include "tests/wizard/ScriptedUiServices.h"
#include "tests/wizard/WizardTestSupport.h"
#include "wizard/MergeFinishDetailsDlg.h"
#include "wizard/ProductSettings.h"
#include "wizard/QuarlPropertySheet.h"

namespace merge_test {

inline const std::string kSix = testsupport::FixtureUtf8("gs-pages.pdf");
inline const std::string kFive = testsupport::FixtureUtf8("cairo-pages.pdf");
inline const std::string kFour = testsupport::FixtureUtf8("mupdf-pages.pdf");
inline const std::string kThree = testsupport::FixtureUtf8("imagemagick-pages.pdf");

inline std::u16string U(const std::string& utf8) { return platform::FromUtf8(utf8); }
inline QString Q(const std::u16string& text) { return QString::fromStdU16String(text); }
inline QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

// What the merge summary showed.
struct Summary {
    bool shown = false;
    QString caption, status, fileLink, folderLink, folderTooltip;
    std::u16string fileUrl, folderUrl;
    bool statusBold = false;
    bool stayedOnEscape = false;
    QStringList headers;
    std::vector<QStringList> rows;  // No., Source Files, Page No.
    size_t outputNamesAfter = 99;
    std::vector<std::u16string> launched;  // targets opened from its links
};

// Reads the status and file link of the next merge summary and closes it
// with OK (the wait ends with scope).
inline void ReadNextSummaryStatus(Summary& s, QObject& scope) {
    wizard_test::WhenModalShown<CMergeFinishDetailsDlg>(
        [&s](CMergeFinishDetailsDlg* dlg) {
            s.shown = true;
            s.status = dlg->Item<platform::StaticText>(CMergeFinishDetailsDlg::IDC_STATUS)->Text();
            s.fileLink = dlg->Item<platform::StaticText>(CMergeFinishDetailsDlg::IDC_FILE_LINK)->Text();
            QTest::mouseClick(dlg->Item<QPushButton>(platform::IDOK), Qt::LeftButton);
        },
        120000, &scope);
}

class MergeWizard {
public:
    MergeWizard() {
        sheet = wizard_test::OpenWizard();
        exposed = sheet != nullptr;
    }
    ~MergeWizard() {
        if (sheet) sheet->m_job.WaitForWorker();
        sheet.reset();
    }

    CQuarlMergeFirstPage& Files() const { return sheet->m_pageMergeFiles; }
    CQuarlMergeSecondPage& Order() const { return sheet->m_pageMergeOrder; }
    CQuarlMergeThirdPage& Output() const { return sheet->m_pageMergeOutput; }
    platform::GridCtrl& FileGrid() const { return *Files().Grid(); }
    platform::GridCtrl& OrderGrid() const { return *Order().Grid(); }
    int Page() const { return sheet->GetActiveIndex(); }

    // From the first page with "Merge PDF files" chosen.
    void ToMergeFiles() {
        sheet->SetActivePage(0);
        sheet->m_pageFirst.CheckDlgButton(1018, false);
        sheet->m_pageFirst.CheckDlgButton(1019, true);
        Press(platform::ID_WIZNEXT);
    }
    void Press(int button) {
        sheet->PressButton(button);
        wizard_test::ProcessEvents();
    }
    static void Click(QWidget* widget) {
        QTest::mouseClick(widget, Qt::LeftButton);
        wizard_test::ProcessEvents();
    }
    void ClickFiles(int id) { Click(Files().GetDlgItem(id)); }
    void AddFiles(const std::vector<std::string>& paths) {
        std::vector<std::u16string> answer;
        for (const std::string& p : paths) answer.push_back(U(p));
        services.openAnswers.push_back(answer);
        ClickFiles(CQuarlMergeFirstPage::IDC_ADD_FILE);
    }
    void AddFolder(const std::string& folder) {
        services.folderAnswers.push_back(U(folder));
        ClickFiles(CQuarlMergeFirstPage::IDC_ADD_FOLDER);
    }
    void SetOutputText(const std::u16string& path) {
        Output().Item<QLineEdit>(CQuarlMergeThirdPage::IDC_OUTPUT)->setText(Q(path));
    }
    QString OutputText() const { return Output().Item<QLineEdit>(CQuarlMergeThirdPage::IDC_OUTPUT)->text(); }

    std::vector<QStringList> Rows(const platform::GridCtrl& grid) const {
        std::vector<QStringList> rows;
        for (int r = 0; r < grid.GetRowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < grid.columnCount(); ++c) cells << grid.GetCellText(r, c);
            rows.push_back(cells);
        }
        return rows;
    }

    // Presses "&Merge" with the output path in the edit, reads the summary
    // (and saves its picture when a name is given), closes it with OK and
    // waits until the job has ended.
    bool Merge(const std::u16string& output, Summary& summary, const QString& picture = {}) {
        SetOutputText(output);
        std::vector<std::u16string>* names = sheet->m_pOutputNames;
        QObject scope;
        wizard_test::WhenModalShown<CMergeFinishDetailsDlg>(
            [&summary, picture, names](CMergeFinishDetailsDlg* dlg) {
            summary.shown = true;
            summary.caption = dlg->windowTitle();
            auto* status = dlg->Item<platform::StaticText>(CMergeFinishDetailsDlg::IDC_STATUS);
            summary.status = status->Text();
            summary.statusBold = status->font().weight() == QFont::Bold;
            summary.fileLink = dlg->Item<platform::StaticText>(CMergeFinishDetailsDlg::IDC_FILE_LINK)->Text();
            summary.folderLink = dlg->Item<platform::StaticText>(CMergeFinishDetailsDlg::IDC_FOLDER_LINK)->Text();
            summary.folderTooltip = dlg->GetDlgItem(CMergeFinishDetailsDlg::IDC_FOLDER_LINK)->toolTip();
            summary.fileUrl = dlg->m_linkFile.GetURL();
            summary.folderUrl = dlg->m_linkFolder.GetURL();
            for (int c = 0; c < dlg->m_list->columnCount(); ++c)
                summary.headers << dlg->m_list->horizontalHeaderItem(c)->text();
            for (int r = 0; r < dlg->m_list->GetItemCount(); ++r)
                summary.rows.push_back({dlg->m_list->GetItemText(r, 0), dlg->m_list->GetItemText(r, 1),
                                        dlg->m_list->GetItemText(r, 2)});
            summary.outputNamesAfter = names->size();
            if (!picture.isEmpty()) wizard_test::SavePicture(dlg, picture);
            QTest::keyClick(dlg, Qt::Key_Escape);
            summary.stayedOnEscape = dlg->isVisible();
            // The links open their targets.
            if (!summary.fileLink.isEmpty())
                QTest::mouseClick(dlg->GetDlgItem(CMergeFinishDetailsDlg::IDC_FILE_LINK), Qt::LeftButton, {}, QPoint(2, 4));
            QTest::mouseClick(dlg->GetDlgItem(CMergeFinishDetailsDlg::IDC_FOLDER_LINK), Qt::LeftButton, {}, QPoint(2, 4));
            QTest::mouseClick(dlg->Item<QPushButton>(platform::IDOK), Qt::LeftButton);
            },
            120000, &scope);
        Press(platform::ID_WIZFINISH);
        const bool ended = WaitForEnd();
        for (const auto& launch : services.Of("launch")) summary.launched.push_back(launch.text);
        return ended;
    }

    // Waits until the running job's completion handler has returned.
    // The event loop runs all the while, as the wizard's does, so that the
    // worker's calls to this thread are answered at once.
    bool WaitForEnd(int timeoutMs = 120000) {
        QElapsedTimer clock;
        clock.start();
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (!sheet->m_job.IsRunning() || clock.elapsed() > timeoutMs) loop.quit();
        });
        poll.start(5);
        if (sheet->m_job.IsRunning()) loop.exec();
        wizard_test::ProcessEvents();
        return !sheet->m_job.IsRunning();
    }

    std::vector<ScriptedUiServices::Call> Messages() const { return services.Of("message"); }
    void ForgetCalls() { services.calls.clear(); }

    ScriptedUiServices services;
    std::unique_ptr<CQuarlPropertySheet> sheet;
    bool exposed = false;
};

// One page of a merged file and the source page it must look like.
struct SourcePage {
    std::string pdf;
    int page;
    std::string password;
};

inline std::vector<SourcePage> PagesOf(const std::string& pdf, std::initializer_list<int> numbers,
                                       const std::string& password = "") {
    std::vector<SourcePage> pages;
    for (int n : numbers) pages.push_back({pdf, n, password});
    return pages;
}

inline std::vector<SourcePage> Concat(std::initializer_list<std::vector<SourcePage>> parts) {
    std::vector<SourcePage> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The merged file passes qpdf's check without a warning, has exactly these
// pages, and each renders like its source page. Empty when it does; else why.
inline QString CheckMerged(const std::string& merged, const std::vector<SourcePage>& pages) {
    std::string message;
    if (!testsupport::QpdfCheckOutput(merged, &message)) return Q("qpdf --check: " + message);
    const int count = testsupport::QpdfPageCount(merged);
    if (count != static_cast<int>(pages.size()))
        return QStringLiteral("%1 pages, expected %2").arg(count).arg(pages.size());
    for (size_t k = 0; k < pages.size(); ++k) {
        if (!testsupport::PagesRenderAlike(merged, static_cast<int>(k) + 1, pages[k].pdf, pages[k].page, "",
                                           pages[k].password, &message))
            return Q(message);
    }
    return {};
}

}  // namespace merge_test
