// The progress window: its lines set from a worker thread while the
// user-interface thread runs, the swallowed Escape and Enter, the ellipsis of
// a long file name, and the looping animation.
#include <QTest>
#include <atomic>
#include <thread>

#include "platform/core/Text.h"
#include "platform/ui/Controls.h"
#include "tests/wizard/ScriptedUiServices.h"
#include "tests/wizard/WizardTestSupport.h"
#include "wizard/ProductSettings.h"
#include "wizard/QuarlPropertySheet.h"

using namespace wizard_test;

class ProgressTest : public QObject {
    Q_OBJECT

private:
    // Created before the wizard in init and reset after it in cleanup, so the calls it records
    // belong to the current test only.
    std::unique_ptr<ScriptedUiServices> m_services;
    std::unique_ptr<CQuarlPropertySheet> m_sheet;

    // Creates the window as a launching page does.
    CQuarlProgressAnimate* MakeWindow(const std::u16string& startText) {
        // Allocated with new and never deleted by the test itself; once stored in m_pProgressWnd
        // it is left to the sheet.
        auto* wnd = new CQuarlProgressAnimate;
        // A failed Create returns null before the sheet learns of the window, which is why every
        // caller checks the pointer.
        if (!wnd->Create(&m_sheet->m_pageFirst)) return nullptr;
        // Registering the window with the sheet is what lets the sheet's SetProgress setters reach
        // its lines; without it those setters have no window to write to.
        m_sheet->m_pProgressWnd = wnd;
        wnd->m_stcStatus.SetWindowText(startText);
        wnd->ShowWindow(platform::SW_SHOW);
        // Centring comes after showing, and the first test checks the result to within one pixel
        // of the wizard's centre.
        wnd->CenterWindow();
        return wnd;
    }

    // Reads the text as it was set on the control, not the possibly shortened text drawn; the
    // long-name test uses DisplayedText for that.
    QString Line(const platform::ControlRef& line) { return QString::fromStdU16String(line.GetWindowText()); }

private slots:
    void initTestCase() { platform::SetApplicationName(product::kApplicationName); }

    void init() {
        m_services = std::make_unique<ScriptedUiServices>();
        m_sheet = OpenWizard();
        QVERIFY(m_sheet);
    }

    void cleanup() {
        m_sheet.reset();  // deletes a progress window that is still there
        m_services.reset();
    }

    void startsWithItsStartTextAndAnimation() {
        CQuarlProgressAnimate* wnd = MakeWindow(u"Splitting is in progress. Please wait...");
        QVERIFY(wnd);
        QVERIFY(QTest::qWaitForWindowExposed(wnd));
        // A fixed 270 x 75 frameless window, so its size does not depend on the length of the
        // lines.
        QCOMPARE(wnd->size(), QSize(270, 75));
        QVERIFY(wnd->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(Line(wnd->m_stcStatus), QStringLiteral("Splitting is in progress. Please wait..."));
        QCOMPARE(Line(wnd->m_stcFile), QString());
        QCOMPARE(Line(wnd->m_stcOverall), QString());
        QVERIFY(wnd->m_animate);
        // With 20 frames, a count above 21 shown below can only be reached by running past the
        // last frame.
        QCOMPARE(wnd->m_animate->FrameCount(), 20);
        QVERIFY(wnd->m_animate->IsPlaying());
        // Over two seconds it passes the last frame and starts again.
        QTRY_VERIFY_WITH_TIMEOUT(wnd->m_animate->FramesShown() > 21, 5000);
        // Still playing after the wrap, so reaching the last frame does not stop the animation.
        QVERIFY(wnd->m_animate->IsPlaying());
        // Centred over the wizard.
        QVERIFY(qAbs(wnd->frameGeometry().center().x() - m_sheet->frameGeometry().center().x()) <= 1);
    }

    void linesAreSetFromAWorkerThread() {
        CQuarlProgressAnimate* wnd = MakeWindow(u"Merging is in progress. Please wait...");
        QVERIFY(wnd);
        // The denominator of FormatFileProgress: after SetCurrentFile(3) the overall line reads "3
        // of 3 files".
        m_sheet->m_nTotalFiles = 3;
        std::atomic<bool> done{false};
        std::atomic<int> ticksWhileRunning{0};
        // A 1 ms timer on the user-interface thread counts ticks only while the worker is
        // unfinished; a non-zero count shows that thread handled events during the updates.
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&] { if (!done) ++ticksWhileRunning; });
        ticker.start(1);
        // The sheet's setters are called only from this thread, so the texts read after the join
        // show that updates made off the user-interface thread reached the window's controls.
        std::thread worker([&] {
            for (int file = 1; file <= 3; ++file) {
                m_sheet->SetCurrentFile(file);
                m_sheet->SetProgressFile(u"File: part" + platform::ToText(file) + u".pdf");
                m_sheet->SetProgressOverall(u"Overall Progress : " + m_sheet->FormatFileProgress());
                // Twenty status updates per file, sixty in all; only the last, page 20 of file 3,
                // is expected to remain.
                for (int page = 1; page <= 20; ++page)
                    m_sheet->SetProgressStatus(platform::FormatText(u"Merging page %d of %d pages", {page, 20}));
            }
            done = true;
        });
        // QTRY processes events while it polls, keeping the user-interface thread running; a bare
        // join here would block that thread for the whole run.
        QTRY_VERIFY_WITH_TIMEOUT(done.load(), 10000);
        worker.join();
        QVERIFY(ticksWhileRunning > 0);  // the user-interface thread went on running
        QCOMPARE(Line(wnd->m_stcStatus), QStringLiteral("Merging page 20 of 20 pages"));
        QCOMPARE(Line(wnd->m_stcFile), QStringLiteral("File: part3.pdf"));
        QCOMPARE(Line(wnd->m_stcOverall), QStringLiteral("Overall Progress : 3 of 3 files"));
        // The fourth line is never set by the worker and stays empty.
        QCOMPARE(Line(wnd->m_stcExtra), QString());
        QVERIFY(SavePicture(wnd, QStringLiteral("progress-window.png")));
    }

    void escapeAndEnterChangeNothing() {
        CQuarlProgressAnimate* wnd = MakeWindow(u"Splitting is in progress. Please wait...");
        QVERIFY(QTest::qWaitForWindowExposed(wnd));
        // Each key goes both to the window and to its status line, so a key handled at either
        // level is covered.
        for (int key : {int(Qt::Key_Escape), int(Qt::Key_Return), int(Qt::Key_Enter)}) {
            QTest::keyClick(wnd, Qt::Key(key));
            QTest::keyClick(wnd->m_stcStatus.Widget(), Qt::Key(key));
            QVERIFY(wnd->isVisible());
            // The window is neither closed nor unregistered from the sheet by any of the keys.
            QCOMPARE(m_sheet->m_pProgressWnd, wnd);
        }
        QVERIFY(m_sheet->isVisible());
        // No message box or launch was asked for by any key.
        QVERIFY(m_services->calls.empty());
    }

    void longFileNameEndsInAnEllipsis() {
        CQuarlProgressAnimate* wnd = MakeWindow(u"Splitting is in progress. Please wait...");
        const std::u16string name =
            u"File: quarterly report of the northern region with every appendix and annex included.pdf";
        m_sheet->SetProgressFile(name);
        // The cast yields null if the file line is not a StaticText, which the next check catches
        // before DisplayedText is called.
        auto* line = wnd->m_stcFile.As<platform::StaticText>();
        QVERIFY(line);
        const QString shown = line->DisplayedText();
        QVERIFY2(shown.endsWith(QStringLiteral("...")), qPrintable(shown));
        // The drawn text, ellipsis included, fits the line's width in the line's own font.
        QVERIFY(QFontMetrics(line->font()).horizontalAdvance(shown) <= line->width());
        // Cut at the end of a word.
        const QString head = shown.left(shown.size() - 3);
        // For example, if shown were "File: quarterly report..." then head is "File: quarterly
        // report" and the name must begin with "File: quarterly report " followed by the rest.
        QVERIFY(QString::fromStdU16String(name).startsWith(head + QLatin1Char(' ')));
        // A short name stands whole.
        m_sheet->SetProgressFile(u"File: a.pdf");
        // Setting a short name after a long one shows it whole, so the shortening is worked out
        // again on each change.
        QCOMPARE(line->DisplayedText(), QStringLiteral("File: a.pdf"));
    }
};

QTEST_MAIN(ProgressTest)
#include "QuarlProgressAnimate_test.moc"
