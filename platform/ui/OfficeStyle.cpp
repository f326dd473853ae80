// The Office-like look: palette, push buttons and group boxes.
#include "platform/ui/OfficeStyle.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOptionButton>

#include "platform/ui/DialogTemplate.h"

namespace platform {

QColor OfficeDialogColor() { return QColor(218, 223, 234); }

OfficeStyle::OfficeStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void OfficeStyle::polish(QPalette& palette) {
    QProxyStyle::polish(palette);
    palette.setColor(QPalette::Window, OfficeDialogColor());
    palette.setColor(QPalette::Button, QColor(221, 233, 247));
    palette.setColor(QPalette::WindowText, QColor(0, 0, 0));
    palette.setColor(QPalette::ButtonText, QColor(21, 66, 139));
    palette.setColor(QPalette::Highlight, QColor(255, 213, 140));
    palette.setColor(QPalette::HighlightedText, QColor(0, 0, 0));
    palette.setColor(QPalette::Mid, QColor(141, 178, 227));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(141, 141, 141));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(141, 141, 141));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(141, 141, 141));
    palette.setColor(QPalette::ToolTipBase, QColor(255, 255, 255));
    palette.setColor(QPalette::ToolTipText, QColor(76, 76, 76));
}

int OfficeStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    if (metric == PM_ButtonShiftHorizontal || metric == PM_ButtonShiftVertical) return 0;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

void OfficeStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const {
    if (element == PE_PanelButtonCommand) {
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        if (button && (button->features & QStyleOptionButton::Flat) && !(option->state & State_MouseOver)) return;
        const bool enabled = option->state & State_Enabled;
        const bool down = option->state & (State_Sunken | State_On);
        const bool hover = enabled && (option->state & State_MouseOver);
        QRectF r = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        if (!enabled) {
            g.setColorAt(0, QColor(238, 241, 246));
            g.setColorAt(1, QColor(226, 231, 239));
        } else if (down) {
            g.setColorAt(0, QColor(248, 181, 106));
            g.setColorAt(0.45, QColor(251, 140, 60));
            g.setColorAt(1, QColor(253, 238, 168));
        } else if (hover) {
            g.setColorAt(0, QColor(255, 253, 222));
            g.setColorAt(0.45, QColor(255, 231, 147));
            g.setColorAt(0.46, QColor(255, 215, 86));
            g.setColorAt(1, QColor(255, 231, 150));
        } else {
            g.setColorAt(0, QColor(234, 242, 252));
            g.setColorAt(0.45, QColor(215, 230, 249));
            g.setColorAt(0.46, QColor(199, 219, 245));
            g.setColorAt(1, QColor(219, 234, 252));
        }
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(r, 3, 3);
        painter->fillPath(path, g);
        const bool isDefault = button && (button->features & QStyleOptionButton::DefaultButton);
        QColor border = !enabled ? QColor(183, 192, 207) : (hover || down) ? QColor(194, 155, 41)
                                   : isDefault ? QColor(59, 103, 173) : QColor(141, 162, 194);
        painter->setPen(QPen(border, 1));
        painter->drawPath(path);
        painter->restore();
        return;
    }
    if (element == PE_FrameGroupBox) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QColor(141, 178, 227));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        painter->restore();
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void OfficeStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const {
    if (element == CE_PushButtonLabel) {
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
            QStyleOptionButton copy(*button);
            copy.palette.setColor(QPalette::ButtonText, (option->state & State_Enabled)
                                                            ? QColor(21, 66, 139)
                                                            : QColor(141, 141, 141));
            QProxyStyle::drawControl(element, &copy, painter, widget);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void ApplyOfficeLook() {
    auto* style = new OfficeStyle;
    QApplication::setStyle(style);
    QPalette palette = style->standardPalette();
    style->polish(palette);
    QApplication::setPalette(palette);
    QApplication::setFont(DialogFont());
}

}  // namespace platform
