// CMyHyperLink: attaching to a static, hover and visited colours, the click.
#include "wizard/MyHyperLink.h"

#include <QEvent>
#include <QMouseEvent>

#include "platform/ui/UiServices.h"

CMyHyperLink::CMyHyperLink() = default;

// Looks the static up through the dialog's Item and hands it to SubclassWindow; a null dialog or a
// missing static gives false.
bool CMyHyperLink::SubclassDlgItem(int id, platform::DialogHost* dialog) {
    return dialog && SubclassWindow(dialog->Item<platform::StaticText>(id));
}

bool CMyHyperLink::SubclassWindow(platform::StaticText* control) {
    // A link attaches only once: a second call returns false and keeps the first control, even
    // when it is given another one.
    if (!control || m_pControl) return false;
    m_pControl = control;
    PreSubclassWindow();
    return true;
}

void CMyHyperLink::PreSubclassWindow() {
    m_pControl->SetNotify(true);
    // The underlined font is a copy of the control's own font, so its size and family stay as the
    // dialog set them.
    m_fontUnderline = m_pControl->font();
    m_fontUnderline.setUnderline(true);
    m_pControl->setFont(m_fontUnderline);
    m_pControl->setCursor(Qt::PointingHandCursor);
    m_pControl->setMouseTracking(true);
    m_pControl->setToolTip(QString());  // no tooltip until a text is given
    // The filter only watches: eventFilter passes every event on to the base, so the control still
    // gets its own mouse events.
    m_pControl->installEventFilter(this);
    connect(m_pControl, &platform::StaticText::clicked, this, [this] { OnClicked(); });
    UpdateColor();
}

void CMyHyperLink::SetToolTipText(const std::u16string& text) {
    if (m_pControl) m_pControl->setToolTip(QString::fromStdU16String(text));
}

QColor CMyHyperLink::CurrentColor() const {
    // Visited wins over hover: once clicked, the link keeps the visited colour even under the
    // pointer.
    if (m_bVisited) return m_crVisited;
    if (m_bOverLink) return m_crHover;
    return m_crNormal;
}

void CMyHyperLink::UpdateColor() {
    if (!m_pControl) return;
    m_pControl->SetTextColor(CurrentColor());
    m_pControl->repaint();
}

void CMyHyperLink::SetOverLink(bool over) {
    // Mouse moves arrive often, so an unchanged state returns here and the control is not
    // repainted on each move.
    if (over == m_bOverLink) return;
    m_bOverLink = over;
    UpdateColor();
}

bool CMyHyperLink::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_pControl) {
        switch (event->type()) {
            case QEvent::Enter:
                SetOverLink(true);
                break;
            case QEvent::MouseMove:
                // A move whose point lies outside the control's rectangle clears the hover state
                // even when no Leave event came.
                SetOverLink(m_pControl->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint()));
                break;
            case QEvent::Leave:
                SetOverLink(false);
                break;
            default:
                break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void CMyHyperLink::OnClicked() {
    // A target that no program could open is named with the reason, also
    // when the opener tells it later (the link may be gone by then).
    const std::u16string target = m_strURL;
    platform::Services().OpenWithAssociatedProgram(target, platform::SW_SHOW, [target](const std::u16string& reason) {
        platform::AfxMessageBox(target + u"\n\n" + reason, platform::MB_OK | platform::MB_TOPMOST);
    });
    // The link counts as visited as soon as it is clicked, whether or not the opener succeeds.
    m_bVisited = true;
    UpdateColor();
}
