// The UI layer's own rules: dialog units, template parsing, file filters and
// the file dialogs, the property sheet's page and button semantics, posted
// wizard buttons, the keyboard (Tab order, Enter), calls carried to the
// user-interface thread, message boxes, the look (focus marks, one light
// palette under a dark desktop theme) and the grid's cells.
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMenu>
#include <QStyleOptionButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolTip>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <fnmatch.h>
#include <thread>

#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/OfficeStyle.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/UiThread.h"
#include "tests/wizard/ScriptedUiServices.h"
#include "tests/wizard/WizardTestSupport.h"
#include "wizard/QuarlPropertySheet.h"

using namespace wizard_test;

namespace {

// A page on the first page's template that records what the sheet asks of it
// and answers as scripted.
class RecordingPage : public platform::PropertyPage {
public:
    // Every RecordingPage uses template 129, the one templates() loads with six controls including
    // 1018. The log pointer is shared with the test and not owned.
    explicit RecordingPage(QStringList* log, QString name) : PropertyPage(129), m_log(log), m_name(std::move(name)) {}
    // Runs before OnInitDialog, as the "create" then "init" log order shows. Registering the grid
    // under id 1 is what lets OnInitDialog find it through Item<GridCtrl>(1).
    bool OnCreate() override {
        // Made before the template's controls, so it lies beneath them.
        auto* grid = new platform::GridCtrl(this);
        grid->setGeometry(0, 135, 510, 235);
        RegisterItem(1, grid);
        *m_log << m_name + ":create";
        return true;
    }
    bool OnInitDialog() override {
        *m_log << m_name + ":init";
        // A missing control is logged rather than asserted, so the log comparisons in the tests
        // expose it.
        if (!Item<platform::GridCtrl>(1) || !GetDlgItem(1018)) *m_log << "missing controls";
        return true;
    }
    bool OnSetActive() override {
        *m_log << m_name + ":active";
        // Posted buttons, unlike SetWizardButtons, take effect only once events are processed;
        // postedButtonsApplyInOrder depends on this difference.
        if (postFlags) GetParentSheet()->PostWizardButtons(postFlags);
        return true;
    }
    intptr_t OnWizardNext() override {
        *m_log << m_name + ":next";
        // Selecting a page inside the Next handler redirects the move: the sheet then advances
        // from the selected page. Selecting 3 lands on 4, as aHandlerThatSelectsAPageSteersTheMove
        // checks.
        if (selectOnNext >= 0) GetParentSheet()->SetActivePage(selectOnNext);
        // Returning 0 lets the move go ahead; returning -1 keeps the current page.
        return nextResult;
    }
    intptr_t OnWizardBack() override { *m_log << m_name + ":back"; return 0; }
    bool OnWizardFinish() override { *m_log << m_name + ":finish"; return finishResult; }
    bool OnQueryCancel() override { *m_log << m_name + ":querycancel"; return cancelResult; }

    // Scripted answers that each test sets before pressing buttons. A postFlags of 0 posts
    // nothing, and a negative selectOnNext selects nothing.
    unsigned postFlags = 0;
    int selectOnNext = -1;
    intptr_t nextResult = 0;
    bool finishResult = true;
    bool cancelResult = true;

private:
    QStringList* m_log;
    QString m_name;
};

// A page on the first page's template (two radio buttons as tab stops) that
// logs the buttons the sheet presses.
class KeyPage : public platform::PropertyPage {
public:
    explicit KeyPage(QStringList* log) : PropertyPage(129), m_log(log) {}
    // Every handler refuses, with -1 or false, so the sheet never changes page or closes and can
    // take any number of key presses.
    intptr_t OnWizardNext() override { *m_log << "next"; return -1; }
    intptr_t OnWizardBack() override { *m_log << "back"; return -1; }
    bool OnWizardFinish() override { *m_log << "finish"; return false; }
    bool OnQueryCancel() override { *m_log << "cancel"; return false; }

private:
    QStringList* m_log;
};

// A shown and active sheet of one KeyPage.
struct KeySheet {
    QStringList log;
    // Declared after log, so the pointer it receives already refers to a constructed list. Members
    // are destroyed in reverse order, so log outlives the page.
    KeyPage page{&log};
    platform::PropertySheet sheet;
    KeySheet() {
        sheet.AddPage(&page);
        sheet.SetWizardMode();
    }
    // If the sheet has become the page's parent, Qt would delete the page together with the sheet.
    // The page is a member, destroyed on its own, so it is detached first; the destructor body
    // runs before sheet is destroyed.
    ~KeySheet() { page.setParent(nullptr); }
    bool Show() {
        if (!sheet.Create()) return false;
        sheet.show();
        sheet.activateWindow();
        // Key clicks go to the focus widget, which exists only in an active window, so Show
        // reports whether activation happened.
        return QTest::qWaitForWindowActive(&sheet);
    }
};

// The widget that has the keyboard focus gets the key, as from the keyboard.
void PressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // On failure QVERIFY returns from this void function, so no key is sent to a null widget.
    QWidget* focus = QApplication::focusWidget();
    QVERIFY(focus);
    QTest::keyClick(focus, key, modifiers);
}

struct TestSheet {
    QStringList log;
    platform::PropertySheet sheet;
    std::vector<std::unique_ptr<RecordingPage>> pages;
    // Pages are named by their index, so log entries read like "1:create" and "1:active".
    explicit TestSheet(int count) {
        for (int i = 0; i < count; ++i) {
            pages.push_back(std::make_unique<RecordingPage>(&log, QString::number(i)));
            sheet.AddPage(pages.back().get());
        }
        sheet.SetWizardMode();
    }
    ~TestSheet() {
        // The pages are detached for the same reason as in KeySheet: the vector, declared after
        // the sheet, is destroyed first.
        for (auto& page : pages) page->setParent(nullptr);
    }
};

}  // namespace

class PlatformUiTest : public QObject {
    Q_OBJECT

private slots:
    void dialogUnits() {
        // The expected values fit a factor of 1.5 across and 1.625 down, rounded to nearest:
        // 415×1.5=622.5→623, 230×1.625=373.75→374, 8×1.625=13, 46×1.625=74.75→75.
        QCOMPARE(platform::DluToPixels(QSize(415, 230)), QSize(623, 374));
        QCOMPARE(platform::DluToPixels(QSize(4, 8)), QSize(6, 13));
        // A rectangle's position is converted like its size: 11×1.625=17.875→18 and
        // 315×1.5=472.5→473.
        QCOMPARE(platform::DluToPixels(QRect(315, 11, 96, 29)), QRect(473, 18, 144, 47));
        QCOMPARE(platform::DluToPixels(QSize(180, 46)), QSize(270, 75));
    }

    void templates() {
        platform::DialogTemplate t;
        // Templates are looked up by numeric id. 129 is the one the page classes above use.
        QVERIFY(platform::LoadDialogTemplate(129, t));
        QCOMPARE(t.size, QSize(415, 230));
        QCOMPARE(t.controls.size(), size_t(6));
        QCOMPARE(t.controls[1].id, 1018);
        // Has tests whether the control carries the named flag, here "auto".
        QVERIFY(t.controls[1].Has("auto"));
        QString error;
        // Three malformed inputs must each be rejected: a size with one value, text that is not
        // JSON, and a control that gives only an id.
        QVERIFY(!platform::ParseDialogTemplate("{\"size\": [1]}", t, &error));
        QVERIFY(!platform::ParseDialogTemplate("not json", t, &error));
        QVERIFY(!platform::ParseDialogTemplate("{\"size\":[10,10],\"controls\":[{\"id\":1}]}", t, &error));
        // An unknown id fails to load rather than yielding an empty template.
        QVERIFY(!platform::LoadDialogTemplate(99999, t));
    }

    void fileFilters() {
        const struct {
            const char16_t* windows;
            const char* qt;
        } cases[] = {
            {u"Pdf Files (*.pdf)|*.pdf|All Files (*.*)|*.*||", "Pdf Files (*.pdf) (*.[pP][dD][fF]);;All Files (*.*) (*)"},
            {u"Docs|*.pdf;*.txt||", "Docs (*.[pP][dD][fF] *.[tT][xX][tT])"},
            {u"Parts|part-?.pdf;*.[Pp]df||", "Parts ([pP][aA][rR][tT]-?.[pP][dD][fF] *.[Pp]df)"},
        };
        // The input is label|pattern pairs ending in "||". Each pair becomes "label (patterns)",
        // with pairs joined by ";;" and patterns separated by spaces. Letters become [xX] classes,
        // "*.*" becomes "*", and "?" and bracket classes already present are kept as written.
        for (const auto& c : cases) {
            QCOMPARE(QString::fromStdU16String(platform::QtFilterFromWindowsFilter(c.windows)), QString::fromLatin1(c.qt));
        }
        // The desktop's own file dialog matches the patterns as shell globs,
        // letter case included: the "Pdf Files" patterns still take every
        // .pdf file.
        const QString pdf = QString::fromStdU16String(
            platform::QtFilterFromWindowsFilter(u"Pdf Files (*.pdf)|*.pdf||"));
        // The patterns are read from the last parentheses, because the label itself also contains
        // "(*.pdf)".
        const QString patterns = pdf.mid(pdf.lastIndexOf('(') + 1).chopped(1);
        const struct {
            const char* name;
            bool shown;
        } files[] = {{"a.pdf", true}, {"REPORT.PDF", true}, {"Mixed.pDf", true}, {"notes.txt", false},
                     {"a.pdf.txt", false}, {"pdf", false}};
        for (const auto& f : files) {
            bool matched = false;
            for (const QString& p : patterns.split(' '))
                matched = matched || fnmatch(p.toUtf8().constData(), f.name, 0) == 0;
            QVERIFY2(matched == f.shown, f.name);
        }
    }

    void pdfFilesShowInAnyLetterCase() {
        // The dialog the program's open and save dialogs are: it lists the
        // files whose extension is .pdf in any case, and shows the filter by
        // its name as written.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QStringList names = {"a.pdf", "REPORT.PDF", "Mixed.Pdf", "notes.txt", "pdf", "x.pdf.txt"};
        for (const QString& name : names) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // The open and the save dialog are configured by the same call and must list the same
        // files.
        for (const bool save : {false, true}) {
            QFileDialog dialog;
            platform::FileDialogOptions options;
            options.filter = u"Pdf Files (*.pdf)|*.pdf|All Files (*.*)|*.*||";
            options.defaultExtension = u"pdf";
            platform::ConfigureFileDialog(dialog, options, save);
            dialog.setDirectory(dir.path());
            // The listed names are read from the dialog's file system model rather than from its
            // view.
            auto* model = dialog.findChild<QFileSystemModel*>();
            QVERIFY(model);
            const QModelIndex root = model->index(dir.path());
            // The directory listing fills in asynchronously, so the count is polled. The 3
            // expected rows are the .pdf names in any case; "pdf" and "x.pdf.txt" are excluded.
            QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(root), 3, 5000);
            QStringList shown;
            for (int row = 0; row < model->rowCount(root); ++row) shown << model->index(row, 0, root).data().toString();
            shown.sort();
            QCOMPARE(shown, QStringList({"Mixed.Pdf", "REPORT.PDF", "a.pdf"}));
            // The filter combo shows each label as written, without the generated bracket
            // patterns.
            auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            QVERIFY(combo);
            QCOMPARE(combo->itemText(0), QStringLiteral("Pdf Files (*.pdf)"));
            QCOMPARE(combo->itemText(1), QStringLiteral("All Files (*.*)"));
            dialog.selectNameFilter(dialog.nameFilters().at(1));
            // The "All Files" filter becomes "*", so all six files appear once it is selected.
            QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(root), names.size(), 5000);
        }
    }

    void pagesAreMadeOnceAndActivatedEachTime() {
        TestSheet t(3);
        QVERIFY(t.sheet.Create());
        // Create builds and activates only the first page; the other pages stay unmade.
        QCOMPARE(t.log, QStringList({"0:create", "0:init", "0:active"}));
        t.log.clear();
        t.sheet.SetWizardButtons(platform::PSWIZB_NEXT | platform::PSWIZB_BACK);
        t.sheet.PressButton(platform::ID_WIZNEXT);
        t.sheet.PressButton(platform::ID_WIZBACK);
        t.sheet.PressButton(platform::ID_WIZNEXT);
        // Each move asks the leaving page first, then activates the new one. Page 1 is created and
        // initialised on its first entry only; coming back to it later logs only "active".
        QCOMPARE(t.log,
                 QStringList({"0:next", "1:create", "1:init", "1:active", "1:back", "0:active", "0:next", "1:active"}));
        // Page 2 was never reached, so it was never created.
        QVERIFY(!t.pages[2]->IsCreated());
        QCOMPARE(t.sheet.GetActiveIndex(), 1);
    }

    void aHandlerThatSelectsAPageSteersTheMove() {
        TestSheet t(6);
        QVERIFY(t.sheet.Create());
        t.sheet.SetWizardButtons(platform::PSWIZB_NEXT);
        t.pages[0]->selectOnNext = 3;
        t.sheet.PressButton(platform::ID_WIZNEXT);
        // Page 0's handler selects page 3 and returns 0, and the sheet then advances from 3 to 4.
        // Page 3 is still activated on the way, as the log shows.
        QCOMPARE(t.sheet.GetActiveIndex(), 4);
        QVERIFY(t.log.contains("3:active"));
        // -1 stays.
        t.pages[4]->nextResult = -1;
        t.sheet.SetWizardButtons(platform::PSWIZB_NEXT);
        t.sheet.PressButton(platform::ID_WIZNEXT);
        QCOMPARE(t.sheet.GetActiveIndex(), 4);
        // A refusal that selects the page before comes back to the same page.
        t.pages[4]->nextResult = 0;
        t.pages[4]->selectOnNext = 3;
        t.sheet.PressButton(platform::ID_WIZNEXT);
        QCOMPARE(t.sheet.GetActiveIndex(), 4);
    }

    void postedButtonsApplyInOrder() {
        TestSheet t(6);
        // The move 0→3→4 activates pages 3 and 4, so both post flags and both posts queue. Page
        // 4's Back|Next, posted later, must be the one left applied once events run.
        t.pages[3]->postFlags = platform::PSWIZB_BACK | platform::PSWIZB_FINISH;
        t.pages[4]->postFlags = platform::PSWIZB_BACK | platform::PSWIZB_NEXT;
        t.pages[0]->postFlags = platform::PSWIZB_NEXT;
        t.pages[0]->selectOnNext = 3;
        QVERIFY(t.sheet.Create());
        t.sheet.show();
        ProcessEvents();
        // After show and event processing, page 0's posted Next is in force.
        QCOMPARE(t.sheet.WizardButtons(), platform::PSWIZB_NEXT);
        t.sheet.PressButton(platform::ID_WIZNEXT);
        // PressButton runs the move but leaves the queued posts unapplied until events are
        // processed.
        QCOMPARE(t.sheet.WizardButtons(), platform::PSWIZB_NEXT);  // not applied yet
        ProcessEvents();
        QCOMPARE(t.sheet.WizardButtons(), platform::PSWIZB_BACK | platform::PSWIZB_NEXT);
        // Next and Finish share one place: only one of them is visible, chosen by which flag is
        // set.
        QVERIFY(t.sheet.Button(platform::ID_WIZNEXT)->isVisible());
        QVERIFY(!t.sheet.Button(platform::ID_WIZFINISH)->isVisible());
        t.sheet.SetWizardButtons(platform::PSWIZB_BACK | platform::PSWIZB_FINISH);
        QVERIFY(!t.sheet.Button(platform::ID_WIZNEXT)->isVisible());
        QVERIFY(t.sheet.Button(platform::ID_WIZFINISH)->isVisible());
        // The new Finish caption is kept verbatim, mnemonic ampersand included.
        t.sheet.SetFinishText(u"&Split");
        QCOMPARE(t.sheet.Button(platform::ID_WIZFINISH)->text(), QStringLiteral("&Split"));
    }

    void finishAndCancelAskThePage() {
        TestSheet t(2);
        QVERIFY(t.sheet.Create());
        t.sheet.show();
        t.sheet.SetWizardButtons(platform::PSWIZB_FINISH);
        t.pages[0]->finishResult = false;
        t.sheet.PressButton(platform::ID_WIZFINISH);
        // A false from OnWizardFinish keeps the sheet open.
        QVERIFY(t.sheet.isVisible());
        t.pages[0]->cancelResult = false;
        t.sheet.PressButton(platform::IDCANCEL);
        QTest::keyClick(&t.sheet, Qt::Key_Escape);  // Escape asks the page too
        QVERIFY(t.sheet.isVisible());
        // Both the Cancel button and Escape went through OnQueryCancel, and both refusals kept the
        // sheet visible.
        QCOMPARE(t.log.count("0:querycancel"), 2);
        t.pages[0]->finishResult = true;
        t.sheet.PressButton(platform::ID_WIZFINISH);
        QVERIFY(!t.sheet.isVisible());
        // The sheet's result is the id of the button that closed it.
        QCOMPARE(t.sheet.result(), platform::ID_WIZFINISH);
    }

    void callsAreCarriedToTheUiThread() {
        // On the user-interface thread itself the call runs at once.
        int direct = platform::CallOnUiThread([] { return 7; });
        QCOMPARE(direct, 7);

        // The edit belongs to the UI thread. The worker changes it only through SetWindowText,
        // which has to carry each call over.
        QLineEdit edit;
        std::atomic<bool> done{false};
        // Starts true and is cleared by any handler that finds itself running off the UI thread.
        std::atomic<bool> ranOnUiThread{true};
        intptr_t sent = 0;
        struct Target : platform::Dialog {
            Target() : Dialog(137) {}
        } target;
        target.MapMessage(platform::kWmUser + 2, [&](uintptr_t w, intptr_t) -> intptr_t {
            if (!platform::IsUiThread()) ranOnUiThread = false;
            // Returning wParam + 1 shows the value came back through SendMessage: 41 sent gives
            // 42.
            return static_cast<intptr_t>(w) + 1;
        });
        std::thread worker([&] {
            for (int i = 0; i < 50; ++i) platform::SetWindowText(&edit, u"line " + std::u16string(1, u'0' + i % 10));
            // From a worker, SendMessage waits until the handler has run on the UI thread and
            // returns its result.
            sent = target.SendMessage(platform::kWmUser + 2, 41, 0);
            platform::RunOnUiThread([&] { if (!platform::IsUiThread()) ranOnUiThread = false; });
            done = true;
        });
        // The main thread keeps processing events while it polls, and the worker's calls run
        // there. Joining first would leave the worker waiting on a UI thread that handles no
        // events.
        QTRY_VERIFY_WITH_TIMEOUT(done.load(), 10000);
        worker.join();
        QCOMPARE(edit.text(), QStringLiteral("line 9"));
        QCOMPARE(sent, intptr_t(42));
        QVERIFY(ranOnUiThread.load());
        QCOMPARE(target.SendMessage(platform::kWmUser + 2, 1, 0), intptr_t(2));  // on the UI thread
        // A message with no mapped handler answers 0.
        QCOMPARE(target.SendMessage(platform::kWmUser + 9, 1, 0), intptr_t(0));  // no handler
    }

    void dialogEscapeCancelsUnlessSwallowed() {
        struct Plain : platform::Dialog {
            Plain() : Dialog(100) {}
        };
        Plain plain;
        // The callback runs once the modal dialog is up. Escape, with no handler taking it, ends
        // DoModal with IDCANCEL.
        WhenModalShown([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
        QCOMPARE(plain.DoModal(), platform::IDCANCEL);
    }

    void modalDialogRunForAWorker() {
        struct Prompt : platform::Dialog {
            Prompt() : Dialog(100) {}
        };
        std::atomic<int> result{0};
        std::atomic<bool> done{false};
        WhenModalShown([](QWidget* w) {
            auto* prompt = dynamic_cast<Prompt*>(w);
            QVERIFY(prompt);
            QTest::mouseClick(prompt->Item<QPushButton>(platform::IDOK), Qt::LeftButton);
        });
        std::thread worker([&] {
            // From a worker, CallOnUiThread waits and returns the lambda's value, here the modal
            // result. The dialog is constructed inside the lambda, so it is made, shown and
            // destroyed on the UI thread.
            result = platform::CallOnUiThread([] {
                Prompt prompt;
                return prompt.DoModal();
            });
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done.load(), 10000);
        worker.join();
        QCOMPARE(result.load(), platform::IDOK);
    }

    void exceptionsEscapingHandlersAreReported() {
        // The scripted services capture the reports that escaping exceptions produce, so their
        // texts can be read back through Of("message") and calls.
        ScriptedUiServices services;
        struct Plain : platform::Dialog {
            Plain() : Dialog(100) {}
        } dlg;
        QVERIFY(dlg.Create());
        dlg.MapCommand(1085, [] { throw std::bad_alloc(); });
        dlg.MapMessage(platform::kWmUser + 1, [](uintptr_t, intptr_t) -> intptr_t { throw std::runtime_error(""); });
        // With notify on, a click on the static text is delivered as a command, so it reaches the
        // throwing 1085 handler.
        dlg.Item<platform::StaticText>(1085)->SetNotify(true);
        QTest::mouseClick(dlg.GetDlgItem(1085), Qt::LeftButton, {}, QPoint(2, 2));
        std::atomic<intptr_t> sent{-1};
        // The exception thrown by the handler run for this worker's SendMessage does not reach the
        // worker; the worker gets 0.
        std::thread worker([&] { sent = dlg.SendMessage(platform::kWmUser + 1, 0, 0); });
        QTRY_COMPARE_WITH_TIMEOUT(services.Of("message").size(), size_t(2), 5000);
        worker.join();
        QCOMPARE(sent.load(), intptr_t(0));
        // bad_alloc is reported as running out of memory and any other exception as an internal
        // error, in the order they were thrown.
        QCOMPARE(services.calls[0].text, std::u16string(u"Out of memory."));
        QCOMPARE(services.calls[1].text, std::u16string(u"Internal application error."));
    }

    void qtMessageBoxes() {
        // Message boxes take their window title from this application name.
        platform::SetApplicationName(u"Ombrix for PDF Split and Merge");
        platform::QtUiServices qt;
        // A desktop style that puts stock icons on dialog buttons.
        struct IconButtonsStyle : QProxyStyle {
            IconButtonsStyle() : QProxyStyle(QStringLiteral("Fusion")) {}
            int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                          QStyleHintReturn* data) const override {
                if (hint == SH_DialogButtonBox_ButtonsHaveIcons) return 1;
                return QProxyStyle::styleHint(hint, option, widget, data);
            }
        };
        // QApplication takes ownership of the style. A plain Fusion style is restored below, so
        // later tests get no icon buttons.
        QApplication::setStyle(new IconButtonsStyle);
        QString title;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        bool onTop = false;
        bool plainButtons = false;
        int width = 0;
        auto inspect = [&](QWidget* w, QMessageBox::StandardButton press) {
            auto* box = qobject_cast<QMessageBox*>(w);
            QVERIFY(box);
            title = box->windowTitle();
            icon = box->icon();
            onTop = box->windowFlags() & Qt::WindowStaysOnTopHint;
            plainButtons = true;
            // The box's buttons must carry no icons even though the style hint asks for them.
            for (QAbstractButton* b : box->buttons()) plainButtons = plainButtons && b->icon().isNull();
            width = box->width();
            QVERIFY(SavePicture(box, QStringLiteral("message-box.png")));
            box->button(press)->click();
        };
        // The window manager's caption: a larger bold font, an icon and the
        // close button beside it.
        QFont captionFont = QApplication::font();
        captionFont.setPointSize(11);
        captionFont.setBold(true);
        // Estimated caption width: the title in an 11-point bold font plus 60 pixels for the icon
        // and close button. The box must be at least this wide so the window manager does not cut
        // the title.
        const int captionWidth = QFontMetrics(captionFont).horizontalAdvance("Ombrix for PDF Split and Merge") + 60;
        WhenModalShown([&](QWidget* w) { inspect(w, QMessageBox::No); });
        QCOMPARE(qt.MessageBox(nullptr, u"Do you really want to close the application?",
                               platform::MB_YESNO | platform::MB_TOPMOST),
                 platform::IDNO);
        QCOMPARE(title, QStringLiteral("Ombrix for PDF Split and Merge"));
        // MB_YESNO with no icon flag gives the question icon, and MB_TOPMOST keeps the box on top.
        QCOMPARE(icon, QMessageBox::Question);
        QVERIFY(onTop);
        QVERIFY(plainButtons);
        QVERIFY(width >= captionWidth);
        WhenModalShown([&](QWidget* w) { inspect(w, QMessageBox::Ok); });
        QCOMPARE(qt.MessageBox(nullptr, u"Enter Password", platform::MB_OK), platform::IDOK);
        // A plain MB_OK box shows the warning icon. Without MB_TOPMOST it does not stay on top.
        QCOMPARE(icon, QMessageBox::Warning);
        QVERIFY(!onTop);
        QVERIFY(plainButtons);
        QVERIFY2(width >= captionWidth, qPrintable(QStringLiteral("%1 < %2").arg(width).arg(captionWidth)));
        QApplication::setStyle(QStringLiteral("Fusion"));
        // A missing local file is reported without starting anything.
        QVERIFY(!qt.OpenWithAssociatedProgram(u"/nonexistent folder/Help.chm", platform::SW_SHOWMAXIMIZED));
        // An empty target is refused as well.
        QVERIFY(!qt.OpenWithAssociatedProgram(u"", platform::SW_SHOW));
    }

    // The program ends a question that events have settled: the box with
    // that text closes at once and answers No (an OK box OK); a box of
    // another text stays.
    void endingAMessageBox() {
        platform::QtUiServices qt;
        bool otherStayed = false;
        bool hiddenAtOnce = false;
        WhenModalShown([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            QVERIFY(box);
            // A different text leaves the open box alone; only a box with exactly this text is
            // ended.
            qt.EndMessageBox(u"Another question?");
            otherStayed = box->isVisible();
            // The matching box is hidden within the EndMessageBox call itself, and a Yes/No box
            // ended this way answers No.
            qt.EndMessageBox(u"Splitting is in progress, Abort Split?");
            hiddenAtOnce = !box->isVisible();
        });
        QCOMPARE(qt.MessageBox(nullptr, u"Splitting is in progress, Abort Split?",
                               platform::MB_YESNO | platform::MB_TOPMOST),
                 platform::IDNO);
        QVERIFY(otherStayed);
        QVERIFY(hiddenAtOnce);
        WhenModalShown([&](QWidget*) { qt.EndMessageBox(u"Merging is in progress. Please wait..."); });
        // An OK box ended the same way answers OK.
        QCOMPARE(qt.MessageBox(nullptr, u"Merging is in progress. Please wait...", platform::MB_OK), platform::IDOK);
        // Nothing open: nothing happens.
        qt.EndMessageBox(u"Merging is in progress. Please wait...");
    }

    void tabRunsThroughThePageThenTheButtons() {
        KeySheet k;
        QVERIFY(k.Show());
        platform::PropertySheet& sheet = k.sheet;
        KeyPage& page = k.page;
        // 1018 and 1019 are the two radio buttons of template 129.
        QWidget* split = page.GetDlgItem(1018);
        QWidget* merge = page.GetDlgItem(1019);
        QWidget* back = sheet.Button(platform::ID_WIZBACK);
        QWidget* next = sheet.Button(platform::ID_WIZNEXT);
        QWidget* finish = sheet.Button(platform::ID_WIZFINISH);
        QWidget* close = sheet.Button(platform::IDCANCEL);
        // Each step presses Tab on the current focus widget and records where the focus lands.
        auto walk = [](Qt::KeyboardModifiers modifiers, int steps) {
            QList<QWidget*> seen;
            for (int i = 0; i < steps; ++i) {
                PressKey(Qt::Key_Tab, modifiers);
                seen << QApplication::focusWidget();
            }
            return seen;
        };
        // Tab reaches the radio group at its checked button (Qt's rule for
        // exclusive groups), then the wizard buttons, then comes round.
        sheet.SetWizardButtons(platform::PSWIZB_BACK | platform::PSWIZB_NEXT);
        split->setFocus();
        // From Split the cycle is Back, Next, Close, then Split again. Merge is skipped because
        // the radio group is entered only at its checked button, and Finish is hidden.
        QCOMPARE(walk(Qt::NoModifier, 4), QList<QWidget*>({back, next, close, split}));
        // Shift+Tab walks the same cycle backwards from Split.
        QCOMPARE(walk(Qt::ShiftModifier, 3), QList<QWidget*>({close, next, back}));
        // Finish takes Next's place; a disabled Back is passed over.
        sheet.SetWizardButtons(platform::PSWIZB_FINISH);
        page.CheckDlgButton(1019, true);
        page.CheckDlgButton(1018, false);
        merge->setFocus();
        // With Finish alone, Back is disabled and skipped, so the cycle is Finish, Close, Merge.
        // Merge is now the checked radio.
        QCOMPARE(walk(Qt::NoModifier, 3), QList<QWidget*>({finish, close, merge}));
    }

    void enterPressesTheFocusedButtonElseTheDefault() {
        KeySheet k;
        QVERIFY(k.Show());
        platform::PropertySheet& sheet = k.sheet;
        KeyPage& page = k.page;
        QStringList& log = k.log;
        const struct {
            unsigned buttons;
            int focusId;  // a button of the sheet, else a control of the page
            const char* pressed;
        } cases[] = {
            {platform::PSWIZB_BACK | platform::PSWIZB_NEXT, 1018, "next"},
            {platform::PSWIZB_BACK | platform::PSWIZB_NEXT, platform::ID_WIZNEXT, "next"},
            {platform::PSWIZB_BACK | platform::PSWIZB_NEXT, platform::ID_WIZBACK, "back"},
            {platform::PSWIZB_BACK | platform::PSWIZB_NEXT, platform::IDCANCEL, "cancel"},
            {platform::PSWIZB_BACK | platform::PSWIZB_FINISH, 1019, "finish"},
            {platform::PSWIZB_BACK | platform::PSWIZB_FINISH, platform::ID_WIZBACK, "back"},
            {platform::PSWIZB_BACK | platform::PSWIZB_FINISH, platform::IDCANCEL, "cancel"},
            {platform::PSWIZB_BACK | platform::PSWIZB_FINISH, platform::ID_WIZFINISH, "finish"},
        };
        for (const auto& c : cases) {
            sheet.SetWizardButtons(c.buttons);
            // Button ids are looked up on the sheet first; any other id is a control of the page.
            QWidget* target = sheet.GetDlgItem(c.focusId) ? sheet.GetDlgItem(c.focusId) : page.GetDlgItem(c.focusId);
            target->setFocus();
            // Away and back again, as a user moving round the dialog does.
            page.GetDlgItem(1018)->setFocus();
            target->setFocus();
            log.clear();
            PressKey(Qt::Key_Return);
            // Return and keypad Enter must both press, so each case expects its button twice.
            PressKey(Qt::Key_Enter);
            // Focus on a page control presses the visible default, Next or Finish. Focus on a
            // sheet button presses that button.
            QCOMPARE(log, QStringList({c.pressed, c.pressed}));
        }
    }

    void theWizardsHelpButtonFollowsClose() {
        ScriptedUiServices services;
        // The close question will be answered No, so pressing Close leaves the wizard open.
        services.defaultYesNo = platform::IDNO;
        CQuarlPropertySheet sheet;
        sheet.SetWizardMode();
        sheet.AddWizardPages();
        QVERIFY(sheet.Create());
        sheet.show();
        sheet.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&sheet));
        ProcessEvents();
        QWidget* split = sheet.m_pageFirst.GetDlgItem(1018);
        QWidget* next = sheet.Button(platform::ID_WIZNEXT);
        QWidget* close = sheet.Button(platform::IDCANCEL);
        QWidget* help = sheet.HelpButton();
        // The first page starts with the focus on its Split radio button.
        QCOMPARE(QApplication::focusWidget(), split);
        QList<QWidget*> seen;
        for (int i = 0; i < 4; ++i) {
            PressKey(Qt::Key_Tab);
            seen << QApplication::focusWidget();
        }
        // Back is absent from the cycle on the first page, and Help follows Close before the focus
        // comes round to Split.
        QCOMPARE(seen, QList<QWidget*>({next, close, help, split}));

        // Enter on Help opens its menu; on Close it asks the close question.
        help->setFocus();
        QVERIFY(SavePicture(&sheet, QStringLiteral("first-page-focus-on-help.png")));
        QStringList items;
        // Collects the item texts of the next menu shown into items.
        WhenMenuShown(QString(), &items);
        PressKey(Qt::Key_Return);
        QCOMPARE(items, QStringList({"About", "Help", "Software Homepage"}));
        close->setFocus();
        PressKey(Qt::Key_Return);
        // Close asks through the services' message box, answered No by the script.
        QCOMPARE(services.Of("message").size(), size_t(1));
        QCOMPARE(services.Of("message")[0].text, std::u16string(u"Do you really want to close the application?"));
        QVERIFY(sheet.isVisible());
        QCOMPARE(sheet.GetActiveIndex(), 0);
        // Enter elsewhere presses Next.
        for (int i = 0; i < 2; ++i) PressKey(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), split);
        PressKey(Qt::Key_Return);
        // Enter with the focus on a page control presses Next, moving the wizard to page 1.
        QCOMPARE(sheet.GetActiveIndex(), 1);
    }

    void focusedPushButtonsShowAMark() {
        platform::ApplyOfficeLook();
        QWidget window;
        window.resize(200, 60);
        auto* plain = new platform::PushButton(&window);
        plain->setText("Close");
        plain->setGeometry(10, 10, 75, 23);
        auto* other = new platform::PushButton(&window);
        other->setGeometry(100, 10, 75, 23);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Focus is given by mouse, so the mark must appear for this reason too, not only for Tab.
        other->setFocus(Qt::MouseFocusReason);
        const QImage unfocused = plain->grab().toImage();
        plain->setFocus(Qt::MouseFocusReason);  // by mouse too, not only by Tab
        const QImage focused = plain->grab().toImage();
        QVERIFY(SavePicture(plain, QStringLiteral("focused-button.png")));
        // The mark lies inside the border.
        int changed = 0;
        // The 3-pixel margin leaves the border out, so only changes inside it count. More than 40
        // differing pixels is taken as a visible mark.
        for (int y = 3; y < focused.height() - 3; ++y)
            for (int x = 3; x < focused.width() - 3; ++x)
                if (focused.pixel(x, y) != unfocused.pixel(x, y)) ++changed;
        QVERIFY2(changed > 40, qPrintable(QString::number(changed)));
    }

    void oneLightPaletteUnderADarkDesktopTheme() {
        // A dark desktop theme, as Qt applies one: a dark application palette
        // and palettes of their own for some kinds of controls.
        QPalette dark;
        for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button, QPalette::Light, QPalette::Dark,
                          QPalette::Mid, QPalette::Shadow, QPalette::AlternateBase})
            dark.setColor(role, QColor(36, 36, 36));
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            dark.setColor(role, QColor(240, 240, 240));
        auto applyDarkTheme = [&] {
            // Qt keeps palettes per class name; setting them here imitates a theme that styles
            // these control kinds separately.
            for (const char* kind : {"QRadioButton", "QMenu", "QLineEdit", "QAbstractButton", "QAbstractItemView"})
                QApplication::setPalette(dark, kind);
        };
        QApplication::setPalette(dark);
        applyDarkTheme();
        // ApplyOfficeLook has to override the dark application palette as well as every class
        // palette set above.
        platform::ApplyOfficeLook();
        // Qt hands out the theme's palettes again whenever it reads the
        // desktop theme (at a style change, or the theme changing while the
        // program runs): the look keeps its own.
        applyDarkTheme();
        // The reference colours every widget below must show.
        const QPalette light = platform::OfficePalette();

        QWidget window;
        window.resize(300, 200);
        auto* unchecked = new platform::RadioButton(&window);
        unchecked->setText("Merge PDF files");
        unchecked->setGeometry(10, 10, 150, 20);
        auto* checked = new platform::RadioButton(&window);
        checked->setGeometry(10, 40, 150, 20);
        checked->setChecked(true);
        auto* edit = new QLineEdit(&window);
        edit->setGeometry(10, 70, 150, 22);
        auto* line = new QFrame(&window);
        line->setFrameShape(QFrame::HLine);
        line->setGeometry(0, 100, 300, 2);
        QMenu menu;
        menu.addAction("About");
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // Each widget, whether its class got its own dark palette (radio, line edit, menu) or not
        // (plain widget, frame), must carry the light colours for all five roles checked.
        for (QWidget* w : {static_cast<QWidget*>(&window), static_cast<QWidget*>(unchecked),
                           static_cast<QWidget*>(edit), static_cast<QWidget*>(line), static_cast<QWidget*>(&menu)}) {
            for (auto role : {QPalette::Window, QPalette::Base, QPalette::Text, QPalette::Dark, QPalette::Light})
                QVERIFY2(w->palette().color(role) == light.color(role), w->metaObject()->className());
        }
        // An unchecked radio circle is light inside, a checked one has its dot.
        auto centreOfCircle = [](QRadioButton* radio) {
            QStyleOptionButton option;
            option.initFrom(radio);
            // The indicator rectangle comes from the style, and its centre pixel is sampled from a
            // grab of the button.
            const QRect indicator = radio->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, radio);
            return radio->grab().toImage().pixelColor(indicator.center());
        };
        // Lightness above 200 means a light interior; below 150 means the dark dot is drawn.
        QVERIFY(centreOfCircle(unchecked).lightness() > 200);
        QVERIFY(centreOfCircle(checked).lightness() < 150);
        QVERIFY(SavePicture(&window, QStringLiteral("light-palette-under-dark-theme.png")));
    }

    void bitmapButton() {
        platform::PushButton button;
        QPixmap image(16, 16);
        image.fill(QColor(255, 235, 139));
        // Each image is given with its transparent colour. The whole image is that colour, so
        // every pixel of the shown image becomes transparent.
        button.SetBitmaps(image, QColor(255, 235, 139), image, QColor(255, 235, 139));
        QVERIFY(button.IsBitmapButton());
        QCOMPARE(button.ImageShown().toImage().pixelColor(3, 3).alpha(), 0);  // the transparent colour
        button.SetTooltipText("Splits the PDF file as per the given file size in Kilo Bytes.");
        button.SetTooltipDisplayTime(32767);
        // The display time is passed through unchanged, up to 32767.
        QCOMPARE(button.toolTipDuration(), 32767);
        QCOMPARE(button.toolTip(), QStringLiteral("Splits the PDF file as per the given file size in Kilo Bytes."));
    }

    void gridCells() {
        platform::GridCtrl grid;
        grid.InsertColumn(0, "File Name", 80);
        grid.InsertColumn(1, "Range", 130);
        QCOMPARE(grid.AddRow({"a.pdf", "1-3"}), 0);
        QCOMPARE(grid.AddRow({"b.pdf", "bad"}), 1);
        // Inserting at row 0 shifts the earlier rows down: a.pdf is now row 1 and b.pdf row 2.
        QCOMPARE(grid.InsertRowAt(0, {"c.pdf", "1"}), 0);
        QCOMPARE(grid.GetCellText(1, 0), QStringLiteral("a.pdf"));
        // A cell is editable until it is marked read-only.
        QVERIFY(!grid.IsCellReadOnly(2, 1));
        grid.SetCellReadOnly(2, 1, true);
        grid.SetCellBackground(2, 1, QColor(255, 0, 0));
        QVERIFY(grid.IsCellReadOnly(2, 1));
        QCOMPARE(grid.CellBackground(2, 1), QColor(255, 0, 0));
        // No row is selected at first, reported as -1.
        QCOMPARE(grid.GetCurSel(), -1);
        grid.SetCurSel(1);
        QCOMPARE(grid.GetCurSel(), 1);
        // Removing row 1 (a.pdf) leaves c.pdf and b.pdf.
        grid.RemoveRow(1);
        QCOMPARE(grid.GetRowCount(), 2);
        grid.RemoveAll();
        QCOMPARE(grid.GetRowCount(), 0);
    }

    // A cell too narrow for its text shows the whole text where the pointer
    // rests on it; a cell that shows all it holds shows no tip, and a cell's
    // own tip wins.
    void cellsCutToFitShowTheirWholeText() {
        platform::GridCtrl grid;
        grid.InsertColumn(0, "File Name", 80);
        grid.InsertColumn(1, "Page Number", 100);
        const QString whole = QStringLiteral("All Pages (Range not specified)");
        grid.AddRow({"a.pdf", whole});
        grid.AddRow({"a-file-with-a-long-name.pdf", "2"});
        grid.AddRow({"b.pdf", "3"});
        grid.SetCellToolTip(2, 0, QStringLiteral("The file has no pages."));
        // The long range text does not fit its 100-pixel column, and the long file name does not
        // fit its 80-pixel column, so each tip is the cell's whole text.
        QCOMPARE(platform::CellToolTipText(grid, 0, 1), whole);
        QCOMPARE(platform::CellToolTipText(grid, 1, 0), QStringLiteral("a-file-with-a-long-name.pdf"));
        // Texts that fit their cells give an empty tip.
        QCOMPARE(platform::CellToolTipText(grid, 0, 0), QString());
        QCOMPARE(platform::CellToolTipText(grid, 1, 1), QString());
        // A cell's own tip is returned even though "b.pdf" fits.
        QCOMPARE(platform::CellToolTipText(grid, 2, 0), QStringLiteral("The file has no pages."));
        // Wide enough, the cell needs no tip.
        grid.setColumnWidth(1, 400);
        // At 400 pixels the range text fits, so the tip is empty.
        QCOMPARE(platform::CellToolTipText(grid, 0, 1), QString());
        // Narrowed again so the live check below sees the cut text.
        grid.setColumnWidth(1, 100);

        // As the pointer asks for it.
        grid.resize(300, 200);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        const QRect cell = grid.visualRect(grid.model()->index(0, 1));
        // A ToolTip help event sent to the viewport, with viewport and global positions, is how Qt
        // asks the view for a tip under the pointer.
        QHelpEvent help(QEvent::ToolTip, cell.center(), grid.viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(grid.viewport(), &help);
        // The tooltip appears asynchronously, so its text is polled.
        QTRY_COMPARE(QToolTip::text(), whole);
        QToolTip::hideText();

        // The summaries' lists do the same.
        platform::ListView list;
        list.InsertColumn(0, "No.", Qt::AlignLeft, 40);
        list.InsertColumn(1, "Splitted Files", Qt::AlignLeft, 60);
        list.InsertItem(0, "1");
        list.SetItemText(0, 1, "a long part name 1.pdf");
        // The list view uses the same rule: a long name in a 60-pixel column gets its whole text
        // as its tip.
        QCOMPARE(platform::CellToolTipText(list, 0, 1), QStringLiteral("a long part name 1.pdf"));
    }

    // A list whose column fills the view: as wide as the view leaves it, or
    // as its widest text; no horizontal scroll bar unless a text needs it.
    void listColumnFillsTheView() {
        platform::ListView list;
        list.resize(300, 120);
        list.InsertColumn(0, "No.", Qt::AlignLeft, 40);
        // Column 1 starts at 400 pixels, wider than the 300-pixel view. FitColumnToView narrows it
        // to fill the space left.
        list.InsertColumn(1, "Splitted Files", Qt::AlignLeft, 400);
        for (int i = 0; i < 20; ++i) {
            list.InsertItem(i, QString::number(i + 1));
            list.SetItemText(i, 1, QStringLiteral("p %1.pdf").arg(i + 1));
        }
        list.FitColumnToView(1);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // The two columns together exactly fill the viewport. The check is polled because layout
        // settles only after show.
        QTRY_COMPARE(list.columnWidth(0) + list.columnWidth(1), list.viewport()->width());
        QVERIFY(!list.horizontalScrollBar()->isVisible());
        // End goes to the last row and leaves the view where it was.
        list.setFocus();
        QTest::keyClick(&list, Qt::Key_End);
        QCOMPARE(list.currentRow(), 19);
        // Jumping to the last row must not scroll sideways.
        QCOMPARE(list.horizontalScrollBar()->value(), 0);
        QTest::keyClick(&list, Qt::Key_Home);
        QCOMPARE(list.currentRow(), 0);

        // A name wider than the view: the column fits it, and the bar shows.
        list.SetItemText(3, 1, QString(80, QLatin1Char('n')) + QStringLiteral(" 4.pdf"));
        list.FitColumnToView(1);
        QTRY_VERIFY(list.horizontalScrollBar()->isVisible());
        // The column is at least as wide as that text.
        QVERIFY(list.columnWidth(1) >= list.fontMetrics().horizontalAdvance(list.GetItemText(3, 1)));
    }

    // The desktop's opener is run and watched: a failure comes back with the
    // opener's last line of error output as its reason, or a plain reason
    // when it gave none; an opening that works reports nothing; a target
    // that is not there fails at once.
    void openerFailuresComeBackWithTheirReason() {
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        const QString log = bin.filePath("argument");
        auto script = [&](const QString& body) {
            QFile file(bin.filePath("xdg-open"));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // The fake opener writes its first argument to the log file, then runs the given body.
            file.write(("#!/bin/sh\nprintf '%s' \"$1\" > '" + log + "'\n" + body + "\n").toUtf8());
            file.close();
            // The script must be executable to be run as a program.
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        };
        const QByteArray oldPath = qgetenv("PATH");
        // Prepending the folder makes the fake opener be found before any system one.
        qputenv("PATH", QFile::encodeName(bin.path()) + ":" + oldPath);
        platform::QtUiServices qt;
        QTemporaryDir files;
        const QString target = files.filePath("a.pdf");
        // The target exists, so the call gets past the check for a missing file.
        QFile(target).open(QIODevice::WriteOnly);

        // Opened: nothing reported.
        script("exit 0");
        bool openedReported = false;
        // True means the opener was started; the callback is meant for failures only.
        QVERIFY(qt.OpenWithAssociatedProgram(target.toStdU16String(), platform::SW_SHOW,
                                             [&](const std::u16string&) { openedReported = true; }));
        QTRY_VERIFY(QFile::exists(log));
        // Waits beyond the opener's exit, so a wrong report of failure would have time to arrive.
        QTest::qWait(300);
        QVERIFY(!openedReported);

        // No program for it: the opener's own words.
        script("sleep 0.2\necho 'looking for a program' >&2\n"
               "echo \"xdg-open: no method available for opening '$1'\" >&2\necho >&2\nexit 3");
        std::u16string reason;
        QVERIFY(qt.OpenWithAssociatedProgram(target.toStdU16String(), platform::SW_SHOW,
                                             [&](const std::u16string& r) { reason = r; }));
        QTRY_VERIFY_WITH_TIMEOUT(!reason.empty(), 10000);
        QCOMPARE(QString::fromStdU16String(reason), "xdg-open: no method available for opening '" + target + "'");
        QVERIFY(!openedReported);
        QFile argument(log);
        QVERIFY(argument.open(QIODevice::ReadOnly));
        // The opener received the path unaltered as its first argument.
        QCOMPARE(QString::fromUtf8(argument.readAll()), target);

        // A failure without a word, and an address passed as it is.
        script("exit 4");
        reason.clear();
        // An address that is not a file is passed on without the existence check.
        QVERIFY(qt.OpenWithAssociatedProgram(u"mailto:support@example.com", platform::SW_SHOW,
                                             [&](const std::u16string& r) { reason = r; }));
        QTRY_VERIFY_WITH_TIMEOUT(!reason.empty(), 10000);
        // With no error output, the reason is the plain text constant.
        QCOMPARE(reason, std::u16string(platform::kNoProgramOpensItText));

        // Nothing there: at once, with the system's reason.
        reason.clear();
        // A missing file fails at once, returning false, and the callback gets the system's error
        // text.
        QVERIFY(!qt.OpenWithAssociatedProgram(files.filePath("gone.pdf").toStdU16String(), platform::SW_SHOW,
                                              [&](const std::u16string& r) { reason = r; }));
        QCOMPARE(QString::fromStdU16String(reason), QStringLiteral("No such file or directory"));
        qputenv("PATH", oldPath);
    }
};

// QTEST_MAIN creates the QApplication the widgets need and runs each private slot as a test.
QTEST_MAIN(PlatformUiTest)
#include "PlatformUi_test.moc"
