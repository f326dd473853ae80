// Controls of a template by id, commands and messages, and the application's
// key pre-translation.
#include "platform/ui/DialogHost.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "platform/ui/Controls.h"
#include "platform/ui/UiServices.h"
#include "platform/ui/UiThread.h"

namespace platform {

namespace {

// Hands keys to the DialogHosts on the way from the key's target up to its
// window, innermost first, before the target sees the key. A key that the
// target ignores is delivered again to its parents; those deliveries were
// covered by the first walk and are let through.
class KeyPreTranslation : public QObject {
public:
    using QObject::QObject;

protected:
    // The filter sees every event for every object in the application. Only key presses and
    // releases aimed at widgets are considered. Returning true stops the key before the target's
    // own handler runs.
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
        auto* widget = qobject_cast<QWidget*>(receiver);
        if (!widget) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // The key's identity is recorded before the walk. When the target ignores the key, Qt
        // delivers the same event object to the target's parents, and this record lets those
        // deliveries pass through without a second pre-translation.
        if (IsPropagation(key, widget)) return false;
        m_lastEvent = key;
        m_lastReceiver = widget;
        m_lastKey = key->key();
        m_lastType = key->type();
        // The walk goes from the target up through its parents. The window test comes after the
        // host check, so the window's own DialogHost is offered the key, but hosts in any
        // enclosing window are not. The first host that returns true swallows the key.
        for (QWidget* w = widget; w; w = w->parentWidget()) {
            // A dynamic_cast is used because DialogHost is not a QObject, so qobject_cast cannot
            // reach it. Dialog inherits both QDialog and DialogHost, so the cross-cast finds it.
            if (auto* host = dynamic_cast<DialogHost*>(w)) {
                if (host->PreTranslateMessage(key, widget)) return true;
            }
            if (w->isWindow()) break;
        }
        return false;
    }

private:
    // This is true only when the same event object, with the same key and type, now reaches a
    // strict ancestor of the widget recorded last. Example: a key goes to an edit inside a page
    // inside a dialog, and the edit ignores it. The page and the dialog then receive it and both
    // pass straight through.
    bool IsPropagation(QKeyEvent* key, QWidget* widget) const {
        // The key and type are compared as well as the address, so a later event allocated at the
        // same address is not taken for a propagation of this one.
        if (key != m_lastEvent || key->key() != m_lastKey || key->type() != m_lastType) return false;
        // The QPointer turns null when the recorded widget is destroyed, and then nothing counts
        // as propagation. A second delivery to the same widget is treated as new.
        if (!m_lastReceiver || m_lastReceiver == widget) return false;
        return widget->isAncestorOf(m_lastReceiver);
    }

    // The event pointer is only compared by address and is never read through.
    const QKeyEvent* m_lastEvent = nullptr;
    QPointer<QWidget> m_lastReceiver;
    int m_lastKey = 0;
    QEvent::Type m_lastType = QEvent::None;
};

}  // namespace

// The function-local static makes the install happen once. When no application exists yet, it
// returns without recording anything, so a later call (BuildFromTemplate makes one on every build)
// can still install the filter. The filter is parented to the application.
void InstallKeyPreTranslation() {
    static KeyPreTranslation* filter = nullptr;
    if (filter || !QCoreApplication::instance()) return;
    filter = new KeyPreTranslation(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
}

// The search is linear, in registration order (template order), so with duplicate ids the first
// control wins. Controls without an id in their template are registered under -1.
QWidget* DialogHost::GetDlgItem(int id) const {
    for (const auto& [itemId, widget] : m_items)
        if (itemId == id) return widget;
    return nullptr;
}

// Each connection uses the host widget as its context object, so it is dropped when the host is
// destroyed. BN_CLICKED and STN_CLICKED are both 0, so static clicks reach OnCommand exactly as
// button clicks do. Multiline edits (QPlainTextEdit) are not QLineEdits and send no EN_CHANGE.
void DialogHost::RegisterItem(int id, QWidget* control) {
    m_items.emplace_back(id, control);
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        QObject::connect(button, &QAbstractButton::clicked, HostWidget(),
                         [this, id] { DispatchCommand(id, BN_CLICKED); });
    } else if (auto* label = qobject_cast<StaticText*>(control)) {
        QObject::connect(label, &StaticText::clicked, HostWidget(), [this, id] { DispatchCommand(id, STN_CLICKED); });
    } else if (auto* picture = qobject_cast<PictureStatic*>(control)) {
        QObject::connect(picture, &PictureStatic::clicked, HostWidget(),
                         [this, id] { DispatchCommand(id, STN_CLICKED); });
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        QObject::connect(edit, &QLineEdit::textChanged, HostWidget(), [this, id] { DispatchCommand(id, EN_CHANGE); });
    }
}

std::u16string DialogHost::GetDlgItemText(int id) const { return GetWindowText(GetDlgItem(id)); }

void DialogHost::SetDlgItemText(int id, const std::u16string& text) { SetWindowText(GetDlgItem(id), text); }

// The value is formatted in plain decimal with no grouping, for example -42 becomes "-42".
void DialogHost::SetDlgItemInt(int id, int value) { SetDlgItemText(id, QString::number(value).toStdU16String()); }

void DialogHost::CheckDlgButton(int id, bool checked) {
    if (auto* button = Item<QAbstractButton>(id)) {
        // A plain radio button in no group must be set without the exclusive
        // rules of an automatic group getting in the way.
        QButtonGroup* group = button->group();
        const bool exclusive = group && group->exclusive();
        // In an exclusive QButtonGroup, setChecked(false) on the checked button has no effect, so
        // exclusivity is lifted for that one call. Checking needs no such help, because the group
        // itself unchecks the previous button.
        if (!checked && exclusive) group->setExclusive(false);
        button->setChecked(checked);
        if (!checked && exclusive) group->setExclusive(true);
    }
}

// This is false when the id is unknown or the control is not a button.
bool DialogHost::IsDlgButtonChecked(int id) const {
    auto* button = Item<QAbstractButton>(id);
    return button && button->isChecked();
}

void DialogHost::EnableDlgItem(int id, bool enable) {
    if (QWidget* w = GetDlgItem(id)) w->setEnabled(enable);
}

void DialogHost::ShowDlgItem(int id, bool show) {
    if (QWidget* w = GetDlgItem(id)) w->setVisible(show);
}

void DialogHost::SetItemFont(int id, const QFont& font) {
    if (QWidget* w = GetDlgItem(id)) w->setFont(font);
}

// BuildFromTemplate sets the host's font to DialogFont, so before a build both branches agree only
// when the host font was left alone.
QFont DialogHost::GetFont() const { return HostWidget() ? HostWidget()->font() : DialogFont(); }

// A second mapping for the same id replaces the first.
void DialogHost::MapCommand(int id, std::function<void()> handler) { m_commands[id] = std::move(handler); }

// Edit changes (EN_CHANGE) are never handled here and are left to overrides. An empty
// std::function counts as unmapped.
bool DialogHost::OnCommand(int id, int notifyCode) {
    if (notifyCode != BN_CLICKED) return false;
    auto it = m_commands.find(id);
    if (it == m_commands.end() || !it->second) return false;
    it->second();
    return true;
}

namespace {

// An exception that escapes a handler is reported in a message box, as the
// framework does, instead of ending the program: "Out of memory." for lack of
// memory, else the exception's own text, else the fallback.
template <class Fn>
auto ReportingExceptions(const char16_t* fallback, Fn&& fn) -> decltype(fn()) {
    // After an exception the caller gets a value-initialized result: false from OnCommand, 0 from
    // OnMessage. The bad_alloc handler must come before std::exception, which it derives from.
    try {
        return fn();
    } catch (const std::bad_alloc&) {
        AfxMessageBox(u"Out of memory.", MB_OK);
    } catch (const std::exception& e) {
        // what() is taken as text in the local 8-bit encoding.
        const std::u16string text = QString::fromLocal8Bit(e.what()).toStdU16String();
        AfxMessageBox(text.empty() ? std::u16string(fallback) : text, MB_OK);
    } catch (...) {
        AfxMessageBox(fallback, MB_OK);
    }
    return decltype(fn())();
}

}  // namespace

// The -1 test drops the signals of controls that had no id in their template. The call runs on the
// caller's thread and goes through the virtual OnCommand, so Dialog's override turns IDOK and
// IDCANCEL into OnOK and OnCancel.
void DialogHost::DispatchCommand(int id, int notifyCode) {
    if (id == -1) return;
    ReportingExceptions(u"Command failed.", [&] { return OnCommand(id, notifyCode); });
}

void DialogHost::MapMessage(unsigned message, MessageHandler handler) { m_messages[message] = std::move(handler); }

intptr_t DialogHost::OnMessage(unsigned message, uintptr_t wParam, intptr_t lParam) {
    auto it = m_messages.find(message);
    if (it == m_messages.end() || !it->second) return 0;
    return it->second(wParam, lParam);
}

intptr_t DialogHost::SendMessage(unsigned message, uintptr_t wParam, intptr_t lParam) {
    // The lambdas capture the arguments by reference. Exceptions are caught on the user-interface
    // thread, so the message box appears there and the sender receives 0.
    return CallOnUiThread([&]() -> intptr_t {
        return ReportingExceptions(u"Internal application error.", [&] { return OnMessage(message, wParam, lParam); });
    });
}

// By default no key is swallowed.
bool DialogHost::PreTranslateMessage(QKeyEvent*, QWidget*) { return false; }

// Items are searched in template order. StrongFocus is the policy BuildFromTemplate gives to tab
// stops. isHidden is used rather than isVisible because OnInitDialog runs before the dialog is
// shown, when isVisible would be false for every control. When no control qualifies, the focus is
// left alone.
void DialogHost::FocusFirstTabStop() {
    for (const auto& [id, widget] : m_items) {
        if (widget->focusPolicy() == Qt::StrongFocus && widget->isEnabled() && !widget->isHidden()) {
            widget->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

bool DialogHost::BuildFromTemplate(int templateId) {
    DialogTemplate t;
    if (!LoadDialogTemplate(templateId, t)) return false;
    return BuildFromTemplate(t);
}

// Installing the key filter here means any host built from a template receives PreTranslateMessage
// calls. The template is copied, so later Template() calls do not depend on the caller's object.
bool DialogHost::BuildFromTemplate(const DialogTemplate& dialogTemplate) {
    InstallKeyPreTranslation();
    m_template = dialogTemplate;
    QWidget* host = HostWidget();
    host->setFont(DialogFont());

    // The tab order is chained in template order, among tab-stop controls only.
    QWidget* previousTabStop = nullptr;
    QButtonGroup* radioGroup = nullptr;
    std::vector<QWidget*> groupBoxes;
    for (const ControlTemplate& c : m_template.controls) {
        QWidget* w = CreateControl(c, host);
        // Example: radios A (group, auto) and B (auto), then a static C (group), then radio D
        // (auto), give the groups {A, B} and {D}. A non-automatic radio joins no group and does
        // not break the current one.
        if (c.Has("group")) radioGroup = nullptr;  // a group runs up to the next control that starts one
        if (auto* radio = qobject_cast<RadioButton*>(w); radio && radio->IsAutomatic()) {
            if (!radioGroup) {
                radioGroup = new QButtonGroup(host);
                radioGroup->setExclusive(true);
            }
            radioGroup->addButton(radio);
        }
        if (c.kind == QLatin1String("groupbox")) groupBoxes.push_back(w);
        if (c.Has("hidden")) w->hide();
        if (c.Has("disabled")) w->setEnabled(false);
        // Controls that take no focus, such as the placeholder for an unknown kind, keep NoFocus.
        // The others get StrongFocus with "tabstop", otherwise ClickFocus, which Tab skips.
        if (w->focusPolicy() != Qt::NoFocus) {
            w->setFocusPolicy(c.Has("tabstop") ? Qt::StrongFocus : Qt::ClickFocus);
            if (c.Has("tabstop")) {
                if (previousTabStop) QWidget::setTabOrder(previousTabStop, w);
                previousTabStop = w;
            }
        }
        RegisterItem(c.id, w);
    }
    // A group box only frames other controls: it stays beneath them and lets
    // their clicks through.
    for (QWidget* box : groupBoxes) {
        // Lowering is done after every control exists, since each later sibling would otherwise be
        // stacked above the box.
        box->lower();
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    return true;
}

// An unknown kind becomes a plain, non-focusable QWidget, so its id is still registered.
QWidget* DialogHost::CreateControl(const ControlTemplate& c, QWidget* parent) {
    QWidget* w = nullptr;
    const QString& kind = c.kind;
    if (kind == QLatin1String("static")) {
        auto* label = new StaticText(parent);
        label->SetText(c.text);
        if (c.Has("center")) label->SetAlignment(Qt::AlignHCenter);
        // When both "center" and "right" are given, the later call wins: right.
        if (c.Has("right")) label->SetAlignment(Qt::AlignRight);
        if (c.Has("wordellipsis")) label->SetEllipsis(StaticText::Ellipsis::Word);
        if (c.Has("endellipsis")) label->SetEllipsis(StaticText::Ellipsis::End);
        // When several ellipsis styles are given, the last one wins: path over end over word.
        if (c.Has("pathellipsis")) label->SetEllipsis(StaticText::Ellipsis::Path);
        if (c.Has("noprefix")) label->SetNoPrefix(true);
        if (c.Has("notify")) label->SetNotify(true);
        if (c.Has("sunken")) label->SetSunken(true);
        w = label;
    } else if (kind == QLatin1String("groupbox")) {
        w = new GroupBox(c.text, parent);
    } else if (kind == QLatin1String("edit")) {
        if (c.Has("multiline")) {
            auto* edit = new QPlainTextEdit(parent);
            edit->setReadOnly(c.Has("readonly"));
            w = edit;
        } else {
            auto* edit = new QLineEdit(parent);
            if (c.Has("password")) edit->setEchoMode(QLineEdit::Password);
            edit->setReadOnly(c.Has("readonly"));
            // The single-line edit gets a frame only with "border". "password" and "border" apply
            // only to single-line edits.
            edit->setFrame(c.Has("border"));
            w = edit;
        }
    } else if (kind == QLatin1String("button")) {
        auto* button = new PushButton(parent);
        button->setText(c.text);
        // With autoDefault, the focused push button takes Enter. The "default" button is the one
        // pressed when no push button has the focus.
        button->setAutoDefault(true);
        if (c.Has("default")) button->setDefault(true);
        if (c.Has("flat")) button->setFlat(true);
        w = button;
    } else if (kind == QLatin1String("radio")) {
        auto* radio = new RadioButton(parent);
        radio->setText(c.text);
        radio->SetAutomatic(c.Has("auto"));
        w = radio;
    } else if (kind == QLatin1String("checkbox")) {
        auto* check = new QCheckBox(c.text, parent);
        w = check;
    } else if (kind == QLatin1String("picture") || kind == QLatin1String("icon")) {
        auto* picture = new PictureStatic(parent);
        if (kind == QLatin1String("picture"))
            picture->SetPixmap(LoadBitmap(c.image));
        else
            picture->SetPixmap(LoadIcon(c.image).pixmap(32, 32));
        picture->SetNotify(c.Has("notify"));
        w = picture;
    } else if (kind == QLatin1String("animate")) {
        w = new AnimationCtrl(parent);
    } else if (kind == QLatin1String("listview")) {
        auto* list = new ListView(parent);
        list->setFrameShape(c.Has("border") ? QFrame::StyledPanel : QFrame::NoFrame);
        w = list;
    } else {
        w = new QWidget(parent);
        w->setFocusPolicy(Qt::NoFocus);
    }
    QRect pixels = DluToPixels(c.rect);
    if (auto* picture = qobject_cast<PictureStatic*>(w); picture && !picture->Pixmap().isNull()) {
        // A picture static takes the size of its image.
        pixels.setSize(picture->Pixmap().size() / picture->Pixmap().devicePixelRatio());
    }
    w->setGeometry(pixels);
    // The templates were measured in the classic dialog font, which runs
    // narrower than ours: one-line labels and radio buttons widen to their
    // text instead of losing their last word.
    const bool oneLine = pixels.height() < 2 * QFontMetrics(w->font()).lineSpacing();
    // Only left-aligned labels without an ellipsis or sunken border grow. Aligned and ellipsized
    // labels depend on their fixed width. Radio buttons grow whatever their height.
    if (auto* label = qobject_cast<StaticText*>(w); label && oneLine && !c.Has("center") && !c.Has("right") &&
                                                     !c.Has("wordellipsis") && !c.Has("endellipsis") &&
                                                     !c.Has("pathellipsis") && !c.Has("sunken")) {
        label->SetGrowToText(pixels.width());
    } else if (auto* radio = qobject_cast<RadioButton*>(w)) {
        radio->SetGrowToText(pixels.width());
    }
    // Example: id 1001 gives "ctl1001", and a missing id gives "ctl-1".
    w->setObjectName(QStringLiteral("ctl%1").arg(c.id));
    // A child added to a parent that is already shown stays hidden unless shown. The "hidden"
    // style is applied after this by BuildFromTemplate and overrides it.
    w->show();
    return w;
}

}  // namespace platform
