// Loading dialog templates, menus and images from the resources, and the
// dialog-unit conversion.
#include "platform/ui/DialogTemplate.h"

#include <QAction>
#include <QFile>
#include <QFontDatabase>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <cstdio>

namespace platform {

namespace {

// The function-local static is initialized on first use. SetResourceRoot replaces it for every
// later load.
QString& Root() {
    static QString root = QStringLiteral(":/res");
    return root;
}

// The array is [x, y, width, height]. Any other length gives a null QRect, which fails isValid in
// ParseDialogTemplate. Non-numeric elements read as 0.
QRect RectFrom(const QJsonValue& value) {
    const QJsonArray a = value.toArray();
    if (a.size() != 4) return QRect();
    return QRect(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt());
}

QStringList StylesFrom(const QJsonValue& value) {
    QStringList list;
    for (const QJsonValue& v : value.toArray()) list << v.toString();
    return list;
}

// This is false only when the file cannot be opened.
bool ReadResource(const QString& path, QByteArray& data) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    data = file.readAll();
    return true;
}

// Rounds half away from zero, using a 64-bit product. Example: 5 × 7 / 4 gives (35 + 2) / 4 = 9,
// and -5 × 7 / 4 gives -9.
int MulDivRounded(int value, int numerator, int denominator) {
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator : -((-product + half) / denominator));
}

}  // namespace

void SetResourceRoot(const QString& root) { Root() = root; }
QString ResourceRoot() { return Root(); }

// The template is built in a local and copied to result only on success, so result is untouched on
// failure.
bool ParseDialogTemplate(const QByteArray& json, DialogTemplate& result, QString* error) {
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (!doc.isObject()) {
        if (error) *error = parseError.errorString();
        return false;
    }
    const QJsonObject root = doc.object();
    DialogTemplate t;
    t.id = root.value(QStringLiteral("id")).toInt();
    const QJsonArray size = root.value(QStringLiteral("size")).toArray();
    if (size.size() != 2) {
        if (error) *error = QStringLiteral("size must be [width, height]");
        return false;
    }
    t.size = QSize(size[0].toInt(), size[1].toInt());
    t.styles = StylesFrom(root.value(QStringLiteral("style")));
    t.caption = root.value(QStringLiteral("caption")).toString();
    const QJsonObject font = root.value(QStringLiteral("font")).toObject();
    if (!font.isEmpty()) {
        // A missing font name or size keeps the DialogTemplate's own default.
        t.fontName = font.value(QStringLiteral("name")).toString(t.fontName);
        t.fontPoints = font.value(QStringLiteral("points")).toInt(t.fontPoints);
    }
    for (const QJsonValue& v : root.value(QStringLiteral("controls")).toArray()) {
        const QJsonObject o = v.toObject();
        ControlTemplate c;
        // -1 is the id of a control with none, and DispatchCommand ignores it.
        c.id = o.value(QStringLiteral("id")).toInt(-1);
        c.kind = o.value(QStringLiteral("kind")).toString();
        c.text = o.value(QStringLiteral("text")).toString();
        c.rect = RectFrom(o.value(QStringLiteral("rect")));
        c.styles = StylesFrom(o.value(QStringLiteral("style")));
        c.image = o.value(QStringLiteral("image")).toInt();
        // isValid needs a width and height of at least 1, so a zero-sized rect is rejected.
        if (c.kind.isEmpty() || !c.rect.isValid()) {
            if (error) *error = QStringLiteral("control %1 needs a kind and a rect").arg(c.id);
            return false;
        }
        t.controls.push_back(c);
    }
    result = t;
    return true;
}

bool LoadDialogTemplate(int id, DialogTemplate& result) {
    QByteArray data;
    // Example: template 101 is read from ":/res/dialogs/101.json" under the default root.
    const QString path = Root() + QStringLiteral("/dialogs/%1.json").arg(id);
    QString error;
    if (!ReadResource(path, data)) {
        std::fprintf(stderr, "dialog template %d not found (%s)\n", id, qPrintable(path));
        return false;
    }
    if (!ParseDialogTemplate(data, result, &error)) {
        std::fprintf(stderr, "dialog template %d is malformed: %s\n", id, qPrintable(error));
        return false;
    }
    return true;
}

// A horizontal dialog unit is a quarter of kBaseUnitX pixels, and a vertical one is an eighth of
// kBaseUnitY.
int DluToPixelsX(int units) { return MulDivRounded(units, kBaseUnitX, 4); }
int DluToPixelsY(int units) { return MulDivRounded(units, kBaseUnitY, 8); }

// The edges are converted rather than the width, so a control ending at unit 50 and one starting
// at 50 meet on the same pixel whatever the rounding.
QRect DluToPixels(const QRect& units) {
    const int left = DluToPixelsX(units.x());
    const int top = DluToPixelsY(units.y());
    const int right = DluToPixelsX(units.x() + units.width());
    const int bottom = DluToPixelsY(units.y() + units.height());
    return QRect(left, top, right - left, bottom - top);
}

QSize DluToPixels(const QSize& units) { return QSize(DluToPixelsX(units.width()), DluToPixelsY(units.height())); }

QFont DialogFont() {
    // A narrow sans-serif face keeps texts inside rectangles laid out for the
    // classic 8-point dialog font; 11 pixels is 8 points at 96 DPI.
    QFont font;
    // The first installed family in the list is used.
    font.setFamilies({QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
    font.setPixelSize(11);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QFont BoldFont(const QFont& font) {
    QFont bold(font);
    bold.setWeight(QFont::Bold);  // 700
    return bold;
}

// A missing file gives a null pixmap, which CreateControl treats as having no image.
QPixmap LoadBitmap(int id) { return QPixmap(Root() + QStringLiteral("/images/bitmap-%1.png").arg(id)); }

QIcon LoadIcon(int id) { return QIcon(Root() + QStringLiteral("/images/icon-%1.png").arg(id)); }

QPixmap LoadAnimationStrip(int id) { return QPixmap(Root() + QStringLiteral("/images/avi-%1.png").arg(id)); }

// This returns null when the file is absent or the index is out of range. Malformed JSON yields no
// popups and so also null. Each item's id is stored in its action's data.
std::unique_ptr<QMenu> LoadPopupMenu(int menuId, int popupIndex, QWidget* parent) {
    QByteArray data;
    if (!ReadResource(Root() + QStringLiteral("/menus/%1.json").arg(menuId), data)) return nullptr;
    const QJsonArray popups = QJsonDocument::fromJson(data).object().value(QStringLiteral("popups")).toArray();
    if (popupIndex < 0 || popupIndex >= popups.size()) return nullptr;
    const QJsonObject popup = popups[popupIndex].toObject();
    auto menu = std::make_unique<QMenu>(popup.value(QStringLiteral("text")).toString(), parent);
    for (const QJsonValue& v : popup.value(QStringLiteral("items")).toArray()) {
        const QJsonObject item = v.toObject();
        if (item.value(QStringLiteral("separator")).toBool()) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(item.value(QStringLiteral("text")).toString());
        action->setData(item.value(QStringLiteral("id")).toInt());
    }
    return menu;
}

int TrackPopupMenu(QMenu* menu, const QPoint& screenPoint) {
    if (!menu) return 0;
    QAction* chosen = menu->exec(screenPoint);
    // The result is 0 when the menu is dismissed or null, the same as for an item whose id is 0 or
    // missing.
    return chosen ? chosen->data().toInt() : 0;
}

}  // namespace platform
