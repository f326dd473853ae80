// The summary dialogs as a user reads them: the whole status text, however
// long, wrapped inside the dialog above the controls it pushed down, and the
// split table's "No." column wide enough for six-digit part numbers.
#include <QApplication>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/UiServices.h"
#include "tests/wizard/ScriptedUiServices.h"
#include "tests/wizard/WizardTestSupport.h"
#include "wizard/MergeFinishDetailsDlg.h"
#include "wizard/ProductSettings.h"
#include "wizard/SplitFinishDetailsDlg.h"

using namespace wizard_test;

namespace {

// Holds a snapshot of the status control and the layout. It is filled inside the modal callback,
// because the dialog's controls are gone once DoModal returns.
struct Shown {
    QString status;
    bool whole = false;        // every line of the text fits the control
    bool inside = false;       // the control lies inside the dialog
    bool clear = false;        // no control below overlaps it
    bool grew = false;         // the dialog is taller than its template
    QSize size;
};

// What the modal dialog shows of its status control, read while it is open.
Shown Inspect(platform::Dialog* dlg, int statusId, const QSize& templateSize) {
    // Every flag starts false, so a missing status control fails each check below.
    Shown seen;
    auto* status = dlg->Item<platform::StaticText>(statusId);
    // Without the control, the size also stays empty, which initTestCase rejects.
    if (!status) return seen;
    seen.status = status->Text();
    // HeightForText is the height that the text needs at the control's width. When it is no more
    // than the control's height, no line is cut off.
    seen.whole = status->HeightForText() <= status->height();
    seen.inside = dlg->rect().contains(status->geometry());
    // Starts as true. The loop turns it false at the first visible control that overlaps the
    // status.
    seen.clear = true;
    for (const auto& [id, control] : dlg->Items()) {
        // Hidden controls are skipped, because an overlap the user cannot see does not count.
        if (control == status || !control->isVisibleTo(dlg)) continue;
        if (control->geometry().intersects(status->geometry())) seen.clear = false;
        // Each visible control, not only the status, must stay inside the dialog. A long text that
        // pushed buttons past the bottom edge fails here.
        if (!dlg->rect().contains(control->geometry())) seen.inside = false;
    }
    seen.size = dlg->size();
    // Only height counts. The template height is measured in initTestCase with a short one-line
    // status.
    seen.grew = dlg->height() > templateSize.height();
    return seen;
}

// A path whose 250 'L's have no blank to break at, followed by " 3.pdf".
const QString kLongPath = QStringLiteral("/home/user/") + QString(250, QLatin1Char('L')) + QStringLiteral(" 3.pdf");

}  // namespace

class FinishDetailsDlgTest : public QObject {
    Q_OBJECT

private:
    // Created once in initTestCase and shared by every slot; linkThatNoProgramOpensSaysWhy changes
    // its launch behaviour and restores it.
    std::unique_ptr<ScriptedUiServices> m_services;
    // These are the dialog sizes with a short status. Inspect decides `grew` against their
    // heights.
    QSize m_shortSplit, m_shortMerge;

    // Shows the split summary with one part per name. `more` runs on the open dialog after the
    // snapshot, then OK closes the dialog.
    Shown ShowSplit(const QString& status, std::vector<std::u16string> names = {},
                    const std::function<void(CSplitFinishDetailsDlg*)>& more = {}) {
        Shown seen;
        // Registered before DoModal, which blocks. The callback snapshots the dialog, runs `more`,
        // and clicks OK so that DoModal returns.
        WhenModalShown<CSplitFinishDetailsDlg>([&](CSplitFinishDetailsDlg* dlg) {
            seen = Inspect(dlg, CSplitFinishDetailsDlg::IDC_STATUS, m_shortSplit);
            if (more) more(dlg);
            QTest::mouseClick(dlg->GetDlgItem(platform::IDOK), Qt::LeftButton);
        });
        CSplitFinishDetailsDlg dlg;
        dlg.SetStatusText(status.toStdU16String());
        dlg.SetSourceFile(u"/home/user/source.pdf");
        dlg.SetDestFolder(u"/home/user/");
        std::vector<OutputArrival> parts;
        // Each name becomes an arrival whose second field is empty.
        for (const std::u16string& name : names) parts.push_back({name, u""});
        dlg.SetParts(parts);
        // The dialog keeps a pointer to the local `names`, which lives until ShowSplit returns,
        // past DoModal.
        dlg.m_pOutputList = &names;
        dlg.DoModal();
        return seen;
    }

    Shown ShowMerge(const QString& status, const std::function<void(CMergeFinishDetailsDlg*)>& more = {}) {
        Shown seen;
        WhenModalShown<CMergeFinishDetailsDlg>([&](CMergeFinishDetailsDlg* dlg) {
            seen = Inspect(dlg, CMergeFinishDetailsDlg::IDC_STATUS, m_shortMerge);
            if (more) more(dlg);
            QTest::mouseClick(dlg->GetDlgItem(platform::IDOK), Qt::LeftButton);
        });
        // One output and one source entry give the merge dialog a row to show. Both live on the
        // stack past DoModal, since the dialog only points at them.
        std::vector<std::u16string> names{u"merged.pdf"};
        // An empty second field marks a merged entry. A filled one marks an entry left out, as
        // mergeListMarksTheEntriesLeftOut shows.
        const MergeOutcomeList entries{{{u"a.pdf", u"/home/user/", u"1"}, u""}};
        CMergeFinishDetailsDlg dlg;
        dlg.SetStatusText(status.toStdU16String());
        dlg.SetDestFolder(u"/home/user/");
        dlg.m_pSourceList = &entries;
        dlg.m_pOutputList = &names;
        dlg.DoModal();
        return seen;
    }

private slots:
    // The services must exist before the first ShowSplit. The template sizes are measured here,
    // before any test slot runs.
    void initTestCase() {
        platform::SetApplicationName(product::kApplicationName);
        m_services = std::make_unique<ScriptedUiServices>();
        // A short text keeps the dialogs at their template's size.
        m_shortSplit = ShowSplit(QStringLiteral("Splitting process is completed successfully.")).size;
        m_shortMerge = ShowMerge(QStringLiteral("Merging process is completed successfully.")).size;
        // An empty size means Inspect found no status control, which would leave every `grew`
        // check below meaningless.
        QVERIFY(!m_shortSplit.isEmpty() && !m_shortMerge.isEmpty());
    }

    void statusIsShownWhole_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("grows");
        // Each row gives a status and whether the dialog must grow. The one short line keeps the
        // template size; the three long texts must make the dialog taller.
        QTest::newRow("one line") << QStringLiteral("Operation aborted!") << false;
        // A path with no blank inside it, so its lines can only break within the word.
        QTest::newRow("a long path with no blank") << QStringLiteral("Cannot access file: ") + kLongPath +
                                                          QStringLiteral(": File name too long")
                                                   << true;
        // Many ordinary words: the sentence is repeated six times, giving many wrapped lines.
        QTest::newRow("many words") << QStringLiteral("Merging process is completed, but \"b.pdf\" and 2 more were "
                                                      "not merged; \"b.pdf\": ") +
                                           QStringLiteral("The file is damaged beyond repair. ").repeated(6)
                                    << true;
        // Builds a quoted folder name of 120 't's inside a sentence.
        QTest::newRow("temporary folder") << QStringLiteral("Cannot use the temporary folder \"/tmp/") +
                                                 QString(120, QLatin1Char('t')) +
                                                 QStringLiteral("\": Read-only file system")
                                          << true;
    }

    void statusIsShownWhole() {
        QFETCH(QString, status);
        QFETCH(bool, grows);
        // Each status is tried in both dialogs. The text must come back unchanged, whole, inside
        // the dialog and unobstructed, and growth must match the row.
        for (const Shown& seen : {ShowSplit(status), ShowMerge(status)}) {
            QCOMPARE(seen.status, status);
            QVERIFY(seen.whole);
            QVERIFY(seen.inside);
            QVERIFY(seen.clear);
            QCOMPARE(seen.grew, grows);
        }
    }

    // The widest six-digit number fits the "No." column as the view draws it.
    void numberColumnFitsSixDigits() {
        int width = 0, needed = 0;
        ShowSplit(QStringLiteral("Splitting process is completed successfully."), {u"a 1.pdf", u"a 2.pdf"},
                  [&](CSplitFinishDetailsDlg* dlg) {
                      // Row 1, column 0 gets the widest six digits, so the view's size hint for
                      // the column includes them.
                      dlg->m_list->SetItemText(1, 0, QStringLiteral("999999"));
                      width = dlg->m_list->columnWidth(0);
                      // Asked as the view would, through its public base.
                      needed = static_cast<const QAbstractItemView*>(dlg->m_list)->sizeHintForColumn(0);
                  });
        QVERIFY(needed > 0);
        QVERIFY2(width >= needed, qPrintable(QStringLiteral("%1 < %2").arg(width).arg(needed)));
        // A floor of 40 pixels, checked apart from the hint.
        QVERIFY(width >= 40);
    }

    // A link that no program can open says so, with the path and the
    // opener's reason; the link still turns to its visited colour.
    void linkThatNoProgramOpensSaysWhy() {
        // The next launch fails with this reason. It is restored straight after the dialog, so
        // later slots launch normally. calls.clear() makes only this slot's message count.
        m_services->launchSucceeds = false;
        m_services->launchFailure = u"xdg-open: no method available for opening '/home/user/merged.pdf'";
        m_services->calls.clear();
        QColor after;
        ShowMerge(QStringLiteral("Merging process is completed successfully."), [&](CMergeFinishDetailsDlg* dlg) {
            // The point (2, 4) falls inside the link, so the click reaches it and starts the
            // failing launch.
            QTest::mouseClick(dlg->GetDlgItem(CMergeFinishDetailsDlg::IDC_FILE_LINK), Qt::LeftButton, {},
                              QPoint(2, 4));
            after = dlg->m_linkFile.CurrentColor();
        });
        m_services->launchSucceeds = true;
        const auto messages = m_services->Of("message");
        QCOMPARE(messages.size(), size_t(1));
        // The message puts the path first, then a blank line, then the opener's reason.
        QCOMPARE(messages[0].text, std::u16string(u"/home/user/merged.pdf\n\n"
                                                  u"xdg-open: no method available for opening '/home/user/merged.pdf'"));
        QCOMPARE(messages[0].flags, platform::MB_OK | platform::MB_TOPMOST);
        // The visited colour is kept even though the launch failed.
        QCOMPARE(after, QColor(5, 34, 143));
    }

    // The entries left out stand in the list where the merge met them,
    // unnumbered and marked with why; the others keep the merged file's
    // numbers.
    void mergeListMarksTheEntriesLeftOut() {
        std::vector<std::u16string> names{u"merged.pdf"};
        // b.pdf carries a reason, so it was left out. c.pdf's "0" is shown as "All Pages". The
        // number column counts only merged entries, so a gets 1, b none and c 2.
        const MergeOutcomeList entries{{{u"a.pdf", u"/in/", u"1"}, u""},
                                       {{u"b.pdf", u"/in/", u"7"}, u"Page 7 is not in the file."},
                                       {{u"c.pdf", u"/in/", u"0"}, u""}};
        std::vector<QStringList> rows;
        WhenModalShown<CMergeFinishDetailsDlg>([&](CMergeFinishDetailsDlg* dlg) {
            // Every row is read while the dialog is still open, since the list is gone after
            // DoModal.
            for (int r = 0; r < dlg->m_list->GetItemCount(); ++r)
                rows.push_back({dlg->m_list->GetItemText(r, 0), dlg->m_list->GetItemText(r, 1),
                                dlg->m_list->GetItemText(r, 2)});
            QTest::mouseClick(dlg->GetDlgItem(platform::IDOK), Qt::LeftButton);
        });
        CMergeFinishDetailsDlg dlg;
        dlg.SetStatusText(u"Merging process is completed, but page 7 of \"b.pdf\" was not merged: Page 7 is not in the file.");
        dlg.m_pSourceList = &entries;
        dlg.m_pOutputList = &names;
        dlg.DoModal();
        QCOMPARE(rows, (std::vector<QStringList>{{"1", "a.pdf", "1"},
                                                 {"", "b.pdf (not merged: Page 7 is not in the file.)", "7"},
                                                 {"2", "c.pdf", "All Pages"}}));
        // After the dialog has run, the output vector it was pointed at is empty.
        QVERIFY(names.empty());
    }
};

// QTEST_MAIN makes the application object that the dialogs need and runs the slots in order,
// initTestCase first.
QTEST_MAIN(FinishDetailsDlgTest)
#include "FinishDetailsDlg_test.moc"
