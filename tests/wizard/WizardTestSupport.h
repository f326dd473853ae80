// Helpers of the wizard's QTest programs: acting on modal windows and menus
// from a timer while the code under test waits in their loops, and saving
// pictures of windows into the build folder.
#pragma once

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include "wizard/QuarlPropertySheet.h"

namespace wizard_test {

template <class T>
struct NoDeduce {
    using type = T;
};

// Runs action on the next modal window of type T once it is shown, passing
// over other modal windows (checked every 20 ms, for up to timeoutMs; a timer
// given an owner also ends with it).
template <class T = QWidget>
void WhenModalShown(std::function<void(typename NoDeduce<T>::type*)> action, int timeoutMs = 5000,
                    QObject* owner = nullptr) {
    auto* timer = new QTimer(owner);
    auto tries = std::make_shared<int>(0);
    const int maxTries = timeoutMs / 20;
    QObject::connect(timer, &QTimer::timeout, [timer, tries, maxTries, action] {
        auto* modal = dynamic_cast<T*>(QApplication::activeModalWidget());
        if (modal && modal->isVisible()) {
            timer->stop();
            timer->deleteLater();
            action(modal);
        } else if (++*tries > maxTries) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(20);
}

// Chooses the item with this text in the next pop-up menu once it is shown;
// an empty text closes the menu without a choice. `seen` receives the
// menu's item texts, `shownAt` its top left corner on the screen.
inline void WhenMenuShown(const QString& itemText, QStringList* seen = nullptr, QPoint* shownAt = nullptr) {
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, itemText, seen, shownAt] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu && menu->isVisible()) {
            timer->stop();
            timer->deleteLater();
            if (shownAt) *shownAt = menu->geometry().topLeft();
            if (seen) {
                seen->clear();
                for (QAction* a : menu->actions()) *seen << a->text();
            }
            for (QAction* a : menu->actions()) {
                if (!itemText.isEmpty() && a->text() == itemText) {
                    menu->setActiveAction(a);
                    QTest::keyClick(menu, Qt::Key_Return);
                    return;
                }
            }
            QTest::keyClick(menu, Qt::Key_Escape);
        } else if (++*tries > 250) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(20);
}

// Saves a picture of the widget as <build folder of the test>/screenshots/<name>.
inline bool SavePicture(QWidget* widget, const QString& name) {
    QDir().mkpath(QStringLiteral("screenshots"));
    return widget->grab().save(QStringLiteral("screenshots/") + name);
}

// Lets queued calls (posted wizard buttons, repaints) run.
inline void ProcessEvents() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// The wizard as the program shows it: the sheet in wizard mode with its
// pages, created and shown. Null when it could not be created or shown.
inline std::unique_ptr<CQuarlPropertySheet> OpenWizard() {
    auto sheet = std::make_unique<CQuarlPropertySheet>();
    sheet->SetWizardMode();
    sheet->AddWizardPages();
    if (!sheet->Create()) return nullptr;
    sheet->show();
    if (!QTest::qWaitForWindowExposed(sheet.get())) return nullptr;
    ProcessEvents();
    return sheet;
}

}  // namespace wizard_test
