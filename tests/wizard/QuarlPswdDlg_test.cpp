// The password prompt: caption, file name and focus; the refusal of an empty
// password; the ways to cancel; and the sheet's prompt asked for by a worker
// thread, which waits while the user answers on the user-interface thread.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <atomic>
#include <thread>

#include "platform/ui/Controls.h"
#include "tests/wizard/ScriptedUiServices.h"
#include "tests/wizard/WizardTestSupport.h"
#include "wizard/ProductSettings.h"
#include "wizard/QuarlPropertySheet.h"
#include "wizard/QuarlPswdDlg.h"

using namespace wizard_test;

namespace {

// Typed lookups of the prompt's controls by id, used by every slot below.
QLineEdit* Edit(CQuarlPswdDlg* dlg) { return dlg->Item<QLineEdit>(CQuarlPswdDlg::IDC_PASSWORD); }
QPushButton* Button(CQuarlPswdDlg* dlg, int id) { return dlg->Item<QPushButton>(id); }

}  // namespace

class PasswordPromptTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ScriptedUiServices> m_services;

    // Runs a prompt for `name`; `during` acts on it while it is shown.
    int RunPrompt(const std::u16string& name, std::function<void(CQuarlPswdDlg*)> during,
                  std::u16string* password = nullptr) {
        CQuarlPswdDlg prompt;
        prompt.SetDocumentName(name);
        // The hook receives the modal dialog once shown; the cast checks it is the password prompt
        // before `during` runs on it.
        WhenModalShown([during](QWidget* modal) {
            auto* dlg = dynamic_cast<CQuarlPswdDlg*>(modal);
            QVERIFY(dlg);
            during(dlg);
        });
        // DoModal blocks until `during` closes the prompt, so `during` must end the run or the
        // slot hangs.
        const int result = prompt.DoModal();
        // The password is read only when the prompt was not cancelled; otherwise the caller's
        // string is left as it was.
        if (password && result != platform::IDCANCEL) *password = prompt.GetPassword();
        return result;
    }

    std::vector<ScriptedUiServices::Call> Messages() const { return m_services->Of("message"); }

private slots:
    void initTestCase() { platform::SetApplicationName(product::kApplicationName); }
    void init() { m_services = std::make_unique<ScriptedUiServices>(); }
    void cleanup() { m_services.reset(); }

    void showsCaptionAndFileNameWithTheFocusOnOk() {
        QString caption, shown;
        bool masked = false;
        bool okFocused = false;
        bool okDefault = false;
        QSize size;
        // The ampersand in the name comes back unchanged from the name control.
        const int result = RunPrompt(u"R&D report.pdf", [&](CQuarlPswdDlg* dlg) {
            caption = dlg->windowTitle();
            shown = QString::fromStdU16String(dlg->GetDlgItemText(CQuarlPswdDlg::IDC_DOCUMENT_NAME));
            masked = Edit(dlg)->echoMode() == QLineEdit::Password;
            // The focus starts on OK, not on the password edit.
            okFocused = dlg->focusWidget() == Button(dlg, platform::IDOK);
            okDefault = Button(dlg, platform::IDOK)->isDefault();
            size = dlg->size();
            QVERIFY(SavePicture(dlg, QStringLiteral("password-prompt.png")));
            QTest::keyClicks(Edit(dlg), QStringLiteral("secret"));
            QVERIFY(SavePicture(dlg, QStringLiteral("password-prompt-typed.png")));
            // Cancelling after typing still returns IDCANCEL.
            QTest::mouseClick(Button(dlg, platform::IDCANCEL), Qt::LeftButton);
        });
        QCOMPARE(result, platform::IDCANCEL);
        QCOMPARE(caption, QStringLiteral("Ombrix for PDF Split and Merge"));
        QCOMPARE(shown, QStringLiteral("R&D report.pdf"));
        QVERIFY(masked);
        QVERIFY(okFocused);
        QVERIFY(okDefault);
        // 194 x 70 dialog units, converted to pixels.
        QCOMPARE(size, platform::DluToPixels(QSize(194, 70)));
    }

    void anEmptyPasswordIsRefused() {
        // OK pressed, and Enter in the edit (OK is the default button), each
        // with an empty edit first; then what is typed is returned as typed.
        for (const bool byEnter : {false, true}) {
            std::u16string password;
            bool stillOpen = false;
            bool editCleared = false;
            const int result = RunPrompt(
                u"locked.pdf",
                [&](CQuarlPswdDlg* dlg) {
                    QLineEdit* edit = Edit(dlg);
                    edit->setFocus();
                    if (byEnter) QTest::keyClick(edit, Qt::Key_Return);
                    else QTest::mouseClick(Button(dlg, platform::IDOK), Qt::LeftButton);
                    // After the press with an empty edit the prompt is still open, having refused.
                    stillOpen = dlg->isVisible();
                    // Two blanks count as a password: they are accepted and returned without
                    // trimming.
                    QTest::keyClicks(edit, QStringLiteral("  "));
                    if (byEnter) QTest::keyClick(edit, Qt::Key_Return);
                    else QTest::mouseClick(Button(dlg, platform::IDOK), Qt::LeftButton);
                    // After the accepted press the edit reads empty, yet GetPassword still returns
                    // the two blanks.
                    editCleared = edit->text().isEmpty();
                },
                &password);
            QVERIFY(stillOpen);
            QCOMPARE(result, platform::IDOK);
            QCOMPARE(password, std::u16string(u"  "));  // blanks only, kept as typed
            QVERIFY(editCleared);
            const auto messages = Messages();
            // Only the refused empty press asks a question.
            QCOMPARE(messages.size(), size_t(1));
            QCOMPARE(messages[0].text, std::u16string(u"Enter Password"));
            QCOMPARE(messages[0].flags, platform::MB_OK | platform::MB_TOPMOST);
            QCOMPARE(messages[0].caption, std::u16string(product::kApplicationName));
            // Cleared so the second pass counts only its own message.
            m_services->calls.clear();
        }
    }

    void escapeCancelAndTheCloseBoxCancel() {
        // Escape in the edit, Escape on the dialog, the Cancel button and the close box.
        const std::vector<std::function<void(CQuarlPswdDlg*)>> ways = {
            [](CQuarlPswdDlg* dlg) { QTest::keyClick(Edit(dlg), Qt::Key_Escape); },
            [](CQuarlPswdDlg* dlg) { QTest::keyClick(dlg, Qt::Key_Escape); },
            [](CQuarlPswdDlg* dlg) { QTest::mouseClick(Button(dlg, platform::IDCANCEL), Qt::LeftButton); },
            [](CQuarlPswdDlg* dlg) { dlg->close(); },
        };
        for (const auto& cancel : ways) {
            const int result = RunPrompt(u"locked.pdf", [&](CQuarlPswdDlg* dlg) {
                QTest::keyClicks(Edit(dlg), QStringLiteral("typed"));
                cancel(dlg);
            });
            QCOMPARE(result, platform::IDCANCEL);
        }
        // None of the ways to cancel asks a question.
        QVERIFY(Messages().empty());
    }

    void aWorkerWaitsForTheAnswerOfTheUiThread() {
        // A sheet of its own, shown, to be the prompt's parent.
        CQuarlPropertySheet sheet;
        sheet.SetWizardMode();
        sheet.AddWizardPages();
        QVERIFY(sheet.Create());
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));

        struct Case {
            const char* name;
            const char* typed;  // null: cancelled
            bool answered;
        };
        for (const Case& c : {Case{"right", "open sesame", true}, Case{"cancelled", nullptr, false}}) {
            std::atomic<bool> done{false};
            // Starts at the opposite of the expected answer, so a pass proves AskPassword wrote
            // it.
            std::atomic<bool> answer{!c.answered};
            // A stale value, so the cancelled case proves AskPassword empties the password.
            std::u16string password = u"stale";
            bool waitedWhileShown = false;
            bool onUiThread = false;
            bool ownedBySheet = false;
            QString shownName;
            WhenModalShown([&](QWidget* modal) {
                auto* dlg = dynamic_cast<CQuarlPswdDlg*>(modal);
                QVERIFY(dlg);
                // The prompt is shown on the user-interface thread although a worker asked for it.
                onUiThread = QThread::currentThread() == qApp->thread();
                // The prompt's parent is the sheet.
                ownedBySheet = dlg->parentWidget() == &sheet;
                shownName = QString::fromStdU16String(dlg->GetDlgItemText(CQuarlPswdDlg::IDC_DOCUMENT_NAME));
                QTest::qWait(100);  // the worker has had time to go on, were it not waiting
                // The worker has not finished while the prompt is up, so AskPassword waits for the
                // answer.
                waitedWhileShown = !done.load();
                if (c.typed) {
                    QTest::keyClicks(Edit(dlg), QString::fromLatin1(c.typed));
                    QTest::keyClick(Edit(dlg), Qt::Key_Return);
                } else {
                    QTest::keyClick(dlg, Qt::Key_Escape);
                }
            });
            std::thread worker([&] {
                // Blocks the worker until the prompt ends; the result is stored only after that.
                answer = sheet.AskPassword(u"locked report.pdf", password);
                done = true;
            });
            // QTRY keeps the user-interface loop running so the prompt can be shown and answered
            // while the worker waits.
            QTRY_VERIFY_WITH_TIMEOUT(done.load(), 10000);
            worker.join();
            QVERIFY2(onUiThread, c.name);
            QVERIFY2(ownedBySheet, c.name);
            QVERIFY2(waitedWhileShown, c.name);
            QCOMPARE(shownName, QStringLiteral("locked report.pdf"));
            QCOMPARE(answer.load(), c.answered);
            // The typed text when answered; an empty string, not "stale", when cancelled.
            QCOMPARE(password, c.typed ? QString::fromLatin1(c.typed).toStdU16String() : std::u16string());
        }
        // Neither case asks a question of its own.
        QVERIFY(Messages().empty());
    }
};

QTEST_MAIN(PasswordPromptTest)
#include "QuarlPswdDlg_test.moc"
