// The controls that dialog templates name: text statics, pictures, push
// buttons (themed, bitmap, drop-down menu), radio buttons, the animation
// control, the report list and the grid of text cells.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>
#include <QWidget>
#include <string>

class QMenu;
class QTextOption;

namespace platform {

// A static text control. It draws on its parent's background unless given a
// background colour; tabs are expanded, lines break at words unless the text
// is cut with an ellipsis.
class StaticText : public QWidget {
    Q_OBJECT
public:
    enum class Ellipsis { None, End, Word, Path };

    explicit StaticText(QWidget* parent = nullptr);

    void SetText(const QString& text);
    QString Text() const { return m_text; }
    void SetAlignment(Qt::Alignment alignment);
    void SetEllipsis(Ellipsis ellipsis);
    void SetNoPrefix(bool noPrefix);       // '&' shown as it is
    void SetNotify(bool notify);           // reports clicks
    void SetTextColor(const QColor& color);  // invalid: the palette's
    QColor TextColor() const;                // the colour the text is drawn in now
    void SetBackgroundColor(const QColor& color);  // invalid: transparent
    void SetSunken(bool sunken);
    // A one-line label measured for a narrower font than ours: it widens to
    // its text (never below templateWidth) instead of wrapping its last word
    // out of sight, now and whenever its text or font changes.
    void SetGrowToText(int templateWidth);
    // Lines break inside a word too where the word alone is wider than the
    // control (a long path), so that no part of the text runs out of sight.
    void SetWrapAnywhere(bool wrapAnywhere);
    // The height that the whole text needs, wrapped as drawn at the
    // control's width.
    int HeightForText() const;

    // The text as drawn on one line in the control's width: cut with "..."
    // when the ellipsis style is on and the text does not fit.
    QString DisplayedText() const;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString PlainText() const;
    void FitToText();
    QTextOption WrapOption() const;
    QRect TextArea() const;

    QString m_text;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    Ellipsis m_ellipsis = Ellipsis::None;
    bool m_noPrefix = false;
    bool m_notify = false;
    bool m_sunken = false;
    bool m_wrapAnywhere = false;
    QColor m_textColor;
    QColor m_background;
    int m_growFromWidth = -1;  // -1: keeps its width
};

// Cuts a line of text to fit a width, ending it in "...". Word: cut at the end
// of a word where one fits, else inside the first word.
QString ElideText(const QString& text, const QFontMetrics& metrics, int width, StaticText::Ellipsis mode);

// A group box: a frame whose title stands on its top line, over the
// parent's background.
class GroupBox : public QWidget {
    Q_OBJECT
public:
    explicit GroupBox(const QString& title, QWidget* parent = nullptr);
    void SetTitle(const QString& title);
    QString Title() const { return m_title; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
};

// A picture or icon static: shows an image at its natural size, reports clicks
// when it has the notify style.
class PictureStatic : public QWidget {
    Q_OBJECT
public:
    explicit PictureStatic(QWidget* parent = nullptr);
    void SetPixmap(const QPixmap& pixmap);
    QPixmap Pixmap() const { return m_pixmap; }
    void SetNotify(bool notify) { m_notify = notify; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPixmap m_pixmap;
    bool m_notify = false;
};

// A push button. Besides the styled button it can be a bitmap button: an
// image with a transparent colour, its own background and text colours,
// without a border; and it carries a tooltip with a display time.
class PushButton : public QPushButton {
    Q_OBJECT
public:
    enum ColorIndex { BkColorIn = 0, FgColorIn = 1, BkColorOut = 2, FgColorOut = 3, BkColorFocus = 4, FgColorFocus = 5 };
    enum ImageAlign { ImageLeft = 0, ImageTop = 1, ImageRight = 2 };

    explicit PushButton(QWidget* parent = nullptr);

    // Themed button
    void SetTooltip(const QString& text) { setToolTip(text); }
    static void EnableWinXPTheme(bool enable) { s_themed = enable; }
    static bool IsWinXPThemeEnabled() { return s_themed; }

    // Bitmap button
    void SetBitmaps(const QPixmap& imageIn, const QColor& transparentIn, const QPixmap& imageOut,
                    const QColor& transparentOut);
    void DrawBorder(bool border);
    void SetColor(ColorIndex index, const QColor& color);
    void SetAlign(int align) { m_imageAlign = align; update(); }
    void SetTooltipText(const QString& text) { setToolTip(text); }
    void SetTooltipDisplayTime(int milliseconds) { setToolTipDuration(milliseconds); }
    bool IsBitmapButton() const { return !m_imageIn.isNull(); }
    QPixmap ImageShown() const;  // the image for the current mouse state

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

    bool m_hover = false;

private:
    static QPixmap WithTransparentColor(const QPixmap& image, const QColor& key);

    static bool s_themed;
    QPixmap m_imageIn;
    QPixmap m_imageOut;
    bool m_border = true;
    int m_imageAlign = ImageLeft;
    QColor m_colors[6];
};

// A push button with a drop-down menu. A press on the arrow part shows the
// menu below the button; the chosen item's command id becomes the menu result
// and the button reports a click. A press on the button part reports a click
// with the menu result 0.
class MenuButton : public PushButton {
    Q_OBJECT
public:
    explicit MenuButton(QWidget* parent = nullptr);
    void SetMenu(QMenu* menu) { m_menu = menu; }  // not owned
    QMenu* Menu() const { return m_menu; }
    int MenuResult() const { return m_nMenuResult; }
    void SetRightArrow(bool right) { m_rightArrow = right; update(); }
    QRect ArrowRect() const;
    // Shows the menu as a press on the arrow does and reports the click.
    void ShowMenu();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QMenu* m_menu = nullptr;
    int m_nMenuResult = 0;
    bool m_rightArrow = false;
};

// A radio button. An automatic one checks itself when clicked (and its group
// unchecks the others); a plain one leaves its state to the dialog. Enter is
// left to the dialog (its default button).
class RadioButton : public QRadioButton {
    Q_OBJECT
public:
    explicit RadioButton(QWidget* parent = nullptr);
    void SetAutomatic(bool automatic) { m_automatic = automatic; }
    bool IsAutomatic() const { return m_automatic; }
    // As StaticText::SetGrowToText: widens to its circle and text.
    void SetGrowToText(int templateWidth);

protected:
    void nextCheckState() override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void FitToText();

    bool m_automatic = true;
    int m_growFromWidth = -1;
};

// The animation control: plays the frames of an animation strip (frames of
// equal width side by side) in a loop, centred, on a transparent background.
class AnimationCtrl : public QWidget {
    Q_OBJECT
public:
    explicit AnimationCtrl(QWidget* parent = nullptr);
    bool Open(int animationId, int frameCount, int frameMicroseconds);
    bool Open(const QPixmap& strip, int frameCount, int frameMicroseconds);
    // Plays frames from..to (to -1: the last) repeat times (-1: for ever).
    bool Play(int from, int to, int repeat);
    void Stop();
    bool IsPlaying() const { return m_timer.isActive(); }
    int CurrentFrame() const { return m_frame; }
    int FrameCount() const { return static_cast<int>(m_frames.size()); }
    int FramesShown() const { return m_framesShown; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Advance();

    std::vector<QPixmap> m_frames;
    QTimer m_timer;
    int m_frame = 0;
    int m_from = 0;
    int m_to = 0;
    int m_repeatsLeft = 0;
    int m_framesShown = 0;
};

// The tooltip of a cell of a table of texts: its own tooltip when it has one,
// else its whole text when the view cuts it to fit the cell; empty when the
// cell shows all it holds.
QString CellToolTipText(const QTableWidget& view, int row, int column);

// A report-style list view: columns with titles and widths, rows of texts.
// Home and End go to the first and last row, as in any list; a cell that
// shows its text cut shows it whole in a tooltip.
class ListView : public QTableWidget {
    Q_OBJECT
public:
    explicit ListView(QWidget* parent = nullptr);
    int InsertColumn(int index, const QString& title, int alignment, int width);
    int InsertItem(int row, const QString& text);  // returns the row index
    void SetItemText(int row, int column, const QString& text);
    QString GetItemText(int row, int column) const;
    int GetItemCount() const { return rowCount(); }
    void DeleteAllItems() { setRowCount(0); }
    void SetGridLines(bool on) { setShowGrid(on); }
    void SetFullRowSelect(bool on);
    // Makes the column as wide as the view leaves it beside the others, or
    // as its widest text (measured now: call it once the rows are in) when
    // that is wider; so a horizontal scroll bar shows only when some text
    // does not fit. The width follows the view's size from then on.
    void FitColumnToView(int column);

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    bool viewportEvent(QEvent* event) override;
    void updateGeometries() override;

private:
    int m_fitColumn = -1;
    int m_fitTextWidth = 0;
    bool m_fitting = false;
};

// A grid of text cells: columns with titles and widths; rows appended,
// inserted and removed; cells editable unless made read-only; cells may have
// their own background colour; a cell cut to fit shows its whole text in a
// tooltip.
class GridCtrl : public QTableWidget {
    Q_OBJECT
public:
    explicit GridCtrl(QWidget* parent = nullptr);
    int InsertColumn(int index, const QString& title, int width);
    int AddRow(const QStringList& texts);              // returns the new row's index
    int InsertRowAt(int index, const QStringList& texts);
    void RemoveRow(int row);
    void RemoveAll();
    int GetRowCount() const { return rowCount(); }
    QString GetCellText(int row, int column) const;
    void SetCellText(int row, int column, const QString& text);
    void SetCellReadOnly(int row, int column, bool readOnly);
    bool IsCellReadOnly(int row, int column) const;
    void SetCellBackground(int row, int column, const QColor& color);
    QColor CellBackground(int row, int column) const;
    // The text shown when the pointer rests on the cell (empty: none).
    void SetCellToolTip(int row, int column, const QString& text);
    QString CellToolTip(int row, int column) const;
    int GetCurSel() const;  // the current row, -1 when there is none
    void SetCurSel(int row);
    // Ends an edit in progress and keeps its text in the cell, so that the
    // cells read what the user sees (a shortcut does not take the focus).
    void CommitEdit();

protected:
    // A cell cut to fit shows its whole text in a tooltip (CellToolTipText).
    bool viewportEvent(QEvent* event) override;
};

}  // namespace platform

namespace platform {

// A control of a dialog bound by id, through which its text is set and read
// from any thread (the call is carried to the user-interface thread and
// waits for it).
class ControlRef {
public:
    void Attach(QWidget* control) { m_control = control; }
    QWidget* Widget() const { return m_control; }
    template <class T>
    T* As() const { return qobject_cast<T*>(m_control); }
    explicit operator bool() const { return m_control != nullptr; }
    void SetWindowText(const std::u16string& text) const;
    std::u16string GetWindowText() const;

private:
    QWidget* m_control = nullptr;
};

}  // namespace platform
