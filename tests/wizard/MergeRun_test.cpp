// Whole merges through the wizard on real files: whole files, typed ranges,
// reordered entries, an edited folder, a folder scan, an abort and the
// unsupported-encryption ending; each checked on its summary and its output.
#include <QTest>
#include <filesystem>

#include "tests/support/NamedPipe.h"
#include "tests/wizard/MergeTestSupport.h"
#include "wizard/QuarlPswdDlg.h"

using namespace merge_test;
namespace fs = std::filesystem;

// Each private slot below is one Qt Test case; init builds a fresh scratch folder and wizard
// before every case and cleanup drops them after, so no case sees another case's files, grid rows
// or recorded calls.
class MergeRunTest : public QObject {
    Q_OBJECT

private:
    // Owned for one test case; cleanup resets it before m_scratch, so the wizard is gone before
    // its output folder is removed.
    std::unique_ptr<MergeWizard> m_wizard;
    // A folder for one test case; every output path and every copied source below is built inside
    // it through Out.
    std::unique_ptr<testsupport::ScratchFolder> m_scratch;

    // Dereferences m_wizard unchecked, so it may only be called between init and cleanup.
    MergeWizard& W() { return *m_wizard; }
    // Joins with a single "/"; Out("merged.pdf") gives the scratch path followed by "/merged.pdf",
    // the same path that ExpectSucceeded compares with the summary's file URL.
    std::string Out(const std::string& name) const { return m_scratch->Path() + "/" + name; }
    // The folder and file name in the form the grids show them, used to build the expected rows.
    QString Folder(const std::string& path) const { return Q(platform::FolderOf(U(path))); }
    QString Name(const std::string& path) const { return Q(platform::FileNameOf(U(path))); }

    // Page 0 again, ready for the next job, and the merged file's summary.
    void ExpectBackOnFirstPage() {
        QCOMPARE(W().Page(), 0);
        // During a run Cancel reads "Cancel" (see abortDuringAMerge); after each job, whether
        // complete or aborted, it must read "&Close" again.
        QCOMPARE(W().sheet->Button(platform::IDCANCEL)->text(), QStringLiteral("&Close"));
        QVERIFY(W().sheet->m_bMergeDone);
        QVERIFY(!W().sheet->m_pProgressWnd);
        // The writer's continue flag is false after a complete merge and after an abort alike, and
        // the list of output names is empty, so the next job starts with none.
        QVERIFY(!W().sheet->m_job.m_writer.m_bContinue);
        QVERIFY(W().sheet->m_pOutputNames->empty());
    }
    // The finish page of a split into single pages of source, or of a merge
    // of a small file and source, with its output path typed.
    void ToFinishPage(bool split, const std::string& source) {
        CQuarlPropertySheet& sheet = *W().sheet;
        if (split) {
            // Split by page count with "1" gives single pages; page 3 is the split branch's finish
            // page, and events are processed after activating it so the destination edit is
            // written only after the page has been shown.
            sheet.m_job.SetSplitSource(U(source));
            sheet.m_job.SetSplitOptions(SPLIT_BY_PAGE_COUNT, u"1", u"", 0);
            sheet.SetActivePage(3);
            wizard_test::ProcessEvents();
            sheet.m_pageSplitDestination.SetDlgItemText(CQuarlSplitFourthPage::IDC_DEST_EDIT, U(Out("part.pdf")));
        } else {
            // kThree is always added first, so the given source is the second entry; two Next
            // presses go from the files page (4) through the order page (5) to the output page
            // (6).
            W().ToMergeFiles();
            W().AddFiles({kThree, source});
            W().Press(platform::ID_WIZNEXT);
            W().Press(platform::ID_WIZNEXT);
            W().SetOutputText(U(Out("merged.pdf")));
        }
    }
    // Checks shared by every complete merge: the fixed caption, status and headers, the links to
    // the merged file and to the scratch folder with its trailing "/", and the tooltip.
    void ExpectSucceeded(const Summary& s, const std::string& mergedName) {
        QVERIFY(s.shown);
        QCOMPARE(s.caption, Q(std::u16string(product::kApplicationName)));
        QCOMPARE(s.status, QStringLiteral("Merging process is completed successfully."));
        QVERIFY(s.statusBold);
        QCOMPARE(s.headers, QStringList({"No.", "Source Files", "Page No."}));
        QCOMPARE(s.fileLink, Q(mergedName));
        QCOMPARE(s.folderLink, Q(m_scratch->Path() + "/"));
        QCOMPARE(s.folderTooltip, QStringLiteral("Click here to open destination folder"));
        QCOMPARE(s.folderUrl, U(m_scratch->Path() + "/"));
        QCOMPARE(s.fileUrl, U(Out(mergedName)));
        // stayedOnEscape, outputNamesAfter and launched come from the Summary filled by Merge;
        // launched must hold the merged file's path first and the folder second.
        QVERIFY(s.stayedOnEscape);
        QCOMPARE(s.outputNamesAfter, size_t(0));
        QCOMPARE(s.launched, (std::vector<std::u16string>{U(Out(mergedName)), U(m_scratch->Path() + "/")}));
    }

private slots:
    // Set once for the whole run, before any wizard exists; ExpectSucceeded compares the summary
    // caption with this name.
    void initTestCase() { platform::SetApplicationName(product::kApplicationName); }
    void init() {
        m_scratch = std::make_unique<testsupport::ScratchFolder>();
        m_wizard = std::make_unique<MergeWizard>();
        // The wizard must be shown before any page is driven; each case then starts on page 0.
        QVERIFY(W().exposed);
    }
    void cleanup() {
        m_wizard.reset();
        m_scratch.reset();
    }

    void wholeFilesMergeAndTheBranchStartsEmptyAgain() {
        W().ToMergeFiles();
        // Page 4 is the first page of the merge branch; the order page is 5 and the output page is
        // 6.
        QCOMPARE(W().Page(), 4);
        W().AddFiles({kFive, kThree});
        QCOMPARE(W().Files().m_nValidFiles, 2);
        // The size column shows whole kilobytes by integer division, so a file of 5000 bytes shows
        // "4".
        const QString size5 = QString::number(fs::file_size(kFive) / 1024);
        // Columns are name, page count, size, folder and range; with no typed range the range cell
        // shows "1-N" over all N pages, here "1-5" and "1-3".
        QCOMPARE(W().Rows(W().FileGrid()),
                 (std::vector<QStringList>{{Name(kFive), "5", size5, Folder(kFive), "1-5"},
                                           {Name(kThree), "3", QString::number(fs::file_size(kThree) / 1024),
                                            Folder(kThree), "1-3"}}));
        // Only the range column, index 4, may be edited; the first four columns stay read-only.
        for (int column = 0; column < 4; ++column) QVERIFY(W().FileGrid().IsCellReadOnly(0, column));
        QVERIFY(!W().FileGrid().IsCellReadOnly(0, 4));
        QVERIFY(wizard_test::SavePicture(W().sheet.get(), QStringLiteral("merge-files-page.png")));

        W().Press(platform::ID_WIZNEXT);
        QCOMPARE(W().Page(), 5);
        // With no typed range each file becomes a single entry shown as "All Pages (Range not
        // specified)".
        QCOMPARE(W().Rows(W().OrderGrid()),
                 (std::vector<QStringList>{{"1", Name(kFive), "All Pages (Range not specified)", Folder(kFive)},
                                           {"2", Name(kThree), "All Pages (Range not specified)", Folder(kThree)}}));
        QVERIFY(wizard_test::SavePicture(W().sheet.get(), QStringLiteral("merge-order-page.png")));

        W().Press(platform::ID_WIZNEXT);
        QCOMPARE(W().Page(), 6);
        // On the output page the Finish button is relabelled "&Merge".
        QCOMPARE(W().sheet->Button(platform::ID_WIZFINISH)->text(), QStringLiteral("&Merge"));
        W().SetOutputText(U(Out("merged.pdf")));
        QVERIFY(wizard_test::SavePicture(W().sheet.get(), QStringLiteral("merge-output-page.png")));

        Summary s;
        // Merge writes the file named here, fills s from the summary dialog and saves a picture of
        // it.
        QVERIFY(W().Merge(U(Out("merged.pdf")), s, QStringLiteral("merge-summary.png")));
        ExpectSucceeded(s, "merged.pdf");
        // The entries in the merged file's order.
        QCOMPARE(s.rows, (std::vector<QStringList>{{"1", Name(kFive), "All Pages (Range not specified)"},
                                                   {"2", Name(kThree), "All Pages (Range not specified)"}}));
        ExpectBackOnFirstPage();
        // CheckMerged returns an empty string when the output pages match the list; Concat joins
        // the PagesOf lists in output order, here pages 1 to 5 of kFive and then 1 to 3 of kThree.
        QCOMPARE(CheckMerged(Out("merged.pdf"), Concat({PagesOf(kFive, {1, 2, 3, 4, 5}), PagesOf(kThree, {1, 2, 3})})),
                 QString());
        // After a complete merge the work folder no longer exists.
        QVERIFY(!fs::exists(platform::ToUtf8(GetWorkFolderPath())));

        // The next visit of the branch starts with an empty grid and edit.
        W().ToMergeFiles();
        QCOMPARE(W().Page(), 4);
        QCOMPARE(W().FileGrid().GetRowCount(), 0);
        QCOMPARE(W().Files().m_nValidFiles, 0);
        QVERIFY(W().Files().m_lstDetails.empty());
        W().AddFiles({kFour, kThree});
        W().Press(platform::ID_WIZNEXT);
        W().Press(platform::ID_WIZNEXT);
        QCOMPARE(W().Page(), 6);
        // The output edit and m_bMergeDone are reset, so a second merge cannot reuse the first
        // one's destination.
        QCOMPARE(W().OutputText(), QString());
        QVERIFY(!W().sheet->m_bMergeDone);
    }

    void typedRangesAndReorderedEntries() {
        W().ToMergeFiles();
        W().AddFiles({kSix, kFive});
        // "2, 5-6" gives three order entries for the first file (2, 5 and 6), and "3" gives one
        // for the second, so the order grid holds four rows.
        W().FileGrid().SetCellText(0, 4, QStringLiteral("2, 5-6"));
        W().FileGrid().SetCellText(1, 4, QStringLiteral("3"));
        W().Press(platform::ID_WIZNEXT);
        QCOMPARE(W().Page(), 5);
        QCOMPARE(W().Rows(W().OrderGrid()), (std::vector<QStringList>{{"1", Name(kSix), "2", Folder(kSix)},
                                                                      {"2", Name(kSix), "5", Folder(kSix)},
                                                                      {"3", Name(kSix), "6", Folder(kSix)},
                                                                      {"4", Name(kFive), "3", Folder(kFive)}}));
        // Page 3 of the second file moves up to second place.
        W().OrderGrid().SetCurSel(3);
        // Two Up clicks move the selected row from index 3 to index 1, and the selection moves
        // with it.
        W().Click(W().Order().GetDlgItem(CQuarlMergeSecondPage::IDC_UP));
        W().Click(W().Order().GetDlgItem(CQuarlMergeSecondPage::IDC_UP));
        QCOMPARE(W().OrderGrid().GetCurSel(), 1);
        // The first entry goes to the end.
        W().OrderGrid().SetCurSel(0);
        // Three Down clicks from index 0 move kSix page 2 past the other three rows: [six 2, five
        // 3, six 5, six 6] becomes [five 3, six 5, six 6, six 2].
        for (int i = 0; i < 3; ++i) W().Click(W().Order().GetDlgItem(CQuarlMergeSecondPage::IDC_DOWN));
        QCOMPARE(W().Rows(W().OrderGrid()), (std::vector<QStringList>{{"1", Name(kFive), "3", Folder(kFive)},
                                                                      {"2", Name(kSix), "5", Folder(kSix)},
                                                                      {"3", Name(kSix), "6", Folder(kSix)},
                                                                      {"4", Name(kSix), "2", Folder(kSix)}}));
        W().Press(platform::ID_WIZNEXT);
        // m_nTotalFiles counts order entries rather than source files: four entries from two
        // files.
        QCOMPARE(W().sheet->m_nTotalFiles, 4);
        Summary s;
        QVERIFY(W().Merge(U(Out("ranges.pdf")), s));
        ExpectSucceeded(s, "ranges.pdf");
        // The summary lists the entries in the order set with Up and Down.
        QCOMPARE(s.rows, (std::vector<QStringList>{{"1", Name(kFive), "3"},
                                                   {"2", Name(kSix), "5"},
                                                   {"3", Name(kSix), "6"},
                                                   {"4", Name(kSix), "2"}}));
        ExpectBackOnFirstPage();
        // The output pages follow the order grid, not the order in which the files were added.
        QCOMPARE(CheckMerged(Out("ranges.pdf"), Concat({PagesOf(kFive, {3}), PagesOf(kSix, {5, 6, 2})})), QString());
    }

    void emptyAndZeroRangesAreWholeFiles() {
        W().ToMergeFiles();
        W().AddFiles({kFour, kThree});
        // An empty range cell gives a single whole-file entry.
        W().FileGrid().SetCellText(0, 4, QString());
        // In "0,2" the 0 gives a whole-file entry and the 2 a separate entry, so kThree appears
        // twice and the output holds its pages 1, 2 and 3 and then page 2 again.
        W().FileGrid().SetCellText(1, 4, QStringLiteral("0,2"));
        W().Press(platform::ID_WIZNEXT);
        QCOMPARE(W().Rows(W().OrderGrid()),
                 (std::vector<QStringList>{{"1", Name(kFour), "All Pages (Range not specified)", Folder(kFour)},
                                           {"2", Name(kThree), "All Pages (Range not specified)", Folder(kThree)},
                                           {"3", Name(kThree), "2", Folder(kThree)}}));
        W().Press(platform::ID_WIZNEXT);
        Summary s;
        QVERIFY(W().Merge(U(Out("zero.pdf")), s));
        ExpectSucceeded(s, "zero.pdf");
        // Both are whole files on the order page, and the summary lists them
        // as the merge took them.
        QCOMPARE(s.rows, (std::vector<QStringList>{{"1", Name(kFour), "All Pages (Range not specified)"},
                                                   {"2", Name(kThree), "All Pages (Range not specified)"},
                                                   {"3", Name(kThree), "2"}}));
        QCOMPARE(CheckMerged(Out("zero.pdf"), Concat({PagesOf(kFour, {1, 2, 3, 4}), PagesOf(kThree, {1, 2, 3, 2})})),
                 QString());
    }

    void editedLocationCellIsUsedByTheMerge() {
        // Another file of the same name in another folder.
        fs::create_directories(Out("other"));
        // kFour's content is copied under kThree's file name into other/, so the output's first
        // page shows which folder the merge read.
        fs::copy_file(kFour, Out("other/" + Name(kThree).toStdString()));
        W().ToMergeFiles();
        W().AddFiles({kThree, kFive});
        W().FileGrid().SetCellText(0, 4, QStringLiteral("1"));
        W().FileGrid().SetCellText(1, 4, QStringLiteral("2"));
        W().Press(platform::ID_WIZNEXT);
        // The user edits the folder of the first entry; Next takes the text
        // still in the editor.
        platform::GridCtrl& grid = W().OrderGrid();
        // The cell editor is opened and filled but never committed; Next has to take its text.
        grid.setCurrentCell(0, 3);
        grid.editItem(grid.item(0, 3));
        auto* editor = grid.viewport()->findChild<QLineEdit*>();
        QVERIFY(editor);
        editor->setText(Q(Out("other/")));
        W().Press(platform::ID_WIZNEXT);
        QCOMPARE(W().Page(), 6);
        // The first entry of the merge list holds the folder typed in the editor.
        QCOMPARE(W().sheet->m_job.m_pMergeList->at(0).strFolder, U(Out("other/")));
        Summary s;
        QVERIFY(W().Merge(U(Out("edited.pdf")), s));
        ExpectSucceeded(s, "edited.pdf");
        QCOMPARE(s.rows, (std::vector<QStringList>{{"1", Name(kThree), "1"}, {"2", Name(kFive), "2"}}));
        // Page 1 comes from kFour's content, so the merge read the file from the edited folder and
        // not from kThree's own folder.
        QCOMPARE(CheckMerged(Out("edited.pdf"), Concat({PagesOf(kFour, {1}), PagesOf(kFive, {2})})), QString());
    }

    void folderScanSkipsHiddenFollowsNoLinkAndShowsUnreadableFiles() {
        const std::string root = Out("scan");
        fs::create_directories(root + "/sub/deeper");
        fs::create_directories(root + "/.hidden-folder");
        // The upper-case extension is listed; c.txt is not, and neither are the hidden file nor
        // anything inside the hidden folder.
        fs::copy_file(kThree, root + "/a.PDF");
        fs::copy_file(kFour, root + "/b.pdf");
        fs::copy_file(testsupport::FixtureUtf8("not-a-pdf.pdf"), root + "/broken.pdf");
        fs::copy_file(kSix, root + "/c.txt");
        fs::copy_file(kSix, root + "/.hidden.pdf");
        fs::copy_file(kSix, root + "/.hidden-folder/x.pdf");
        fs::copy_file(kFour, root + "/sub/d.pdf");
        fs::copy_file(kThree, root + "/sub/deeper/e.pdf");
        // loop points back to the parent of sub and linked-sub points at sub; since neither path
        // appears among the rows, each file is listed once (d.pdf only under sub/).
        fs::create_directory_symlink("..", root + "/sub/loop");
        fs::create_directory_symlink(root + "/sub", root + "/linked-sub");
        // Never opened: a file that cannot be read (its watchdog fails the test when the scan waits on it).
        testsupport::NamedPipe pipe(root + "/pipe.pdf");
        QVERIFY(pipe.Made());

        W().ToMergeFiles();
        W().AddFolder(root);
        // The folder picker is asked exactly once, with this title.
        QCOMPARE(W().services.Of("folder").size(), size_t(1));
        QCOMPARE(W().services.Of("folder")[0].text, std::u16string(u"Select folder"));
        QCOMPARE(W().Files().m_strScanFolder, U(root));
        // Once the scan is over the adding flag is false and the stop button is hidden.
        QVERIFY(!W().Files().m_bAdding);
        QVERIFY(W().Files().GetDlgItem(CQuarlMergeFirstPage::IDC_STOP_ADDING)->isHidden());
        const std::vector<QStringList> rows = W().Rows(W().FileGrid());
        QStringList names;
        // A key of name and folder for each row; the expected list fixes both which files are
        // found and their order, the root folder's files first, then sub, then sub/deeper.
        for (const QStringList& row : rows) names << row[0] + "@" + row[3];
        QCOMPARE(names, QStringList({"a.PDF@" + Q(root + "/"), "b.pdf@" + Q(root + "/"), "broken.pdf@" + Q(root + "/"),
                                     "pipe.pdf@" + Q(root + "/"), "d.pdf@" + Q(root + "/sub/"),
                                     "e.pdf@" + Q(root + "/sub/deeper/")}));
        // The files that cannot be read: the reason in red, not editable, not counted.
        for (const int row : {2, 3}) {
            QCOMPARE(rows[row][1], QStringLiteral("0"));
            QVERIFY(!rows[row][4].isEmpty());
            QCOMPARE(W().FileGrid().CellBackground(row, 4), QColor(255, 0, 0));
            QVERIFY(W().FileGrid().IsCellReadOnly(row, 4));
        }
        QCOMPARE(rows[3][4], QStringLiteral("Operation not supported"));
        QVERIFY(!pipe.ReleasedAReader());
        // Only a.PDF, b.pdf, d.pdf and e.pdf count as valid.
        QCOMPARE(W().Files().m_nValidFiles, 4);
        QVERIFY(wizard_test::SavePicture(W().sheet.get(), QStringLiteral("merge-files-after-scan.png")));

        W().Press(platform::ID_WIZNEXT);
        // The unreadable rows give no order entries, which leaves four.
        QCOMPARE(W().OrderGrid().GetRowCount(), 4);
        W().Press(platform::ID_WIZNEXT);
        Summary s;
        QVERIFY(W().Merge(U(Out("scan.pdf")), s));
        ExpectSucceeded(s, "scan.pdf");
        QCOMPARE(s.rows.size(), size_t(4));
        // The output order is a.PDF (kThree's content), b.pdf (kFour), d.pdf (kFour) and e.pdf
        // (kThree).
        QCOMPARE(CheckMerged(Out("scan.pdf"), Concat({PagesOf(kThree, {1, 2, 3}), PagesOf(kFour, {1, 2, 3, 4}),
                                                      PagesOf(kFour, {1, 2, 3, 4}), PagesOf(kThree, {1, 2, 3})})),
                 QString());
    }

    void encryptedFileAsksForItsPassword_data() {
        // true answers the prompt with the right password; false cancels it.
        QTest::addColumn<bool>("answer");
        QTest::newRow("right password") << true;
        QTest::newRow("cancelled") << false;
    }

    void encryptedFileAsksForItsPassword() {
        QFETCH(bool, answer);
        const std::string locked = testsupport::FixtureUtf8("qpdf-rc4-128-user.pdf");
        W().ToMergeFiles();
        W().AddFiles({kFour, locked});
        // The encrypted file's page count, 3, is shown on the files page already, before any
        // password is asked.
        QCOMPARE(W().FileGrid().GetCellText(1, 1), QStringLiteral("3"));
        // Only page 4 of kFour is taken, so kFour's part of the output is a single page.
        W().FileGrid().SetCellText(0, 4, QStringLiteral("4"));
        W().Press(platform::ID_WIZNEXT);
        W().Press(platform::ID_WIZNEXT);
        int prompts = 0;
        QString documentName;
        // Every prompt of the run is answered alike.
        QObject scope;
        // The prompt is modal and shows up during Merge, so a timer owned by scope answers it
        // every 20 ms and is deleted when the function returns.
        auto* timer = new QTimer(&scope);
        QObject::connect(timer, &QTimer::timeout, [&] {
            auto* prompt = dynamic_cast<CQuarlPswdDlg*>(QApplication::activeModalWidget());
            // The "answered" property keeps a prompt that is still visible from being answered
            // again on a later tick.
            if (!prompt || !prompt->isVisible() || prompt->property("answered").toBool()) return;
            prompt->setProperty("answered", true);
            ++prompts;
            documentName = prompt->Item<platform::StaticText>(CQuarlPswdDlg::IDC_DOCUMENT_NAME)->Text();
            if (answer) {
                prompt->Item<QLineEdit>(CQuarlPswdDlg::IDC_PASSWORD)->setText(QStringLiteral("user128"));
                QTest::mouseClick(prompt->Item<QPushButton>(platform::IDOK), Qt::LeftButton);
            } else {
                QTest::mouseClick(prompt->Item<QPushButton>(platform::IDCANCEL), Qt::LeftButton);
            }
        });
        timer->start(20);
        Summary s;
        QVERIFY(W().Merge(U(Out("unlocked.pdf")), s));
        // The password is asked once in the whole run, and the prompt names the file.
        QCOMPARE(prompts, 1);
        QCOMPARE(documentName, QStringLiteral("qpdf-rc4-128-user.pdf"));
        ExpectBackOnFirstPage();
        if (!answer) {
            // A cancelled prompt skips that file, and the status says so.
            QCOMPARE(s.status, QStringLiteral("Merging process is completed, but \"qpdf-rc4-128-user.pdf\" was not "
                                              "merged: Password prompt cancelled."));
            // A skipped file gets a row with an empty number and the reason added to its name,
            // while its range text stays as it was.
            QCOMPARE(s.rows, (std::vector<QStringList>{
                                 {"1", Name(kFour), "4"},
                                 {"", "qpdf-rc4-128-user.pdf (not merged: Password prompt cancelled)",
                                  "All Pages (Range not specified)"}}));
            QCOMPARE(CheckMerged(Out("unlocked.pdf"), PagesOf(kFour, {4})), QString());
            return;
        }
        ExpectSucceeded(s, "unlocked.pdf");
        QCOMPARE(s.rows, (std::vector<QStringList>{{"1", Name(kFour), "4"},
                                                   {"2", "qpdf-rc4-128-user.pdf", "All Pages (Range not specified)"}}));
        // PagesOf is given the password so the encrypted fixture's pages 1 to 3 can be read for
        // the comparison.
        QCOMPARE(CheckMerged(Out("unlocked.pdf"), Concat({PagesOf(kFour, {4}), PagesOf(locked, {1, 2, 3}, "user128")})),
                 QString());
    }

    void abortDuringAMerge() {
        // The second source is the fixture whose merge is still running when the checks after
        // Finish are made.
        const std::string big = testsupport::FixtureUtf8("qpdf-longkids.pdf");
        W().ToMergeFiles();
        W().AddFiles({kThree, big});
        W().Press(platform::ID_WIZNEXT);
        W().Press(platform::ID_WIZNEXT);
        W().SetOutputText(U(Out("aborted.pdf")));
        Summary s;
        QObject scope;
        // s is filled when the summary shows; the hook lives as long as scope.
        ReadNextSummaryStatus(s, scope);
        // Clears the recorded message boxes so the count of three below covers only this run.
        W().ForgetCalls();
        W().Press(platform::ID_WIZFINISH);
        QVERIFY(W().sheet->m_job.IsRunning());
        QCOMPARE(W().sheet->Button(platform::IDCANCEL)->text(), QStringLiteral("Cancel"));
        QVERIFY(W().sheet->m_pProgressWnd && W().sheet->m_pProgressWnd->isVisible());

        // While it runs: Merge refuses, Back stays, Browse does nothing.
        W().Press(platform::ID_WIZFINISH);
        W().Press(platform::ID_WIZBACK);
        QCOMPARE(W().Page(), 6);
        W().Click(W().Output().GetDlgItem(CQuarlMergeThirdPage::IDC_BROWSE));
        QVERIFY(W().services.Of("save").empty());
        // Cancel asks; No lets it go on, Yes stops it.
        W().services.answers = {platform::IDNO};
        W().Press(platform::IDCANCEL);
        QVERIFY(W().sheet->m_job.m_writer.m_bContinue);
        W().services.answers = {platform::IDYES};
        W().Press(platform::IDCANCEL);
        // The sheet stays open after an abort.
        QVERIFY(W().sheet->isVisible());
        auto messages = W().Messages();
        // One wait message and two abort questions, each top-most, in that order.
        QCOMPARE(messages.size(), size_t(3));
        QCOMPARE(messages[0].text, std::u16string(u"Merging is in progress. Please wait..."));
        QCOMPARE(messages[0].flags, platform::MB_OK | platform::MB_TOPMOST);
        for (int k : {1, 2}) {
            QCOMPARE(messages[k].text, std::u16string(u"Merging is in progress. Abort Merge?"));
            QCOMPARE(messages[k].flags, platform::MB_YESNO | platform::MB_TOPMOST);
        }
        QVERIFY(W().WaitForEnd());
        QVERIFY(s.shown);
        // The engine's abort text; with or without its period depending on
        // where the cleared flag was met.
        QVERIFY2(s.status == QStringLiteral("Operation aborted.") || s.status == QStringLiteral("Operation aborted"),
                 qPrintable(s.status));
        // The unfinished merged file reaches nobody.
        QCOMPARE(s.fileLink, QString());
        // No file was written at the destination.
        QVERIFY(!fs::exists(Out("aborted.pdf")));
        ExpectBackOnFirstPage();

        // The next visit starts empty once; a list built then survives Next
        // and Back, and the output page starts empty too.
        W().ToMergeFiles();
        QCOMPARE(W().FileGrid().GetRowCount(), 0);
        W().AddFiles({kFour, kThree});
        W().Press(platform::ID_WIZNEXT);
        QCOMPARE(W().Page(), 5);
        W().Press(platform::ID_WIZBACK);
        QCOMPARE(W().Page(), 4);
        QCOMPARE(W().FileGrid().GetRowCount(), 2);
        QCOMPARE(W().Files().m_nValidFiles, 2);
        W().Press(platform::ID_WIZNEXT);
        W().Press(platform::ID_WIZNEXT);
        QCOMPARE(W().Page(), 6);
        // The output page starts empty after an abort as well.
        QCOMPARE(W().OutputText(), QString());
        W().SetOutputText(U(Out("next.pdf")));
        W().Press(platform::ID_WIZBACK);
        W().Press(platform::ID_WIZBACK);
        QCOMPARE(W().Page(), 4);
        QCOMPARE(W().FileGrid().GetRowCount(), 2);
        W().Press(platform::ID_WIZNEXT);
        W().Press(platform::ID_WIZNEXT);
        // The typed output survives two Back and two Next presses, just as the file list survived
        // the earlier round trip.
        QCOMPARE(W().OutputText(), Q(Out("next.pdf")));
    }

    // The merge completes while the message of a second "&Merge" is open:
    // once it is closed the wizard stays on page 0, and the branch starts
    // empty at its next visit.
    void completionWhileAMessageIsOpen() {
        W().ToMergeFiles();
        W().AddFiles({kFour, kThree});
        W().Press(platform::ID_WIZNEXT);
        W().Press(platform::ID_WIZNEXT);
        W().SetOutputText(U(Out("race.pdf")));
        Summary s;
        QObject scope;
        ReadNextSummaryStatus(s, scope);
        W().ForgetCalls();
        // The worker waits at its completion until this thread runs events.
        W().sheet->PressButton(platform::ID_WIZFINISH);
        // While the message box of the second Finish is open this callback waits for the job's
        // end, so the completion comes with the box still open.
        W().services.whileMessageOpen = [this] { QVERIFY(W().WaitForEnd()); };
        W().sheet->PressButton(platform::ID_WIZFINISH);
        // Runs the events that deliver the completion once the box is closed.
        wizard_test::ProcessEvents();
        QVERIFY(s.shown);
        QCOMPARE(s.status, QStringLiteral("Merging process is completed successfully."));
        const auto messages = W().Messages();
        // Only the wait message was shown; the completion brought no further box.
        QCOMPARE(messages.size(), size_t(1));
        QCOMPARE(messages[0].text, std::u16string(u"Merging is in progress. Please wait..."));
        ExpectBackOnFirstPage();
        QCOMPARE(CheckMerged(Out("race.pdf"), Concat({PagesOf(kFour, {1, 2, 3, 4}), PagesOf(kThree, {1, 2, 3})})),
                 QString());

        W().ToMergeFiles();
        QCOMPARE(W().FileGrid().GetRowCount(), 0);
        W().AddFiles({kFour, kThree});
        W().Press(platform::ID_WIZNEXT);
        W().Press(platform::ID_WIZNEXT);
        // The output page is empty again on the next visit.
        QCOMPARE(W().OutputText(), QString());
    }

    // The abort question is open when the merge completes: the completion
    // closes it before the summary, and the user's answer, which came too
    // late, counts for nothing.
    void abortQuestionOpenAtCompletion() {
        W().ToMergeFiles();
        W().AddFiles({kFour, kThree});
        W().Press(platform::ID_WIZNEXT);
        W().Press(platform::ID_WIZNEXT);
        W().SetOutputText(U(Out("asked.pdf")));
        Summary s;
        size_t endedBeforeSummary = 0;
        QObject scope;
        // The hook records the status and how many "end" calls came before the summary, then
        // closes it with OK; it waits up to 120000 ms.
        wizard_test::WhenModalShown<CMergeFinishDetailsDlg>(
            [&](CMergeFinishDetailsDlg* dlg) {
                s.shown = true;
                s.status = dlg->Item<platform::StaticText>(CMergeFinishDetailsDlg::IDC_STATUS)->Text();
                endedBeforeSummary = W().services.Of("end").size();
                QTest::mouseClick(dlg->Item<QPushButton>(platform::IDOK), Qt::LeftButton);
            },
            120000, &scope);
        W().ForgetCalls();
        W().sheet->PressButton(platform::ID_WIZFINISH);
        // One IDYES is queued; Cancel opens the abort question and whileMessageOpen waits for the
        // job to finish while that question is still open.
        W().services.answers = {platform::IDYES};
        W().services.whileMessageOpen = [this] { QVERIFY(W().WaitForEnd()); };
        W().sheet->PressButton(platform::IDCANCEL);
        wizard_test::ProcessEvents();

        QCOMPARE(W().Messages().size(), size_t(1));
        QCOMPARE(W().Messages()[0].text, std::u16string(u"Merging is in progress. Abort Merge?"));
        // The "end" calls record boxes that the completion closed: only the abort question, closed
        // before the summary showed.
        const auto ended = W().services.Of("end");
        QCOMPARE(ended.size(), size_t(1));
        QCOMPARE(ended[0].text, std::u16string(u"Merging is in progress. Abort Merge?"));
        QCOMPARE(endedBeforeSummary, size_t(1));
        QCOMPARE(W().services.answers.size(), size_t(1));  // nobody answered
        // The unused answer is dropped so it stays out of the checks that follow.
        W().services.answers.clear();
        QVERIFY(s.shown);
        QCOMPARE(s.status, QStringLiteral("Merging process is completed successfully."));
        QVERIFY(W().sheet->isVisible());
        ExpectBackOnFirstPage();
    }

    // Entries left out of a merge: the merged file of the others arrives,
    // the status names each entry left out with its page and its own
    // reason, and the summary lists every entry in merge order, those left
    // out marked with the reason and numbered by nothing.
    void skippedEntries_data() {
        QTest::addColumn<QString>("cause");
        // Each row holds a cause keyword and the reasons expected for b.pdf's pages 2 and 3.
        QTest::addColumn<QStringList>("reasons");  // of b.pdf's pages 2 and 3
        // The same text is expected for a missing file, a folder without the file and the "two"
        // case.
        const QString unopened = QStringLiteral("unable to open file.");
        QTest::newRow("missing file") << "missing" << QStringList{unopened, unopened};
        QTest::newRow("location without the file") << "location" << QStringList{unopened, unopened};
        const QString format = QStringLiteral("The format of PDF file is not supported by the software.");
        QTest::newRow("unreadable file") << "unreadable" << QStringList{format, format};
        QTest::newRow("wrong password") << "wrong" << QStringList{"Wrong password", "Wrong password"};
        QTest::newRow("cancelled prompt") << "cancel"
                                          << QStringList{"Password prompt cancelled", "Password prompt cancelled"};
        QTest::newRow("two files") << "two" << QStringList{unopened, unopened};
        // Replaced after it was listed: by a named pipe, which the merge never
        // waits on; by a shorter file, which no longer holds the pages listed.
        QTest::newRow("named pipe") << "pipe" << QStringList{"Operation not supported", "Operation not supported"};
        QTest::newRow("shorter file") << "shorter"
                                      << QStringList{"Page 2 is not in the file.", "Page 3 is not in the file."};
    }

    void skippedEntries() {
        QFETCH(QString, cause);
        QFETCH(QStringList, reasons);
        const std::string sources = Out("sources");
        fs::create_directories(sources);
        fs::create_directories(Out("empty"));
        // For wrong and cancel, b.pdf is the encrypted fixture; otherwise it is a copy of kSix.
        const bool locked = cause == "wrong" || cause == "cancel";
        fs::copy_file(kFour, sources + "/a.pdf");
        fs::copy_file(locked ? testsupport::FixtureUtf8("qpdf-rc4-128-user.pdf") : kSix, sources + "/b.pdf");
        fs::copy_file(kThree, sources + "/c.pdf");
        W().ToMergeFiles();
        W().AddFiles({sources + "/a.pdf", sources + "/b.pdf", sources + "/c.pdf"});
        // Ranges 1-2, 2-3 and 3 give 2 + 2 + 1 = 5 order rows: a 1, a 2, b 2, b 3 and c 3.
        W().FileGrid().SetCellText(0, 4, QStringLiteral("1-2"));
        W().FileGrid().SetCellText(1, 4, QStringLiteral("2-3"));
        W().FileGrid().SetCellText(2, 4, QStringLiteral("3"));
        W().Press(platform::ID_WIZNEXT);
        QCOMPARE(W().OrderGrid().GetRowCount(), 5);
        if (cause == "location") {
            // Rows 2 and 3 are b.pdf's two entries; both are pointed at a folder that has no
            // b.pdf.
            W().OrderGrid().SetCellText(2, 3, Q(Out("empty/")));
            W().OrderGrid().SetCellText(3, 3, Q(Out("empty/")));
        }
        // The list is fixed after this second Next; the changes below happen between building the
        // list and merging.
        W().Press(platform::ID_WIZNEXT);
        if (cause == "missing" || cause == "two") fs::remove(sources + "/b.pdf");
        if (cause == "two") fs::remove(sources + "/c.pdf");
        if (cause == "unreadable") {
            fs::remove(sources + "/b.pdf");
            fs::copy_file(testsupport::FixtureUtf8("not-a-pdf.pdf"), sources + "/b.pdf");
        }
        if (cause == "shorter")
            QCOMPARE(testsupport::RunCommand("qpdf --empty --pages '" + kSix + "' 1 -- '" + sources + "/b.pdf'"), 0);
        // Kept until the function returns, so the pipe exists during the merge.
        std::unique_ptr<testsupport::NamedPipe> pipe;
        if (cause == "pipe") {
            fs::remove(sources + "/b.pdf");
            pipe = std::make_unique<testsupport::NamedPipe>(sources + "/b.pdf");
        }
        // Every password prompt is answered alike.
        QObject scope;
        auto* timer = new QTimer(&scope);
        QObject::connect(timer, &QTimer::timeout, [&] {
            auto* prompt = dynamic_cast<CQuarlPswdDlg*>(QApplication::activeModalWidget());
            if (!prompt || !prompt->isVisible() || prompt->property("answered").toBool()) return;
            prompt->setProperty("answered", true);
            // cancel presses Cancel; every other cause types the wrong password "not-it".
            if (cause == "cancel") {
                QTest::mouseClick(prompt->Item<QPushButton>(platform::IDCANCEL), Qt::LeftButton);
                return;
            }
            prompt->Item<QLineEdit>(CQuarlPswdDlg::IDC_PASSWORD)->setText(QStringLiteral("not-it"));
            QTest::mouseClick(prompt->Item<QPushButton>(platform::IDOK), Qt::LeftButton);
        });
        timer->start(20);

        Summary s;
        QVERIFY(W().Merge(U(Out("partial.pdf")), s));
        // Adds a period only where one is missing: "Wrong password" gives "Wrong password.", and
        // "unable to open file." stays as it is.
        auto withPeriod = [](const QString& reason) { return reason.endsWith('.') ? reason : reason + '.'; };
        // Two entries of b.pdf are left out, or three when c.pdf's page 3 is gone too.
        QString status = QStringLiteral("Merging process is completed, but %1 entries were not merged:\n")
                             .arg(cause == "two" ? 3 : 2) +
                         "Page 2 of \"b.pdf\": " + withPeriod(reasons[0]) + "\nPage 3 of \"b.pdf\": " +
                         withPeriod(reasons[1]);
        if (cause == "two") status += QStringLiteral("\nPage 3 of \"c.pdf\": unable to open file.");
        QCOMPARE(s.status, status);
        QCOMPARE(s.fileLink, QStringLiteral("partial.pdf"));
        // Rows of entries left out have no number; c.pdf is numbered 3 because numbers count only
        // the merged entries.
        std::vector<QStringList> rows{{"1", "a.pdf", "1"},
                                      {"2", "a.pdf", "2"},
                                      {"", "b.pdf (not merged: " + reasons[0] + ")", "2"},
                                      {"", "b.pdf (not merged: " + reasons[1] + ")", "3"}};
        std::vector<SourcePage> pages = PagesOf(kFour, {1, 2});
        if (cause != "two") {
            rows.push_back({"3", "c.pdf", "3"});
            pages.push_back({kThree, 3, ""});
        } else {
            rows.push_back({"", "c.pdf (not merged: unable to open file.)", "3"});
        }
        QCOMPARE(s.rows, rows);
        QCOMPARE(CheckMerged(Out("partial.pdf"), pages), QString());
        // pipe is null for every cause except "pipe".
        QVERIFY(!pipe || !pipe->ReleasedAReader());
        ExpectBackOnFirstPage();
    }

    // A page typed past its file's end is left out and named like any entry
    // left out, where a span that only reaches past the end is cut at the
    // last page. Beyond five entries left out the status names the first
    // five, and the summary lists them all.
    void pagesPastTheEndAreNamed() {
        W().ToMergeFiles();
        W().AddFiles({kFour, kThree});
        // On the 4-page kFour, 9 stays an entry of its own past the end, while 3-9 is cut to 3 and
        // 4.
        W().FileGrid().SetCellText(0, 4, QStringLiteral("9, 3-9"));
        // On the 3-page kThree this gives six entries, of which only 1 is in the file.
        W().FileGrid().SetCellText(1, 4, QStringLiteral("7,8,9,10,11,1"));
        W().Press(platform::ID_WIZNEXT);
        QStringList pageTexts;
        for (const QStringList& row : W().Rows(W().OrderGrid())) pageTexts << row[2];
        // Nine entries in all: three from kFour and six from kThree.
        QCOMPARE(pageTexts, QStringList({"9", "3", "4", "7", "8", "9", "10", "11", "1"}));
        W().Press(platform::ID_WIZNEXT);
        Summary s;
        QVERIFY(W().Merge(U(Out("past.pdf")), s));
        const QString four = Name(kFour), three = Name(kThree);
        // Six entries are left out; the status names the first five and counts the rest.
        QCOMPARE(s.status, "Merging process is completed, but 6 entries were not merged:\n"
                           "Page 9 of \"" + four + "\": Page 9 is not in the file.\n"
                           "Page 7 of \"" + three + "\": Page 7 is not in the file.\n"
                           "Page 8 of \"" + three + "\": Page 8 is not in the file.\n"
                           "Page 9 of \"" + three + "\": Page 9 is not in the file.\n"
                           "Page 10 of \"" + three + "\": Page 10 is not in the file.\n"
                           "and 1 more, listed below.");
        // Only the three merged pages are numbered, 1 to 3, in merge order.
        std::vector<QStringList> rows{{"", four + " (not merged: Page 9 is not in the file.)", "9"},
                                      {"1", four, "3"},
                                      {"2", four, "4"}};
        for (int page : {7, 8, 9, 10, 11})
            rows.push_back({"", three + QStringLiteral(" (not merged: Page %1 is not in the file.)").arg(page),
                            QString::number(page)});
        rows.push_back({"3", three, "1"});
        QCOMPARE(s.rows, rows);
        QCOMPARE(CheckMerged(Out("past.pdf"), Concat({PagesOf(kFour, {3, 4}), PagesOf(kThree, {1})})), QString());
    }

    // Both finish pages show the progress window without taking the
    // keyboard from the wizard, whose Cancel asks the abort question.
    void progressWindowLeavesTheKeyboardWithTheWizard_data() {
        QTest::addColumn<bool>("split");
        // The split finish page is reached through ToFinishPage(true, ...), the merge finish page
        // through ToFinishPage(false, ...).
        QTest::newRow("split") << true;
        QTest::newRow("merge") << false;
    }

    void progressWindowLeavesTheKeyboardWithTheWizard() {
        QFETCH(bool, split);
        CQuarlPropertySheet& sheet = *W().sheet;
        ToFinishPage(split, testsupport::FixtureUtf8("qpdf-longkids.pdf"));
        // The summary of either job, closed with OK.
        bool summaryShown = false;
        QObject scope;
        // Closes the summary of either job with OK, waiting up to 120000 ms.
        wizard_test::WhenModalShown<platform::Dialog>(
            [&summaryShown](platform::Dialog* summary) {
                summaryShown = true;
                QTest::mouseClick(summary->Item<QPushButton>(platform::IDOK), Qt::LeftButton);
            },
            120000, &scope);
        W().ForgetCalls();
        W().Press(platform::ID_WIZFINISH);
        // On failure, the text of the first message is printed.
        QVERIFY2(W().Messages().empty(), W().Messages().empty() ? "" : qPrintable(Q(W().Messages()[0].text)));
        QVERIFY(sheet.m_job.IsRunning());
        CQuarlProgressAnimate* progress = sheet.m_pProgressWnd;
        QVERIFY(progress && progress->isVisible());
        // The offscreen platform activates every window it shows, so what is
        // checked here is the request; a real window manager honours it.
        QVERIFY(progress->testAttribute(Qt::WA_ShowWithoutActivating));

        // Answers the abort question with Yes, so the job ends and the summary shows.
        W().services.answers = {platform::IDYES};
        W().Press(platform::IDCANCEL);
        QVERIFY(W().WaitForEnd());
        QVERIFY(summaryShown);
        // After the summary closes the wizard is back on page 0.
        QCOMPARE(W().Page(), 0);
    }

    // Finish pressed again while the job runs shows "... in progress.
    // Please wait..."; the job's end closes that box before the summary, so
    // that neither the summary nor the first page lies beneath it.
    void inProgressMessageClosesWhenTheJobEnds_data() { progressWindowLeavesTheKeyboardWithTheWizard_data(); }

    void inProgressMessageClosesWhenTheJobEnds() {
        QFETCH(bool, split);
        CQuarlPropertySheet& sheet = *W().sheet;
        // Uses kSix as the source, a different fixture from the one in the previous case.
        ToFinishPage(split, kSix);
        const std::u16string waitText =
            split ? u"Splitting is in progress. Please wait..." : u"Merging is in progress. Please wait...";
        // Filled with the "end" calls recorded when the summary shows.
        std::vector<ScriptedUiServices::Call> endedBeforeSummary;
        bool summaryShown = false;
        QObject scope;
        wizard_test::WhenModalShown<platform::Dialog>(
            [&](platform::Dialog* summary) {
                summaryShown = true;
                endedBeforeSummary = W().services.Of("end");
                QTest::mouseClick(summary->Item<QPushButton>(platform::IDOK), Qt::LeftButton);
            },
            120000, &scope);
        W().ForgetCalls();
        W().Press(platform::ID_WIZFINISH);
        QVERIFY(sheet.m_job.IsRunning());
        // Waits for the job's end while the box of the second Finish is open.
        W().services.whileMessageOpen = [this] { QVERIFY(W().WaitForEnd()); };
        W().Press(platform::ID_WIZFINISH);

        // Only the wait box was shown, and it had been closed before the summary appeared.
        QCOMPARE(W().Messages().size(), size_t(1));
        QCOMPARE(W().Messages()[0].text, waitText);
        QVERIFY(summaryShown);
        QCOMPARE(endedBeforeSummary.size(), size_t(1));
        QCOMPARE(endedBeforeSummary[0].text, waitText);
        QCOMPARE(W().Page(), 0);
    }

    void aMoveThatFailsIsTheSummarysStatus() {
        W().ToMergeFiles();
        W().AddFiles({kFour, kThree});
        W().Press(platform::ID_WIZNEXT);
        W().Press(platform::ID_WIZNEXT);
        const std::string destination = Out("dest");
        // The destination is a real folder when the job starts.
        fs::create_directory(destination);
        W().SetOutputText(U(destination + "/merged.pdf"));
        Summary s;
        QObject scope;
        ReadNextSummaryStatus(s, scope);
        // The completion waits for this thread; meanwhile the destination
        // folder turns into a file.
        W().sheet->PressButton(platform::ID_WIZFINISH);
        // The folder is replaced by a file of the same path before the completion can move the
        // merged file.
        fs::remove(destination);
        testsupport::WriteFileBytes(destination, "not a folder");
        QVERIFY(W().WaitForEnd());
        QVERIFY(s.shown);
        QVERIFY2(s.status.startsWith(QStringLiteral("Cannot move \"merged.pdf\" to the destination folder: ")),
                 qPrintable(s.status));
        QCOMPARE(s.fileLink, QString());
        // The file that took the folder's place still holds its bytes, so nothing was written over
        // it.
        QCOMPARE(testsupport::ReadFileBytes(destination), std::string("not a folder"));
        ExpectBackOnFirstPage();
    }

    void unsupportedEncryptionEndingMovesNothing() {
        W().ToMergeFiles();
        W().AddFiles({kFour, testsupport::FixtureUtf8("qpdf-aes128.pdf")});
        // The file with the unsupported encryption still counts as valid on the files page.
        QCOMPARE(W().Files().m_nValidFiles, 2);
        // Only page 2 of the second file is asked for.
        W().FileGrid().SetCellText(1, 4, QStringLiteral("2"));
        W().Press(platform::ID_WIZNEXT);
        W().Press(platform::ID_WIZNEXT);
        Summary s;
        QVERIFY(W().Merge(U(Out("locked.pdf")), s));
        // The status is the unsupported-encryption text, not a success message.
        QCOMPARE(s.status, Q(std::u16string(kUnsupportedEncryptionText)));
        QCOMPARE(s.fileLink, QString());
        // With no merged file the file link is empty, while the file URL is the scratch folder
        // path.
        QCOMPARE(s.fileUrl, U(m_scratch->Path() + "/"));
        // No merged file arrived, so the summary lists no entry.
        QVERIFY(s.rows.empty());
        QVERIFY(!fs::exists(Out("locked.pdf")));
        ExpectBackOnFirstPage();
    }
};

// QTEST_MAIN supplies main, which runs every private slot; the .moc include is needed because the
// Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(MergeRunTest)
#include "MergeRun_test.moc"
