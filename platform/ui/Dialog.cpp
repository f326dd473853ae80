// Template dialogs: building, the modal and modeless runs, OK and Cancel.
#include "platform/ui/Dialog.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include "platform/ui/Controls.h"

namespace platform {

Dialog::Dialog(int templateId, QWidget* parent) : QDialog(parent), m_templateId(templateId) {}

Dialog::~Dialog() = default;

bool Dialog::Build() {
    if (m_created) return true;
    if (!BuildFromTemplate(m_templateId)) return false;
    const DialogTemplate& t = Template();
    Qt::WindowFlags flags = Qt::Dialog;
    if (!t.Has("caption")) {
        flags |= Qt::FramelessWindowHint;
    } else {
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (t.Has("sysmenu")) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    }
    setWindowFlags(flags);
    setWindowTitle(t.caption);
    setFixedSize(DluToPixels(t.size));
    if (t.Has("center")) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect r(QPoint(0, 0), size());
            r.moveCenter(screen->availableGeometry().center());
            move(r.topLeft());
        }
    }
    m_created = true;
    return true;
}

int Dialog::DoModal() {
    if (!Build()) return -1;
    m_modal = true;
    // True from OnInitDialog leaves the focus to the first tab stop; false
    // means the dialog has set it itself.
    if (OnInitDialog()) FocusFirstTabStop();
    // Over the window that opened it, whatever the template says: with two
    // wizards open, each one's dialogs stand over it, not both over the
    // middle of the screen.
    if (parentWidget()) CenterWindow();
    const int result = exec();
    m_modal = false;
    return result;
}

void Dialog::ShowWholeText(int id) {
    auto* text = Item<StaticText>(id);
    if (!text) return;
    text->SetWrapAnywhere(true);
    const int grow = text->HeightForText() - text->height();
    if (grow <= 0) return;
    // Controls whose top lies at or below the text's bottom (dialog units
    // rounded to pixels may leave them a pixel above it).
    const int bottom = text->geometry().bottom();
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child != text && child->y() >= bottom - 1) child->move(child->x(), child->y() + grow);
    text->resize(text->width(), text->height() + grow);
    setFixedSize(width(), height() + grow);
    move(x(), y() - grow / 2);
}

bool Dialog::Create(QWidget* parent) {
    if (m_created) return true;
    if (parent) setParent(parent, windowFlags());
    if (!Build()) return false;
    if (OnInitDialog()) FocusFirstTabStop();
    if (Template().Has("visible")) show();
    return true;
}

void Dialog::EndDialog(int result) {
    if (m_modal || isModal()) {
        done(result);
    } else {
        setResult(result);
        hide();
    }
}

void Dialog::ShowWindow(int showCommand) {
    if (showCommand == SW_HIDE) {
        hide();
    } else {
        show();
        raise();
    }
}

void CenterOverOwner(QWidget& window) {
    QRect r(QPoint(0, 0), window.frameGeometry().size());
    QPoint clientOffset(0, 0);
    QWidget* owner = window.parentWidget() ? window.parentWidget()->window() : nullptr;
    if (owner && owner->isVisible()) {
        // Until it is on the screen a window's frame is not known; one with a
        // caption gets the frame its owner has, so that it is the frame that
        // stands centred. A window not made yet takes the position given as
        // its frame's; one made already, as its client area's.
        const bool frameUnknown = window.frameGeometry().size() == window.geometry().size();
        if (frameUnknown && !window.windowFlags().testFlag(Qt::FramelessWindowHint)) {
            r.setSize(r.size() + owner->frameGeometry().size() - owner->geometry().size());
            if (window.windowHandle()) clientOffset = owner->geometry().topLeft() - owner->frameGeometry().topLeft();
        }
        r.moveCenter(owner->frameGeometry().center());
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        r.moveCenter(screen->availableGeometry().center());
    }
    window.move(r.topLeft() + clientOffset);
}

void Dialog::CenterWindow() { CenterOverOwner(*this); }

void Dialog::SetBackgroundColor(const QColor& color) {
    m_background = color;
    update();
}

void Dialog::OnPaint(QPainter& painter) {
    if (m_background.isValid()) painter.fillRect(rect(), m_background);
}

void Dialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    OnPaint(painter);
    if (m_created && !Template().Has("caption") && Template().Has("thinborder")) {
        painter.setPen(QColor(100, 100, 100));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

bool Dialog::OnCommand(int id, int notifyCode) {
    if (DialogHost::OnCommand(id, notifyCode)) return true;
    if (notifyCode != BN_CLICKED) return false;
    if (id == IDOK) {
        OnOK();
        return true;
    }
    if (id == IDCANCEL) {
        OnCancel();
        return true;
    }
    return false;
}

// Enter with no default button and Escape reach the dialog as OK and Cancel
// commands, as the close box does.
void Dialog::accept() { DispatchCommand(IDOK, BN_CLICKED); }
void Dialog::reject() { DispatchCommand(IDCANCEL, BN_CLICKED); }

void Dialog::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (isVisible()) DispatchCommand(IDCANCEL, BN_CLICKED);
}

}  // namespace platform
