// CCompanyLogo: the hand pointer and the click that opens the web page.
#include "wizard/CompanyLogo.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

#include "platform/ui/UiServices.h"
#include "wizard/ProductSettings.h"

// Binds at most once: a null page, an id with no control, or a call after a control is already
// bound returns false and keeps the first binding. Mouse tracking lets move events arrive without
// a pressed button, so the hand shows on plain hovering.
bool CCompanyLogo::SubclassDlgItem(int id, platform::DialogHost* page) {
    QWidget* control = page ? page->GetDlgItem(id) : nullptr;
    if (!control || m_pControl) return false;
    m_pControl = control;
    m_pControl->setMouseTracking(true);
    m_pControl->installEventFilter(this);
    return true;
}

bool CCompanyLogo::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_pControl) {
        if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter) {
            m_pControl->setCursor(Qt::PointingHandCursor);
        } else if (event->type() == QEvent::MouseButtonPress &&
                   static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            m_pControl->setCursor(Qt::PointingHandCursor);
            // Whether the page could be opened is not reported.
            platform::Services().OpenWithAssociatedProgram(product::kProductWebPage, platform::SW_SHOWNORMAL);
            // The left press is consumed so the control never sees it; every other event, and
            // every event of other watched objects, goes on to the base filter.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
