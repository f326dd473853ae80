// Cross-thread calls: blocking calls on the user-interface thread, posted
// calls, and control texts set from any thread.
#include "platform/ui/UiThread.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QThread>
#include <QWidget>

#include "platform/ui/Controls.h"

namespace platform {

// Counts as the user-interface thread when no application object exists, so calls made without one
// run directly on the calling thread.
bool IsUiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app == nullptr || QThread::currentThread() == app->thread();
}

// Runs fn inline on the user-interface thread; from any other thread it queues fn to the
// application object and blocks until it has run, so capturing fn by reference is enough.
void RunOnUiThread(const std::function<void()>& fn) {
    if (IsUiThread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&fn] { fn(); }, Qt::BlockingQueuedConnection);
}

// Copies fn into the queued call, since the caller returns at once; with a context widget, Qt
// drops the call if that widget is destroyed before it runs.
void PostToUiThread(QWidget* context, const std::function<void()>& fn) {
    QObject* target = context ? static_cast<QObject*>(context) : QCoreApplication::instance();
    QMetaObject::invokeMethod(target, [fn] { fn(); }, Qt::QueuedConnection);
}

namespace {

// Checks the specific control types first and the window caption last, so a top-level edit or
// button gets its content set rather than its title; any other widget is left unchanged.
void SetTextHere(QWidget* control, const QString& text) {
    if (auto* label = qobject_cast<StaticText*>(control)) {
        label->SetText(text);
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setText(text);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(control)) {
        plain->setPlainText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setText(text);
    } else if (auto* group = qobject_cast<GroupBox*>(control)) {
        group->SetTitle(text);
    } else if (control->isWindow()) {
        control->setWindowTitle(text);
    }
}

// Mirrors SetTextHere type for type; an unlisted child widget yields an empty string.
QString TextHere(QWidget* control) {
    if (auto* label = qobject_cast<StaticText*>(control)) return label->Text();
    if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(control)) return plain->toPlainText();
    if (auto* button = qobject_cast<QAbstractButton*>(control)) return button->text();
    if (auto* group = qobject_cast<GroupBox*>(control)) return group->Title();
    if (control->isWindow()) return control->windowTitle();
    return QString();
}

}  // namespace

void SetWindowText(QWidget* control, const std::u16string& text) {
    if (!control) return;
    const QString qtext = QString::fromStdU16String(text);
    RunOnUiThread([&] { SetTextHere(control, qtext); });
}

std::u16string GetWindowText(QWidget* control) {
    if (!control) return {};
    QString text;
    RunOnUiThread([&] { text = TextHere(control); });
    return text.toStdU16String();
}

}  // namespace platform

namespace platform {

// Passes the held control on, so a ControlRef without a control sets nothing and reads an empty
// string.
void ControlRef::SetWindowText(const std::u16string& text) const { platform::SetWindowText(m_control, text); }

std::u16string ControlRef::GetWindowText() const { return platform::GetWindowText(m_control); }

}  // namespace platform
