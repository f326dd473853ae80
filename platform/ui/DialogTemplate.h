// Dialog templates, menus and images kept in the resources: loading them by
// id, and turning dialog units into pixels.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QMenu;
class QWidget;

namespace platform {

// One control of a template. Rectangles are in dialog units (x, y, w, h).
struct ControlTemplate {
    int id = -1;          // -1: a control the code never looks up
    QString kind;         // static, groupbox, edit, button, radio, checkbox, picture, icon, animate, listview
    QString text;
    QRect rect;
    QStringList styles;   // tabstop, group, default, hidden, disabled, border, password, ...
    int image = 0;        // bitmap, icon or animation id of picture, icon and animate controls
    bool Has(const char* style) const { return styles.contains(QLatin1String(style)); }
};

struct DialogTemplate {
    int id = 0;
    QSize size;           // dialog units
    QStringList styles;   // child, popup, caption, sysmenu, modalframe, thinborder, center, visible
    QString caption;
    QString fontName = QStringLiteral("MS Shell Dlg");
    int fontPoints = 8;
    std::vector<ControlTemplate> controls;
    bool Has(const char* style) const { return styles.contains(QLatin1String(style)); }
};

// Where templates, menus and images are looked for: "<root>/dialogs/<id>.json",
// "<root>/menus/<id>.json", "<root>/images/bitmap-<id>.png", "icon-<id>.png",
// "avi-<id>.png" (the frames of an animation side by side). Default ":/res".
void SetResourceRoot(const QString& root);
QString ResourceRoot();

// Loads a template; false (and a message on stderr) when it is missing or
// malformed.
bool LoadDialogTemplate(int id, DialogTemplate& result);
bool ParseDialogTemplate(const QByteArray& json, DialogTemplate& result, QString* error = nullptr);

// Dialog units to pixels with the base units of the 8-point UI font at 96 DPI:
// 6 pixels per 4 horizontal units, 13 pixels per 8 vertical units (rounded).
inline constexpr int kBaseUnitX = 6;
inline constexpr int kBaseUnitY = 13;
int DluToPixelsX(int units);
int DluToPixelsY(int units);
QRect DluToPixels(const QRect& units);
QSize DluToPixels(const QSize& units);

// The UI font of dialogs (about 8 points at 96 DPI) and its bold copy
// (weight 700).
QFont DialogFont();
QFont BoldFont(const QFont& font);

// Images by id; a null pixmap when missing.
QPixmap LoadBitmap(int id);
QIcon LoadIcon(int id);
QPixmap LoadAnimationStrip(int id);

// A pop-up of a menu template: its items carry their command ids in
// QAction::data(). Null when the menu or pop-up is missing.
std::unique_ptr<QMenu> LoadPopupMenu(int menuId, int popupIndex, QWidget* parent = nullptr);

// Shows a pop-up menu at a screen point and returns the command id of the
// chosen item, 0 when none was chosen.
int TrackPopupMenu(QMenu* menu, const QPoint& screenPoint);

}  // namespace platform
