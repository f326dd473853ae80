// Where the program's windows stand and what their frames offer: with two
// wizards open, each one's summaries, About box, password prompt and message
// boxes stand centred over it; no window of fixed size asks for a maximize
// button.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/UiServices.h"
#include "tests/wizard/WizardTestSupport.h"
#include "wizard/AboutSoftwareDlg.h"
#include "wizard/MergeFinishDetailsDlg.h"
#include "wizard/ProductSettings.h"
#include "wizard/QuarlPswdDlg.h"
#include "wizard/SplitFinishDetailsDlg.h"

using namespace wizard_test;

namespace {

// How far a window's centre lies from the centre of another.
QPoint Offset(const QWidget& window, const QWidget& over) {
    return window.frameGeometry().center() - over.frameGeometry().center();
}

bool Centred(const QPoint& offset) { return offset.manhattanLength() <= 2; }

}  // namespace

class WindowsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<CQuarlPropertySheet> m_first, m_second;

    // Runs the dialog modally and returns where its centre stood from the
    // second wizard's, and its frame's flags and size limits.
    struct Seen {
        QPoint offset{1000, 1000};
        Qt::WindowFlags flags;
        bool fixedSize = false;
    };
    Seen Run(platform::Dialog& dlg) {
        Seen seen;
        QWidget* over = m_second.get();
        WhenModalShown<platform::Dialog>([&seen, over](platform::Dialog* shown) {
            seen.offset = Offset(*shown, *over);
            seen.flags = shown->windowFlags();
            seen.fixedSize = shown->minimumSize() == shown->maximumSize();
            shown->EndDialog(platform::IDOK);
        });
        dlg.DoModal();
        return seen;
    }

private slots:
    void initTestCase() { platform::SetApplicationName(product::kApplicationName); }

    void init() {
        m_first = OpenWizard();
        m_second = OpenWizard();
        QVERIFY(m_first && m_second);
        // Side by side as a user leaves them; the second one active.
        m_first->move(0, 0);
        m_second->move(150, 120);
        m_second->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_second.get()));
        QVERIFY(!Centred(Offset(*m_first, *m_second)));
    }

    void cleanup() {
        m_second.reset();
        m_first.reset();
    }

    // Every dialog that the second wizard opens stands centred over it, and
    // none asks for a maximize button: its size is fixed.
    void dialogsStandOverTheWizardThatOpenedThem() {
        std::vector<std::u16string> names{u"a 1.pdf"};
        CSplitFinishDetailsDlg split(m_second.get());
        split.SetStatusText(u"Splitting process is completed successfully.");
        split.SetParts({{u"a 1.pdf", u""}});
        split.m_pOutputList = &names;
        const MergeOutcomeList entries{{{u"a.pdf", u"/in/", u"1"}, u""}};
        CMergeFinishDetailsDlg merge(m_second.get());
        merge.SetStatusText(u"Merging process is completed successfully.");
        merge.m_pSourceList = &entries;
        merge.m_pOutputList = &names;
        CAboutSoftwareDlg about(m_second.get());
        CQuarlPswdDlg prompt(m_second.get());
        prompt.SetDocumentName(u"locked.pdf");
        const std::vector<std::pair<const char*, platform::Dialog*>> dialogs{
            {"split summary", &split}, {"merge summary", &merge}, {"About box", &about}, {"password prompt", &prompt}};
        for (const auto& [name, dialog] : dialogs) {
            const Seen seen = Run(*dialog);
            QVERIFY2(Centred(seen.offset), qPrintable(QStringLiteral("%1 off by %2, %3")
                                                          .arg(QLatin1String(name))
                                                          .arg(seen.offset.x())
                                                          .arg(seen.offset.y())));
            QVERIFY2(!seen.flags.testFlag(Qt::WindowMaximizeButtonHint), name);
            QVERIFY2(seen.fixedSize, name);
        }
    }

    // A message box stands over the wizard the user works in, with the
    // desktop's own message box (not the tests' scripted one).
    void messageBoxesStandOverTheActiveWizard() {
        QPoint offset(1000, 1000);
        QWidget* over = m_second.get();
        WhenModalShown<QMessageBox>([&offset, over](QMessageBox* box) {
            offset = Offset(*box, *over);
            box->done(QMessageBox::Ok);
        });
        platform::AfxMessageBox(u"Select a location to save the merged file.", platform::MB_OK);
        QVERIFY2(Centred(offset), qPrintable(QStringLiteral("off by %1, %2").arg(offset.x()).arg(offset.y())));
    }

    // The wizard's size is fixed: it offers minimizing, never maximizing.
    void theWizardOffersNoMaximizeButton() {
        const Qt::WindowFlags flags = m_second->windowFlags();
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QCOMPARE(m_second->minimumSize(), m_second->maximumSize());
    }
};

QTEST_MAIN(WindowsTest)
#include "Windows_test.moc"
