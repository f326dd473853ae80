// The About box and the link control: caption, version line, link targets,
// Escape kept, OK and the close box closing it, and a link's colours before,
// while and after it is used.
#include <QEnterEvent>
#include <QPushButton>
#include <QTest>

#include "platform/ui/Controls.h"
#include "tests/wizard/ScriptedUiServices.h"
#include "tests/wizard/WizardTestSupport.h"
#include "wizard/AboutSoftwareDlg.h"
#include "wizard/ProductSettings.h"

using namespace wizard_test;

namespace {

// Sends a synthetic enter or leave event straight to the widget, so its hover handling runs
// without moving the real pointer. Enter lands at local point (2, 2) with the matching global
// point.
void Hover(QWidget* w, bool enter) {
    if (enter) {
        QEnterEvent event(QPointF(2, 2), QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)));
        QApplication::sendEvent(w, &event);
    } else {
        // A plain Leave event carries no position; it only tells the widget that the pointer has
        // gone.
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(w, &event);
    }
}

}  // namespace

// Each slot runs its own modal About box. init gives each slot fresh scripted UI services, whose
// recorded calls (such as "launch") the slot reads after the box has closed.
class AboutTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ScriptedUiServices> m_services;

    // Runs the About box; `during` acts on it while it is shown.
    int RunAbout(std::function<void(CAboutSoftwareDlg*)> during) {
        CAboutSoftwareDlg about;
        // The callback is registered before DoModal because DoModal blocks until the box ends.
        // Every `during` below ends the box itself, by a click, a key, EndDialog or close.
        // dynamic_cast gives null if the shown modal is not the About box, which the first test
        // checks.
        WhenModalShown([during](QWidget* modal) { during(dynamic_cast<CAboutSoftwareDlg*>(modal)); });
        // Returns the code the box ended with: IDOK from the OK button or Return, IDCANCEL from
        // the close box.
        return about.DoModal();
    }

private slots:
    // Set once for the whole run, so the caption check sees the product name.
    void initTestCase() { platform::SetApplicationName(product::kApplicationName); }
    // New services for each slot, so one slot's recorded launches never reach the next slot's
    // counts.
    void init() { m_services = std::make_unique<ScriptedUiServices>(); }
    void cleanup() { m_services.reset(); }

    void showsCaptionVersionAndLinks() {
        QString caption, version;
        QStringList texts, urls;
        const int result = RunAbout([&](CAboutSoftwareDlg* dlg) {
            QVERIFY(dlg);
            caption = dlg->windowTitle();
            // The version text keeps its tab indents and line break; it is compared verbatim
            // below.
            version = QString::fromStdU16String(dlg->m_stcVersion.GetWindowText());
            for (CMyHyperLink* link : {&dlg->m_linkWebSite, &dlg->m_linkSupport, &dlg->m_linkSales}) {
                texts << link->Control()->Text();
                urls << QString::fromStdU16String(link->GetURL());
                QVERIFY(link->Control()->font().underline());
                QCOMPARE(link->Control()->cursor().shape(), Qt::PointingHandCursor);
            }
            // The size is pinned in pixels, so any layout change to the box fails here.
            QCOMPARE(dlg->size(), QSize(329, 275));
            // Saves a picture of the box; only the success of the save is checked.
            QVERIFY(SavePicture(dlg, QStringLiteral("about-box.png")));
            QTest::mouseClick(dlg->Item<QPushButton>(platform::IDOK), Qt::LeftButton);
        });
        // The OK click inside the callback is what ended DoModal with this result.
        QCOMPARE(result, platform::IDOK);
        QCOMPARE(caption, QStringLiteral("Ombrix for PDF Split and Merge"));
        QCOMPARE(version, QStringLiteral("\tOmbrix for PDF Split and Merge\n\t\tVersion 10.05.01"));
        QCOMPARE(texts, QStringList({QString::fromStdU16String(product::kMakerWebSite),
                                     QString::fromStdU16String(product::kSupportMail),
                                     QString::fromStdU16String(product::kSalesMail)}));
        QCOMPARE(urls, QStringList({QString::fromStdU16String(product::kMakerWebSite),
                                    "mailto:" + QString::fromStdU16String(product::kSupportMail),
                                    "mailto:" + QString::fromStdU16String(product::kSalesMail)}));
        // Every link target must lie on an example domain; a product constant pointed at any other
        // host fails here.
        for (const QString& url : urls) QVERIFY(url.contains("example.com") || url.contains("example.org"));
    }

    void linksOpenTheirTargets() {
        RunAbout([](CAboutSoftwareDlg* dlg) {
            for (CMyHyperLink* link : {&dlg->m_linkWebSite, &dlg->m_linkSupport, &dlg->m_linkSales})
                QTest::mouseClick(link->Control(), Qt::LeftButton, {}, QPoint(3, 3));
            // Clicking the links launches their targets through the services without closing the
            // box.
            QVERIFY(dlg->isVisible());
            dlg->EndDialog(platform::IDOK);
        });
        // Three clicks give three launches in link order: the web site as it stands, then both
        // mail addresses with "mailto:" in front.
        auto launches = m_services->Of("launch");
        QCOMPARE(launches.size(), size_t(3));
        QCOMPARE(launches[0].text, std::u16string(product::kMakerWebSite));
        QCOMPARE(launches[1].text, u"mailto:" + std::u16string(product::kSupportMail));
        QCOMPARE(launches[2].text, u"mailto:" + std::u16string(product::kSalesMail));
        // Only the first launch's show flag is checked.
        QCOMPARE(int(launches[0].flags), platform::SW_SHOW);
    }

    void escapeKeepsItOpenEnterAndCloseBoxClose() {
        bool stillOpen = false;
        int result = RunAbout([&](CAboutSoftwareDlg* dlg) {
            // Escape is sent both to the dialog and to its item 1, so it is covered whether the
            // dialog or a child gets the key first; neither closes the box.
            QTest::keyClick(dlg, Qt::Key_Escape);
            QTest::keyClick(dlg->GetDlgItem(1), Qt::Key_Escape);
            stillOpen = dlg->isVisible();
            // Return presses the default button, which ends the box with IDOK as checked below.
            QTest::keyClick(dlg, Qt::Key_Return);
        });
        QVERIFY(stillOpen);
        QCOMPARE(result, platform::IDOK);
        // close() takes the close box's path, which ends with IDCANCEL rather than IDOK.
        result = RunAbout([](CAboutSoftwareDlg* dlg) { dlg->close(); });
        QCOMPARE(result, platform::IDCANCEL);
    }

    void linkColoursBeforeWhileAndAfterUse() {
        RunAbout([](CAboutSoftwareDlg* dlg) {
            CMyHyperLink& link = dlg->m_linkSupport;
            platform::StaticText* text = link.Control();
            // Unvisited links are (0, 0, 255). Hover turns them (255, 0, 0), and leaving restores
            // the unvisited colour.
            QCOMPARE(text->TextColor(), QColor(0, 0, 255));
            Hover(text, true);
            QCOMPARE(text->TextColor(), QColor(255, 0, 0));
            Hover(text, false);
            QCOMPARE(text->TextColor(), QColor(0, 0, 255));
            QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(3, 3));
            // A click gives the visited colour (5, 34, 143), which hover no longer overrides.
            QCOMPARE(text->TextColor(), QColor(5, 34, 143));
            Hover(text, true);
            QCOMPARE(text->TextColor(), QColor(5, 34, 143));
            // The other links are untouched.
            QCOMPARE(dlg->m_linkSales.Control()->TextColor(), QColor(0, 0, 255));
            // No tooltip until one is given.
            QVERIFY(text->toolTip().isEmpty());
            // The tip is set on the label control itself, where Qt shows it.
            link.SetToolTipText(u"Click here to open destination folder");
            QCOMPARE(text->toolTip(), QStringLiteral("Click here to open destination folder"));
            dlg->EndDialog(platform::IDOK);
        });
    }
};

QTEST_MAIN(AboutTest)
#include "AboutSoftwareDlg_test.moc"
