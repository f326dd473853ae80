// The template controls: statics, pictures, buttons, the animation control,
// the report list and the grid.
#include "platform/ui/Controls.h"

#include <QApplication>
#include <QBitmap>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QTextLayout>
#include <QTextOption>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "platform/ui/DialogTemplate.h"

namespace platform {

// ---------------------------------------------------------------- StaticText

StaticText::StaticText(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
}

void StaticText::SetText(const QString& text) {
    if (text == m_text) return;
    m_text = text;
    FitToText();
    update();
}

void StaticText::SetGrowToText(int templateWidth) {
    m_growFromWidth = templateWidth;
    FitToText();
}

void StaticText::FitToText() {
    // Only single-line text is fitted, and the width never drops below the template width: with a
    // template width of 100 and text measuring 139 pixels the control becomes 140 wide, and
    // returns to 100 when shorter text comes. Mnemonic marks are not measured, as PlainText
    // removes them.
    if (m_growFromWidth < 0 || m_text.contains(QLatin1Char('\n'))) return;
    const int needed = QFontMetrics(font()).horizontalAdvance(PlainText()) + 1;
    const int w = std::max(m_growFromWidth, needed);
    if (w != width()) resize(w, height());
}

void StaticText::SetWrapAnywhere(bool wrapAnywhere) {
    m_wrapAnywhere = wrapAnywhere;
    update();
}

// A sunken control keeps its text 2 pixels clear of the sides and 1 of the top and bottom, inside
// the frame that paintEvent draws.
QRect StaticText::TextArea() const { return m_sunken ? rect().adjusted(2, 1, -2, -1) : rect(); }

QTextOption StaticText::WrapOption() const {
    QTextOption option(m_alignment | Qt::AlignTop);
    // Tab stops every eight average characters, as the system's text drawing does.
    option.setTabStopDistance(8 * QFontMetrics(font()).averageCharWidth());
    // An elided text is already cut to one line, so wrapping is turned off; otherwise lines break
    // at words, or inside a word too long for the line when wrap-anywhere is on.
    if (m_ellipsis != Ellipsis::None)
        option.setWrapMode(QTextOption::NoWrap);
    else
        option.setWrapMode(m_wrapAnywhere ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::WordWrap);
    return option;
}

int StaticText::HeightForText() const {
    // Laid out as the painter lays out the text it draws: a line feed ends a line.
    QString text = m_ellipsis == Ellipsis::None ? PlainText() : DisplayedText();
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, font());
    layout.setTextOption(WrapOption());
    const qreal width = TextArea().width();
    qreal height = 0;
    layout.beginLayout();
    // Each line takes the full width of the text area and is stacked below the previous one,
    // leading first; the total is later rounded up (31.2 becomes 32) before a sunken control's 2
    // frame pixels are added.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        height += line.leading();
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    // The frame of a sunken control lies around the text area.
    return static_cast<int>(std::ceil(height)) + rect().height() - TextArea().height();
}

void StaticText::SetAlignment(Qt::Alignment alignment) { m_alignment = alignment; update(); }
void StaticText::SetEllipsis(Ellipsis ellipsis) { m_ellipsis = ellipsis; update(); }
void StaticText::SetNoPrefix(bool noPrefix) { m_noPrefix = noPrefix; update(); }
void StaticText::SetNotify(bool notify) { m_notify = notify; }
void StaticText::SetTextColor(const QColor& color) { m_textColor = color; update(); }
void StaticText::SetBackgroundColor(const QColor& color) { m_background = color; update(); }
void StaticText::SetSunken(bool sunken) { m_sunken = sunken; update(); }

QColor StaticText::TextColor() const {
    // A valid colour from SetTextColor wins; otherwise the palette's window text of the Disabled
    // group is used while the control is disabled, so disabled text looks greyed.
    if (m_textColor.isValid()) return m_textColor;
    return palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
}

QString StaticText::PlainText() const {
    if (m_noPrefix) return m_text;
    // '&' marks a mnemonic, "&&" is a literal '&'.
    QString out;
    out.reserve(m_text.size());
    for (int i = 0; i < m_text.size(); ++i) {
        // "Save && E&xit" shows as "Save & Exit"; a lone '&' at the end is dropped.
        if (m_text[i] == QLatin1Char('&')) {
            if (i + 1 < m_text.size() && m_text[i + 1] == QLatin1Char('&')) {
                out += QLatin1Char('&');
                ++i;
            }
            continue;
        }
        out += m_text[i];
    }
    return out;
}

QString ElideText(const QString& text, const QFontMetrics& metrics, int width, StaticText::Ellipsis mode) {
    if (mode == StaticText::Ellipsis::None || metrics.horizontalAdvance(text) <= width) return text;
    const QString dots = QStringLiteral("...");
    // Path mode lets Qt cut out the middle; Word mode drops whole trailing words; when no word
    // boundary fits, the text is cut character by character, down to the dots alone if even one
    // character does not fit.
    if (mode == StaticText::Ellipsis::Path) return metrics.elidedText(text, Qt::ElideMiddle, width);
    if (mode == StaticText::Ellipsis::Word) {
        // The longest run of whole words that fits with the dots.
        for (int i = text.size() - 1; i > 0; --i) {
            // Scans back from the end for spaces: for "one two three" it tries "one two..." first,
            // then "one...", and falls through to the character cut when neither fits.
            if (text[i] != QLatin1Char(' ')) continue;
            const QString head = text.left(i);
            if (metrics.horizontalAdvance(head + dots) <= width) return head + dots;
        }
    }
    // Characters are removed from the end one at a time until the rest plus the dots fits the
    // width.
    int n = text.size();
    while (n > 0 && metrics.horizontalAdvance(text.left(n) + dots) > width) --n;
    return text.left(n) + dots;
}

QString StaticText::DisplayedText() const {
    const QString plain = PlainText();
    if (m_ellipsis == Ellipsis::None) return plain;
    return ElideText(plain, QFontMetrics(font()), width(), m_ellipsis);
}

void StaticText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_background.isValid()) painter.fillRect(rect(), m_background);
    // The sunken frame is drawn in the palette's Mid colour along the inner edge, one pixel in
    // from the right and bottom so it stays inside the widget.
    if (m_sunken) {
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    painter.setFont(font());
    painter.setPen(TextColor());
    painter.drawText(QRectF(TextArea()), m_ellipsis == Ellipsis::None ? PlainText() : DisplayedText(), WrapOption());
}

void StaticText::mouseReleaseEvent(QMouseEvent* event) {
    // Only a left-button release still inside the control emits clicked, so dragging off before
    // releasing cancels the click; other releases go to the default handling.
    if (m_notify && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void StaticText::changeEvent(QEvent* event) {
    // A font change alters the text width and so refits it; an enabled change repaints because
    // TextColor then picks a different palette group.
    if (event->type() == QEvent::FontChange) FitToText();
    if (event->type() == QEvent::FontChange || event->type() == QEvent::EnabledChange) update();
    QWidget::changeEvent(event);
}

// ------------------------------------------------------------------ GroupBox

GroupBox::GroupBox(const QString& title, QWidget* parent) : QWidget(parent), m_title(title) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GroupBox::SetTitle(const QString& title) {
    m_title = title;
    update();
}

void GroupBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFontMetrics metrics(font());
    // The frame's top edge lies at half the font height so the title sits centred on the line; the
    // half-pixel offsets put the antialiased one-pixel line on pixel centres.
    const int lineY = metrics.height() / 2;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(141, 178, 227));
    painter.drawRoundedRect(QRectF(0.5, lineY + 0.5, width() - 1, height() - lineY - 1), 3, 3);
    if (m_title.isEmpty()) return;
    QString title = m_title;
    title.remove(QLatin1Char('&'));
    // The title's background fill, starting 8 pixels in and 4 wider than the text, hides the frame
    // line behind it; its width is capped so it stays 8 pixels clear of the right edge as well.
    const QRect text(8, 0, std::min(metrics.horizontalAdvance(title) + 4, width() - 16), metrics.height());
    painter.fillRect(text, palette().color(QPalette::Window));
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(text.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, title);
}

// ------------------------------------------------------------- PictureStatic

PictureStatic::PictureStatic(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::NoFocus); }

void PictureStatic::SetPixmap(const QPixmap& pixmap) {
    m_pixmap = pixmap;
    update();
}

void PictureStatic::paintEvent(QPaintEvent*) {
    if (m_pixmap.isNull()) return;
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_pixmap);
}

void PictureStatic::mouseReleaseEvent(QMouseEvent* event) {
    if (m_notify && event->button() == Qt::LeftButton) {
        emit clicked();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// ---------------------------------------------------------------- PushButton

bool PushButton::s_themed = false;

PushButton::PushButton(QWidget* parent) : QPushButton(parent) {}

QPixmap PushButton::WithTransparentColor(const QPixmap& image, const QColor& key) {
    if (image.isNull() || !key.isValid()) return image;
    QImage img = image.toImage().convertToFormat(QImage::Format_ARGB32);
    // Colour keying compares only the red, green and blue bits, ignoring alpha; each matching
    // pixel becomes 0, fully transparent: with a magenta key, 0xFFFF00FF is cleared.
    const QRgb keyRgb = key.rgb() & 0xFFFFFF;
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if ((line[x] & 0xFFFFFF) == keyRgb) line[x] = 0;
    }
    return QPixmap::fromImage(img);
}

void PushButton::SetBitmaps(const QPixmap& imageIn, const QColor& transparentIn, const QPixmap& imageOut,
                            const QColor& transparentOut) {
    // The in image is shown while the pointer is over the button and the out image otherwise; with
    // no out image given, the in image and its key serve for both states.
    m_imageIn = WithTransparentColor(imageIn, transparentIn);
    m_imageOut = WithTransparentColor(imageOut.isNull() ? imageIn : imageOut,
                                      imageOut.isNull() ? transparentIn : transparentOut);
    update();
}

void PushButton::DrawBorder(bool border) { m_border = border; update(); }

void PushButton::SetColor(ColorIndex index, const QColor& color) {
    if (index >= 0 && index < 6) m_colors[index] = color;
    update();
}

QPixmap PushButton::ImageShown() const { return m_hover ? m_imageIn : m_imageOut; }

void PushButton::enterEvent(QEnterEvent* event) {
    m_hover = true;
    update();
    QPushButton::enterEvent(event);
}

void PushButton::leaveEvent(QEvent* event) {
    m_hover = false;
    update();
    QPushButton::leaveEvent(event);
}

void PushButton::paintEvent(QPaintEvent* event) {
    if (!IsBitmapButton()) {
        QPushButton::paintEvent(event);
        return;
    }
    QPainter painter(this);
    // An invalid colour leaves that state's background unpainted; a valid focus colour overrides
    // both hover colours while the button has focus.
    QColor back = m_hover ? m_colors[BkColorIn] : m_colors[BkColorOut];
    if (hasFocus() && m_colors[BkColorFocus].isValid()) back = m_colors[BkColorFocus];
    if (back.isValid()) painter.fillRect(rect(), back);
    if (m_border) {
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    const QPixmap image = ImageShown();
    // The image is centred, or put 2 pixels from the right edge when the button has text and the
    // image is aligned right, and shifts 1 pixel down and right while pressed.
    QRect target(QPoint(0, 0), image.size());
    target.moveCenter(rect().center());
    if (!text().isEmpty() && m_imageAlign == ImageRight) target.moveRight(rect().right() - 2);
    if (isDown()) target.translate(1, 1);
    painter.drawPixmap(target.topLeft(), image);
    if (!text().isEmpty()) {
        // Text is centred over the whole button, on top of the image, with its mnemonic
        // underlined; an unset foreground falls back to the palette's button text colour.
        QColor fore = m_hover ? m_colors[FgColorIn] : m_colors[FgColorOut];
        painter.setPen(fore.isValid() ? fore : palette().color(QPalette::ButtonText));
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextShowMnemonic, text());
    }
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(2, 2, -2, -2);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

// ---------------------------------------------------------------- MenuButton

namespace {
// Width of the strip at the right edge that holds the arrow and opens the menu.
constexpr int kArrowWidth = 16;
}

MenuButton::MenuButton(QWidget* parent) : PushButton(parent) {}

QRect MenuButton::ArrowRect() const { return QRect(width() - kArrowWidth, 0, kArrowWidth, height()); }

// The whole rectangle counts as the button; presses on the arrow strip are taken by
// mousePressEvent before the base class sees them.
bool MenuButton::hitButton(const QPoint& pos) const { return rect().contains(pos); }

void MenuButton::ShowMenu() {
    m_nMenuResult = 0;
    if (m_menu) {
        setDown(true);
        // The menu opens at the bottom left corner, or at the top right corner for a right arrow;
        // the button is drawn pressed while TrackPopupMenu runs.
        const QPoint below = mapToGlobal(m_rightArrow ? QPoint(width(), 0) : QPoint(0, height()));
        m_nMenuResult = TrackPopupMenu(m_menu, below);
        setDown(false);
    }
    // A menu closed without a choice was the whole press: reporting it as a
    // click would show the menu a second time.
    if (m_menu == nullptr || m_nMenuResult != 0) emit clicked(false);
}

void MenuButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && ArrowRect().contains(event->position().toPoint())) {
        ShowMenu();
        return;
    }
    // A press on the body clears the last menu result, so a handler of clicked can tell a plain
    // click (0) from a menu choice.
    m_nMenuResult = 0;
    PushButton::mousePressEvent(event);
}

void MenuButton::mouseReleaseEvent(QMouseEvent* event) {
    m_nMenuResult = 0;
    PushButton::mouseReleaseEvent(event);
}

void MenuButton::keyPressEvent(QKeyEvent* event) {
    // Down without modifiers opens the menu from the keyboard; other keys clear the result and get
    // the normal handling.
    if (event->key() == Qt::Key_Down && event->modifiers() == Qt::NoModifier) {
        ShowMenu();
        return;
    }
    m_nMenuResult = 0;
    PushButton::keyPressEvent(event);
}

void MenuButton::paintEvent(QPaintEvent* event) {
    PushButton::paintEvent(event);
    QPainter painter(this);
    const QRect arrow = ArrowRect();
    painter.setPen(palette().color(QPalette::Mid));
    // A separator line, inset 4 pixels at the top and 5 at the bottom, divides the arrow strip
    // from the body; the triangle is 8 by 4 pixels pointing down, or 4 by 8 pointing right,
    // centred a pixel right of the strip's middle.
    painter.drawLine(arrow.left(), 4, arrow.left(), height() - 5);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    const QPointF c = QRectF(arrow).center() + QPointF(1, 0);
    QPolygonF triangle;
    if (m_rightArrow)
        triangle << c + QPointF(-2, -4) << c + QPointF(2, 0) << c + QPointF(-2, 4);
    else
        triangle << c + QPointF(-4, -2) << c + QPointF(4, -2) << c + QPointF(0, 2);
    painter.drawPolygon(triangle);
}

// --------------------------------------------------------------- RadioButton

RadioButton::RadioButton(QWidget* parent) : QRadioButton(parent) { setAutoExclusive(false); }

void RadioButton::SetGrowToText(int templateWidth) {
    m_growFromWidth = templateWidth;
    FitToText();
}

void RadioButton::FitToText() {
    if (m_growFromWidth < 0) return;
    // The size hint takes in the indicator as well as the text; the template width stays the
    // minimum.
    const int w = std::max(m_growFromWidth, sizeHint().width());
    if (w != width()) resize(w, height());
}

void RadioButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) FitToText();
    QRadioButton::changeEvent(event);
}

void RadioButton::nextCheckState() {
    // An automatic one checks itself (its exclusive group keeps it checked
    // and unchecks the others); a plain one is left to the dialog.
    if (m_automatic) QRadioButton::nextCheckState();
}

void RadioButton::keyPressEvent(QKeyEvent* event) {
    // Some desktop themes make Enter press the focused button of any kind;
    // on a radio button it belongs to the dialog's default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Ignoring the event passes it up to the parent widgets, where the dialog can act on it.
        event->ignore();
        return;
    }
    QRadioButton::keyPressEvent(event);
}

// ------------------------------------------------------------- AnimationCtrl

AnimationCtrl::AnimationCtrl(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    // Each timer tick moves to the next frame.
    connect(&m_timer, &QTimer::timeout, this, [this] { Advance(); });
}

bool AnimationCtrl::Open(int animationId, int frameCount, int frameMicroseconds) {
    return Open(LoadAnimationStrip(animationId), frameCount, frameMicroseconds);
}

bool AnimationCtrl::Open(const QPixmap& strip, int frameCount, int frameMicroseconds) {
    // Stopping first keeps a running timer from advancing through frames that are about to be
    // cleared; on failure the control is left with no frames.
    Stop();
    m_frames.clear();
    m_frame = 0;
    if (strip.isNull() || frameCount <= 0 || strip.width() % frameCount != 0) return false;
    // A horizontal strip is cut into frames of equal width: 480 pixels with 8 frames gives
    // 60-pixel frames, while 482 pixels would fail for not dividing evenly.
    const int w = strip.width() / frameCount;
    for (int i = 0; i < frameCount; ++i) m_frames.push_back(strip.copy(i * w, 0, w, strip.height()));
    // Microseconds round to the nearest millisecond, at least 1: 66667 gives 67 ms and 300 gives 1
    // ms.
    m_timer.setInterval(std::max(1, (frameMicroseconds + 500) / 1000));
    update();
    return true;
}

bool AnimationCtrl::Play(int from, int to, int repeat) {
    if (m_frames.empty()) return false;
    const int last = FrameCount() - 1;
    m_from = std::clamp(from, 0, last);
    // A negative end means the last frame; otherwise the end is clamped between the start and the
    // last frame.
    m_to = to < 0 ? last : std::clamp(to, m_from, last);
    // repeat counts passes through the range: 2 over frames 0 to 3 shows 0 1 2 3 0 1 2 3 and stops
    // on frame 3; 0 or a negative count loops until Stop.
    m_repeatsLeft = repeat;
    m_frame = m_from;
    m_framesShown = 1;
    m_timer.start();
    update();
    return true;
}

void AnimationCtrl::Stop() { m_timer.stop(); }

void AnimationCtrl::Advance() {
    if (m_frame < m_to) {
        ++m_frame;
    } else {
        // At the end of the range, a counted run that reaches zero stops and leaves its last frame
        // shown; otherwise the range starts over.
        if (m_repeatsLeft > 0 && --m_repeatsLeft == 0) {
            Stop();
            return;
        }
        m_frame = m_from;
    }
    ++m_framesShown;
    update();
}

void AnimationCtrl::paintEvent(QPaintEvent*) {
    if (m_frames.empty()) return;
    QPainter painter(this);
    const QPixmap& frame = m_frames[static_cast<size_t>(m_frame)];
    QRect target(QPoint(0, 0), frame.size());
    target.moveCenter(rect().center());
    painter.drawPixmap(target.topLeft(), frame);
}

// ---------------------------------------------------- tables of text cells

namespace {

// The room that the view's item drawing leaves beside a cell's text, on each
// side.
int CellTextMargin(const QTableWidget& view) {
    return view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
}

QFont CellFont(const QTableWidget& view, const QTableWidgetItem& item) {
    const QVariant font = item.data(Qt::FontRole);
    return font.isValid() ? font.value<QFont>() : view.font();
}

// The width that the cell needs to show its text whole.
int CellTextWidth(const QTableWidget& view, const QTableWidgetItem& item) {
    return QFontMetrics(CellFont(view, item)).horizontalAdvance(item.text()) + 2 * CellTextMargin(view) + 1;
}

// Answers a tooltip request of the view's viewport with the cell's tooltip.
bool ShowCellToolTip(QTableWidget& view, QEvent* event) {
    if (event->type() != QEvent::ToolTip) return false;
    const auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = view.indexAt(help->pos());
    const QString tip = index.isValid() ? CellToolTipText(view, index.row(), index.column()) : QString();
    // Every tooltip request is answered here and true returned even when there is no tip, so the
    // view's own tooltip handling never runs for it; a cell with no tip hides any tip still shown.
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), tip, view.viewport(), view.visualRect(index));
    return true;
}

}  // namespace

QString CellToolTipText(const QTableWidget& view, int row, int column) {
    const QTableWidgetItem* it = view.item(row, column);
    if (!it) return {};
    // An explicit tooltip wins; otherwise the cell's text is offered only when it is cut off: text
    // needing 120 pixels in an 80-pixel column becomes its own tip, while text that fits gets
    // none.
    if (!it->toolTip().isEmpty()) return it->toolTip();
    if (it->text().isEmpty() || CellTextWidth(view, *it) <= view.columnWidth(column)) return {};
    return it->text();
}

// ------------------------------------------------------------------ ListView

ListView::ListView(QWidget* parent) : QTableWidget(parent) {
    // A read-only, single-selection list without grid lines or wrapping, its rows 4 pixels taller
    // than the font.
    verticalHeader()->hide();
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setShowGrid(false);
    setWordWrap(false);
    verticalHeader()->setDefaultSectionSize(QFontMetrics(font()).height() + 4);
}

int ListView::InsertColumn(int index, const QString& title, int alignment, int width) {
    // Out-of-range indexes are clamped, so -1 inserts first and a large one appends; the index
    // actually used is returned.
    index = std::clamp(index, 0, columnCount());
    insertColumn(index);
    auto* header = new QTableWidgetItem(title);
    header->setTextAlignment(Qt::Alignment(alignment) | Qt::AlignVCenter);
    setHorizontalHeaderItem(index, header);
    setColumnWidth(index, width);
    return index;
}

int ListView::InsertItem(int row, const QString& text) {
    row = std::clamp(row, 0, rowCount());
    insertRow(row);
    setItem(row, 0, new QTableWidgetItem(text));
    return row;
}

void ListView::SetItemText(int row, int column, const QString& text) {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return;
    if (QTableWidgetItem* it = item(row, column))
        it->setText(text);
    else
        setItem(row, column, new QTableWidgetItem(text));
}

QString ListView::GetItemText(int row, int column) const {
    const QTableWidgetItem* it = item(row, column);
    return it ? it->text() : QString();
}

void ListView::SetFullRowSelect(bool on) {
    setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

void ListView::FitColumnToView(int column) {
    if (column < 0 || column >= columnCount()) return;
    // The minimum width is measured now, over the title with its header margins and every current
    // cell; rows added later count only after another call.
    m_fitColumn = column;
    // The title as the header draws it: its margins on both sides.
    const QTableWidgetItem* title = horizontalHeaderItem(column);
    const int headerMargin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, horizontalHeader());
    m_fitTextWidth = title ? horizontalHeader()->fontMetrics().horizontalAdvance(title->text()) + 2 * headerMargin : 0;
    for (int row = 0; row < rowCount(); ++row)
        if (const QTableWidgetItem* it = item(row, column))
            m_fitTextWidth = std::max(m_fitTextWidth, CellTextWidth(*this, *it));
    updateGeometries();
}

void ListView::updateGeometries() {
    QTableWidget::updateGeometries();
    if (m_fitting || m_fitColumn < 0 || m_fitColumn >= columnCount()) return;
    // The fitted column takes what the visible other columns leave of the viewport, but never less
    // than its text: a 500-pixel viewport with columns of 120 and 80 gives 300, or 350 if the text
    // needs that.
    int others = 0;
    for (int column = 0; column < columnCount(); ++column)
        if (column != m_fitColumn && !isColumnHidden(column)) others += columnWidth(column);
    const int width = std::max(m_fitTextWidth, viewport()->width() - others);
    if (width == columnWidth(m_fitColumn)) return;
    // setColumnWidth leads back into updateGeometries; m_fitting stops that inner call from
    // fitting again.
    m_fitting = true;
    setColumnWidth(m_fitColumn, width);
    m_fitting = false;
}

QModelIndex ListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
    // A list moves by rows: Home and End go to its first and last row, not
    // to the first and last column of the row, and the view stays where
    // the user has it.
    if ((cursorAction == MoveHome || cursorAction == MoveEnd) && rowCount() > 0)
        return model()->index(cursorAction == MoveHome ? 0 : rowCount() - 1, std::max(0, currentIndex().column()));
    return QTableWidget::moveCursor(cursorAction, modifiers);
}

bool ListView::viewportEvent(QEvent* event) {
    return ShowCellToolTip(*this, event) || QTableWidget::viewportEvent(event);
}

// ------------------------------------------------------------------ GridCtrl

GridCtrl::GridCtrl(QWidget* parent) : QTableWidget(parent) {
    verticalHeader()->hide();
    horizontalHeader()->setHighlightSections(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    setWordWrap(false);
    // The arrow keys move between cells; Tab leaves the grid for the next
    // control, so that a keyboard user reaches the page's buttons.
    setTabKeyNavigation(false);
    verticalHeader()->setDefaultSectionSize(QFontMetrics(font()).height() + 6);
}

int GridCtrl::InsertColumn(int index, const QString& title, int width) {
    index = std::clamp(index, 0, columnCount());
    insertColumn(index);
    setHorizontalHeaderItem(index, new QTableWidgetItem(title));
    setColumnWidth(index, width);
    return index;
}

int GridCtrl::InsertRowAt(int index, const QStringList& texts) {
    index = std::clamp(index, 0, rowCount());
    insertRow(index);
    // Every column gets an item, empty when texts runs short, and extra texts are ignored; the
    // cell functions below that act only on an existing item depend on this.
    for (int c = 0; c < columnCount(); ++c) setItem(index, c, new QTableWidgetItem(c < texts.size() ? texts[c] : QString()));
    return index;
}

int GridCtrl::AddRow(const QStringList& texts) { return InsertRowAt(rowCount(), texts); }

void GridCtrl::RemoveRow(int row) {
    if (row >= 0 && row < rowCount()) removeRow(row);
}

void GridCtrl::RemoveAll() { setRowCount(0); }

QString GridCtrl::GetCellText(int row, int column) const {
    const QTableWidgetItem* it = item(row, column);
    return it ? it->text() : QString();
}

void GridCtrl::SetCellText(int row, int column, const QString& text) {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return;
    if (QTableWidgetItem* it = item(row, column))
        it->setText(text);
    else
        setItem(row, column, new QTableWidgetItem(text));
}

void GridCtrl::SetCellReadOnly(int row, int column, bool readOnly) {
    QTableWidgetItem* it = item(row, column);
    if (!it) return;
    // Read-only state is the item's editable flag; a cell without an item is left alone here and
    // counts as read-only in IsCellReadOnly.
    it->setFlags(readOnly ? (it->flags() & ~Qt::ItemIsEditable) : (it->flags() | Qt::ItemIsEditable));
}

bool GridCtrl::IsCellReadOnly(int row, int column) const {
    const QTableWidgetItem* it = item(row, column);
    return !it || !(it->flags() & Qt::ItemIsEditable);
}

void GridCtrl::SetCellBackground(int row, int column, const QColor& color) {
    if (QTableWidgetItem* it = item(row, column)) it->setBackground(color);
}

QColor GridCtrl::CellBackground(int row, int column) const {
    const QTableWidgetItem* it = item(row, column);
    return it ? it->background().color() : QColor();
}

void GridCtrl::SetCellToolTip(int row, int column, const QString& text) {
    if (QTableWidgetItem* it = item(row, column)) it->setToolTip(text);
}

QString GridCtrl::CellToolTip(int row, int column) const {
    const QTableWidgetItem* it = item(row, column);
    return it ? it->toolTip() : QString();
}

int GridCtrl::GetCurSel() const {
    const QModelIndex index = currentIndex();
    // A current cell alone is not a selection: the result is -1 unless its row is also selected,
    // as after clearSelection.
    if (!index.isValid()) return -1;
    if (!selectionModel() || !selectionModel()->isRowSelected(index.row(), QModelIndex())) return -1;
    return index.row();
}

void GridCtrl::SetCurSel(int row) {
    // Any row out of range, -1 included, clears both the selection and the current cell; otherwise
    // the current cell moves to column 0 of the row and the whole row is selected.
    if (row < 0 || row >= rowCount()) {
        clearSelection();
        setCurrentIndex(QModelIndex());
        return;
    }
    setCurrentCell(row, 0);
    selectRow(row);
}

bool GridCtrl::viewportEvent(QEvent* event) {
    return ShowCellToolTip(*this, event) || QTableWidget::viewportEvent(event);
}

void GridCtrl::CommitEdit() {
    // Acts only while an editor is open: its value is written into the cell and the editor closed,
    // so GetCellText sees text typed but not yet confirmed.
    if (state() != QAbstractItemView::EditingState) return;
    // An open editor is a child widget of the viewport.
    for (QWidget* editor : viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!editor->isVisible()) continue;
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

}  // namespace platform
