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
    void polish(QPalette& palette) override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;
};

// The background of dialogs and pages in this look.
QColor OfficeDialogColor();

// Makes the look the application's (style, palette and UI font).
void ApplyOfficeLook();

}  // namespace platform
