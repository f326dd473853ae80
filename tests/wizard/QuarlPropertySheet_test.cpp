// The wizard sheet and its first page: start-up state, the swallowed Escape,
// the close question, the Help button and menu, F1, the kept radio choice and
// the reporting fields.
#include <QApplication>
#include <QCoreApplication>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <memory>

#include "platform/ui/Controls.h"
#include "platform/ui/UiServices.h"
#include "tests/wizard/ScriptedUiServices.h"
#include "tests/wizard/WizardTestSupport.h"
#include "wizard/AboutSoftwareDlg.h"
#include "wizard/ProductSettings.h"
#include "wizard/QuarlPropertySheet.h"

using namespace wizard_test;

// Each slot gets a fresh wizard from init, so state left by one slot, such as a closed sheet or a
// checked radio, never reaches the next.
class SheetTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ScriptedUiServices> m_services;
    std::unique_ptr<CQuarlPropertySheet> m_sheet;

    // The exact path a help launch must carry: the application's directory, a slash, then the help
    // file name; F1, the Help menu item and the Help button part all expect it.
    std::u16string HelpPath() const {
        return QCoreApplication::applicationDirPath().toStdU16String() + u"/" + product::kHelpFileName;
    }

private slots:
    void initTestCase() { platform::SetApplicationName(product::kApplicationName); }

    void init() {
        m_services = std::make_unique<ScriptedUiServices>();
        m_sheet = OpenWizard();
        QVERIFY(m_sheet);
    }

    void cleanup() {
        // The sheet goes first, while the scripted services it may call are still there.
        m_sheet.reset();
        m_services.reset();
    }

    void startsOnTheFirstPage() {
        QCOMPARE(m_sheet->GetActiveIndex(), 0);
        QCOMPARE(m_sheet->windowTitle(), QString::fromStdU16String(product::kApplicationName));
        QCOMPARE(m_sheet->Button(platform::IDCANCEL)->text(), QStringLiteral("&Close"));
        // Only Next is on at start: Back is disabled and Close replaces the usual Cancel label.
        QCOMPARE(m_sheet->WizardButtons(), platform::PSWIZB_NEXT);
        QVERIFY(m_sheet->Button(platform::ID_WIZNEXT)->isEnabled());
        QVERIFY(!m_sheet->Button(platform::ID_WIZBACK)->isEnabled());
        // The Help button sits at a fixed 548,411 with a 75 x 23 size.
        QCOMPARE(m_sheet->HelpButton()->geometry(), QRect(548, 411, 75, 23));
        QCOMPARE(m_sheet->HelpButton()->text(), QStringLiteral("&Help"));

        CFirstPage& page = m_sheet->m_pageFirst;
        // Radio 1018 starts checked and 1019 clear, matching a stored choice of 0.
        QVERIFY(page.IsDlgButtonChecked(1018));
        QVERIFY(!page.IsDlgButtonChecked(1019));
        QCOMPARE(page.m_nChoice, 0);
        QCOMPARE(m_sheet->focusWidget(), page.GetDlgItem(1018));  // the first tab stop
        // Two items are bold and item 1041 normal, so the bold is set per control rather than for
        // the whole page.
        QCOMPARE(page.GetDlgItem(1068)->font().weight(), QFont::Bold);
        QCOMPARE(page.GetDlgItem(1018)->font().weight(), QFont::Bold);
        QCOMPARE(page.GetDlgItem(1041)->font().weight(), QFont::Normal);
        // Page 415 x 230 dialog units (623 x 374 pixels) and the margin beside the
        // buttons; the logo at 315,11 takes its bitmap's size.
        QCOMPARE(page.size(), QSize(634, 374));
        QCOMPARE(page.GetDlgItem(1047)->geometry(), QRect(473, 18, 144, 47));
        QVERIFY(SavePicture(m_sheet.get(), QStringLiteral("first-page.png")));
    }

    void escapeChangesNothing() {
        CFirstPage& page = m_sheet->m_pageFirst;
        // Escape is tried on the sheet, the page, the second radio, the Help button and Next, each
        // with the focus moved there first, so the key starts where the focus is.
        for (QWidget* target : {static_cast<QWidget*>(m_sheet.get()), static_cast<QWidget*>(&page),
                                page.GetDlgItem(1019), static_cast<QWidget*>(m_sheet->HelpButton()),
                                static_cast<QWidget*>(m_sheet->Button(platform::ID_WIZNEXT))}) {
            target->setFocus();
            QTest::keyClick(target, Qt::Key_Escape);
            // Lets any close or page change that Escape posted take place before the checks.
            ProcessEvents();
            QVERIFY(m_sheet->isVisible());
            QCOMPARE(m_sheet->GetActiveIndex(), 0);
        }
        // Unlike the Close button, Escape does not even ask the close question.
        QVERIFY(m_services->calls.empty());
    }

    void closeQuestionNoKeepsYesCloses() {
        // Switching to the second radio first lets the check after "No" show the page's state was
        // kept.
        m_sheet->m_pageFirst.CheckDlgButton(1018, false);
        m_sheet->m_pageFirst.CheckDlgButton(1019, true);
        // The scripted reply to the next message box; a "No" leaves the wizard open.
        m_services->answers = {platform::IDNO};
        QTest::mouseClick(m_sheet->Button(platform::IDCANCEL), Qt::LeftButton);
        ProcessEvents();
        QVERIFY(m_sheet->isVisible());
        QVERIFY(m_sheet->m_pageFirst.IsDlgButtonChecked(1019));
        auto messages = m_services->Of("message");
        QCOMPARE(messages.size(), size_t(1));
        QCOMPARE(messages[0].text, std::u16string(u"Do you really want to close the application?"));
        // A Yes/No question kept on top, under the application's name.
        QCOMPARE(messages[0].flags, platform::MB_YESNO | platform::MB_TOPMOST);
        QCOMPARE(messages[0].caption, std::u16string(product::kApplicationName));

        // The caption's close box asks the same question.
        m_services->answers = {platform::IDNO};
        // close() takes the caption close-box path, which asks the same question; the count of two
        // below is one per attempt.
        m_sheet->close();
        QVERIFY(m_sheet->isVisible());
        QCOMPARE(m_services->Of("message").size(), size_t(2));

        m_services->answers = {platform::IDYES};
        QTest::mouseClick(m_sheet->Button(platform::IDCANCEL), Qt::LeftButton);
        QVERIFY(!m_sheet->isVisible());
        // Closing through the question ends the sheet with IDCANCEL as its result.
        QCOMPARE(m_sheet->result(), platform::IDCANCEL);
    }

    void modalRunEndsWhenClosed() {
        // The shared sheet is dropped first so only the sheet built here is open; cleanup's later
        // reset then has nothing to delete.
        m_sheet.reset();
        CQuarlPropertySheet sheet;
        sheet.SetWizardMode();
        sheet.AddWizardPages();
        m_services->answers = {platform::IDYES};
        // The timer fires inside DoModal's event loop after 100 ms; the queued "Yes" answers the
        // close question, and DoModal returns IDCANCEL.
        QTimer::singleShot(100, &sheet, [&sheet] { sheet.PressButton(platform::IDCANCEL); });
        QCOMPARE(sheet.DoModal(), platform::IDCANCEL);
    }

    // Rows pair a menu item with the target it must launch and how: Help opens the help file
    // maximised, the homepage opens normal.
    void helpButtonMenu_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("show");
        QTest::newRow("Help") << "Help" << QString::fromStdU16String(HelpPath()) << platform::SW_SHOWMAXIMIZED;
        QTest::newRow("Software Homepage") << "Software Homepage"
                                           << QString::fromStdU16String(product::kProductWebPage)
                                           << platform::SW_SHOWNORMAL;
    }

    void helpButtonMenu() {
        QFETCH(QString, item);
        QFETCH(QString, target);
        QFETCH(int, show);
        platform::MenuButton* button = m_sheet->HelpButton();
        QStringList items;
        // Picks the row's item when the menu appears and records every item offered.
        WhenMenuShown(item, &items);
        // Clicking the centre of the arrow part opens the menu.
        QTest::mouseClick(button, Qt::LeftButton, {}, button->ArrowRect().center());
        // Exactly these three items, in this order.
        QCOMPARE(items, QStringList({"About", "Help", "Software Homepage"}));
        auto launches = m_services->Of("launch");
        QCOMPARE(launches.size(), size_t(1));
        QCOMPARE(QString::fromStdU16String(launches[0].text), target);
        // For launches the flags field holds the show command.
        QCOMPARE(int(launches[0].flags), show);
    }

    void helpButtonAboutItemShowsTheAboutBox() {
        platform::MenuButton* button = m_sheet->HelpButton();
        QString caption;
        WhenMenuShown(QStringLiteral("About"));
        // When the About box appears, its caption is noted and its item 1 button pressed, so the
        // modal run ends and the click below returns.
        WhenModalShown([&caption](QWidget* modal) {
            caption = modal->windowTitle();
            QVERIFY(dynamic_cast<CAboutSoftwareDlg*>(modal));
            QTest::mouseClick(qobject_cast<QPushButton*>(dynamic_cast<CAboutSoftwareDlg*>(modal)->GetDlgItem(1)),
                              Qt::LeftButton);
        });
        QTest::mouseClick(button, Qt::LeftButton, {}, button->ArrowRect().center());
        QCOMPARE(caption, QString::fromStdU16String(product::kApplicationName));
        // About shows a dialog and launches nothing.
        QVERIFY(m_services->Of("launch").empty());
    }

    // The arrow's menu closed without a choice ends the press: no second
    // menu follows, and nothing is opened.
    void arrowMenuClosedWithoutAChoiceShowsNoOtherMenu() {
        platform::MenuButton* button = m_sheet->HelpButton();
        // Held through a shared pointer captured by value, so the timer's lambda and this function
        // read the same count.
        auto menusShown = std::make_shared<int>(0);
        QTimer closer;
        // Every 20 ms, dismisses whatever popup menu is visible with Escape and counts it; polls
        // with no menu up return without counting.
        QObject::connect(&closer, &QTimer::timeout, [menusShown] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr || !menu->isVisible()) return;
            ++*menusShown;
            QTest::keyClick(menu, Qt::Key_Escape);
        });
        // The timer runs through the whole click, so a second menu opened by the same press would
        // also be counted.
        closer.start(20);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->ArrowRect().center());
        closer.stop();
        QCOMPARE(*menusShown, 1);
        QVERIFY(m_services->Of("launch").empty());
    }

    void buttonPartShowsThePopupAndHelpOpensNormally() {
        platform::MenuButton* button = m_sheet->HelpButton();
        WhenMenuShown(QStringLiteral("Help"));
        // x = 10 at mid-height lands left of the arrow, on the button part; this also shows the
        // menu, but Help from here opens normal, not maximised as from the arrow.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, button->height() / 2));
        auto launches = m_services->Of("launch");
        QCOMPARE(launches.size(), size_t(1));
        QCOMPARE(launches[0].text, HelpPath());
        QCOMPARE(int(launches[0].flags), platform::SW_SHOWNORMAL);
    }

    void typingHOnTheHelpButtonShowsThePopup() {
        m_sheet->HelpButton()->setFocus();
        WhenMenuShown(QStringLiteral("Software Homepage"));
        // H typed on the focused button opens the same menu as a click.
        QTest::keyClick(m_sheet->HelpButton(), Qt::Key_H);
        ProcessEvents();
        auto launches = m_services->Of("launch");
        QCOMPARE(launches.size(), size_t(1));
        QCOMPARE(launches[0].text, std::u16string(product::kProductWebPage));
    }

    // Alt+H from anywhere in the wizard opens the menu under the Help
    // button, wherever the pointer rests.
    void altHOpensTheMenuUnderTheButton() {
        platform::MenuButton* button = m_sheet->HelpButton();
        m_sheet->activateWindow();
        QTRY_VERIFY(m_sheet->isActiveWindow());
        // The pointer is put near the sheet's corner, away from the button, so the check below
        // shows the menu's place does not follow the pointer.
        QCursor::setPos(m_sheet->mapToGlobal(QPoint(5, 5)));
        m_sheet->m_pageFirst.GetDlgItem(1018)->setFocus();
        QPoint shownAt(-1, -1);
        WhenMenuShown(QStringLiteral("Software Homepage"), nullptr, &shownAt);
        // Alt+H is sent to a radio on the page, not to the button.
        QTest::keyClick(m_sheet->m_pageFirst.GetDlgItem(1018), Qt::Key_H, Qt::AltModifier);
        // Waits with events processed until the chosen item has been launched.
        QTRY_COMPARE(m_services->Of("launch").size(), size_t(1));
        // The menu's top-left is the button's bottom-left corner in screen coordinates.
        QCOMPARE(shownAt, button->mapToGlobal(QPoint(0, button->height())));
    }

    void f1OpensTheHelpFileMaximised() {
        m_sheet->activateWindow();
        m_sheet->m_pageFirst.GetDlgItem(1018)->setFocus();
        QTest::keyClick(m_sheet->m_pageFirst.GetDlgItem(1018), Qt::Key_F1);
        ProcessEvents();
        auto launches = m_services->Of("launch");
        QCOMPARE(launches.size(), size_t(1));
        QCOMPARE(launches[0].text, HelpPath());
        // F1 opens the help file maximised, as the arrow menu's Help item does.
        QCOMPARE(int(launches[0].flags), platform::SW_SHOWMAXIMIZED);
        // A successful launch reports nothing.
        QVERIFY(m_services->Of("message").empty());
    }

    void helpFileThatCannotBeOpenedIsReported() {
        // Makes the scripted launch fail, so the failure branch of ShowHelpFile runs.
        m_services->launchSucceeds = false;
        m_sheet->ShowHelpFile(platform::SW_SHOWNORMAL);
        auto messages = m_services->Of("message");
        QCOMPARE(messages.size(), size_t(1));
        QCOMPARE(messages[0].text, std::u16string(u"Help file not found, please reinstall the software."));
        // A plain OK box, kept on top.
        QCOMPARE(messages[0].flags, platform::MB_OK | platform::MB_TOPMOST);
    }

    void logoOpensTheWebPage() {
        QWidget* logo = m_sheet->m_pageFirst.GetDlgItem(1047);
        QTest::mouseMove(logo, QPoint(5, 5));
        // Moving over the logo gives a pointing-hand cursor.
        QCOMPARE(logo->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseClick(logo, Qt::LeftButton, {}, QPoint(20, 20));
        auto launches = m_services->Of("launch");
        QCOMPARE(launches.size(), size_t(1));
        QCOMPARE(launches[0].text, std::u16string(product::kProductWebPage));
        // Opening the web page leaves the wizard on its first page.
        QCOMPARE(m_sheet->GetActiveIndex(), 0);
    }

    void radioChoiceIsKeptWhenThePageReturns() {
        CFirstPage& page = m_sheet->m_pageFirst;
        // Clicking the second radio clears the first, as a radio group does.
        QTest::mouseClick(page.GetDlgItem(1019), Qt::LeftButton);
        QVERIFY(page.IsDlgButtonChecked(1019));
        QVERIFY(!page.IsDlgButtonChecked(1018));
        // The page is selected again, as the completion of a job does.
        QVERIFY(m_sheet->SetActivePage(0));
        ProcessEvents();
        QVERIFY(page.IsDlgButtonChecked(1019));
        QVERIFY(!page.IsDlgButtonChecked(1018));
        // Returning to the page keeps only Next on.
        QCOMPARE(m_sheet->WizardButtons(), platform::PSWIZB_NEXT);
        // Clicking the checked one again keeps it checked.
        QTest::mouseClick(page.GetDlgItem(1019), Qt::LeftButton);
        QVERIFY(page.IsDlgButtonChecked(1019));
    }

    void firstPageActivationClearsTheKeepGoingFlag() {
        // Set beforehand so the check after activation shows the first page turns it off.
        m_sheet->m_job.m_writer.m_bContinue = true;
        // A different title, so the check below shows activation restores the application's name.
        m_sheet->SetTitle(u"other");
        QVERIFY(m_sheet->SetActivePage(0));
        QVERIFY(!m_sheet->m_job.m_writer.m_bContinue);
        QCOMPARE(m_sheet->windowTitle(), QString::fromStdU16String(product::kApplicationName));
    }

    void reportingFields() {
        m_sheet->m_nTotalFiles = 3;
        // With a total of 3 and current file 2, FormatFileProgress gives "2 of 3 files".
        m_sheet->SetCurrentFile(2);
        QCOMPARE(m_sheet->FormatFileProgress(), std::u16string(u"2 of 3 files"));
        m_sheet->AddOutputName(u"a 1.pdf");
        m_sheet->AddOutputName(u"a 2.pdf");
        m_sheet->AddOutputName(u"a 3.pdf");
        // Names are kept in the order they were added.
        QCOMPARE(*m_sheet->m_pOutputNames, (std::vector<std::u16string>{u"a 1.pdf", u"a 2.pdf", u"a 3.pdf"}));
        // The folder is returned as given, trailing slash included.
        m_sheet->SetResultFolder(u"/tmp/out/");
        QCOMPARE(m_sheet->GetResultFolder(), std::u16string(u"/tmp/out/"));
        m_sheet->SetCurrentSource(u"/tmp/in.pdf");
        QCOMPARE(m_sheet->GetCurrentSource(), std::u16string(u"/tmp/in.pdf"));
        // Without a progress window the progress lines go nowhere.
        m_sheet->SetProgressStatus(u"Splitting page 1 of 2 pages");
    }
};

QTEST_MAIN(SheetTest)
#include "QuarlPropertySheet_test.moc"
