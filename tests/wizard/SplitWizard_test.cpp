// The split branch of the wizard: the source, options and destination pages,
// whole splits of real files through them, the abort of a running split and
// the summary that ends every split.
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <limits>
#include <memory>
#include <utility>

#include "platform/core/Files.h"
#include "platform/core/Text.h"
#include "platform/ui/Controls.h"
#include "platform/ui/UiServices.h"
#include "tests/support/NamedPipe.h"
#include "tests/support/TestSupport.h"
#include "tests/wizard/ScriptedUiServices.h"
#include "tests/wizard/WizardTestSupport.h"
#include "wizard/PageTextRules.h"
#include "wizard/ProductSettings.h"
#include "wizard/QuarlPropertySheet.h"
#include "wizard/QuarlPswdDlg.h"
#include "wizard/SplitFinishDetailsDlg.h"

using namespace wizard_test;
using testsupport::ScratchFolder;

namespace {

using Page2 = CQuarlSplitThirdPage;

// Scripted services that also keep the options of the file dialogs.
class RecordingServices : public ScriptedUiServices {
public:
    // Options of every open and save dialog, in the order the dialogs were asked for, so that
    // tests can check the title, filter, default extension and multiple selection. Folder dialogs
    // are not kept here.
    std::vector<platform::FileDialogOptions> dialogs;

    // Keeps the options first and then lets the scripted base answer from openAnswers. When no
    // answer is left, the base returns false with an empty list, and the source page treats that
    // as Cancel.
    bool GetOpenFileNames(QWidget* owner, const platform::FileDialogOptions& options,
                          std::vector<std::u16string>& paths) override {
        dialogs.push_back(options);
        return ScriptedUiServices::GetOpenFileNames(owner, options, paths);
    }
    // Works like the open dialog: the options are kept, and a missing or empty scripted answer
    // makes it return false.
    bool GetSaveFileName(QWidget* owner, const platform::FileDialogOptions& options, std::u16string& path) override {
        dialogs.push_back(options);
        return ScriptedUiServices::GetSaveFileName(owner, options, path);
    }
    // Text of the most recent message box, or an empty string when none was shown. "end" calls are
    // left out because Of keeps only the kind "message".
    std::u16string LastMessage() const {
        auto messages = Of("message");
        return messages.empty() ? std::u16string() : messages.back().text;
    }
};

// What the split summary showed.
struct Summary {
    // Set only by the modal handler in Split, so false means the summary never opened before the
    // split ended.
    bool shown = false;
    QString caption, status, source, folder, folderTooltip, folderUrl;
    QStringList numbers, names, columns;
    QList<int> columnWidths;
    int viewWidth = 0;             // of the list's viewport
    // This default of true, and the -1 values below, are values that the checks of wholeSplit
    // reject, so fields that were never read cannot pass those checks.
    bool horizontalScroll = true;  // the list shows a horizontal scroll bar
    int scrolledByEnd = -1;        // where End left the list's horizontal scroll
    int rowAfterEnd = -1;
    QList<bool> bold;  // status, the two labels, the source path
    bool keptOnEscape = false;
    // Target of the one launch that the click on the folder link added. It stays empty when the
    // click added no launch, or more than one.
    QString linkOpened;
};

// Conversions between the wizard's UTF-16 strings and Qt strings, so that values from both sides
// are compared as QString.
QString Q(const std::u16string& text) { return QString::fromStdU16String(text); }
std::u16string U(const QString& text) { return text.toStdU16String(); }

// Copies a fixture into the scratch folder under a new name and returns its UTF-8 path. The name
// may reach into a subfolder that already exists, as "a.pdf/report" does. With default options,
// std::filesystem::copy_file throws when the target already exists.
std::string CopyFixture(const std::string& fixture, const ScratchFolder& folder, const std::string& name) {
    const std::string target = folder.Path() + "/" + name;
    std::filesystem::copy_file(testsupport::FixtureUtf8(fixture), target);
    return target;
}

// Sorted names of the entries directly in a folder. The error_code overload gives an empty list
// for a folder that does not exist instead of throwing. This lets tests poll a work folder that
// may not exist yet, or check a folder that is expected to be empty.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// init gives each test a fresh wizard and fresh scripted services. The tests walk pages 0 to 3 of
// the split branch through the helpers below and read the job and pages through the accessors.
class SplitWizardTest : public QObject {
    Q_OBJECT

private:
    // Created before the wizard in init and destroyed after it in cleanup, so that every box and
    // dialog the wizard asks for goes through the script, including during its destruction.
    std::unique_ptr<RecordingServices> m_services;
    std::unique_ptr<CQuarlPropertySheet> m_sheet;

    // Accessors for the wizard's pages 1, 2 and 3, and for the job that those pages fill and that
    // the split runs.
    CSecondPage& Source() { return m_sheet->m_pageSplitSource; }
    CQuarlSplitThirdPage& Options() { return m_sheet->m_pageSplitOptions; }
    CQuarlSplitFourthPage& Destination() { return m_sheet->m_pageSplitDestination; }
    CSplitMergeJob& Job() { return m_sheet->m_job; }

    // Presses a wizard button and then runs pending events, so the effects of the press are
    // settled when the next check runs. The abort test calls PressButton directly when events must
    // not run between presses.
    void Press(int button) {
        m_sheet->PressButton(button);
        ProcessEvents();
    }

    // From page 0 to page 1.
    void ToSourcePage() {
        // Requires page 0 to be active. It sets button 1018 on and 1019 off before Next, then
        // fails the test unless page 1 follows.
        QCOMPARE(m_sheet->GetActiveIndex(), 0);
        m_sheet->m_pageFirst.CheckDlgButton(1018, true);
        m_sheet->m_pageFirst.CheckDlgButton(1019, false);
        Press(platform::ID_WIZNEXT);
        QCOMPARE(m_sheet->GetActiveIndex(), 1);
    }

    // Types the source path and presses Next. A refused source leaves the wizard on page 1 and
    // fails the comparison with 2.
    void ToOptionsPage(const std::u16string& source) {
        ToSourcePage();
        Source().SetDlgItemText(CSecondPage::IDC_SOURCE_EDIT, source);
        Press(platform::ID_WIZNEXT);
        QCOMPARE(m_sheet->GetActiveIndex(), 2);
    }

    // Clicks the radio with the mouse, so the page's own click handling runs and enables the
    // mode's edit. An edit of 0 marks the modes without one (even and odd pages), and their text
    // is ignored.
    void ChooseMode(int radio, int edit, const QString& text) {
        QTest::mouseClick(Options().GetDlgItem(radio), Qt::LeftButton);
        if (edit != 0) Options().SetDlgItemText(edit, U(text));
    }

    // Walks from page 0 to page 3 with one mode. A refusal on any page fails the final comparison
    // with index 3.
    void ToDestinationPage(const std::u16string& source, int radio, int edit, const QString& text) {
        ToOptionsPage(source);
        ChooseMode(radio, edit, text);
        Press(platform::ID_WIZNEXT);
        QCOMPARE(m_sheet->GetActiveIndex(), 3);
    }

    // Presses "&Split" and waits until the split's completion has returned;
    // the summary is read, tried (Escape, the folder link) and closed with OK.
    // afterStart runs as soon as Finish has returned.
    Summary Split(const std::u16string& base, const QString& picture = {},
                  const std::function<void()>& afterStart = {}) {
        // Filled by the modal handler while the summary is open. Split returns it only after
        // waiting for the job and running events, by which time the summary has come and gone.
        Summary seen;
        RecordingServices* services = m_services.get();
        // Registered before Finish is pressed, because the summary is modal and opens from the
        // split's completion. The same 60000 used for the job's wait below is passed here.
        WhenModalShown<CSplitFinishDetailsDlg>([&seen, picture, services](CSplitFinishDetailsDlg* dlg) {
            seen.shown = true;
            seen.caption = dlg->windowTitle();
            seen.status = Q(dlg->GetDlgItemText(CSplitFinishDetailsDlg::IDC_STATUS));
            seen.source = Q(dlg->GetDlgItemText(CSplitFinishDetailsDlg::IDC_SOURCE));
            seen.folder = Q(dlg->GetDlgItemText(CSplitFinishDetailsDlg::IDC_FOLDER_LINK));
            seen.folderTooltip = dlg->m_linkFolder.Control()->toolTip();
            seen.folderUrl = Q(dlg->m_linkFolder.GetURL());
            // Column 0 of the list holds the part numbers and column 1 the part names, one row per
            // part.
            for (int row = 0; row < dlg->m_list->GetItemCount(); ++row) {
                seen.numbers << dlg->m_list->GetItemText(row, 0);
                seen.names << dlg->m_list->GetItemText(row, 1);
            }
            seen.columns << dlg->m_list->horizontalHeaderItem(0)->text() << dlg->m_list->horizontalHeaderItem(1)->text();
            seen.columnWidths << dlg->m_list->columnWidth(0) << dlg->m_list->columnWidth(1);
            // The two columns should add up to the viewport's width, not the list's, since the
            // frame and any scroll bar lie outside the viewport.
            seen.viewWidth = dlg->m_list->viewport()->width();
            seen.horizontalScroll = dlg->m_list->horizontalScrollBar()->isVisible();
            // The list needs focus for End to reach it. End is expected to select the last row
            // without scrolling the list sideways.
            dlg->m_list->setFocus();
            QTest::keyClick(dlg->m_list, Qt::Key_End);
            seen.scrolledByEnd = dlg->m_list->horizontalScrollBar()->value();
            seen.rowAfterEnd = dlg->m_list->currentRow();
            for (int id : {CSplitFinishDetailsDlg::IDC_STATUS, CSplitFinishDetailsDlg::IDC_SOURCE_LABEL,
                           CSplitFinishDetailsDlg::IDC_FOLDER_LABEL, CSplitFinishDetailsDlg::IDC_SOURCE})
                seen.bold << (dlg->GetDlgItem(id)->font().weight() == QFont::Bold);
            // The picture is taken before Escape and the clicks, while the dialog is as it was
            // first shown.
            if (!picture.isEmpty()) SavePicture(dlg, picture);
            // Escape is expected to leave the summary open; keptOnEscape records whether it is
            // still visible afterwards.
            QTest::keyClick(dlg, Qt::Key_Escape);
            seen.keptOnEscape = dlg->isVisible();
            // The folder link counts as opened only when the click adds exactly one launch call.
            // The scripted services record its target without starting any program.
            const size_t launchesBefore = services->Of("launch").size();
            QTest::mouseClick(dlg->m_linkFolder.Control(), Qt::LeftButton, {}, QPoint(2, 2));
            auto launches = services->Of("launch");
            if (launches.size() == launchesBefore + 1) seen.linkOpened = Q(launches.back().text);
            // OK closes the summary, and the completion handling goes on from there.
            QTest::mouseClick(dlg->GetDlgItem(platform::IDOK), Qt::LeftButton);
        }, 60000);
        // The destination is typed only now, after the caller has reached page 3, so every whole
        // split passes the destination page's checks at Finish.
        Destination().SetDlgItemText(CQuarlSplitFourthPage::IDC_DEST_EDIT, base);
        // PressButton, not Press: afterStart must see the state right after Finish returns, before
        // this helper runs any events. Tests use this to read the progress window or to place a
        // file before the split moves its parts.
        m_sheet->PressButton(platform::ID_WIZFINISH);
        if (afterStart) afterStart();
        // The QTRY macros return from the enclosing function on failure, which a function
        // returning Summary cannot do. So the wait sits in a lambda that returns void.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!Job().IsRunning(), 60000); }();
        // Lets the completion that the worker queued reach the window, which shows the summary and
        // so runs the handler.
        ProcessEvents();
        return seen;
    }

    // One refusal of Next or Finish: its message and box kind, the page the
    // wizard is back on, and nothing else asked.
    void ExpectRefusal(const std::u16string& text, unsigned flags, int page) {
        // Exactly one message box is expected. A second box would mean the refusal did more than
        // refuse.
        auto messages = m_services->Of("message");
        QCOMPARE(messages.size(), size_t(1));
        QCOMPARE(Q(messages[0].text), Q(text));
        QCOMPARE(messages[0].flags, flags);
        QCOMPARE(m_sheet->GetActiveIndex(), page);
        // Clears every recorded call, of every kind, so the next case in a loop starts counting
        // from zero.
        m_services->calls.clear();
    }

    // After a refusal the keyboard is on the control that was refused, its
    // text selected, so that typing replaces it.
    void ExpectFocusOn(QWidget* refused) {
        QVERIFY(refused);
        // QTRY, because focus may move only after queued events have run.
        QTRY_COMPARE(QApplication::focusWidget(), refused);
        // The whole text is selected, so typing replaces it, as the check of "3" in
        // optionsPageNext shows.
        if (auto* edit = qobject_cast<QLineEdit*>(refused)) QCOMPARE(edit->selectedText(), edit->text());
    }

private slots:
    // The scripted services record the application name with every call, and the summary's caption
    // is compared with it.
    void initTestCase() { platform::SetApplicationName(product::kApplicationName); }

    void init() {
        // The services come first: their constructor registers them with the platform, so the
        // wizard opened next uses them.
        m_services = std::make_unique<RecordingServices>();
        m_sheet = OpenWizard();
        QVERIFY(m_sheet);
    }

    void cleanup() {
        // The wizard is destroyed first, while the scripted services are still registered. The
        // services' destructor then unregisters them.
        m_sheet.reset();
        m_services.reset();
    }

    // ---------------------------------------------------------------- validators

    void forbiddenSets() {
        // Worked count: printable ASCII from 0x20 to 0x7e holds 52 letters and 32 punctuation
        // marks (15 + 7 + 6 + 4). Leaving out the five kept brackets and backslash gives 84 − 5 =
        // 79. The range set also allows apostrophe, comma, hyphen, semicolon and tilde, which
        // gives 79 − 5 = 74.
        QCOMPARE(kPageCountForbiddenChars.size(), size_t(79));
        QCOMPARE(kPageRangeForbiddenChars.size(), size_t(74));
        // Checks every printable ASCII character against both sets. Space and digits are neither
        // letters nor punctuation, so neither set holds them.
        for (char16_t c = 0x20; c < 0x7f; ++c) {
            const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
            const bool punctuation = (c >= 0x21 && c <= 0x2f) || (c >= 0x3a && c <= 0x40) ||
                                     (c >= 0x5b && c <= 0x60) || (c >= 0x7b && c <= 0x7e);
            const bool kept = c == u'[' || c == u'\\' || c == u']' || c == u'{' || c == u'}';
            const bool inCount = (letter || punctuation) && !kept;
            const bool rangeUses = c == u'\'' || c == u',' || c == u'-' || c == u';' || c == u'~';
            QCOMPARE(kPageCountForbiddenChars.find(c) != std::u16string_view::npos, inCount);
            QCOMPARE(kPageRangeForbiddenChars.find(c) != std::u16string_view::npos, inCount && !rangeUses);
        }
        // Characters above printable ASCII are in neither set, so this text with é passes as a
        // page count text.
        QVERIFY(IsValidPageCountText(u"3 \u00e9"));  // outside printable ASCII
    }

    // valid is what IsValidPageRangeText returns for the text, and emptyPiece is what
    // HasEmptyRangePiece returns. The rows show that a valid text ends with a semicolon, and that
    // a piece of spaces between semicolons is accepted while an empty piece is not.
    void pageRangeText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("emptyPiece");
        QTest::newRow("range") << "1-5;" << true << false;
        QTest::newRow("pages with comma") << "2, 7;" << true << false;
        QTest::newRow("two groups") << "8; 9;" << true << false;
        QTest::newRow("space piece") << "1; ;" << true << false;
        QTest::newRow("tilde and apostrophe") << "1~2'3;" << true << false;
        // A missing final semicolon makes the text invalid without making a piece empty, so the
        // two functions answer separately.
        QTest::newRow("no final semicolon") << "1-5" << false << false;
        QTest::newRow("leading semicolon") << ";1;" << false << true;
        QTest::newRow("adjacent semicolons") << "1;;2;" << false << true;
        QTest::newRow("lone semicolon") << ";" << false << true;
        // " ;" has no empty piece and still is invalid, since it holds no digit.
        QTest::newRow("no digit") << " ;" << false << false;
        QTest::newRow("letter") << "1-5;x;" << false << false;
        QTest::newRow("slash") << "1/2;" << false << false;
    }

    void pageRangeText() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(bool, emptyPiece);
        QCOMPARE(IsValidPageRangeText(U(text)), valid);
        QCOMPARE(HasEmptyRangePiece(U(text)), emptyPiece);
    }

    // ----------------------------------------------------------------- page 1

    void sourcePageRefusals() {
        ScratchFolder scratch;
        // A regular file whose name does not end in .pdf. It is refused by its name, like "no-dot"
        // and "a.pdf/report" below.
        CopyFixture("gs-pages.pdf", scratch, "folder.pdf.bak");
        // A folder with a .pdf name. It is refused with the system's "Is a directory" text rather
        // than the name message.
        std::filesystem::create_directory(scratch.Path() + "/a.pdf");
        CopyFixture("gs-pages.pdf", scratch, "a.pdf/report");
        const std::u16string missing = scratch.File("missing.pdf");
        const std::u16string missingFolder = scratch.File("no-folder/x.pdf");
        // Only a regular file is a source; a named pipe is refused without
        // being opened (the pipe's watchdog fails the test when it is).
        testsupport::NamedPipe pipe(scratch.Path() + "/pipe.pdf");
        QVERIFY(pipe.Made());
        // A link to /dev/null: a .pdf name that resolves to a device. Like the pipe, it is refused
        // with the ENOTSUP text.
        std::filesystem::create_symlink("/dev/null", scratch.Path() + "/device.pdf");
        // The pipe and the device both get the path, a blank line, and the platform's text for
        // ENOTSUP.
        const std::u16string notSupported = u"\n\n" + platform::SystemErrorText(ENOTSUP);
        const unsigned box = platform::MB_OK | platform::MB_TOPMOST;
        // Each case is the text typed into the source edit and the exact message expected. The
        // first four get fixed texts; the others get the path followed by the system's error text.
        // Every box is an OK box kept on top.
        struct Case {
            std::u16string typed, message;
        } cases[] = {
            {u"", u"Please select a PDF file to split"},
            {scratch.File("folder.pdf.bak"), u"Select a valid PDF file to split"},
            {u"no-dot", u"Select a valid PDF file to split"},
            {scratch.File("a.pdf/report"), u"Select a valid PDF file to split"},
            {missing, missing + u"\n\nNo such file or directory"},
            {missingFolder, missingFolder + u"\n\nNo such file or directory"},
            {scratch.File("a.pdf"), scratch.File("a.pdf") + u"\n\nIs a directory"},
            {scratch.File("pipe.pdf"), scratch.File("pipe.pdf") + notSupported},
            {scratch.File("device.pdf"), scratch.File("device.pdf") + notSupported},
        };
        ToSourcePage();
        // The picture of page 1 is taken before any case changes it.
        QVERIFY(SavePicture(m_sheet.get(), QStringLiteral("split-source-page.png")));
        for (const Case& c : cases) {
            // Each case starts from the state the previous one left: the wizard on page 1 and no
            // recorded calls, which ExpectRefusal cleared.
            Source().SetDlgItemText(CSecondPage::IDC_SOURCE_EDIT, c.typed);
            Press(platform::ID_WIZNEXT);
            ExpectRefusal(c.message, box, 1);
            ExpectFocusOn(Source().GetDlgItem(CSecondPage::IDC_SOURCE_EDIT));
            // The refused text stays in the edit, and nothing is stored as the job's source.
            QCOMPARE(Q(Source().GetDlgItemText(CSecondPage::IDC_SOURCE_EDIT)), Q(c.typed));
            QVERIFY(Job().GetSplitSource().empty());
        }
        // After all nine refusals, Back and Next are still the offered buttons.
        QCOMPARE(m_sheet->WizardButtons(), platform::PSWIZB_BACK | platform::PSWIZB_NEXT);
        // The wizard never opened the pipe for reading.
        QVERIFY(!pipe.ReleasedAReader());
    }

    void sourcePageSizeNameAndFolder_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("sizeText");
        // Worked sizes: 1536 / 1024 gives 1 KB and 1023 gives 0, so KB is rounded down. 3 GiB is
        // 3221225472 bytes, or 3145728 KB, beyond 32 bits. The names in upper and mixed case show
        // that the .pdf ending is matched regardless of case.
        QTest::newRow("1536 bytes") << "a.pdf" << qint64(1536) << "1536 bytes (1 KB)";
        QTest::newRow("1023 bytes, capitals") << "B.PDF" << qint64(1023) << "1023 bytes (0 KB)";
        QTest::newRow("3 GiB") << "big.Pdf" << (qint64(3) << 30) << "3221225472 bytes (3145728 KB)";
    }

    void sourcePageSizeNameAndFolder() {
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(QString, sizeText);
        ScratchFolder scratch;
        const std::string path = scratch.Path() + "/" + name.toStdString();
        // Creates an empty file and resizes it, so even the 3 GiB row makes a sparse file rather
        // than writing its bytes.
        std::ofstream(path).close();
        std::filesystem::resize_file(path, static_cast<uintmax_t>(size));  // sparse
        ToOptionsPage(platform::FromUtf8(path));
        QCOMPARE(Q(Job().GetSplitSource()), QString::fromStdString(path));
        QCOMPARE(Q(Options().GetDlgItemText(Page2::IDC_SOURCE_NAME)), name);
        // The folder is shown with a trailing slash.
        QCOMPARE(Q(Options().GetDlgItemText(Page2::IDC_SOURCE_FOLDER)), QString::fromStdString(scratch.Path() + "/"));
        QCOMPARE(Q(Options().GetDlgItemText(Page2::IDC_SOURCE_SIZE)), sizeText);
    }

    void relativePathsAreStoredAbsolute() {
        ScratchFolder scratch;
        CopyFixture("gs-pages.pdf", scratch, "rel.pdf");
        // The working directory is changed so that "rel.pdf" and "out.pdf" resolve inside the
        // scratch folder. It is restored before the comparisons below, so a failing comparison,
        // which returns early, cannot leave later tests in the scratch folder.
        const std::filesystem::path before = std::filesystem::current_path();
        std::filesystem::current_path(scratch.Path());
        ToOptionsPage(u"rel.pdf");
        // Next from page 2 keeps the starting mode, one page per part.
        Press(platform::ID_WIZNEXT);
        const Summary seen = Split(u"out.pdf");
        std::filesystem::current_path(before);
        QCOMPARE(Q(Job().GetSplitSource()), QString::fromStdString(scratch.Path() + "/rel.pdf"));
        QCOMPARE(Q(Options().GetDlgItemText(Page2::IDC_SOURCE_NAME)), QStringLiteral("rel.pdf"));
        QCOMPARE(Q(Options().GetDlgItemText(Page2::IDC_SOURCE_FOLDER)), QString::fromStdString(scratch.Path() + "/"));
        QCOMPARE(Q(Job().GetSplitDestination()), QString::fromStdString(scratch.Path() + "/out.pdf"));
        QVERIFY(seen.shown);
        QCOMPARE(seen.status, QStringLiteral("Splitting process is completed successfully."));
        QCOMPARE(seen.source, QString::fromStdString(scratch.Path() + "/rel.pdf"));
        QCOMPARE(seen.folder, QString::fromStdString(scratch.Path() + "/"));
        // The fixture has six pages split one per part, so the last part, "out 6.pdf", lies in the
        // scratch folder that the relative destination resolved to.
        QVERIFY(std::filesystem::exists(scratch.Path() + "/out 6.pdf"));
    }

    void sourcePageBrowse() {
        ToSourcePage();
        QCOMPARE(Source().GetDlgItem(CSecondPage::IDC_BROWSE)->toolTip(), QStringLiteral("Browse for source pdf file"));
        // Control 1055 of the source page is drawn bold.
        QCOMPARE(Source().GetDlgItem(1055)->font().weight(), QFont::Bold);
        // One scripted answer: the first click gets it, and the second finds the queue empty and
        // is answered as Cancel.
        m_services->openAnswers = {{u"/some/where/chosen.pdf"}};
        QTest::mouseClick(Source().GetDlgItem(CSecondPage::IDC_BROWSE), Qt::LeftButton);
        QCOMPARE(Q(Source().GetDlgItemText(CSecondPage::IDC_SOURCE_EDIT)), QStringLiteral("/some/where/chosen.pdf"));
        QCOMPARE(m_services->dialogs.size(), size_t(1));
        QCOMPARE(Q(m_services->dialogs[0].title), QStringLiteral("Select.PDF file"));
        // The filter is compared as the pipe-separated string that the page passes to the dialog.
        QCOMPARE(Q(m_services->dialogs[0].filter), QStringLiteral("Pdf Files (*.pdf)|*.pdf|All Files (*.*)|*.*||"));
        QVERIFY(m_services->dialogs[0].defaultExtension.empty());
        QVERIFY(!m_services->dialogs[0].allowMultiple);
        // Cancel empties the edit.
        QTest::mouseClick(Source().GetDlgItem(CSecondPage::IDC_BROWSE), Qt::LeftButton);
        QCOMPARE(Q(Source().GetDlgItemText(CSecondPage::IDC_SOURCE_EDIT)), QString());
    }

    // ----------------------------------------------------------------- page 2

    void optionsPageStartState() {
        ToOptionsPage(testsupport::Fixture("gs-pages.pdf"));
        CQuarlSplitThirdPage& page = Options();
        // Page 2 starts in page count mode with "1" in its edit. The range edit starts with "1;"
        // and the size edit is empty.
        QVERIFY(page.IsDlgButtonChecked(Page2::IDC_BY_PAGE_COUNT));
        for (int radio : {Page2::IDC_BY_RANGE, Page2::IDC_BY_SIZE, Page2::IDC_EVEN_PAGES, Page2::IDC_ODD_PAGES})
            QVERIFY(!page.IsDlgButtonChecked(radio));
        QCOMPARE(Q(page.GetDlgItemText(Page2::IDC_PAGE_COUNT_EDIT)), QStringLiteral("1"));
        QCOMPARE(Q(page.GetDlgItemText(Page2::IDC_RANGE_EDIT)), QStringLiteral("1;"));
        QCOMPARE(Q(page.GetDlgItemText(Page2::IDC_SIZE_EDIT)), QString());
        QVERIFY(page.GetDlgItem(Page2::IDC_PAGE_COUNT_EDIT)->isEnabled());
        QVERIFY(!page.GetDlgItem(Page2::IDC_RANGE_EDIT)->isEnabled());
        QVERIFY(!page.GetDlgItem(Page2::IDC_SIZE_EDIT)->isEnabled());
        // Controls 1066 and 1067 are drawn bold.
        QCOMPARE(page.GetDlgItem(1066)->font().weight(), QFont::Bold);
        QCOMPARE(page.GetDlgItem(1067)->font().weight(), QFont::Bold);
        QCOMPARE(Q(page.GetDlgItemText(Page2::IDC_SOURCE_NAME)), QStringLiteral("gs-pages.pdf"));
        QVERIFY(SavePicture(m_sheet.get(), QStringLiteral("split-options-page.png")));
        // The template was measured for a narrower font: its labels and radio
        // buttons still show their whole text.
        for (auto* label : page.findChildren<platform::StaticText*>()) {
            // Only labels whose text starts with "PDF " are measured. Each must be wider than its
            // text's advance in the label's own font.
            if (label->Text().startsWith(QLatin1String("PDF ")))
                QVERIFY2(label->width() > label->fontMetrics().horizontalAdvance(label->Text()),
                         qPrintable(label->Text()));
        }
        // Each radio must be at least as wide as its size hint, so that its label is not cut.
        for (int radio : {Page2::IDC_BY_PAGE_COUNT, Page2::IDC_BY_RANGE, Page2::IDC_BY_SIZE, Page2::IDC_EVEN_PAGES,
                          Page2::IDC_ODD_PAGES})
            QVERIFY(page.GetDlgItem(radio)->width() >= page.GetDlgItem(radio)->sizeHint().width());

        // Each mode enables its own edit only; even and odd pages none. The
        // disabled edits keep their texts.
        page.SetDlgItemText(Page2::IDC_SIZE_EDIT, u"12");
        // Each mode with the edit it should enable, 0 for none. The list ends on page count, so
        // the page finishes in the mode it started with.
        struct Mode {
            int radio, edit;
        } modes[] = {{Page2::IDC_BY_RANGE, Page2::IDC_RANGE_EDIT}, {Page2::IDC_BY_SIZE, Page2::IDC_SIZE_EDIT},
                     {Page2::IDC_EVEN_PAGES, 0}, {Page2::IDC_ODD_PAGES, 0},
                     {Page2::IDC_BY_PAGE_COUNT, Page2::IDC_PAGE_COUNT_EDIT}};
        for (const Mode& m : modes) {
            // The click checks only this radio and enables only its edit.
            QTest::mouseClick(page.GetDlgItem(m.radio), Qt::LeftButton);
            for (int radio : {Page2::IDC_BY_PAGE_COUNT, Page2::IDC_BY_RANGE, Page2::IDC_BY_SIZE,
                              Page2::IDC_EVEN_PAGES, Page2::IDC_ODD_PAGES})
                QCOMPARE(page.IsDlgButtonChecked(radio), radio == m.radio);
            for (int edit : {Page2::IDC_PAGE_COUNT_EDIT, Page2::IDC_RANGE_EDIT, Page2::IDC_SIZE_EDIT})
                QCOMPARE(page.GetDlgItem(edit)->isEnabled(), edit == m.edit);
            // A second click leaves it checked.
            QTest::mouseClick(page.GetDlgItem(m.radio), Qt::LeftButton);
            QVERIFY(page.IsDlgButtonChecked(m.radio));
        }
        // The size edit keeps the "12" typed while it was disabled, and the range edit keeps its
        // starting text.
        QCOMPARE(Q(page.GetDlgItemText(Page2::IDC_SIZE_EDIT)), QStringLiteral("12"));
        QCOMPARE(Q(page.GetDlgItemText(Page2::IDC_RANGE_EDIT)), QStringLiteral("1;"));
    }

    // The keyboard lands on the checked mode, coming from either side, so
    // that Space there changes nothing.
    void optionsPageFocusIsOnTheCheckedMode() {
        ToOptionsPage(testsupport::Fixture("gs-pages.pdf"));
        // On arrival from page 1, the keyboard is on the page count radio, which is the checked
        // mode.
        QTRY_COMPARE(QApplication::focusWidget(), Options().GetDlgItem(Page2::IDC_BY_PAGE_COUNT));
        ChooseMode(Page2::IDC_EVEN_PAGES, 0, "");
        // Going forward to page 3 and back makes page 2 place focus again, now from the other
        // side.
        Press(platform::ID_WIZNEXT);
        QCOMPARE(m_sheet->GetActiveIndex(), 3);
        Press(platform::ID_WIZBACK);
        QCOMPARE(m_sheet->GetActiveIndex(), 2);
        QTRY_COMPARE(QApplication::focusWidget(), Options().GetDlgItem(Page2::IDC_EVEN_PAGES));
        // Space on the focused radio, which is already checked, leaves the mode as it was.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(Options().IsDlgButtonChecked(Page2::IDC_EVEN_PAGES));
        QVERIFY(!Options().IsDlgButtonChecked(Page2::IDC_BY_PAGE_COUNT));
        // Back to page 1 and Next again: arriving forward also puts focus on even pages.
        Press(platform::ID_WIZBACK);
        Press(platform::ID_WIZNEXT);
        QCOMPARE(m_sheet->GetActiveIndex(), 2);
        QTRY_COMPARE(QApplication::focusWidget(), Options().GetDlgItem(Page2::IDC_EVEN_PAGES));
    }

    void optionsPageNext_data() {
        QTest::addColumn<int>("radio");
        QTest::addColumn<int>("edit");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");  // empty: accepted
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("pagesPerFile");
        QTest::addColumn<QString>("pageRange");
        QTest::addColumn<qint64>("sizeLimit");
        const int count = Page2::IDC_BY_PAGE_COUNT, countEdit = Page2::IDC_PAGE_COUNT_EDIT;
        const int range = Page2::IDC_BY_RANGE, rangeEdit = Page2::IDC_RANGE_EDIT;
        const int size = Page2::IDC_BY_SIZE, sizeEdit = Page2::IDC_SIZE_EDIT;
        const QString countEmpty = "Specify the number of pages to Split. See help for more details.";
        const QString countZero = "Number of pages should be greater than zero.";
        const QString countFormat = "Page number format is incorrect. See help for more details.";
        const QString rangeEmpty = "Specify the page range to Split. See help for more details.";
        const QString rangeFormat = "Page Range format is incorrect. See help for more details.";
        // Messages are compared character for character, as the wizard shows them.
        const QString sizeEmpty = "Specify the file size to Spit the selected file. See help for more details.";
        const QString sizeZero = "Please give numeric value greater than zero.";
        // Expected as the stored limit when the typed number of KB does not fit.
        const qint64 kMax = std::numeric_limits<qint64>::max();
        // Returns QTestData& so that the columns can be appended with <<.
        auto row = [](const char* name) -> QTestData& { return QTest::newRow(name); };
        // Columns in order: radio, edit, typed text, expected message (empty when accepted), then
        // the job's stored mode, pages per file, page range and size limit in bytes. Accepted rows
        // store 0 for page count, 1 for range, 2 for even, 3 for odd and 4 for size. Refused rows
        // expect the values set before the press, because Next stores nothing.
        row("count 3") << count << countEdit << "3" << "" << 0 << "3" << "" << qint64(0);
        // A trailing space is accepted and stored as typed, "3 ".
        row("count with space") << count << countEdit << "3 " << "" << 0 << "3 " << "" << qint64(0);
        row("count empty") << count << countEdit << "" << countEmpty << 0 << "" << "" << qint64(0);
        row("count 0") << count << countEdit << "0" << countZero << 0 << "" << "" << qint64(0);
        row("count -2") << count << countEdit << "-2" << countZero << 0 << "" << "" << qint64(0);
        // "abc" gets the zero message, like "0" and "-2", while "2a" and "3,5" get the format
        // message.
        row("count abc") << count << countEdit << "abc" << countZero << 0 << "" << "" << qint64(0);
        row("count 2a") << count << countEdit << "2a" << countFormat << 0 << "" << "" << qint64(0);
        row("count 3,5") << count << countEdit << "3,5" << countFormat << 0 << "" << "" << qint64(0);
        row("range 1-5;") << range << rangeEdit << "1-5;" << "" << 1 << "" << "1-5;" << qint64(0);
        row("range groups") << range << rangeEdit << "2, 7; 8; 9;" << "" << 1 << "" << "2, 7; 8; 9;" << qint64(0);
        row("range space piece") << range << rangeEdit << "1; ;" << "" << 1 << "" << "1; ;" << qint64(0);
        row("range empty") << range << rangeEdit << "" << rangeEmpty << 0 << "" << "" << qint64(0);
        row("range open") << range << rangeEdit << "1-5" << rangeFormat << 0 << "" << "" << qint64(0);
        row("range leading ;") << range << rangeEdit << ";1;" << rangeFormat << 0 << "" << "" << qint64(0);
        row("range ;;") << range << rangeEdit << "1;;2;" << rangeFormat << 0 << "" << "" << qint64(0);
        row("range lone ;") << range << rangeEdit << ";" << rangeFormat << 0 << "" << "" << qint64(0);
        row("range letter") << range << rangeEdit << "1-5;x;" << rangeFormat << 0 << "" << "" << qint64(0);
        row("even") << int(Page2::IDC_EVEN_PAGES) << 0 << "" << "" << 2 << "" << "" << qint64(0);
        row("odd") << int(Page2::IDC_ODD_PAGES) << 0 << "" << "" << 3 << "" << "" << qint64(0);
        // Size is typed in KB and stored in bytes: 100 × 1024 = 102400. A trailing "KB" is also
        // accepted.
        row("size 100") << size << sizeEdit << "100" << "" << 4 << "" << "" << qint64(102400);
        row("size 100KB") << size << sizeEdit << "100KB" << "" << 4 << "" << "" << qint64(102400);
        // 9007199254740991 × 1024 = 2^63 − 1024, which fits in qint64. One more KB gives 2^53 ×
        // 1024 = 2^63, above the qint64 maximum of 2^63 − 1, so that row, and the 20-digit one,
        // store the maximum instead.
        row("size largest exact") << size << sizeEdit << "9007199254740991" << "" << 4 << "" << ""
                                  << qint64(9007199254740991LL * 1024);
        row("size beyond bytes") << size << sizeEdit << "9007199254740992" << "" << 4 << "" << "" << kMax;
        row("size beyond KB") << size << sizeEdit << "99999999999999999999" << "" << 4 << "" << "" << kMax;
        row("size empty") << size << sizeEdit << "" << sizeEmpty << 0 << "" << "" << qint64(0);
        // Zero and negative sizes get the message asking for a value greater than zero.
        row("size 0") << size << sizeEdit << "0" << sizeZero << 0 << "" << "" << qint64(0);
        row("size -5") << size << sizeEdit << "-5" << sizeZero << 0 << "" << "" << qint64(0);
    }

    void optionsPageNext() {
        QFETCH(int, radio);
        QFETCH(int, edit);
        QFETCH(QString, text);
        QFETCH(QString, message);
        QFETCH(int, mode);
        QFETCH(QString, pagesPerFile);
        QFETCH(QString, pageRange);
        QFETCH(qint64, sizeLimit);
        ToOptionsPage(testsupport::Fixture("gs-pages.pdf"));
        // Something in every edit: only the chosen mode's text is stored.
        Options().SetDlgItemText(Page2::IDC_PAGE_COUNT_EDIT, u"7");
        Options().SetDlgItemText(Page2::IDC_RANGE_EDIT, u"4;");
        Options().SetDlgItemText(Page2::IDC_SIZE_EDIT, u"9");
        // Resets the job's options to page count with nothing stored, so that refused rows show
        // Next stored nothing.
        Job().SetSplitOptions(SPLIT_BY_PAGE_COUNT, u"", u"", 0);
        ChooseMode(radio, edit, text);
        Press(platform::ID_WIZNEXT);
        if (!message.isEmpty()) {
            // Refused with an OK box kept on top. The wizard stays on page 2 with the refused mode
            // still checked and its text unchanged.
            ExpectRefusal(U(message), platform::MB_OK | platform::MB_TOPMOST, 2);
            ExpectFocusOn(Options().GetDlgItem(edit));
            QCOMPARE(Q(Options().GetDlgItemText(edit)), text);
            QVERIFY(Options().IsDlgButtonChecked(radio));
            // What is typed next replaces the refused text ("3", not "03").
            QTest::keyClicks(Options().GetDlgItem(edit), QStringLiteral("3"));
            QCOMPARE(Q(Options().GetDlgItemText(edit)), QStringLiteral("3"));
        } else {
            // Accepted: no box at all, and page 3 is active.
            QVERIFY(m_services->Of("message").empty());
            QCOMPARE(m_sheet->GetActiveIndex(), 3);
        }
        // In both cases the job holds only what the chosen mode stores. The "7", "4;" and "9" in
        // the other edits never reach it.
        QCOMPARE(Job().m_nSplitMode, mode);
        QCOMPARE(Q(Job().m_strPagesPerFile), pagesPerFile);
        QCOMPARE(Q(Job().m_strPageRange), pageRange);
        QCOMPARE(qint64(Job().m_nSizeLimit), sizeLimit);
    }

    void helpButtonTooltips() {
        ToOptionsPage(testsupport::Fixture("gs-pages.pdf"));
        // Tooltips are compared exactly, newlines and trailing spaces included.
        const QString range =
            "Select this option to split the PDF file into different page range where hyphen denotes a page range, "
            "semicolon separates files, and comma extracts specified pages. For example:\n"
            "1-5; = Extracts 5 initial pages and creates a new PDF \n"
            "2; = Extracts only page number 2 and creates a new PDF \n"
            "2, 7; = Extracts page number 2 and 7 and creates a new PDF \n"
            "8; 9; = Creates separate PDFs for page number 8 and page number 9 only";
        // After a click, the range tooltip loses the space before "=" on its last line and the
        // even pages tooltip gains a trailing space. An empty after value means the click leaves
        // the tooltip as it was.
        QString rangeAfter = range;
        rangeAfter.replace("8; 9; =", "8; 9;=");
        const QString even = "It will create a new PDF having only even number of pages from the original PDF.";
        // Each help button has an id, its tooltip before a click, and its tooltip after one.
        struct Help {
            int id;
            QString before, after;
        } helps[] = {
            {Page2::IDC_HELP_PAGE_COUNT,
             "Select this option to divide the PDF file into a certain number of pages. For example, \nif you type 3, "
             "then the original PDF file will get split into files having three consecutive pages each. ",
             ""},
            {Page2::IDC_HELP_RANGE, range, rangeAfter},
            {Page2::IDC_HELP_EVEN, even, even + " "},
            {Page2::IDC_HELP_ODD, "It will create a new PDF having only odd number of pages from the original PDF.", ""},
            {Page2::IDC_HELP_SIZE, "Splits the PDF file as per the given file size in Kilo Bytes.", ""},
        };
        for (const Help& h : helps) {
            // Each help button is a bitmap button without text, and its tooltip duration is 32767
            // both before and after a click.
            auto* button = Options().Item<platform::PushButton>(h.id);
            QVERIFY(button);
            QVERIFY(button->IsBitmapButton());
            QVERIFY(button->text().isEmpty());
            QCOMPARE(button->toolTip(), h.before);
            QCOMPARE(button->toolTipDuration(), 32767);
            QTest::mouseClick(button, Qt::LeftButton);
            QCOMPARE(button->toolTip(), h.after.isEmpty() ? h.before : h.after);
            QCOMPARE(button->toolTipDuration(), 32767);
        }
        // A click changes nothing else.
        QCOMPARE(m_sheet->GetActiveIndex(), 2);
        QVERIFY(Options().IsDlgButtonChecked(Page2::IDC_BY_PAGE_COUNT));
        QVERIFY(m_services->calls.empty());
    }

    // ----------------------------------------------------------------- page 3

    void destinationPageRefusals() {
        ScratchFolder scratch;
        const std::string source = CopyFixture("gs-pages.pdf", scratch, "source.pdf");
        CopyFixture("gs-pages.pdf", scratch, "taken.pdf");
        // The bytes of taken.pdf are kept so the end of the test can show that no refusal wrote to
        // it.
        const std::string takenBytes = testsupport::ReadFileBytes(scratch.Path() + "/taken.pdf");
        // Two pages per part over six pages makes three parts.
        ToDestinationPage(platform::FromUtf8(source), Page2::IDC_BY_PAGE_COUNT, Page2::IDC_PAGE_COUNT_EDIT, "2");
        // On page 3 the Finish button reads "&Split", and only Back and Finish are offered.
        QCOMPARE(m_sheet->Button(platform::ID_WIZFINISH)->text(), QStringLiteral("&Split"));
        QCOMPARE(m_sheet->WizardButtons(), platform::PSWIZB_BACK | platform::PSWIZB_FINISH);
        QCOMPARE(Destination().GetDlgItem(1056)->font().weight(), QFont::Bold);
        QVERIFY(SavePicture(m_sheet.get(), QStringLiteral("split-destination-page.png")));

        // A path through a folder that does not exist; it gets the path and the system's text.
        const std::u16string throughMissing = scratch.File("missing/out.pdf");
        const unsigned top = platform::MB_OK | platform::MB_TOPMOST;
        // Parts of two pages: the third part has the longest name. A base
        // of 250 characters fits the file system, its part "... 3.pdf" not.
        const std::string longStem(250, 'L');
        // A link whose target does not exist: its name counts as taken, though nothing lies behind
        // it.
        std::filesystem::create_symlink(scratch.Path() + "/nowhere", scratch.Path() + "/dangling.pdf");
        // Only the empty destination gets a plain OK box; every other box is also kept on top.
        // Worked lengths: the base "L…L.pdf" has 254 characters, and its part "L… 3.pdf" has 256.
        // Without ".pdf" the part name is the same 256 characters. Through the missing folder,
        // such a stem gets the length message rather than the missing folder text.
        struct Case {
            std::u16string typed, message;
            unsigned flags;
        } cases[] = {
            {u"", u"Please select a location to save the splitted files.", platform::MB_OK},
            {scratch.File("taken.pdf"), u"File with this name already exists, choose another name.", top},
            {scratch.File("dangling.pdf"), u"File with this name already exists, choose another name.", top},
            {throughMissing, throughMissing + u"\n\nNo such file or directory", top},
            {scratch.File(longStem + ".pdf"), u"File name is too long.", top},
            {scratch.File(longStem), u"File name is too long.", top},
            {scratch.File(std::string(300, 'L') + ".pdf"), u"File name is too long.", top},
            {scratch.File("missing/" + longStem + ".pdf"), u"File name is too long.", top},
            {u"/" + std::u16string(5000, u'p') + u"/out.pdf", u"File name is too long.", top},
        };
        for (const Case& c : cases) {
            Destination().SetDlgItemText(CQuarlSplitFourthPage::IDC_DEST_EDIT, c.typed);
            // Each case presses Finish and must leave the wizard open on page 3, with no split
            // running, the typed text kept and no destination stored.
            Press(platform::ID_WIZFINISH);
            ExpectRefusal(c.message, c.flags, 3);
            ExpectFocusOn(Destination().GetDlgItem(CQuarlSplitFourthPage::IDC_DEST_EDIT));
            QVERIFY(m_sheet->isVisible());
            QVERIFY(!Job().IsRunning());
            QCOMPARE(Q(Destination().GetDlgItemText(CQuarlSplitFourthPage::IDC_DEST_EDIT)), Q(c.typed));
            QVERIFY(Job().GetSplitDestination().empty());
        }
        // No refusal wrote, created or followed anything: taken.pdf is unchanged, the folder holds
        // only the three entries made here, and the dangling link's target was not created.
        QCOMPARE(testsupport::ReadFileBytes(scratch.Path() + "/taken.pdf"), takenBytes);
        QCOMPARE(FilesIn(scratch.Path()), std::vector<std::string>({"dangling.pdf", "source.pdf", "taken.pdf"}));
        QVERIFY(!std::filesystem::exists(scratch.Path() + "/nowhere"));

        // While no split runs, Close asks the close question.
        m_services->answers = {platform::IDNO};
        // The scripted No answers the close question, so the window stays open on page 3.
        Press(platform::IDCANCEL);
        ExpectRefusal(u"Do you really want to close the application?", platform::MB_YESNO | platform::MB_TOPMOST, 3);
        QVERIFY(m_sheet->isVisible());

        // Back goes to the options page while no split runs.
        Press(platform::ID_WIZBACK);
        QCOMPARE(m_sheet->GetActiveIndex(), 2);
    }

    // A source that became a folder or a named pipe after the source page
    // took it is refused at Split with the source page's text, before
    // anything opens it: the window never waits on the pipe (its watchdog
    // fails the test when it does), and no split starts.
    void sourceThatIsNoLongerAFileIsRefusedAtSplit_data() {
        QTest::addColumn<bool>("pipe");
        QTest::newRow("named pipe") << true;
        QTest::newRow("folder") << false;
    }

    void sourceThatIsNoLongerAFileIsRefusedAtSplit() {
        QFETCH(bool, pipe);
        ScratchFolder scratch;
        const std::string source = CopyFixture("gs-pages.pdf", scratch, "source.pdf");
        ToDestinationPage(platform::FromUtf8(source), Page2::IDC_BY_PAGE_COUNT, Page2::IDC_PAGE_COUNT_EDIT, "2");
        // The regular file is replaced only after page 1 accepted it and page 3 was reached.
        std::filesystem::remove(source);
        std::unique_ptr<testsupport::NamedPipe> fifo;
        if (pipe)
            fifo = std::make_unique<testsupport::NamedPipe>(source);
        else
            std::filesystem::create_directory(source);
        Destination().SetDlgItemText(CQuarlSplitFourthPage::IDC_DEST_EDIT, scratch.File("out.pdf"));
        Press(platform::ID_WIZFINISH);
        // The pipe gets the ENOTSUP text and the folder the EISDIR text, each after the path and a
        // blank line, as on page 1.
        ExpectRefusal(platform::FromUtf8(source) + u"\n\n" + platform::SystemErrorText(pipe ? ENOTSUP : EISDIR),
                      platform::MB_OK | platform::MB_TOPMOST, 3);
        QVERIFY(!Job().IsRunning());
        QVERIFY(Job().GetSplitDestination().empty());
        // fifo is null in the folder row, so only the pipe row is checked for a reader.
        QVERIFY(!fifo || !fifo->ReleasedAReader());
    }

    // A base name whose parts "base N.pdf" would name an existing file (the
    // source, or any other) is refused when the split makes part N, counted
    // as the split counts its parts; the file stays as it was.
    void baseNameThatWouldReplaceTheSource_data() {
        QTest::addColumn<QString>("sourceName");
        QTest::addColumn<QString>("otherName");  // another existing file, or empty
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("range");  // empty: one page per part
        QTest::addColumn<bool>("refused");
        // One page per part over six pages makes the parts "report 1.pdf" to "report 6.pdf", so
        // sources named "report 1" to "report 6" are hit and "report 7" is not. ".PDF" and a base
        // without an extension lead to the same part names. Seven groups of page 1 make a seventh
        // part, which reaches "report 7.pdf".
        QTest::newRow("part 1") << "report 1.pdf" << "" << "report.pdf" << "" << true;
        QTest::newRow("encrypted source") << "report 3.pdf" << "" << "report.pdf" << "" << true;
        QTest::newRow("last part") << "report 6.pdf" << "" << "report.PDF" << "" << true;
        QTest::newRow("base without extension") << "report 2.pdf" << "" << "report" << "" << true;
        QTest::newRow("beyond the page count") << "report 7.pdf" << "" << "report.pdf" << "" << false;
        QTest::newRow("groups repeating pages") << "report 7.pdf" << "" << "report.pdf" << "1;1;1;1;1;1;1;" << true;
        QTest::newRow("other stem") << "report 1.pdf" << "" << "other.pdf" << "" << false;
        // "report 01.pdf" matches no part name, so the split goes ahead.
        QTest::newRow("leading zero") << "report 01.pdf" << "" << "report.pdf" << "" << false;
        // otherName forms: "name/" makes a folder named name.pdf, "name@target" a link to target,
        // "name@" a dangling link, and any other name a file holding the user's bytes.
        QTest::newRow("an earlier split's part") << "source.pdf" << "keep 2.pdf" << "keep.pdf" << "" << true;
        QTest::newRow("a folder of a part's name") << "source.pdf" << "keep 6/" << "keep.pdf" << "" << true;
        QTest::newRow("a dangling link of a part's name") << "source.pdf" << "keep 4.pdf@" << "keep.pdf" << "" << true;
        QTest::newRow("a link to a file of a part's name") << "source.pdf" << "keep 5.pdf@source.pdf" << "keep.pdf"
                                                           << "" << true;
        QTest::newRow("a file past the last part") << "source.pdf" << "keep 7.pdf" << "keep.pdf" << "" << false;
        // "1-6;" makes a single part, "keep 1.pdf". The group "5-3" names no page and takes no
        // number, so in "5-3;1-6;2;" the group "2;" becomes part 2 and hits "keep 2.pdf", while
        // "5-3;1-6;" stops at part 1.
        QTest::newRow("one part only") << "source.pdf" << "keep 2.pdf" << "keep.pdf" << "1-6;" << false;
        QTest::newRow("a group that names no page") << "source.pdf" << "keep 2.pdf" << "keep.pdf" << "5-3;1-6;" << false;
        QTest::newRow("second group") << "source.pdf" << "keep 2.pdf" << "keep.pdf" << "5-3;1-6;2;" << true;
    }

    void baseNameThatWouldReplaceTheSource() {
        QFETCH(QString, sourceName);
        QFETCH(QString, otherName);
        QFETCH(QString, base);
        QFETCH(QString, range);
        QFETCH(bool, refused);
        // Only the "encrypted source" row uses the encrypted fixture, and it expects the same
        // refusal at Finish. No password prompt handler is registered for it.
        const QString fixture = QTest::currentDataTag() == QLatin1String("encrypted source")
                                    ? QStringLiteral("gs-rc4-r3-user.pdf") : QStringLiteral("gs-pages.pdf");
        ScratchFolder scratch;
        const std::string source = CopyFixture(fixture.toStdString(), scratch, sourceName.toStdString());
        const std::string bytes = testsupport::ReadFileBytes(source);
        const std::string other = scratch.Path() + "/" + otherName.toStdString();
        // Position of '@' in otherName, or -1 when it has none.
        const qsizetype at = otherName.indexOf(QLatin1Char('@'));  // "name@target": a link
        if (otherName.endsWith(QLatin1Char('/')))
            std::filesystem::create_directories(other.substr(0, other.size() - 1) + ".pdf");
        else if (at >= 0)
            std::filesystem::create_symlink(scratch.Path() + "/" + (at + 1 < otherName.size()
                                                                        ? otherName.mid(at + 1).toStdString()
                                                                        : std::string("nowhere")),
                                            scratch.Path() + "/" + otherName.left(at).toStdString());
        else if (!otherName.isEmpty())
            testsupport::WriteFileBytes(other, "the user's file");
        if (range.isEmpty())
            ToDestinationPage(platform::FromUtf8(source), Page2::IDC_BY_PAGE_COUNT, Page2::IDC_PAGE_COUNT_EDIT, "1");
        else
            ToDestinationPage(platform::FromUtf8(source), Page2::IDC_BY_RANGE, Page2::IDC_RANGE_EDIT, range);
        if (refused) {
            // Refused rows type the base and press Finish themselves, expecting the refusal
            // instead of a summary.
            Destination().SetDlgItemText(CQuarlSplitFourthPage::IDC_DEST_EDIT, scratch.File(base.toStdString()));
            Press(platform::ID_WIZFINISH);
            ExpectRefusal(u"File with this name already exists, choose another name.",
                          platform::MB_OK | platform::MB_TOPMOST, 3);
            QVERIFY(!Job().IsRunning());
        } else {
            // Accepted rows run the whole split and require a successful summary.
            const Summary seen = Split(scratch.File(base.toStdString()));
            QCOMPARE(seen.status, QStringLiteral("Splitting process is completed successfully."));
        }
        // In every row the source's bytes are unchanged. A plain file of the user's still holds
        // its text; folders and links are not read back.
        QCOMPARE(testsupport::ReadFileBytes(source), bytes);
        if (!otherName.isEmpty() && !otherName.endsWith(QLatin1Char('/')) && !otherName.contains(QLatin1Char('@')))
            QCOMPARE(testsupport::ReadFileBytes(other), std::string("the user's file"));
    }

    // The same folder reached through a link is still the source's folder.
    void baseNameThroughALinkedFolder() {
        ScratchFolder scratch;
        const std::string source = CopyFixture("gs-pages.pdf", scratch, "report 1.pdf");
        // "link" points at the scratch folder itself, so "link/report 1.pdf" is the source under
        // another path.
        std::filesystem::create_directory_symlink(scratch.Path(), scratch.Path() + "/link");
        // Odd pages make a single part, numbered 1, so its name is the source's.
        ToDestinationPage(platform::FromUtf8(source), Page2::IDC_ODD_PAGES, 0, "");
        Destination().SetDlgItemText(CQuarlSplitFourthPage::IDC_DEST_EDIT, scratch.File("link/report.pdf"));
        Press(platform::ID_WIZFINISH);
        ExpectRefusal(u"File with this name already exists, choose another name.",
                      platform::MB_OK | platform::MB_TOPMOST, 3);
    }

    void destinationPageBrowse() {
        ToDestinationPage(testsupport::Fixture("gs-pages.pdf"), Page2::IDC_EVEN_PAGES, 0, "");
        CQuarlSplitFourthPage& page = Destination();
        // Each case is the file chosen in the save dialog and the text expected in the edit. A
        // name without a .pdf ending, matched regardless of case, gets ".pdf" appended;
        // "/d.x/plain" shows that a dot in a folder name is no ending. An empty answer is Cancel
        // and leaves the previous text in place.
        struct Case {
            std::u16string chosen, shown;
        } cases[] = {
            {u"/d/name", u"/d/name.pdf"},
            {u"/d/upper.PDF", u"/d/upper.PDF"},
            {u"/d/other.txt", u"/d/other.txt.pdf"},
            {u"/d.x/plain", u"/d.x/plain.pdf"},
            {u"", u"/d.x/plain.pdf"},  // Cancel keeps the text
        };
        for (const Case& c : cases) {
            m_services->saveAnswers = {c.chosen};
            QTest::mouseClick(page.GetDlgItem(CQuarlSplitFourthPage::IDC_BROWSE), Qt::LeftButton);
            QCOMPARE(Q(page.GetDlgItemText(CQuarlSplitFourthPage::IDC_DEST_EDIT)), Q(c.shown));
        }
        // Five dialogs for five clicks: the cancelled click opened one too.
        QCOMPARE(m_services->dialogs.size(), std::size(cases));
        // The save dialog has no title and no default extension, so the ".pdf" seen above is
        // appended by the page.
        QVERIFY(m_services->dialogs[0].title.empty());
        QCOMPARE(Q(m_services->dialogs[0].filter), QStringLiteral("Pdf Files (*.pdf)|*.pdf|All Files (*.*)|*.*||"));
        QVERIFY(m_services->dialogs[0].defaultExtension.empty());
    }

    void escapeChangesNothingOnTheSplitPages() {
        ToDestinationPage(testsupport::Fixture("gs-pages.pdf"), Page2::IDC_ODD_PAGES, 0, "");
        // Each page index with the edit that gets focus on it, visited from page 3 back to page 1.
        const std::pair<int, int> edits[] = {{3, CQuarlSplitFourthPage::IDC_DEST_EDIT},
                                             {2, Page2::IDC_SIZE_EDIT},
                                             {1, CSecondPage::IDC_SOURCE_EDIT}};
        for (const auto& [index, edit] : edits) {
            // SetActivePage switches pages without pressing Back. Events then run so the page is
            // shown before focus is set.
            m_sheet->SetActivePage(index);
            ProcessEvents();
            QWidget* target = m_sheet->GetPage(index)->GetDlgItem(edit);
            target->setFocus();
            // Escape in an edit must neither close the wizard nor change the page.
            QTest::keyClick(target, Qt::Key_Escape);
            ProcessEvents();
            QVERIFY(m_sheet->isVisible());
            QCOMPARE(m_sheet->GetActiveIndex(), index);
        }
        // No close question or other box appeared on any page.
        QVERIFY(m_services->calls.empty());
    }

    // Enter on the focused Browse button browses; Enter in the edit presses
    // "&Split".
    void enterOnTheDestinationPage() {
        ToDestinationPage(testsupport::Fixture("gs-pages.pdf"), Page2::IDC_ODD_PAGES, 0, "");
        QWidget* browse = Destination().GetDlgItem(CQuarlSplitFourthPage::IDC_BROWSE);
        browse->setFocus();
        // Return on the focused Browse button opens the save dialog. The empty script answers it
        // as Cancel, and no box follows.
        QTest::keyClick(browse, Qt::Key_Return);
        ProcessEvents();
        QCOMPARE(m_services->Of("save").size(), size_t(1));
        QVERIFY(m_services->Of("message").empty());
        m_services->calls.clear();
        QWidget* edit = Destination().GetDlgItem(CQuarlSplitFourthPage::IDC_DEST_EDIT);
        edit->setFocus();
        // Return in the still empty edit acts as "&Split", which is refused for the empty
        // destination with a plain OK box.
        QTest::keyClick(edit, Qt::Key_Return);
        ProcessEvents();
        ExpectRefusal(u"Please select a location to save the splitted files.", platform::MB_OK, 3);
    }

    // ------------------------------------------------------------ whole splits

    void wholeSplit_data() {
        QTest::addColumn<int>("radio");
        QTest::addColumn<int>("edit");
        QTest::addColumn<QString>("text");
        // For each expected part, the source pages it holds, in order.
        QTest::addColumn<QList<QList<int>>>("parts");
        // Four pages per part over six pages gives {1–4} and {5, 6}.
        QTest::newRow("pages per part") << int(Page2::IDC_BY_PAGE_COUNT) << int(Page2::IDC_PAGE_COUNT_EDIT) << "4"
                                        << QList<QList<int>>{{1, 2, 3, 4}, {5, 6}};
        // "9;" names no page of the six and makes no part, so the four groups yield three parts.
        QTest::newRow("page groups") << int(Page2::IDC_BY_RANGE) << int(Page2::IDC_RANGE_EDIT) << "2-3;6;1,5; 9;"
                                     << QList<QList<int>>{{2, 3}, {6}, {1, 5}};
        QTest::newRow("even pages") << int(Page2::IDC_EVEN_PAGES) << 0 << "" << QList<QList<int>>{{2, 4, 6}};
        QTest::newRow("odd pages") << int(Page2::IDC_ODD_PAGES) << 0 << "" << QList<QList<int>>{{1, 3, 5}};
    }

    void wholeSplit() {
        QFETCH(int, radio);
        QFETCH(int, edit);
        QFETCH(QString, text);
        QFETCH(QList<QList<int>>, parts);
        ScratchFolder scratch;
        const std::string source = testsupport::FixtureUtf8("gs-pages.pdf");
        ToDestinationPage(platform::FromUtf8(source), radio, edit, text);
        // Only the first row saves a picture of the summary.
        const bool picture = QTest::currentDataTag() == QLatin1String("pages per part");
        const Summary seen = Split(scratch.File("parts.pdf"), picture ? QStringLiteral("split-summary.png") : QString());

        QVERIFY(seen.shown);
        QCOMPARE(seen.caption, QString::fromStdU16String(product::kApplicationName));
        QCOMPARE(seen.status, QStringLiteral("Splitting process is completed successfully."));
        QCOMPARE(seen.source, QString::fromStdString(source));
        QCOMPARE(seen.folder, QString::fromStdString(scratch.Path() + "/"));
        // The link's URL is the folder path itself.
        QCOMPARE(seen.folderUrl, seen.folder);
        QCOMPARE(seen.folderTooltip, QStringLiteral("Click here to open destination folder"));
        QCOMPARE(seen.columns, QStringList({"No.", "Splitted Files"}));
        // "No." is at least 40 pixels wide, wider where six digits need it.
        QCOMPARE(seen.columnWidths.size(), 2);
        QVERIFY(seen.columnWidths[0] >= 40);
        // The names fit: the columns fill the view and no scroll bar shows;
        // End goes to the last part, with "No." still in sight.
        QCOMPARE(seen.columnWidths[0] + seen.columnWidths[1], seen.viewWidth);
        QVERIFY(!seen.horizontalScroll);
        // End leaves the horizontal scroll at 0 and makes the last part current, for example row 1
        // for the two parts of the first row.
        QCOMPARE(seen.scrolledByEnd, 0);
        QCOMPARE(seen.rowAfterEnd, parts.size() - 1);
        // The status and both labels are bold; the source path is not.
        QCOMPARE(seen.bold, QList<bool>({true, true, true, false}));
        QVERIFY(seen.keptOnEscape);
        // The link opened the destination folder, recorded without starting any program.
        QCOMPARE(seen.linkOpened, seen.folder);
        // Expected names are the base "parts" plus " N.pdf" for N from 1, with the numbers "1"
        // upward.
        QStringList names, numbers;
        for (int i = 0; i < parts.size(); ++i) {
            names << QStringLiteral("parts %1.pdf").arg(i + 1);
            numbers << QString::number(i + 1);
        }
        QCOMPARE(seen.names, names);
        QCOMPARE(seen.numbers, numbers);

        std::vector<std::string> expectedFiles;
        for (const QString& n : names) expectedFiles.push_back(n.toStdString());
        std::sort(expectedFiles.begin(), expectedFiles.end());
        // The destination holds the parts and nothing else.
        QCOMPARE(FilesIn(scratch.Path()), expectedFiles);
        for (int i = 0; i < parts.size(); ++i) {
            const std::string part = scratch.Path() + "/" + names[i].toStdString();
            std::string message;
            // Each part must pass qpdf's check, have the expected page count, and render each page
            // like its source page.
            QVERIFY2(testsupport::QpdfCheckOutput(part, &message), message.c_str());
            QCOMPARE(testsupport::QpdfPageCount(part), int(parts[i].size()));
            for (int k = 0; k < parts[i].size(); ++k)
                QVERIFY2(testsupport::PagesRenderAlike(part, k + 1, source, parts[i][k], "", "", &message),
                         message.c_str());
        }

        // Back on page 0, ready for the next job; the work folder is gone.
        QCOMPARE(m_sheet->GetActiveIndex(), 0);
        // Once no split runs, the Cancel button reads "&Close" again; during a split it reads
        // "Cancel".
        QCOMPARE(m_sheet->Button(platform::IDCANCEL)->text(), QStringLiteral("&Close"));
        // The progress window is gone, the list of output names is empty, the worker's continue
        // flag is down, the done flag is set, and the work folder is removed.
        QCOMPARE(m_sheet->m_pProgressWnd, nullptr);
        QVERIFY(m_sheet->m_pOutputNames->empty());
        QVERIFY(!Job().m_writer.m_bContinue.load());
        QVERIFY(m_sheet->m_bSplitDone);
        QVERIFY(!std::filesystem::exists(platform::ToPath(GetWorkFolderPath())));
    }

    // A size split: parts end with the page that brings them to the limit, so
    // every part but the last reaches it, and together they hold every page
    // in order.
    void wholeSplitBySize() {
        ScratchFolder scratch;
        const std::string source = testsupport::FixtureUtf8("gs-pages.pdf");
        // A limit of "2" KB is 2048 bytes.
        ToDestinationPage(platform::FromUtf8(source), Page2::IDC_BY_SIZE, Page2::IDC_SIZE_EDIT, "2");
        const Summary seen = Split(scratch.File("sized.pdf"));
        QCOMPARE(seen.status, QStringLiteral("Splitting process is completed successfully."));
        QVERIFY(seen.names.size() > 1);
        QCOMPARE(FilesIn(scratch.Path()).size(), size_t(seen.names.size()));
        // The next source page expected. Each part's pages must continue where the previous part's
        // ended.
        int sourcePage = 1;
        for (int i = 0; i < seen.names.size(); ++i) {
            QCOMPARE(seen.names[i], QStringLiteral("sized %1.pdf").arg(i + 1));
            const std::string part = scratch.Path() + "/" + seen.names[i].toStdString();
            std::string message;
            QVERIFY2(testsupport::QpdfCheckOutput(part, &message), message.c_str());
            // Every part but the last is at least the 2048-byte limit.
            if (i + 1 < seen.names.size()) QVERIFY(std::filesystem::file_size(part) >= 2048);
            const int pages = testsupport::QpdfPageCount(part);
            QVERIFY(pages >= 1);
            for (int k = 1; k <= pages; ++k, ++sourcePage)
                QVERIFY2(testsupport::PagesRenderAlike(part, k, source, sourcePage, "", "", &message),
                         message.c_str());
        }
        // After six pages the counter stands at 7: every page was delivered once, in order.
        QCOMPARE(sourcePage, 7);
        QCOMPARE(m_sheet->GetActiveIndex(), 0);
    }

    // After a split the path edits are empty at their next activation; the
    // options stay as they were for the next job.
    void nextJobAfterASplit() {
        ScratchFolder scratch;
        // A second fixture; "1-2;4;" makes two parts, as the names show.
        const std::u16string source = testsupport::Fixture("cairo-pages.pdf");
        ToDestinationPage(source, Page2::IDC_BY_RANGE, Page2::IDC_RANGE_EDIT, "1-2;4;");
        const Summary first = Split(scratch.File("first.pdf"));
        QCOMPARE(first.names, QStringList({"first 1.pdf", "first 2.pdf"}));

        // After a split the wizard is on page 0, which ToSourcePage requires.
        ToSourcePage();
        // The source edit was emptied at its first activation after the split.
        QCOMPARE(Q(Source().GetDlgItemText(CSecondPage::IDC_SOURCE_EDIT)), QString());
        Source().SetDlgItemText(CSecondPage::IDC_SOURCE_EDIT, source);
        // Emptied once: the path typed now survives Next and Back.
        Press(platform::ID_WIZNEXT);
        Press(platform::ID_WIZBACK);
        QCOMPARE(m_sheet->GetActiveIndex(), 1);
        QCOMPARE(Source().GetDlgItemText(CSecondPage::IDC_SOURCE_EDIT), source);
        Press(platform::ID_WIZNEXT);
        QCOMPARE(m_sheet->GetActiveIndex(), 2);
        // The range mode and its text survive the split.
        QVERIFY(Options().IsDlgButtonChecked(Page2::IDC_BY_RANGE));
        QVERIFY(Options().GetDlgItem(Page2::IDC_RANGE_EDIT)->isEnabled());
        QCOMPARE(Q(Options().GetDlgItemText(Page2::IDC_RANGE_EDIT)), QStringLiteral("1-2;4;"));
        Press(platform::ID_WIZNEXT);
        QCOMPARE(m_sheet->GetActiveIndex(), 3);
        // The destination edit is empty again, and the done flag has been cleared by the time page
        // 3 is reached.
        QCOMPARE(Q(Destination().GetDlgItemText(CQuarlSplitFourthPage::IDC_DEST_EDIT)), QString());
        QVERIFY(!m_sheet->m_bSplitDone);

        // The second split gets a fresh progress window with the start text.
        QVERIFY(m_sheet->m_pProgressWnd == nullptr);
        QString progressText;
        bool progressShown = false;
        // Runs right after Finish returns. When no window exists yet, progressShown stays false
        // and the check below fails.
        const Summary second = Split(scratch.File("second.pdf"), {}, [&] {
            if (!m_sheet->m_pProgressWnd) return;
            progressShown = m_sheet->m_pProgressWnd->isVisible();
            progressText = Q(m_sheet->m_pProgressWnd->m_stcStatus.GetWindowText());
        });
        QVERIFY(progressShown);
        QCOMPARE(progressText, QStringLiteral("Splitting is in progress. Please wait..."));
        // The window is removed again once the second split has completed.
        QCOMPARE(m_sheet->m_pProgressWnd, nullptr);
        QCOMPARE(second.names, QStringList({"second 1.pdf", "second 2.pdf"}));
    }

    // A split that makes no part shows no folder and no part of the split
    // before it.
    void aSplitWithNoPartShowsNothingOfTheOneBefore() {
        ScratchFolder first, second;
        const std::u16string source = testsupport::Fixture("gs-pages.pdf");
        // "2;" makes one part, "one 1.pdf", in the first folder.
        ToDestinationPage(source, Page2::IDC_BY_RANGE, Page2::IDC_RANGE_EDIT, "2;");
        const Summary made = Split(first.File("one.pdf"));
        QCOMPARE(made.folder, QString::fromStdString(first.Path() + "/"));
        QCOMPARE(made.names, QStringList({"one 1.pdf"}));

        // "9;" names no page of the six, so this split makes no part.
        ToDestinationPage(source, Page2::IDC_BY_RANGE, Page2::IDC_RANGE_EDIT, "9;");
        const Summary none = Split(second.File("none.pdf"));
        QCOMPARE(none.status, QStringLiteral("Splitting process failed."));
        QVERIFY(none.names.isEmpty());
        // The failed summary shows no folder and no URL, although the split before it had one.
        QCOMPARE(none.folder, QString());
        QCOMPARE(none.folderUrl, QString());
        QVERIFY(FilesIn(second.Path()).empty());
    }

    // The split completes while the "in progress" message of a second Finish
    // is open: once it is closed the wizard stays on page 0.
    void completionWhileAMessageIsOpen() {
        ScratchFolder scratch;
        ToDestinationPage(testsupport::Fixture("gs-pages.pdf"), Page2::IDC_BY_PAGE_COUNT, Page2::IDC_PAGE_COUNT_EDIT, "1");
        // Inside afterStart the split is running, so the second Finish opens the "in progress"
        // box. While that box is open, whileMessageOpen waits for the job to stop and runs events,
        // so the completion arrives with the box still open.
        const Summary seen = Split(scratch.File("race.pdf"), {}, [this] {
            m_services->whileMessageOpen = [this] {
                QTRY_VERIFY_WITH_TIMEOUT(!Job().IsRunning(), 60000);
                ProcessEvents();
            };
            m_sheet->PressButton(platform::ID_WIZFINISH);
        });
        QVERIFY(seen.shown);
        // The last box shown was the in-progress message of the second Finish.
        QCOMPARE(Q(m_services->LastMessage()), QStringLiteral("Splitting is in progress. Please wait..."));
        // One "end" call: the completion ended the open box, which MessageBox then reports as
        // answered by nobody.
        QCOMPARE(m_services->Of("end").size(), size_t(1));
        QCOMPARE(m_sheet->GetActiveIndex(), 0);
        QVERIFY(m_sheet->m_bSplitDone);
        // One page per part over six pages, so the summary lists six parts.
        QCOMPARE(seen.names.size(), 6);
    }

    // A part whose name a file of the user's takes while the split runs:
    // that file stays as it was, the summary says which part did not arrive
    // and why instead of the worker's text, and lists what arrived.
    void aMoveThatFailsIsReported() {
        ScratchFolder scratch;
        ToDestinationPage(testsupport::Fixture("gs-pages.pdf"), Page2::IDC_BY_PAGE_COUNT, Page2::IDC_PAGE_COUNT_EDIT, "3");
        // Three pages per part over six pages makes two parts. The file is written right after
        // Finish returns, before the split moves part 2.
        const Summary seen = Split(scratch.File("blocked.pdf"), {}, [&scratch] {
            testsupport::WriteFileBytes(scratch.Path() + "/blocked 2.pdf", "the user's own file");
        });
        // The status names the part and gives the system's text for the failure.
        QCOMPARE(seen.status, QStringLiteral("Cannot move \"blocked 2.pdf\" to the destination folder: File exists"));
        // Each part under its own number, the one that did not arrive with why.
        QCOMPARE(seen.names, QStringList({"blocked 1.pdf", "blocked 2.pdf (not delivered: File exists)"}));
        QCOMPARE(seen.numbers, QStringList({"1", "2"}));
        // The user's file still holds its own bytes.
        QCOMPARE(testsupport::ReadFileBytes(scratch.Path() + "/blocked 2.pdf"), std::string("the user's own file"));
        QCOMPARE(m_sheet->GetActiveIndex(), 0);
    }

    // A destination reached through a link to a folder receives the parts.
    void aLinkedDestinationReceivesTheParts() {
        ScratchFolder scratch;
        std::filesystem::create_directory(scratch.Path() + "/real");
        std::filesystem::create_directory_symlink(scratch.Path() + "/real", scratch.Path() + "/link");
        ToDestinationPage(testsupport::Fixture("gs-pages.pdf"), Page2::IDC_EVEN_PAGES, 0, "");
        const Summary seen = Split(scratch.File("link/even.pdf"));
        QCOMPARE(seen.status, QStringLiteral("Splitting process is completed successfully."));
        QCOMPARE(seen.names, QStringList({"even 1.pdf"}));
        // The folder is shown by the path as typed, through the link.
        QCOMPARE(seen.folder, QString::fromStdString(scratch.Path() + "/link/"));
        // The part landed in the folder the link points to, and the link is still a link.
        QCOMPARE(FilesIn(scratch.Path() + "/real"), std::vector<std::string>({"even 1.pdf"}));
        QVERIFY(std::filesystem::is_symlink(scratch.Path() + "/link"));
    }

    // A source that cannot be read ends with the worker's text and nothing
    // delivered.
    void unreadableSourceEndsWithTheWorkersText_data() {
        QTest::addColumn<QString>("fixture");  // empty: the source is gone by the time the split starts
        QTest::addColumn<QString>("status");
        QTest::newRow("not a PDF") << "not-a-pdf.pdf" << "The format of PDF file is not supported by the software.";
        QTest::newRow("encryption not supported")
            << "qpdf-aes128.pdf" << "The PDF document is protected with an encryption not supported by the software.";
        // The source is copied and accepted by page 1, then removed before Finish.
        QTest::newRow("source gone") << ""
                                     << "File Read Error, File may be corrupt or may be in use by another process";
    }

    void unreadableSourceEndsWithTheWorkersText() {
        QFETCH(QString, fixture);
        QFETCH(QString, status);
        // Separate folders for sources and destination, so the check of the destination sees only
        // what the split delivered.
        ScratchFolder scratch, sources;
        const std::string source =
            CopyFixture(fixture.isEmpty() ? "gs-pages.pdf" : fixture.toStdString(), sources, "source.pdf");
        ToDestinationPage(platform::FromUtf8(source), Page2::IDC_ODD_PAGES, 0, "");
        // Removed after page 3 is reached, so only the split itself finds the source gone.
        if (fixture.isEmpty()) std::filesystem::remove(source);
        const Summary seen = Split(scratch.File("out.pdf"));
        QVERIFY(seen.shown);
        QCOMPARE(seen.status, status);
        QVERIFY(seen.names.isEmpty());
        // Nothing reached the destination, and the wizard is back on page 0.
        QVERIFY(FilesIn(scratch.Path()).empty());
        QCOMPARE(m_sheet->GetActiveIndex(), 0);
    }

    // An encrypted source: the prompt names the file and refuses an empty
    // password; the right password splits; Escape or Cancel end the split
    // as an abort and a wrong password with the engine's text, and then
    // nothing is delivered.
    void encryptedSource_data() {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("answer");  // "escape", "cancel", or the password typed
        QTest::addColumn<QString>("status");
        const QString done = "Splitting process is completed successfully.";
        QTest::newRow("rc4 r2, right password") << "gs-rc4-r2-user.pdf" << "gsuser2" << done;
        QTest::newRow("rc4 r3, right password") << "gs-rc4-r3-user.pdf" << "gsuser3" << done;
        QTest::newRow("escape") << "gs-rc4-r3-user.pdf" << "escape" << "Operation aborted";
        QTest::newRow("cancel") << "gs-rc4-r2-user.pdf" << "cancel" << "Operation aborted";
        QTest::newRow("wrong password") << "gs-rc4-r3-user.pdf" << "gsuser2" << "Wrong password";
    }

    void encryptedSource() {
        QFETCH(QString, fixture);
        QFETCH(QString, answer);
        QFETCH(QString, status);
        ScratchFolder sources, scratch;
        const std::string source = CopyFixture(fixture.toStdString(), sources, "secret.pdf");
        // A file of the first part's name appears in the destination while
        // the split runs: a refused password must leave it as it is.
        const bool succeeds = status == QLatin1String("Splitting process is completed successfully.");
        ToDestinationPage(platform::FromUtf8(source), Page2::IDC_BY_PAGE_COUNT, Page2::IDC_PAGE_COUNT_EDIT, "2");

        // Filled by the password prompt's handler: the document name it shows, and the text and
        // flags of the refusal of an empty password.
        QString promptName, emptyRefusal;
        unsigned emptyRefusalFlags = 0;
        bool keptOpen = false;
        RecordingServices* services = m_services.get();
        const bool picture = QTest::currentDataTag() == QLatin1String("rc4 r2, right password");
        // Escape in the password edit, or Cancel, ends the prompt at once. Otherwise OK is clicked
        // with the edit empty, the refusal and whether the prompt stayed open are recorded, and
        // then the answer is typed and OK clicked again. The wrong password row takes this path
        // with the other fixture's password.
        WhenModalShown<CQuarlPswdDlg>([&, services](CQuarlPswdDlg* dlg) {
            promptName = Q(dlg->GetDlgItemText(CQuarlPswdDlg::IDC_DOCUMENT_NAME));
            if (picture) SavePicture(dlg, QStringLiteral("password-prompt.png"));
            if (answer == QLatin1String("escape")) {
                QTest::keyClick(dlg->GetDlgItem(CQuarlPswdDlg::IDC_PASSWORD), Qt::Key_Escape);
                return;
            }
            if (answer == QLatin1String("cancel")) {
                QTest::mouseClick(dlg->GetDlgItem(platform::IDCANCEL), Qt::LeftButton);
                return;
            }
            QTest::mouseClick(dlg->GetDlgItem(platform::IDOK), Qt::LeftButton);
            auto messages = services->Of("message");
            if (!messages.empty()) {
                emptyRefusal = Q(messages.back().text);
                emptyRefusalFlags = messages.back().flags;
            }
            keptOpen = dlg->isVisible();
            QTest::keyClicks(dlg->GetDlgItem(CQuarlPswdDlg::IDC_PASSWORD), answer);
            QTest::mouseClick(dlg->GetDlgItem(platform::IDOK), Qt::LeftButton);
        }, 60000);
        // In failing rows, a file named like the first part is put in the destination as soon as
        // Finish returns.
        const Summary seen = Split(scratch.File("part.pdf"), {}, [&] {
            if (!succeeds) testsupport::WriteFileBytes(scratch.Path() + "/part 1.pdf", "kept");
        });

        QCOMPARE(promptName, QStringLiteral("secret.pdf"));
        QCOMPARE(seen.status, status);
        QCOMPARE(m_sheet->GetActiveIndex(), 0);
        // Failing rows list no part, and the only file in the destination is the user's,
        // unchanged.
        if (!succeeds) {
            QVERIFY(seen.names.isEmpty());
            QCOMPARE(FilesIn(scratch.Path()), std::vector<std::string>({"part 1.pdf"}));
            QCOMPARE(testsupport::ReadFileBytes(scratch.Path() + "/part 1.pdf"), std::string("kept"));
            return;
        }
        // The empty password was refused with "Enter Password" in an OK box kept on top, and the
        // prompt stayed open for the real answer.
        QCOMPARE(emptyRefusal, QStringLiteral("Enter Password"));
        QCOMPARE(emptyRefusalFlags, platform::MB_OK | platform::MB_TOPMOST);
        QVERIFY(keptOpen);
        QCOMPARE(seen.names, QStringList({"part 1.pdf", "part 2.pdf"}));
        // Two pages per part over the three pages these parts hold: {1, 2} and {3}.
        const QList<QList<int>> parts = {{1, 2}, {3}};
        for (int i = 0; i < parts.size(); ++i) {
            const std::string part = scratch.Path() + "/" + seen.names[i].toStdString();
            std::string message;
            QVERIFY2(testsupport::QpdfCheckOutput(part, &message), message.c_str());
            for (int k = 0; k < parts[i].size(); ++k)
                QVERIFY2(testsupport::PagesRenderAlike(part, k + 1, source, parts[i][k], "", answer.toStdString(),
                                                       &message),
                         message.c_str());
        }
    }

    // ------------------------------------------------------------------ abort

    void abortDuringASplit() {
        ScratchFolder scratch;
        // One page per part on this fixture makes enough parts that the split is still running
        // while the checks below press buttons.
        const std::string source = testsupport::FixtureUtf8("qpdf-longkids.pdf");
        ToDestinationPage(platform::FromUtf8(source), Page2::IDC_BY_PAGE_COUNT, Page2::IDC_PAGE_COUNT_EDIT, "1");
        Destination().SetDlgItemText(CQuarlSplitFourthPage::IDC_DEST_EDIT, scratch.File("long.pdf"));
        Press(platform::ID_WIZFINISH);
        // Press ran events, yet the split is still running: the progress window is visible and the
        // button reads "Cancel".
        QVERIFY(Job().IsRunning());
        QVERIFY(m_sheet->m_pProgressWnd && m_sheet->m_pProgressWnd->isVisible());
        QCOMPARE(m_sheet->Button(platform::IDCANCEL)->text(), QStringLiteral("Cancel"));
        // Parts appear in the work folder while the split runs, and at least three must be there
        // before the test goes on.
        const std::string work = platform::ToUtf8(GetWorkFolderPath());
        QTRY_VERIFY_WITH_TIMEOUT(FilesIn(work).size() >= 3, 20000);

        // No lets it go on.
        m_services->answers = {platform::IDNO};
        Press(platform::IDCANCEL);
        ExpectRefusal(u"Splitting is in progress, Abort Split?", platform::MB_YESNO | platform::MB_TOPMOST, 3);
        QVERIFY(m_sheet->isVisible());
        // After No, the worker's continue flag is still up.
        QVERIFY(Job().m_writer.m_bContinue.load());

        // While it runs: Finish says so, Back and Browse do nothing.
        Press(platform::ID_WIZFINISH);
        ExpectRefusal(u"Splitting is in progress. Please wait...", platform::MB_OK | platform::MB_TOPMOST, 3);
        Press(platform::ID_WIZBACK);
        QCOMPARE(m_sheet->GetActiveIndex(), 3);
        // While the split runs, Browse opens no dialog and shows no box.
        QTest::mouseClick(Destination().GetDlgItem(CQuarlSplitFourthPage::IDC_BROWSE), Qt::LeftButton);
        QVERIFY(m_services->calls.empty());
        // The split is still making parts after all these presses.
        const size_t before = FilesIn(work).size();
        QTRY_VERIFY(FilesIn(work).size() > before);

        // Yes ends it; until the completion has been handled nothing starts or
        // closes. The worker is held at its completion until events run.
        Summary seen;
        // Registered before Yes. It must not run until events are processed, which the check of
        // seen.shown below confirms.
        WhenModalShown<CSplitFinishDetailsDlg>([&seen](CSplitFinishDetailsDlg* dlg) {
            seen.shown = true;
            seen.status = Q(dlg->GetDlgItemText(CSplitFinishDetailsDlg::IDC_STATUS));
            for (int row = 0; row < dlg->m_list->GetItemCount(); ++row) seen.names << dlg->m_list->GetItemText(row, 1);
            QTest::mouseClick(dlg->GetDlgItem(platform::IDOK), Qt::LeftButton);
        }, 60000);
        m_services->answers = {platform::IDYES};
        // PressButton without events: Yes drops the continue flag at once, but the job still
        // counts as running because its completion has not been handled.
        m_sheet->PressButton(platform::IDCANCEL);
        QVERIFY(!Job().m_writer.m_bContinue.load());
        QVERIFY(Job().IsRunning());
        // Still without events, Finish gives the in-progress box, Back stays on page 3, Browse
        // opens no save dialog, and Cancel answered No asks the abort question again.
        m_sheet->PressButton(platform::ID_WIZFINISH);
        m_sheet->PressButton(platform::ID_WIZBACK);
        QCOMPARE(m_sheet->GetActiveIndex(), 3);
        Destination().OnBrowseDestination();
        m_services->answers = {platform::IDNO};
        m_sheet->PressButton(platform::IDCANCEL);
        QVERIFY(m_sheet->isVisible());
        QVERIFY(!seen.shown);
        auto messages = m_services->Of("message");
        // Three boxes: the abort question answered Yes, the in-progress message, and the second
        // abort question.
        QCOMPARE(messages.size(), size_t(3));
        QCOMPARE(Q(messages[1].text), QStringLiteral("Splitting is in progress. Please wait..."));
        QCOMPARE(Q(messages[2].text), QStringLiteral("Splitting is in progress, Abort Split?"));
        QVERIFY(m_services->Of("save").empty());

        // Once events run, the completion is handled, the summary shows, and the handler closes
        // it.
        QTRY_VERIFY_WITH_TIMEOUT(!Job().IsRunning(), 30000);
        ProcessEvents();
        QVERIFY(seen.shown);
        QCOMPARE(seen.status, QStringLiteral("Operation aborted!"));
        // The summary lists at least the three parts seen in the work folder and fewer than 7500.
        QVERIFY(seen.names.size() >= 3 && seen.names.size() < 7500);
        QStringList delivered;
        for (const std::string& name : FilesIn(scratch.Path())) delivered << QString::fromStdString(name);
        QStringList listed = seen.names;
        listed.sort();
        // Every listed part arrived and nothing else did. Both lists are sorted the same way, as
        // plain strings.
        QCOMPARE(delivered, listed);
        // The summary lists the parts in number order, from "long 1.pdf", and each one passes
        // qpdf's check.
        for (int i = 0; i < seen.names.size(); ++i) {
            QCOMPARE(seen.names[i], QStringLiteral("long %1.pdf").arg(i + 1));
            std::string message;
            const std::string part = scratch.Path() + "/" + seen.names[i].toStdString();
            QVERIFY2(testsupport::QpdfCheckOutput(part, &message), message.c_str());
        }
        QCOMPARE(m_sheet->GetActiveIndex(), 0);
        QCOMPARE(m_sheet->Button(platform::IDCANCEL)->text(), QStringLiteral("&Close"));
    }
};

// QTEST_MAIN provides main, which creates the application object and runs the private slots:
// initTestCase first, then each test with init before it and cleanup after it.
QTEST_MAIN(SplitWizardTest)
#include "SplitWizard_test.moc"
