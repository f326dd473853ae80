// A dialog built from its template, run modally (DoModal) or modeless
// (Create), with the framework's OK and Cancel behaviour.
#pragma once

#include <QColor>
#include <QDialog>

#include "platform/ui/DialogHost.h"
#include "platform/ui/UiServices.h"

class QPainter;

namespace platform {

// Centres a window over its owner's window when that is shown, else on the
// screen.
void CenterOverOwner(QWidget& window);

class Dialog : public QDialog, public DialogHost {
    Q_OBJECT
public:
    explicit Dialog(int templateId, QWidget* parent = nullptr);
    ~Dialog() override;

    QWidget* HostWidget() const override { return const_cast<Dialog*>(this); }
    int TemplateId() const { return m_templateId; }

    // Builds the window from the template, runs OnInitDialog and the modal
    // loop, centred over its owner's window when it has one shown (on the
    // screen otherwise); returns the value given to EndDialog (IDOK,
    // IDCANCEL, ...), -1 when the template cannot be loaded.
    int DoModal();
    // Builds the window (owned by parent's window) and runs OnInitDialog; the
    // window is shown only when the template says so or ShowWindow is called.
    bool Create(QWidget* parent = nullptr);
    bool IsCreated() const { return m_created; }
    void EndDialog(int result);
    void ShowWindow(int showCommand);
    // Centres the window over its owner's window, or on the screen.
    void CenterWindow();

    // A background colour painted under the controls (invalid: the style's).
    void SetBackgroundColor(const QColor& color);

    // Shows the whole text of a static text control: its lines wrap (inside
    // a long word too) and the control grows to hold them all; the controls
    // below it move down and the window grows by as much, keeping its centre.
    void ShowWholeText(int id);

protected:
    virtual bool OnInitDialog() { return true; }
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }
    // Paints the background before the controls; the default fills the
    // background colour when one is set.
    virtual void OnPaint(QPainter& painter);
    // Mapped handlers first; IDOK and IDCANCEL then go to OnOK and OnCancel.
    bool OnCommand(int id, int notifyCode) override;

    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

public slots:
    void accept() override;
    void reject() override;

private:
    bool Build();

    int m_templateId;
    bool m_created = false;
    bool m_modal = false;
    QColor m_background;
};

}  // namespace platform
