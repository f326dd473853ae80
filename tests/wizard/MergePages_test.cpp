// The merge pages' rules and messages: adding and removing files, the
// two-file minimum, Back, Up and Down, the output page's refusals and Browse,
// tooltips, and stopping a folder scan.
#include <QAbstractItemModel>
#include <QTest>
#include <filesystem>

#include "tests/support/NamedPipe.h"
#include "tests/wizard/MergeTestSupport.h"

using namespace merge_test;
namespace fs = std::filesystem;

namespace {
// Every message the pages show must carry MB_TOPMOST along with its buttons. kOk and kYesNo are
// the two sets that appear.
constexpr unsigned kOk = platform::MB_OK | platform::MB_TOPMOST;
constexpr unsigned kYesNo = platform::MB_YESNO | platform::MB_TOPMOST;
}  // namespace

// init gives each slot a new scratch folder and a new wizard, already moved to the merge files
// page (page 4). cleanup destroys them in the reverse order.
class MergePagesTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<MergeWizard> m_wizard;
    std::unique_ptr<testsupport::ScratchFolder> m_scratch;

    // Valid only between init and cleanup.
    MergeWizard& W() { return *m_wizard; }
    // Paths of the files a slot makes, all inside its own scratch folder.
    std::string Out(const std::string& name) const { return m_scratch->Path() + "/" + name; }

    // The messages since the last look, as (text, flags), and forgets them.
    std::vector<std::pair<std::u16string, unsigned>> TakeMessages() {
        std::vector<std::pair<std::u16string, unsigned>> result;
        for (const auto& call : W().Messages()) {
            result.emplace_back(call.text, call.flags);
            // A message with another caption adds a "wrong caption" entry, so each comparison
            // below also fails on a wrong caption without a separate check.
            if (call.caption != product::kApplicationName) result.emplace_back(u"wrong caption", 0);
        }
        // The recorded calls are cleared, so each comparison sees only what came since the
        // previous TakeMessages.
        W().ForgetCalls();
        return result;
    }
    using Messages = std::vector<std::pair<std::u16string, unsigned>>;

    void ClickFiles(int id) { W().ClickFiles(id); }
    void ClickOrder(int id) { W().Click(W().Order().GetDlgItem(id)); }
    // Reads one column of the order grid from top to bottom: column 1 holds the file names, column
    // 0 the numbers.
    QStringList OrderColumn(int column) {
        QStringList texts;
        for (int r = 0; r < W().OrderGrid().GetRowCount(); ++r) texts << W().OrderGrid().GetCellText(r, column);
        return texts;
    }

private slots:
    void initTestCase() { platform::SetApplicationName(product::kApplicationName); }
    void init() {
        m_scratch = std::make_unique<testsupport::ScratchFolder>();
        m_wizard = std::make_unique<MergeWizard>();
        // The sheet must have been shown before anything is clicked or focused.
        QVERIFY(W().exposed);
        W().ToMergeFiles();
        QCOMPARE(W().Page(), 4);
    }
    void cleanup() {
        m_wizard.reset();
        m_scratch.reset();
    }

    void filesPageControlsAndTooltips() {
        CQuarlMergeFirstPage& page = W().Files();
        // The files page enables only Back and Next; Finish comes on the output page.
        QCOMPARE(W().sheet->WizardButtons(), platform::PSWIZB_BACK | platform::PSWIZB_NEXT);
        const std::vector<std::pair<int, QString>> buttons = {
            {1034, "Add File to list"}, {1035, "Add Folder to list"},
            {1014, "Remove selected file from list"}, {1009, "Remove all files from list"}};
        for (const auto& [id, tip] : buttons) QCOMPARE(page.GetDlgItem(id)->toolTip(), tip);
        QCOMPARE(page.GetDlgItem(1034)->property("text").toString(), QStringLiteral("Add &File"));
        QCOMPARE(page.GetDlgItem(1035)->property("text").toString(), QStringLiteral("Add F&older"));
        QCOMPARE(page.GetDlgItem(1014)->property("text").toString(), QStringLiteral("&Remove"));
        QCOMPARE(page.GetDlgItem(1009)->property("text").toString(), QStringLiteral("Remove &All"));
        QVERIFY(page.GetDlgItem(CQuarlMergeFirstPage::IDC_STOP_ADDING)->isHidden());
        auto* help = page.Item<platform::PushButton>(CQuarlMergeFirstPage::IDC_RANGE_HELP);
        QCOMPARE(help->toolTip(), QStringLiteral("Specify a range for merging multiple PDFs. For example:\n"
                                                 "2 = Extracts page number 2 in the new merge document.\n"
                                                 "2, 7 = Extracts page no. 2 and 7 in new merge document.\n"
                                                 "1-9 = Extracts page no. 1 to 9 in a new merge document."));
        // The help tip has a duration of 32767 ms, so it stays up long enough to read the four
        // lines.
        QCOMPARE(help->toolTipDuration(), 32767);
        QVERIFY(help->IsBitmapButton());
        // Clicking the help button shows no message; its explanation lives only in the tooltip.
        W().Click(help);
        QVERIFY(TakeMessages().empty());
        QCOMPARE(page.GetDlgItem(CQuarlMergeFirstPage::IDC_HEADING)->font().weight(), QFont::Bold);
        platform::GridCtrl& grid = W().FileGrid();
        // The geometry, column titles and widths are pinned, so a layout change fails here.
        QCOMPARE(grid.geometry(), QRect(0, 135, 510, 235));
        QStringList titles;
        QList<int> widths;
        for (int c = 0; c < grid.columnCount(); ++c) {
            titles << grid.horizontalHeaderItem(c)->text();
            widths << grid.columnWidth(c);
        }
        QCOMPARE(titles, QStringList({"File Name", "Pages", "Size(KB)", "Location", "Range"}));
        QCOMPARE(widths, QList<int>({80, 50, 80, 150, 130}));
        auto open = W().services.Of("open");
        QVERIFY(open.empty());
        // An empty list stands for cancelling the open dialog. One open dialog is recorded with
        // its title, and no row is added.
        W().AddFiles({});  // Cancel
        open = W().services.Of("open");
        QCOMPARE(open.size(), size_t(1));
        QCOMPARE(open[0].text, std::u16string(u"Select.PDF file(s)"));
        QCOMPARE(grid.GetRowCount(), 0);
    }

    void tabReachesTheGridAndLeavesIt() {
        W().AddFiles({kSix, kFive});
        platform::GridCtrl& grid = W().FileGrid();
        QWidget* addFile = W().Files().GetDlgItem(CQuarlMergeFirstPage::IDC_ADD_FILE);
        W().sheet->activateWindow();
        addFile->setFocus(Qt::TabFocusReason);
        QList<QWidget*> seen;
        // Twenty Tabs are more than the page's stops, so the cycle passes every control; the grid
        // must be one of them.
        for (int i = 0; i < 20; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            seen << QApplication::focusWidget();
        }
        QVERIFY(seen.contains(&grid));
        // From the grid Tab goes on to the next control.
        grid.setFocus(Qt::TabFocusReason);
        // Tab pressed in the grid leaves it rather than moving between cells, and the next stop
        // wraps round to Add File.
        QTest::keyClick(&grid, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), addFile);
    }

    void addRemoveAndTheTwoFileMinimum() {
        platform::GridCtrl& grid = W().FileGrid();
        // Next with an empty list, then Remove and Remove All with nothing to act on: three
        // messages, and the page stays at 4.
        W().Press(platform::ID_WIZNEXT);
        ClickFiles(CQuarlMergeFirstPage::IDC_REMOVE);
        ClickFiles(CQuarlMergeFirstPage::IDC_REMOVE_ALL);
        QCOMPARE(TakeMessages(), (Messages{{u"Add atleast 2 valid PDF files to merge", kOk},
                                           {u"No files exist in the list.", kOk},
                                           {u"No files exist in the list.", kOk}}));
        QCOMPARE(W().Page(), 4);

        // One readable file, one whose structure cannot be read, one that
        // cannot be opened: two rows, one counted.
        W().AddFiles({kSix, testsupport::FixtureUtf8("truncated.pdf"), Out("missing.pdf")});
        // The missing file gets no row. The truncated file gets a row with 0 pages and a reason in
        // Range, and only kSix counts as valid.
        QCOMPARE(grid.GetRowCount(), 2);
        QCOMPARE(W().Files().m_nValidFiles, 1);
        QCOMPARE(grid.GetCellText(1, 0), QStringLiteral("truncated.pdf"));
        QCOMPARE(grid.GetCellText(1, 1), QStringLiteral("0"));
        QVERIFY(!grid.GetCellText(1, 4).isEmpty());
        QCOMPARE(grid.CellBackground(1, 4), QColor(255, 0, 0));
        // Every cell of the failure row is read-only, so its reason cannot be edited into a range.
        for (int column = 0; column < 5; ++column) QVERIFY(grid.IsCellReadOnly(1, column));
        // The red row tells its whole reason where the pointer rests on it;
        // a readable row has no such tip.
        for (int column = 0; column < 5; ++column) {
            QCOMPARE(grid.CellToolTip(1, column), grid.GetCellText(1, 4));
            QVERIFY(grid.CellToolTip(0, column).isEmpty());
        }
        // A one-page file gets the Range "1".
        const std::string onePage = Out("one.pdf");
        // qpdf copies page 1 of kSix into a new one-page file.
        QVERIFY(testsupport::RunCommand("qpdf --empty --pages '" + kSix + "' 1 -- '" + onePage + "'") == 0);
        W().AddFiles({onePage});
        QCOMPARE(grid.GetCellText(2, 4), QStringLiteral("1"));
        QCOMPARE(W().Files().m_nValidFiles, 2);
        // Yes answers the remove question that follows.
        W().services.answers = {platform::IDYES};
        grid.SetCurSel(2);
        ClickFiles(CQuarlMergeFirstPage::IDC_REMOVE);
        QCOMPARE(W().Files().m_nValidFiles, 1);
        // After the one-page file is removed, only one valid file is left, so Next refuses with
        // the two-file message.
        W().Press(platform::ID_WIZNEXT);
        QCOMPARE(W().Page(), 4);
        QCOMPARE(TakeMessages(), (Messages{{u"Remove selected file from the list?", kYesNo},
                                           {u"Add atleast 2 valid PDF files to merge", kOk}}));

        // Remove: nothing selected; No keeps; Yes on a failure row counts nothing.
        grid.SetCurSel(-1);
        // Remove with no row selected asks the user to select one and asks no question.
        ClickFiles(CQuarlMergeFirstPage::IDC_REMOVE);
        grid.SetCurSel(1);
        W().services.answers = {platform::IDNO};
        ClickFiles(CQuarlMergeFirstPage::IDC_REMOVE);
        QCOMPARE(grid.GetRowCount(), 2);
        W().services.answers = {platform::IDYES};
        // Yes removes the red row; the valid count does not change because that row never counted.
        ClickFiles(CQuarlMergeFirstPage::IDC_REMOVE);
        QCOMPARE(grid.GetRowCount(), 1);
        QCOMPARE(W().Files().m_nValidFiles, 1);
        QCOMPARE(TakeMessages(), (Messages{{u"Select a file to remove from the list.", kOk},
                                           {u"Remove selected file from the list?", kYesNo},
                                           {u"Remove selected file from the list?", kYesNo}}));

        // Several at once; then Remove All: No keeps, Yes empties.
        W().AddFiles({kFive, kFour});
        // Adding two files raises the valid count from 1 to 3.
        QCOMPARE(W().Files().m_nValidFiles, 3);
        W().services.answers = {platform::IDNO};
        ClickFiles(CQuarlMergeFirstPage::IDC_REMOVE_ALL);
        QCOMPARE(grid.GetRowCount(), 3);
        W().services.answers = {platform::IDYES};
        ClickFiles(CQuarlMergeFirstPage::IDC_REMOVE_ALL);
        // Remove All with No keeps the three rows; with Yes it empties the grid and resets the
        // valid count to 0.
        QCOMPARE(grid.GetRowCount(), 0);
        QCOMPARE(W().Files().m_nValidFiles, 0);
        W().Press(platform::ID_WIZNEXT);
        QCOMPARE(TakeMessages(), (Messages{{u"Remove all files from the list?", kYesNo},
                                           {u"Remove all files from the list?", kYesNo},
                                           {u"Add atleast 2 valid PDF files to merge", kOk}}));
        QCOMPARE(W().Page(), 4);
    }

    // Chosen names that are not files to read (a named pipe, a folder, a
    // device) get a row with the system's reason, the one the merge gives;
    // none is opened, so the window never waits on the pipe (its watchdog
    // fails the test when it does). A file without pages says so, as the
    // merge does.
    void addedNamesThatAreNotFilesAreNamedWithoutWaiting() {
        // The pipe carries a .pdf name. If the page opened it for reading, the pipe would release
        // a reader, which the check at the end rules out.
        testsupport::NamedPipe pipe(Out("pipe.pdf"));
        QVERIFY(pipe.Made());
        fs::create_directory(Out("folder.pdf"));
        // A link to /dev/zero stands for a device under a .pdf name.
        fs::create_symlink("/dev/zero", Out("device.pdf"));
        // qpdf --empty writes a well-formed PDF that has no pages.
        QCOMPARE(testsupport::RunCommand("qpdf --empty '" + Out("empty.pdf") + "'"), 0);
        W().AddFiles({Out("pipe.pdf"), Out("folder.pdf"), Out("device.pdf"), Out("empty.pdf"), kFour});
        const std::vector<QStringList> rows = W().Rows(W().FileGrid());
        QCOMPARE(rows.size(), size_t(5));
        // Rows keep the order of the chosen names: pipe, folder, device, empty file, then kFour,
        // the only valid one.
        const QStringList reasons{"Operation not supported", "Is a directory", "Operation not supported",
                                  "The file has no pages."};
        for (int row = 0; row < 4; ++row) {
            QCOMPARE(rows[row][1], QStringLiteral("0"));
            QCOMPARE(rows[row][4], reasons[row]);
            QCOMPARE(W().FileGrid().CellToolTip(row, 0), reasons[row]);
            QCOMPARE(W().FileGrid().CellBackground(row, 4), QColor(255, 0, 0));
        }
        // The first three rows show size 0 because they are not regular files; the empty PDF's
        // real size is not checked.
        for (int row = 0; row < 3; ++row) QCOMPARE(rows[row][2], QStringLiteral("0"));
        // The folder row still carries the folder's name in the File Name column.
        QCOMPARE(rows[1][0], QStringLiteral("folder.pdf"));
        QCOMPARE(W().Files().m_nValidFiles, 1);
        QVERIFY(!pipe.ReleasedAReader());
    }

    void sizeColumnShowsTheRealSizeOfAFileOverFourGigabytes() {
        // A sparse file: 5 GiB and one byte, which no 32-bit size holds.
        const std::string big = Out("big.pdf");
        testsupport::WriteFileBytes(big, "%PDF-1.4\n");
        // resize_file extends the file to 5 × 2^30 + 1 = 5368709121 bytes without writing data.
        fs::resize_file(big, (int64_t{5} << 30) + 1);
        W().AddFiles({big});
        QCOMPARE(W().FileGrid().GetRowCount(), 1);
        // 5368709121 / 1024 = 5242880.0009…, shown as 5242880 KB. A size cut to 32 bits would hold
        // 1 GiB + 1 and show 1048576 instead.
        QCOMPARE(W().FileGrid().GetCellText(0, 2), QStringLiteral("5242880"));
        QCOMPARE(W().FileGrid().GetCellText(0, 1), QStringLiteral("0"));
        // A file holding only a header has no pages, so its row counts as invalid.
        QCOMPARE(W().Files().m_nValidFiles, 0);
    }

    void backLandsOnTheFirstPageAndKeepsTheRows() {
        W().AddFiles({kSix, kFive});
        // Back from the files page lands on page 0, the first page. ToMergeFiles returns to a list
        // that still has both rows.
        W().Press(platform::ID_WIZBACK);
        QCOMPARE(W().Page(), 0);
        W().ToMergeFiles();
        QCOMPARE(W().FileGrid().GetRowCount(), 2);
        QCOMPARE(W().Files().m_nValidFiles, 2);
        // From the order page Back returns here; Next rebuilds the table in
        // this page's order.
        W().Press(platform::ID_WIZNEXT);
        W().OrderGrid().SetCurSel(1);
        // Moves row 1 up on the order page, then goes Back. Next rebuilds the order from the files
        // page, so the move is dropped and gs before cairo returns.
        ClickOrder(CQuarlMergeSecondPage::IDC_UP);
        W().Press(platform::ID_WIZBACK);
        QCOMPARE(W().Page(), 4);
        W().Press(platform::ID_WIZNEXT);
        QCOMPARE(OrderColumn(1), QStringList({"gs-pages.pdf", "cairo-pages.pdf"}));
        // The close question on the branch pages.
        W().services.answers = {platform::IDNO};
        // The close question comes up; No keeps the sheet open.
        W().Press(platform::IDCANCEL);
        QVERIFY(W().sheet->isVisible());
        QCOMPARE(TakeMessages(), (Messages{{u"Do you really want to close the application?", kYesNo}}));
    }

    void orderPageUpAndDown() {
        W().AddFiles({kSix, kFive, kFour});
        // A range of "1" on each row gives each file one entry on the order page.
        for (int row = 0; row < 3; ++row) W().FileGrid().SetCellText(row, 4, QStringLiteral("1"));
        W().Press(platform::ID_WIZNEXT);
        QCOMPARE(W().Page(), 5);
        CQuarlMergeSecondPage& page = W().Order();
        QCOMPARE(page.GetDlgItem(CQuarlMergeSecondPage::IDC_HEADING)->font().weight(), QFont::Bold);
        QVERIFY(!page.m_btnUp->icon().isNull());
        QVERIFY(!page.m_btnDown->icon().isNull());
        platform::GridCtrl& grid = W().OrderGrid();
        QCOMPARE(grid.geometry(), QRect(0, 135, 530, 235));
        QStringList titles;
        for (int c = 0; c < grid.columnCount(); ++c) titles << grid.horizontalHeaderItem(c)->text();
        QCOMPARE(titles, QStringList({"No", "File Name", "Page Number", "Location"}));
        // On freshly built rows the Page Number column is read-only and Location is editable.
        QVERIFY(grid.IsCellReadOnly(0, 2));
        QVERIFY(!grid.IsCellReadOnly(0, 3));
        const QStringList abc = {"gs-pages.pdf", "cairo-pages.pdf", "mupdf-pages.pdf"};
        QCOMPARE(OrderColumn(1), abc);

        // No selection, the ends.
        grid.SetCurSel(-1);
        // Up and Down with nothing selected give messages that differ only by the final full stop.
        ClickOrder(CQuarlMergeSecondPage::IDC_UP);
        ClickOrder(CQuarlMergeSecondPage::IDC_DOWN);
        QCOMPARE(TakeMessages(), (Messages{{u"Select file to move", kOk}, {u"Select file to move.", kOk}}));
        grid.SetCurSel(0);
        // Up on the first row and Down on the last change nothing and show no message.
        ClickOrder(CQuarlMergeSecondPage::IDC_UP);
        grid.SetCurSel(2);
        ClickOrder(CQuarlMergeSecondPage::IDC_DOWN);
        QCOMPARE(OrderColumn(1), abc);
        QVERIFY(TakeMessages().empty());

        // B up gives B, A, C, numbered from the top, B still selected; Down
        // brings it back.
        grid.SetCurSel(1);
        // Up swaps rows 0 and 1, renumbers the rows from 1, and moves the selection to row 0 with
        // the moved file.
        ClickOrder(CQuarlMergeSecondPage::IDC_UP);
        QCOMPARE(OrderColumn(1), QStringList({abc[1], abc[0], abc[2]}));
        QCOMPARE(OrderColumn(0), QStringList({"1", "2", "3"}));
        QCOMPARE(grid.GetCurSel(), 0);
        // After a move, the File Name column of the rebuilt rows is editable.
        QVERIFY(!grid.IsCellReadOnly(0, 1));  // rebuilt rows are editable
        ClickOrder(CQuarlMergeSecondPage::IDC_DOWN);
        QCOMPARE(OrderColumn(1), abc);
        QCOMPARE(grid.GetCurSel(), 1);
        QVERIFY(TakeMessages().empty());
    }

    void orderPageWithoutEntries() {
        // Every range gives nothing (a span that ends before it starts, an
        // end that reads 0): the order page has no rows and refuses.
        W().AddFiles({kSix, kFive});
        // "5-2" ends before it starts, and "3-" has an end that reads as 0, so neither yields a
        // page.
        W().FileGrid().SetCellText(0, 4, QStringLiteral("5-2"));
        W().FileGrid().SetCellText(1, 4, QStringLiteral("3-"));
        W().Press(platform::ID_WIZNEXT);
        QCOMPARE(W().Page(), 5);
        QCOMPARE(W().OrderGrid().GetRowCount(), 0);
        ClickOrder(CQuarlMergeSecondPage::IDC_UP);
        ClickOrder(CQuarlMergeSecondPage::IDC_DOWN);
        // Up, Down and Next each answer "No items found." Next stays on page 5 and builds no merge
        // list.
        W().Press(platform::ID_WIZNEXT);
        QCOMPARE(W().Page(), 5);
        QVERIFY(!W().sheet->m_job.m_pMergeList);
        QCOMPARE(TakeMessages(), (Messages{{u"No items found.", kOk}, {u"No items found.", kOk}, {u"No items found.", kOk}}));
    }

    void outputPageRefusalsAndBrowse() {
        W().AddFiles({kSix, kFive});
        W().Press(platform::ID_WIZNEXT);
        W().Press(platform::ID_WIZNEXT);
        QCOMPARE(W().Page(), 6);
        CQuarlMergeThirdPage& page = W().Output();
        // The output page offers Back and Finish, with no Next.
        QCOMPARE(W().sheet->WizardButtons(), platform::PSWIZB_BACK | platform::PSWIZB_FINISH);
        QCOMPARE(page.GetDlgItem(CQuarlMergeThirdPage::IDC_BROWSE)->toolTip(), QStringLiteral("Browse for merge destination"));
        QCOMPARE(page.GetDlgItem(CQuarlMergeThirdPage::IDC_HEADING)->font().weight(), QFont::Bold);

        // Browse: Cancel empties the edit, ".pdf" is added where missing.
        W().SetOutputText(u"/somewhere/typed.pdf");
        // Each Browse click takes the next answer. Empty means Cancel and clears the edit.
        // "chosen" gets ".pdf", "upper.PDF" is kept as it is, and "dotted.v2" gets ".pdf" added
        // because ".v2" is not a PDF extension.
        W().services.saveAnswers = {u"", U(Out("chosen")), U(Out("upper.PDF")), U(Out("dotted.v2"))};
        for (const QString& expected : {QString(), Q(Out("chosen.pdf")), Q(Out("upper.PDF")), Q(Out("dotted.v2.pdf"))}) {
            W().Click(page.GetDlgItem(CQuarlMergeThirdPage::IDC_BROWSE));
            QCOMPARE(W().OutputText(), expected);
            // After each Browse, the edit and the page's stored output path hold the same text.
            QCOMPARE(page.m_strOutputPath, expected.toStdU16String());
        }
        QCOMPARE(W().services.Of("save").size(), size_t(4));

        // Refusals; nothing starts and no file is touched.
        const std::string existing = Out("existing.pdf");
        testsupport::WriteFileBytes(existing, "keep me");
        const std::string sourceBytes = testsupport::ReadFileBytes(kSix);
        const std::string unwritable = Out("no-such-folder/x.pdf");
        const std::string dangling = Out("dangling.pdf");
        fs::create_symlink(Out("nowhere.pdf"), dangling);
        // 252 'M's plus ".pdf" make a 256-character name, one more than the usual 255-byte name
        // limit.
        const std::string tooLong = Out(std::string(252, 'M') + ".pdf");
        W().ForgetCalls();
        W().sheet->activateWindow();
        // Each name is refused in turn. The existing file, the source kSix and the dangling link
        // all count as existing. The path into a missing folder gets the system's reason behind
        // it.
        for (const std::string& path : {std::string(), existing, kSix, dangling, tooLong, unwritable}) {
            W().SetOutputText(U(path));
            W().Press(platform::ID_WIZFINISH);
            QCOMPARE(W().Page(), 6);
            // The keyboard is back on the refused name.
            QTRY_COMPARE(QApplication::focusWidget(), page.GetDlgItem(CQuarlMergeThirdPage::IDC_OUTPUT));
            QVERIFY(!W().sheet->m_job.IsRunning());
            // Nothing was started: no job is running and no progress window exists.
            QVERIFY(!W().sheet->m_pProgressWnd);
        }
        QCOMPARE(TakeMessages(),
                 (Messages{{u"Select a location to save the merged file.", kOk},
                           {u"File with this name already exists, choose another name.", kOk},
                           {u"File with this name already exists, choose another name.", kOk},
                           {u"File with this name already exists, choose another name.", kOk},
                           {u"File name is too long.", kOk},
                           {U(unwritable) + u"\n\nNo such file or directory", kOk}}));
        QCOMPARE(testsupport::ReadFileBytes(existing), std::string("keep me"));
        // The dangling link's target was never created through the link.
        QVERIFY(!fs::exists(Out("nowhere.pdf")));
        QCOMPARE(testsupport::ReadFileBytes(kSix), sourceBytes);
        QVERIFY(!fs::exists(unwritable));
        // While no merge runs, the Cancel button reads "&Close".
        QCOMPARE(W().sheet->Button(platform::IDCANCEL)->text(), QStringLiteral("&Close"));

        // Back goes to the order page; the close question while idle.
        W().Press(platform::ID_WIZBACK);
        QCOMPARE(W().Page(), 5);
        W().Press(platform::ID_WIZNEXT);
        W().services.answers = {platform::IDNO};
        W().Press(platform::IDCANCEL);
        QCOMPARE(TakeMessages(), (Messages{{u"Do you really want to close the application?", kYesNo}}));
        QVERIFY(W().sheet->isVisible());
    }

    void enterOnTheOutputPage() {
        W().AddFiles({kSix, kFive});
        W().Press(platform::ID_WIZNEXT);
        W().Press(platform::ID_WIZNEXT);
        W().sheet->activateWindow();
        // Enter on the focused Browse button browses; Enter in the edit
        // presses "&Merge".
        QWidget* browse = W().Output().GetDlgItem(CQuarlMergeThirdPage::IDC_BROWSE);
        browse->setFocus();
        // Enter on the focused Browse button opens the save dialog once and shows no message.
        QTest::keyClick(browse, Qt::Key_Return);
        // Lets the events queued by the key click run before the check.
        wizard_test::ProcessEvents();
        QCOMPARE(W().services.Of("save").size(), size_t(1));
        QVERIFY(TakeMessages().empty());
        QWidget* edit = W().Output().GetDlgItem(CQuarlMergeThirdPage::IDC_OUTPUT);
        edit->setFocus();
        // Enter in the edit presses "&Merge", which refuses the empty name and stays on page 6.
        QTest::keyClick(edit, Qt::Key_Return);
        wizard_test::ProcessEvents();
        QCOMPARE(TakeMessages(), (Messages{{u"Select a location to save the merged file.", kOk}}));
        QCOMPARE(W().Page(), 6);
    }

    void relativeOutputPathIsMadeAbsolute() {
        W().AddFiles({kFour, kThree});
        W().Press(platform::ID_WIZNEXT);
        W().Press(platform::ID_WIZNEXT);
        const QString before = QDir::currentPath();
        // The relative name resolves against the current folder when the merge runs. The scratch
        // folder is made current only for the call and restored before any check can return early.
        QDir::setCurrent(Q(m_scratch->Path()));
        Summary s;
        const bool ended = W().Merge(u"relative.pdf", s);
        QDir::setCurrent(before);
        QVERIFY(ended);
        // The job stores the absolute path, while the summary's link still shows the bare name.
        QCOMPARE(W().sheet->m_job.GetMergeOutput(), U(Out("relative.pdf")));
        QCOMPARE(s.fileLink, QStringLiteral("relative.pdf"));
        QVERIFY(fs::exists(Out("relative.pdf")));
    }

    void stopAddingEndsALargeScan() {
        // 40 folders of 50 files each, all hard links of one small PDF: a
        // copy of a fixture, since a link changes its file's change time, and
        // other tests that read the fixture meanwhile would see it changed.
        const std::string root = Out("tree");
        const std::string linked = Out("linked.pdf");
        // The hard links are made to this copy, not to the fixture.
        fs::copy_file(kFour, linked);
        // 40 folders × 50 links give 2000 files, named folder100–folder139 and file100–file149.
        for (int f = 0; f < 40; ++f) {
            const std::string folder = root + "/folder" + std::to_string(100 + f);
            fs::create_directories(folder);
            for (int k = 0; k < 50; ++k) fs::create_hard_link(linked, folder + "/file" + std::to_string(100 + k) + ".pdf");
        }
        CQuarlMergeFirstPage& page = W().Files();
        platform::GridCtrl& grid = W().FileGrid();
        bool stopShown = false;
        int rowsWhenStopped = -1;
        bool othersIgnored = false;
        // Once a few rows are there, the user presses Next, Remove All and
        // then Stop Adding; these arrive through the event loop only.
        QObject scope;
        // rowsInserted fires once per added row.
        QObject::connect(grid.model(), &QAbstractItemModel::rowsInserted, &scope, [&] {
            // Only the fifth row acts. The zero-delay timer runs the presses once the scan lets
            // the event loop turn.
            if (grid.GetRowCount() != 5) return;
            QTimer::singleShot(0, &scope, [&] {
                stopShown = page.GetDlgItem(CQuarlMergeFirstPage::IDC_STOP_ADDING)->isVisible();
                W().sheet->PressButton(platform::ID_WIZNEXT);
                QTest::mouseClick(page.GetDlgItem(CQuarlMergeFirstPage::IDC_REMOVE_ALL), Qt::LeftButton);
                // During the scan, Next and Remove All are ignored: the page stays at 4, no
                // message appears and no row is lost.
                othersIgnored = W().Page() == 4 && W().Messages().empty() && grid.GetRowCount() >= 5;
                rowsWhenStopped = grid.GetRowCount();
                QTest::mouseClick(page.GetDlgItem(CQuarlMergeFirstPage::IDC_STOP_ADDING), Qt::LeftButton);
            });
        });
        // AddFolder returns only after the scan has ended, here through Stop Adding.
        W().AddFolder(root);
        QVERIFY(stopShown);
        QVERIFY(othersIgnored);
        QVERIFY(rowsWhenStopped >= 5);
        // Stop ends the scan after the file being read; the rows stay.
        QVERIFY(grid.GetRowCount() <= rowsWhenStopped + 1);
        QVERIFY(grid.GetRowCount() < 2000);
        // Every link points to one valid PDF, so each row counts as valid.
        QCOMPARE(page.m_nValidFiles, grid.GetRowCount());
        QVERIFY(!page.m_bAdding);
        QVERIFY(page.GetDlgItem(CQuarlMergeFirstPage::IDC_STOP_ADDING)->isHidden());
        // The page answers again.
        W().services.answers = {platform::IDNO};
        // Remove All asks its question again, which shows the page is no longer adding.
        ClickFiles(CQuarlMergeFirstPage::IDC_REMOVE_ALL);
        QCOMPARE(TakeMessages(), (Messages{{u"Remove all files from the list?", kYesNo}}));
    }
};

// Builds the application object that the wizard needs and runs the slots, each between init and
// cleanup.
QTEST_MAIN(MergePagesTest)
#include "MergePages_test.moc"
