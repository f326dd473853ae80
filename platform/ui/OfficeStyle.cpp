// The Office-like look: palette, push buttons and group boxes.
#include "platform/ui/OfficeStyle.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QToolTip>

#include "platform/ui/DialogTemplate.h"

namespace platform {

// The Window role of every colour group in OfficePalette uses this colour, so dialogs and pages
// get the same background whether they are active, inactive or disabled.
QColor OfficeDialogColor() { return QColor(218, 223, 234); }

// Every element, metric and hint that the overrides below do not handle falls through to the
// Fusion style that this proxy wraps.
OfficeStyle::OfficeStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

// Code that asks the style for its default palette gets the look's colours rather than Fusion's.
QPalette OfficeStyle::standardPalette() const { return OfficePalette(); }

void OfficeStyle::polish(QPalette& palette) {
    // The look's colours replace whatever the desktop's theme proposes, for
    // the application and for each kind of control that the theme colours
    // on its own (Qt polishes those palettes too, also when it reads the
    // theme again while the program runs).
    palette = OfficePalette();
}

// Hints other than the button-box icon hint keep Fusion's answers.
int OfficeStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                           QStyleHintReturn* returnData) const {
    // Dialog buttons carry their texts only, no stock icons.
    if (hint == SH_DialogButtonBox_ButtonsHaveIcons) return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

int OfficeStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    // With no shift, the label of a pressed button stays in place, and only the orange gradient
    // shows that the button is pressed.
    if (metric == PM_ButtonShiftHorizontal || metric == PM_ButtonShiftVertical) return 0;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

void OfficeStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const {
    // The button panel is a rounded rectangle filled with a vertical gradient. Disabled comes
    // before pressed and pressed before hover, so a disabled button under the mouse stays grey.
    if (element == PE_PanelButtonCommand) {
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        // A flat button has no panel until the mouse is over it, so it looks like plain text until
        // then.
        if (button && (button->features & QStyleOptionButton::Flat) && !(option->state & State_MouseOver)) return;
        const bool enabled = option->state & State_Enabled;
        // State_On counts as down, so a checkable button stays orange for as long as it is
        // checked.
        const bool down = option->state & (State_Sunken | State_On);
        const bool hover = enabled && (option->state & State_MouseOver);
        // The half-pixel inset puts the 1-pixel pen on whole pixels inside the option's rect: a
        // rect of width 75 gives edges at x 0.5 and 74.5, which cover pixels 0 and 74.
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
            // The stops at 0.45 and 0.46 make an almost sharp step halfway down, which splits the
            // face into two bands; the idle state uses the same step.
            g.setColorAt(0.46, QColor(255, 215, 86));
            g.setColorAt(1, QColor(255, 231, 150));
        } else {
            g.setColorAt(0, QColor(234, 242, 252));
            g.setColorAt(0.45, QColor(215, 230, 249));
            g.setColorAt(0.46, QColor(199, 219, 245));
            g.setColorAt(1, QColor(219, 234, 252));
        }
        // save and restore keep the antialiasing hint and the pen from carrying over into the
        // label, which is drawn later with the same painter.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(r, 3, 3);
        painter->fillPath(path, g);
        const bool isDefault = button && (button->features & QStyleOptionButton::DefaultButton);
        // The dark blue border of the default button shows only while the button is enabled and
        // idle, because hover and press take the gold border first.
        QColor border = !enabled ? QColor(183, 192, 207) : (hover || down) ? QColor(194, 155, 41)
                                   : isDefault ? QColor(59, 103, 173) : QColor(141, 162, 194);
        painter->setPen(QPen(border, 1));
        painter->drawPath(path);
        painter->restore();
        return;
    }
    // The focus frames of widgets other than push buttons keep Fusion's look.
    if (element == PE_FrameFocusRect && qobject_cast<const QPushButton*>(widget)) {
        // A dotted frame inside the focused push button, whether the focus
        // came by key or by mouse.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(QPen(QColor(21, 66, 139), 1, Qt::DotLine));
        painter->setBrush(Qt::NoBrush);
        // An unantialiased drawRect covers one pixel more than the rect's width and height, so the
        // -1 keeps the right and bottom edges inside option->rect.
        painter->drawRect(QRect(option->rect).adjusted(0, 0, -1, -1));
        painter->restore();
        return;
    }
    // The frame uses the same half-pixel inset and 3-pixel radius as the button panel.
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
            // The text colour is set on a copy, so the palette of the caller's option stays
            // unchanged while Fusion draws the label with ButtonText.
            QStyleOptionButton copy(*button);
            copy.palette.setColor(QPalette::ButtonText, (option->state & State_Enabled)
                                                            ? QColor(21, 66, 139)
                                                            : QColor(141, 141, 141));
            QProxyStyle::drawControl(element, &copy, painter, widget);
            return;
        }
    }
    if (element == CE_PushButton && (option->state & State_HasFocus)) {
        // The base draws a focus mark only after keyboard use, if at all:
        // here the focused button always shows one.
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
            QStyleOptionButton copy(*button);
            // Clearing the focus flag keeps Fusion from adding a focus mark of its own, so only
            // the dotted frame below appears.
            copy.state &= ~State_HasFocus;
            QProxyStyle::drawControl(element, &copy, painter, widget);
            QStyleOptionFocusRect focus;
            // This copies the base option's state, palette, rect and direction into the focus
            // option; the rect is replaced on the next line.
            focus.QStyleOption::operator=(*button);
            // The frame lies 3 pixels inside each edge: a 75×23 button gets a 69×17 frame at (3,
            // 3).
            focus.rect = button->rect.adjusted(3, 3, -3, -3);
            // This call goes through the virtual drawPrimitive of this class, so the push-button
            // branch above draws the dotted frame.
            drawPrimitive(PE_FrameFocusRect, &focus, painter, widget);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

QPalette OfficePalette() {
    // Every role of every group is set, so that nothing of a desktop palette
    // (a dark one, say) shows through where the two are merged.
    QPalette palette;
    // All three groups get the same roles. Only the disabled group differs, in its text, base,
    // dark and shadow colours.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        const QColor grey(141, 141, 141);
        auto set = [&](QPalette::ColorRole role, const QColor& color) { palette.setColor(group, role, color); };
        set(QPalette::Window, OfficeDialogColor());
        set(QPalette::WindowText, disabled ? grey : QColor(0, 0, 0));
        set(QPalette::Base, disabled ? QColor(239, 239, 239) : QColor(255, 255, 255));
        set(QPalette::AlternateBase, QColor(247, 247, 247));
        set(QPalette::Text, disabled ? grey : QColor(0, 0, 0));
        set(QPalette::PlaceholderText, QColor(0, 0, 0, 128));
        set(QPalette::Button, QColor(221, 233, 247));
        set(QPalette::ButtonText, disabled ? grey : QColor(21, 66, 139));
        set(QPalette::BrightText, QColor(255, 255, 255));
        set(QPalette::Light, QColor(255, 255, 255));
        set(QPalette::Midlight, QColor(202, 202, 202));
        set(QPalette::Mid, QColor(141, 178, 227));
        set(QPalette::Dark, disabled ? QColor(190, 190, 190) : QColor(159, 159, 159));
        set(QPalette::Shadow, disabled ? QColor(177, 177, 177) : QColor(118, 118, 118));
        set(QPalette::Highlight, QColor(255, 213, 140));
        set(QPalette::HighlightedText, QColor(0, 0, 0));
        set(QPalette::Link, QColor(0, 0, 255));
        set(QPalette::LinkVisited, QColor(255, 0, 255));
        set(QPalette::ToolTipBase, QColor(255, 255, 255));
        set(QPalette::ToolTipText, QColor(76, 76, 76));
        set(QPalette::NoRole, QColor(0, 0, 0));
    }
    return palette;
}

void ApplyOfficeLook() {
    // The style is set before the palette, so the explicit palette set next is the one in force;
    // standardPalette gives the same colours in any case.
    QApplication::setStyle(new OfficeStyle);
    const QPalette palette = OfficePalette();
    QApplication::setPalette(palette);
    // A desktop theme gives these kinds of controls palettes of their own,
    // which win over the application's; a dark theme would make radio
    // circles, menus or edits dark on the light dialogs.
    static const char* const kThemedClasses[] = {
        "QToolButton", "QAbstractButton", "QCheckBox", "QRadioButton", "QHeaderView", "QAbstractItemView",
        "QMessageBoxLabel", "QTabBar", "QLabel", "QGroupBox", "QMenu", "QMenuBar", "QTextEdit", "QTextControl",
        "QLineEdit", "QComboBox", "QAbstractSpinBox", "QPlainTextEdit"};
    // Each class-specific palette replaces any palette the theme gave that class. Classes missing
    // from this list keep the theme's colours.
    for (const char* className : kThemedClasses) QApplication::setPalette(palette, className);
    // Tooltips keep a palette of their own, apart from the application's, so they need this
    // separate call.
    QToolTip::setPalette(palette);
    // The dialog font applies to every widget that sets no font of its own.
    QApplication::setFont(DialogFont());
}

}  // namespace platform
