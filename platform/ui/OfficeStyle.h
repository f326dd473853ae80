// The program's look: a light blue style close to the Office 2007 "Aqua"
// scheme (blue gradient buttons, light blue dialog backgrounds), on Fusion.
#pragma once

#include <QColor>
#include <QProxyStyle>

namespace platform {

class OfficeStyle : public QProxyStyle {
    Q_OBJECT
public:
    OfficeStyle();
    QPalette standardPalette() const override;
    void polish(QPalette& palette) override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override;
};

// The background of dialogs and pages in this look.
QColor OfficeDialogColor();

// The look's palette: light whatever the desktop's theme, every colour set.
QPalette OfficePalette();

// Makes the look the application's (style, palette and UI font). The palette
// holds for every kind of control and for menus and tooltips, also where a
// dark desktop theme gives some kinds palettes of their own.
void ApplyOfficeLook();

}  // namespace platform
