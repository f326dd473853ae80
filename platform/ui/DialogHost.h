// What dialogs, property pages and the property sheet share: the controls of
// a template looked up by id, command and message handlers, the sending of
// messages from any thread, and the key pre-translation that lets a window
// swallow keys (Escape, Enter) before the dialog handles them.
#pragma once

#include <QFont>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/core/MessageTarget.h"
#include "platform/ui/DialogTemplate.h"

class QKeyEvent;
class QWidget;

namespace platform {

// Notification codes passed with commands.
inline constexpr int BN_CLICKED = 0;
inline constexpr int STN_CLICKED = 0;
inline constexpr int EN_CHANGE = 0x300;

class DialogHost : public MessageTarget {
public:
    DialogHost() = default;
    ~DialogHost() override = default;
    DialogHost(const DialogHost&) = delete;
    DialogHost& operator=(const DialogHost&) = delete;

    // The widget the controls live on.
    virtual QWidget* HostWidget() const = 0;

    // Controls by id (the first with that id); null when there is none.
    QWidget* GetDlgItem(int id) const;
    template <class T>
    T* Item(int id) const { return qobject_cast<T*>(GetDlgItem(id)); }
    // Makes a control findable by id and routes its clicks as commands.
    void RegisterItem(int id, QWidget* control);
    const std::vector<std::pair<int, QWidget*>>& Items() const { return m_items; }

    std::u16string GetDlgItemText(int id) const;
    void SetDlgItemText(int id, const std::u16string& text);
    void SetDlgItemInt(int id, int value);
    void CheckDlgButton(int id, bool checked);
    bool IsDlgButtonChecked(int id) const;
    void EnableDlgItem(int id, bool enable);
    void ShowDlgItem(int id, bool show);
    void SetItemFont(int id, const QFont& font);

    // The dialog's font and a bold copy of it (weight 700).
    QFont GetFont() const;
    QFont MakeBoldFont() const { return BoldFont(GetFont()); }

    // Commands (button clicks, static clicks, edit changes): the handler
    // mapped for the id (clicks only), else false.
    void MapCommand(int id, std::function<void()> handler);
    virtual bool OnCommand(int id, int notifyCode);

    // Messages: the handler mapped for the message; 0 when there is none.
    using MessageHandler = std::function<intptr_t(uintptr_t, intptr_t)>;
    void MapMessage(unsigned message, MessageHandler handler);
    virtual intptr_t OnMessage(unsigned message, uintptr_t wParam, intptr_t lParam);
    // Runs the handler on the user-interface thread, from any thread, and
    // returns its result when it has returned.
    intptr_t SendMessage(unsigned message, uintptr_t wParam, intptr_t lParam) override;

    // Keys on their way to this window or any control in it, before the
    // dialog handles them (KeyPress and KeyRelease; target is the widget the
    // key went to). True swallows the key.
    virtual bool PreTranslateMessage(QKeyEvent* event, QWidget* target);

    // Gives the keyboard focus to the first enabled, visible tab stop of the
    // template, as a dialog does when it opens.
    void FocusFirstTabStop();

    const DialogTemplate& Template() const { return m_template; }
    bool HasTemplate() const { return m_template.id != 0; }

protected:
    // Loads the template and creates its controls on the host widget, sized
    // in pixels; returns false when the template cannot be loaded.
    bool BuildFromTemplate(int templateId);
    bool BuildFromTemplate(const DialogTemplate& dialogTemplate);
    void DispatchCommand(int id, int notifyCode);

private:
    QWidget* CreateControl(const ControlTemplate& control, QWidget* parent);

    DialogTemplate m_template;
    std::vector<std::pair<int, QWidget*>> m_items;
    std::map<int, std::function<void()>> m_commands;
    std::map<unsigned, MessageHandler> m_messages;
};

// Installs, once, the application-wide filter that hands keys to the
// PreTranslateMessage of each DialogHost from the key's target up to its
// window.
void InstallKeyPreTranslation();

}  // namespace platform
