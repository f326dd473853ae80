// Draws the program's images into res/images: banner parts, logo, icons, the
// About background and the progress animation strip. Run by draw-images.sh;
// the PNGs it writes are committed.
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QRadialGradient>
#include <cmath>
#include <cstdio>

namespace {

// Output folder for every image, set by main from the first argument or the current folder; Save
// joins it with each file name.
QString g_dir;

// Writes a PNG; a failure is reported on stderr and the remaining images are still drawn.
void Save(const QImage& image, const QString& name) {
    const QString path = g_dir + QLatin1Char('/') + name;
    if (!image.save(path, "PNG")) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

// A 32-bit image with alpha, filled with fill, which is transparent unless given.
QImage Blank(int w, int h, QColor fill = Qt::transparent) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(fill);
    return image;
}

// The banner's colour at a row: a deep blue at the top fading to a lighter
// blue, the same in every column so that the right part can be stretched.
QColor BannerColor(int y, int height) {
    // t runs from 0 on the first row to 1 on the last: with height 78, row 38 gives t = 38/77 ≈
    // 0.49 and about RGB(58, 106, 179).
    const double t = static_cast<double>(y) / (height - 1);
    const QColor top(31, 73, 145), bottom(86, 140, 214);
    return QColor::fromRgbF(top.redF() + (bottom.redF() - top.redF()) * t,
                            top.greenF() + (bottom.greenF() - top.greenF()) * t,
                            top.blueF() + (bottom.blueF() - top.blueF()) * t);
}

// Paints each row with the banner colour of row y + yOffset, so a piece cut from the banner at
// that offset matches it; DrawLogo uses offset 18 of a 78-row banner.
void FillBanner(QImage& image, int yOffset, int bannerHeight) {
    QPainter p(&image);
    for (int y = 0; y < image.height(); ++y) {
        p.setPen(BannerColor(y + yOffset, bannerHeight));
        p.drawLine(0, y, image.width() - 1, y);
    }
}

QFont Font(int pixels, bool bold) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

// A sheet of paper with a folded corner.
void DrawPage(QPainter& p, QRectF r, QColor paper, QColor edge) {
    // The fold is 30 percent of the width, cut off the top-right corner; for a 30-wide page it is
    // 9 pixels.
    const double fold = r.width() * 0.3;
    QPainterPath path;
    path.moveTo(r.topLeft());
    path.lineTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.bottomRight());
    path.lineTo(r.bottomLeft());
    path.closeSubpath();
    p.setPen(QPen(edge, 1));
    p.setBrush(paper);
    p.drawPath(path);
    QPainterPath corner;
    corner.moveTo(r.right() - fold, r.top());
    corner.lineTo(r.right() - fold, r.top() + fold);
    corner.lineTo(r.right(), r.top() + fold);
    corner.closeSubpath();
    p.setBrush(edge.lighter(150));
    p.drawPath(corner);
    p.setPen(QPen(edge.lighter(130), 1));
    // Ruled lines every 4 pixels below the fold, inset 3 at the left and 4 at the right; the page
    // at 14,14 sized 30 by 40 gets seven lines, at y 26 to 50.
    for (double y = r.top() + fold + 3; y < r.bottom() - 3; y += 4)
        p.drawLine(QPointF(r.left() + 3, y), QPointF(r.right() - 4, y));
}

void DrawBannerLeft() {
    QImage image = Blank(275, 78);
    FillBanner(image, 0, 78);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Two pages coming apart: split and merge.
    DrawPage(p, QRectF(14, 14, 30, 40), QColor(255, 255, 255), QColor(120, 150, 200));
    // Drawn second, the orange page overlaps the white one below and to its right.
    DrawPage(p, QRectF(30, 24, 30, 40), QColor(255, 244, 222), QColor(230, 140, 40));
    p.setPen(Qt::white);
    p.setFont(Font(19, true));
    p.drawText(QRectF(72, 12, 200, 26), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("PDF Split & Merge"));
    p.setFont(Font(11, false));
    p.setPen(QColor(214, 229, 250));
    p.drawText(QRectF(73, 40, 200, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Split one file, or merge many"));
    // The banner is opaque, so dropping alpha for RGB888 loses nothing.
    Save(image.convertToFormat(QImage::Format_RGB888), QStringLiteral("bitmap-140.png"));
}

void DrawBannerRight() {
    // Only the gradient, over the same 78 rows as the left part, so the two join without a seam.
    QImage image = Blank(135, 78);
    FillBanner(image, 0, 78);
    Save(image.convertToFormat(QImage::Format_RGB888), QStringLiteral("bitmap-142.png"));
}

// The logo stands on the banner at 18 pixels from its top.
void DrawLogo() {
    QImage image = Blank(144, 47);
    FillBanner(image, 18, 78);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient's centre sits 2 pixels above the disc's centre and reaches past its 16-pixel
    // radius, lighting the disc from above.
    QRadialGradient g(QPointF(23, 21), 18);
    g.setColorAt(0, QColor(255, 196, 87));
    g.setColorAt(1, QColor(232, 118, 22));
    p.setBrush(g);
    p.setPen(QPen(QColor(255, 255, 255), 2));
    p.drawEllipse(QPointF(23, 23), 16, 16);
    p.setPen(QPen(QColor(255, 255, 255), 3, Qt::SolidLine, Qt::RoundCap));
    // Angles are in sixteenths of a degree: the arc starts at 30 degrees and runs 300, leaving a
    // 60-degree gap facing right, concentric with the disc at radius 8.
    p.drawArc(QRectF(15, 15, 16, 16), 30 * 16, 300 * 16);
    p.setPen(Qt::white);
    p.setFont(Font(19, true));
    p.drawText(QRectF(45, 4, 99, 28), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Ombrix"));
    p.setFont(Font(9, false));
    p.setPen(QColor(220, 233, 252));
    p.drawText(QRectF(46, 29, 98, 14), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("PDF tools"));
    // Kept at 24 bits: a palette of 256 colours would shift the banner's
    // gradient behind the logo.
    Save(image.convertToFormat(QImage::Format_RGB888), QStringLiteral("bitmap-154.png"));
}

void DrawAppIcon(int size, const QString& name) {
    QImage image = Blank(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Shapes are laid out on a 32-unit grid and scaled to size; the three strokes below form an
    // arrow pointing right at (12, 28).
    p.scale(size / 32.0, size / 32.0);
    DrawPage(p, QRectF(3, 2, 17, 22), QColor(255, 255, 255), QColor(60, 100, 170));
    DrawPage(p, QRectF(12, 8, 17, 22), QColor(255, 244, 222), QColor(220, 120, 30));
    p.setPen(QPen(QColor(31, 73, 145), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(6, 28), QPointF(12, 28));
    p.drawLine(QPointF(9.5, 25.5), QPointF(12, 28));
    p.drawLine(QPointF(9.5, 30.5), QPointF(12, 28));
    // Saved as ARGB, keeping the transparent background.
    Save(image, name);
}

void DrawAboutBackground() {
    QImage image = Blank(345, 275, Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient band(0, 0, 0, 70);
    band.setColorAt(0, QColor(31, 73, 145));
    band.setColorAt(1, QColor(86, 140, 214));
    p.fillRect(QRect(0, 0, 345, 70), band);
    QPainterPath wave;
    wave.moveTo(0, 70);
    // The curve runs from y 70 on the left to 74 on the right and is closed along y 60, so it
    // fills down to the curve with the band's bottom colour, giving the band a wavy lower edge.
    wave.cubicTo(90, 86, 230, 56, 345, 74);
    wave.lineTo(345, 60);
    wave.lineTo(0, 60);
    wave.closeSubpath();
    p.fillPath(wave, QColor(86, 140, 214));
    p.setPen(Qt::white);
    p.setFont(Font(20, true));
    p.drawText(QRectF(16, 8, 320, 30), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Ombrix"));
    p.setFont(Font(12, false));
    p.setPen(QColor(220, 233, 252));
    p.drawText(QRectF(17, 36, 320, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("PDF Split and Merge"));
    QLinearGradient foot(0, 250, 0, 275);
    foot.setColorAt(0, QColor(255, 255, 255));
    foot.setColorAt(1, QColor(218, 223, 234));
    // A soft grey fade across the bottom 25 rows.
    p.fillRect(QRect(0, 250, 345, 25), foot);
    Save(image.convertToFormat(QImage::Format_RGB888), QStringLiteral("bitmap-179.png"));
}

// 20 frames of 40 x 40: a blue disc in an orange ring, an orange sector
// turning inside it.
void DrawAnimation() {
    const int frames = 20, size = 40;
    // One strip of frames side by side, 800 by 40.
    QImage strip = Blank(frames * size, size);
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < frames; ++i) {
        p.save();
        // Each frame is drawn around its own centre; save and restore undo the translation before
        // the next.
        p.translate(i * size + size / 2.0, size / 2.0);
        QRadialGradient disc(QPointF(-5, -5), 22);
        disc.setColorAt(0, QColor(120, 170, 235));
        disc.setColorAt(1, QColor(28, 72, 150));
        // A pen of 3 on radius 17 reaches 18.5 pixels, inside the frame's 20-pixel half width.
        p.setPen(QPen(QColor(240, 140, 30), 3));
        p.setBrush(disc);
        p.drawEllipse(QPointF(0, 0), 17, 17);
        // Each frame steps 18 degrees: frame 0 starts at the top (90), frame 5 at 0; the negative
        // 70-degree sweep runs clockwise, and a frame 20 would repeat frame 0, so the strip loops.
        const double start = 90.0 - i * (360.0 / frames);
        QPainterPath sector;
        sector.moveTo(0, 0);
        sector.arcTo(QRectF(-12, -12, 24, 24), start, -70);
        sector.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 170, 60));
        p.drawPath(sector);
        p.setBrush(QColor(255, 255, 255));
        p.drawEllipse(QPointF(0, 0), 3, 3);
        p.restore();
    }
    Save(strip, QStringLiteral("avi-166.png"));
}

// The help button's image: a question mark on a round badge; the yellow
// RGB(255, 235, 139) around it is the transparent colour.
void DrawHelpBitmap() {
    QImage image = Blank(16, 16, QColor(255, 235, 139));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(40, 100, 190));
    p.setPen(QPen(QColor(20, 60, 130), 1));
    p.drawEllipse(QRectF(1, 1, 14, 14));
    p.setPen(Qt::white);
    p.setFont(Font(11, true));
    p.drawText(QRectF(1, 1, 14, 14), Qt::AlignCenter, QStringLiteral("?"));
    // Painting is finished before the image is written.
    p.end();
    // The key colour must stay exact: no antialiased blends into it at the edge.
    Save(image, QStringLiteral("bitmap-157.png"));
}

void DrawInfoIcon() {
    QImage image = Blank(32, 32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(40, 110, 200));
    p.setPen(QPen(QColor(20, 60, 130), 1));
    p.drawEllipse(QRectF(2, 2, 28, 28));
    p.setPen(Qt::white);
    p.setFont(Font(20, true));
    p.drawText(QRectF(2, 2, 28, 28), Qt::AlignCenter, QStringLiteral("i"));
    Save(image, QStringLiteral("icon-152.png"));
}

void DrawArrowIcon(bool up, const QString& name) {
    QImage image = Blank(16, 16);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(46, 160, 67));
    p.setPen(QPen(QColor(24, 110, 40), 1));
    p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    QPolygonF arrow;
    // Tip at y 3.5, head 3.5 to 12.5 wide at y 8.5, shaft 6.2 to 9.8 down to y 12.5; the down
    // arrow mirrors it about y 8.
    if (up)
        arrow << QPointF(8, 3.5) << QPointF(12.5, 8.5) << QPointF(9.8, 8.5) << QPointF(9.8, 12.5)
              << QPointF(6.2, 12.5) << QPointF(6.2, 8.5) << QPointF(3.5, 8.5);
    else
        arrow << QPointF(8, 12.5) << QPointF(12.5, 7.5) << QPointF(9.8, 7.5) << QPointF(9.8, 3.5)
              << QPointF(6.2, 3.5) << QPointF(6.2, 7.5) << QPointF(3.5, 7.5);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPolygon(arrow);
    Save(image, name);
}

}  // namespace

int main(int argc, char** argv) {
    // A QGuiApplication must exist before fonts can be used to draw text.
    QGuiApplication app(argc, argv);
    g_dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    DrawBannerLeft();
    DrawBannerRight();
    DrawLogo();
    DrawAppIcon(32, QStringLiteral("icon-156.png"));
    DrawAboutBackground();
    DrawAnimation();
    DrawHelpBitmap();
    DrawInfoIcon();
    DrawArrowIcon(true, QStringLiteral("icon-176.png"));
    DrawArrowIcon(false, QStringLiteral("icon-177.png"));
    return 0;
}
