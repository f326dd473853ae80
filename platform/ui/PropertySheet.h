// The property sheet in wizard mode and its pages, with the framework's
// semantics: pages created at their first activation (OnInitDialog once),
// OnSetActive at every activation, Next and Back moving one page on or back
// from the page that is current after the handler, Finish and Cancel asking
// the page, and wizard-button flags applied in the order they were posted.
#pragma once

#include <QColor>
#include <QDialog>
#include <QWidget>
#include <vector>

#include "platform/ui/DialogHost.h"
#include "platform/ui/UiServices.h"

class QPainter;
class QPushButton;

namespace platform {

// Button ids of the sheet.
inline constexpr int IDHELP = 9;
inline constexpr int ID_WIZBACK = 12323;
inline constexpr int ID_WIZNEXT = 12324;
inline constexpr int ID_WIZFINISH = 12325;

// Wizard-button flags.
inline constexpr unsigned PSWIZB_BACK = 0x1;
inline constexpr unsigned PSWIZB_NEXT = 0x2;
inline constexpr unsigned PSWIZB_FINISH = 0x4;
inline constexpr unsigned PSWIZB_DISABLEDFINISH = 0x8;

class PropertySheet;

class PropertyPage : public QWidget, public DialogHost {
    Q_OBJECT
public:
    explicit PropertyPage(int templateId);
    ~PropertyPage() override;

    QWidget* HostWidget() const override { return const_cast<PropertyPage*>(this); }
    int TemplateId() const { return m_templateId; }
    bool IsCreated() const { return m_created; }
    PropertySheet* GetParentSheet() const { return m_sheet; }

    // Called by the sheet. OnCreate runs when the page window exists, before
    // the template's controls are made (controls made here lie beneath
    // them); false fails the page's creation.
    virtual bool OnCreate() { return true; }
    virtual bool OnInitDialog() { return true; }
    virtual bool OnSetActive() { return true; }
    virtual bool OnKillActive() { return true; }
    // 0: move one page on (back) from the page current after the handler;
    // -1: stay.
    virtual intptr_t OnWizardNext() { return 0; }
    virtual intptr_t OnWizardBack() { return 0; }
    // False keeps the sheet open.
    virtual bool OnWizardFinish() { return true; }
    // False keeps the sheet open when Cancel (Close) is pressed.
    virtual bool OnQueryCancel() { return true; }
    virtual void OnCancel() {}
    // Gives the keyboard to the control that takes it when the page becomes
    // active and holds none of the focus yet: its first tab stop unless the
    // page knows better.
    virtual void FocusInitialControl() { FocusFirstTabStop(); }

    // The sheet's look already covers the page and its controls.
    void EnableVisualManagerStyle(bool /*enable*/) {}

protected:
    // Paints the page's background before its controls.
    virtual void OnPaint(QPainter& painter);
    void paintEvent(QPaintEvent* event) override;

private:
    friend class PropertySheet;
    bool Create(PropertySheet* sheet);

    int m_templateId;
    bool m_created = false;
    PropertySheet* m_sheet = nullptr;
};

class PropertySheet : public QDialog, public DialogHost {
    Q_OBJECT
public:
    explicit PropertySheet(const std::u16string& caption = {}, QWidget* parent = nullptr, int selectPage = 0);
    ~PropertySheet() override;

    QWidget* HostWidget() const override { return const_cast<PropertySheet*>(this); }

    void SetWizardMode() { m_wizard = true; }
    bool IsWizardMode() const { return m_wizard; }

    void AddPage(PropertyPage* page);
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    PropertyPage* GetPage(int index) const;
    int GetPageIndex(const PropertyPage* page) const;
    int GetActiveIndex() const { return m_active; }
    PropertyPage* GetActivePage() const { return GetPage(m_active); }

    // Deactivates the current page and activates the page at index (made at
    // its first activation); the page's OnSetActive runs, also when it is the
    // current page already. False for an index out of range or a refusal.
    bool SetActivePage(int index);
    bool SetActivePage(PropertyPage* page) { return SetActivePage(GetPageIndex(page)); }

    // Wizard buttons: set at once, or posted to be applied after the events
    // already queued (in the order posted).
    void SetWizardButtons(unsigned flags);
    void PostWizardButtons(unsigned flags);
    unsigned WizardButtons() const { return m_wizardButtons; }
    void SetFinishText(const std::u16string& text);
    void SetTitle(const std::u16string& title, unsigned style = 0);

    // Builds the window and activates the start page; shown modeless.
    bool Create();
    bool IsCreated() const { return m_created; }
    // Runs the sheet modally; returns ID_WIZFINISH or IDCANCEL.
    int DoModal();
    void EndDialog(int result);

    // Presses one of the sheet's buttons (ID_WIZBACK, ID_WIZNEXT, ID_WIZFINISH,
    // IDCANCEL), as the user does.
    void PressButton(int id);
    QPushButton* Button(int id) const;

    // The rectangle that pages fill, in pixels.
    QRect PageRect() const;

protected:
    // Runs when the window has been built: activates the start page.
    virtual bool OnInitDialog();
    // Paints the sheet's client area under the pages and buttons.
    virtual void OnPaint(QPainter& painter);
    bool OnCommand(int id, int notifyCode) override;

    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool focusNextPrevChild(bool next) override;

public slots:
    void reject() override;
    void accept() override;

private:
    void Next();
    void Back();
    void Finish();
    void Cancel();
    bool Activate(int index);
    void UpdateButtons();
    // The controls that Tab visits, in order.
    std::vector<QWidget*> TabChain() const;

    std::vector<PropertyPage*> m_pages;
    int m_active = -1;
    int m_startPage = 0;
    bool m_wizard = false;
    bool m_created = false;
    bool m_modal = false;
    unsigned m_wizardButtons = 0;
    QSize m_pageSize;
    QPushButton* m_back = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_finish = nullptr;
    QPushButton* m_cancel = nullptr;
    QWidget* m_separator = nullptr;
};

}  // namespace platform
