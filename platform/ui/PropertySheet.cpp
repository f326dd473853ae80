// The wizard sheet and its pages: lazy page creation, activation, the wizard
// buttons and the moves they make.
#include "platform/ui/PropertySheet.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <functional>

#include "platform/ui/Controls.h"
#include "platform/ui/UiThread.h"

namespace platform {

namespace {
// These are the pixel sizes of the sheet's buttons and of the margins and gaps between them.
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kMargin = 11;
constexpr int kGap = 7;
// This is the distance from the bottom of the pages to the top of the button row; the separator
// sits halfway across it.
constexpr int kButtonTopBelowPage = 37;
}  // namespace

// ------------------------------------------------------------- PropertyPage

PropertyPage::PropertyPage(int templateId) : m_templateId(templateId) {}

PropertyPage::~PropertyPage() = default;

// m_created is set only after the template has been built. A page whose OnCreate or template fails
// stays uncreated, and Activate tries to create it again next time. The parent and geometry are
// set first, so OnCreate sees the page in place.
bool PropertyPage::Create(PropertySheet* sheet) {
    if (m_created) return true;
    m_sheet = sheet;
    setParent(sheet);
    setGeometry(sheet->PageRect());
    if (!OnCreate()) return false;
    if (!BuildFromTemplate(m_templateId)) return false;
    m_created = true;
    // OnInitDialog runs once, after the template's controls exist; its result is ignored.
    OnInitDialog();
    return true;
}

void PropertyPage::OnPaint(QPainter&) {}

void PropertyPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    OnPaint(painter);
}

// ------------------------------------------------------------ PropertySheet

PropertySheet::PropertySheet(const std::u16string& caption, QWidget* parent, int selectPage)
    : QDialog(parent), m_startPage(selectPage) {
    setWindowTitle(QString::fromStdU16String(caption));
}

PropertySheet::~PropertySheet() {
    // Pages are often members of a derived sheet and are destroyed before
    // this base; forget them so that nothing touches them from here on.
    m_pages.clear();
}

// The page gets its parent only when it is created. The same page added twice has two indices, and
// GetPageIndex returns the first.
void PropertySheet::AddPage(PropertyPage* page) {
    if (!page) return;
    m_pages.push_back(page);
    page->m_sheet = this;
}

PropertyPage* PropertySheet::GetPage(int index) const {
    // With m_active at -1 this returns null, which is how GetActivePage reports that no page is
    // active.
    if (index < 0 || index >= GetPageCount()) return nullptr;
    return m_pages[static_cast<size_t>(index)];
}

int PropertySheet::GetPageIndex(const PropertyPage* page) const {
    for (int i = 0; i < GetPageCount(); ++i)
        if (m_pages[static_cast<size_t>(i)] == page) return i;
    // A page that is not in the sheet gives -1, which SetActivePage(page) then rejects through
    // GetPage.
    return -1;
}

QRect PropertySheet::PageRect() const { return QRect(QPoint(0, 0), m_pageSize); }

bool PropertySheet::Create() {
    if (m_created) return true;
    InstallKeyPreTranslation();
    setFont(DialogFont());
    // Every page gets the size of the largest page template.
    QSize units(0, 0);
    for (PropertyPage* page : m_pages) {
        DialogTemplate t;
        if (LoadDialogTemplate(page->TemplateId(), t)) units = units.expandedTo(t.size);
    }
    m_pageSize = DluToPixels(units);
    const int width = m_pageSize.width() + kMargin;
    // Pages span the sheet's whole width, so that nothing but the buttons'
    // band lies outside them.
    m_pageSize.setWidth(width);
    const int buttonTop = m_pageSize.height() + kButtonTopBelowPage;
    // Example: pages of 300×186 pixels give a sheet width of 311 and a button top of 223, so the
    // height is 223 + 23 + 11 = 257.
    setFixedSize(width, buttonTop + kButtonHeight + kMargin);

    auto makeButton = [this](int id, const char* text, int x, int top) {
        auto* button = new PushButton(this);
        button->setText(QString::fromLatin1(text));
        button->setGeometry(x, top, kButtonWidth, kButtonHeight);
        // Enter on a focused button presses that button; elsewhere it
        // presses the default one (Next or Finish).
        button->setAutoDefault(true);
        button->setObjectName(QStringLiteral("ctl%1").arg(id));
        RegisterItem(id, button);
        return button;
    };
    // The right-most place stays free for a button of the program's own.
    const int cancelX = width - kMargin - 2 * kButtonWidth - kGap;
    const int nextX = cancelX - kGap - kButtonWidth;
    m_cancel = makeButton(IDCANCEL, "Cancel", cancelX, buttonTop);
    m_back = makeButton(ID_WIZBACK, "< &Back", nextX - kButtonWidth, buttonTop);
    m_next = makeButton(ID_WIZNEXT, "&Next >", nextX, buttonTop);
    // Finish takes the same spot as Next, and UpdateButtons shows only one of the two.
    m_finish = makeButton(ID_WIZFINISH, "&Finish", nextX, buttonTop);
    m_finish->hide();

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    // (37 - 2) / 2 = 17, so the 2-pixel line sits centred in the band between the pages and the
    // buttons.
    line->setGeometry(0, m_pageSize.height() + (kButtonTopBelowPage - 2) / 2, width, 2);
    m_separator = line;

    // m_created must be true before UpdateButtons runs, because UpdateButtons does nothing while
    // it is false.
    m_created = true;
    UpdateButtons();
    OnInitDialog();
    return true;
}

bool PropertySheet::OnInitDialog() {
    // This acts only while no page is active. The start page is clamped: 5 with three pages gives
    // page 2, and a negative index gives page 0.
    if (m_active < 0 && !m_pages.empty()) Activate(std::clamp(m_startPage, 0, GetPageCount() - 1));
    return true;
}

int PropertySheet::DoModal() {
    if (!Create()) return IDCANCEL;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // The frame size is used, so the title bar and border are centred too, inside the primary
        // screen's available area.
        QRect r(QPoint(0, 0), frameGeometry().size());
        r.moveCenter(screen->availableGeometry().center());
        move(r.topLeft());
    }
    // m_modal makes EndDialog call done() while exec runs.
    m_modal = true;
    const int result = exec();
    m_modal = false;
    return result;
}

void PropertySheet::EndDialog(int result) {
    if (m_modal || isModal()) {
        done(result);
    } else {
        // A modeless sheet keeps the result and is only hidden, not destroyed.
        setResult(result);
        hide();
    }
}

bool PropertySheet::Activate(int index) {
    PropertyPage* page = GetPage(index);
    if (!page) return false;
    // If creation fails, the old page stays active and m_active is unchanged.
    if (!page->IsCreated() && !page->Create(this)) return false;
    PropertyPage* old = GetActivePage();
    // m_active changes before OnSetActive, so the handler sees its own page as the active one.
    m_active = index;
    if (old && old != page) old->hide();
    page->show();
    page->raise();
    page->OnSetActive();
    // The focus moves only when it is not already inside the page.
    if (!page->isAncestorOf(QApplication::focusWidget())) page->FocusInitialControl();
    return true;
}

bool PropertySheet::SetActivePage(int index) {
    if (!GetPage(index)) return false;
    // Before Create, this only records the start page and runs no handlers.
    if (!m_created) {
        m_startPage = index;
        return true;
    }
    // A refusal from OnKillActive keeps the current page active.
    if (PropertyPage* current = GetActivePage(); current && !current->OnKillActive()) return false;
    return Activate(index);
}

void PropertySheet::SetWizardButtons(unsigned flags) {
    m_wizardButtons = flags;
    UpdateButtons();
}

void PropertySheet::PostWizardButtons(unsigned flags) {
    // Posting applies the flags after the events already queued, in the order they were posted.
    PostToUiThread(this, [this, flags] { SetWizardButtons(flags); });
}

void PropertySheet::UpdateButtons() {
    if (!m_created) return;
    // Either finish flag puts the sheet in Finish mode, and only PSWIZB_FINISH enables the button.
    // Flags of 0x9 (BACK | DISABLEDFINISH) enable Back, hide Next and show Finish disabled, with
    // no default button.
    const bool finish = (m_wizardButtons & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) != 0;
    m_back->setEnabled((m_wizardButtons & PSWIZB_BACK) != 0);
    m_next->setVisible(!finish);
    m_next->setEnabled((m_wizardButtons & PSWIZB_NEXT) != 0);
    m_finish->setVisible(finish);
    m_finish->setEnabled((m_wizardButtons & PSWIZB_FINISH) != 0);
    QPushButton* defaultButton = finish ? m_finish : m_next;
    // Only an enabled button becomes the default, so Enter never targets a disabled one.
    m_next->setDefault(defaultButton == m_next && m_next->isEnabled());
    m_finish->setDefault(defaultButton == m_finish && m_finish->isEnabled());
}

void PropertySheet::SetFinishText(const std::u16string& text) {
    if (m_finish) m_finish->setText(QString::fromStdU16String(text));
}

void PropertySheet::SetTitle(const std::u16string& title, unsigned) {
    setWindowTitle(QString::fromStdU16String(title));
}

QPushButton* PropertySheet::Button(int id) const { return qobject_cast<QPushButton*>(GetDlgItem(id)); }

void PropertySheet::PressButton(int id) {
    QPushButton* button = Button(id);
    // A missing, hidden or disabled button does nothing, except that Cancel still runs through
    // Cancel().
    if (button && button->isEnabled() && !button->isHidden()) button->click();
    else if (id == IDCANCEL) Cancel();
}

void PropertySheet::Next() {
    PropertyPage* page = GetActivePage();
    if (!page || page->OnWizardNext() == -1) return;
    // m_active is read after the handler, so the move starts from whatever page the handler made
    // current. An index past the end is refused by SetActivePage.
    SetActivePage(m_active + 1);
}

void PropertySheet::Back() {
    PropertyPage* page = GetActivePage();
    if (!page || page->OnWizardBack() == -1) return;
    SetActivePage(m_active - 1);
}

void PropertySheet::Finish() {
    PropertyPage* page = GetActivePage();
    if (!page || !page->OnWizardFinish()) return;
    // The page decides whether the sheet closes, and a closing sheet reports ID_WIZFINISH.
    EndDialog(ID_WIZFINISH);
}

void PropertySheet::Cancel() {
    PropertyPage* page = GetActivePage();
    // With no active page, the sheet ends at once with IDCANCEL.
    if (page && !page->OnQueryCancel()) return;
    if (page) page->OnCancel();
    EndDialog(IDCANCEL);
}

bool PropertySheet::OnCommand(int id, int notifyCode) {
    // DialogHost gets the command first. Only clicks reach the wizard buttons.
    if (DialogHost::OnCommand(id, notifyCode)) return true;
    if (notifyCode != BN_CLICKED) return false;
    switch (id) {
        case ID_WIZBACK: Back(); return true;
        case ID_WIZNEXT: Next(); return true;
        case ID_WIZFINISH: Finish(); return true;
        case IDCANCEL: Cancel(); return true;
        default: return false;
    }
}

std::vector<QWidget*> PropertySheet::TabChain() const {
    std::vector<QWidget*> chain;
    auto take = [&chain](QWidget* w) {
        // A widget joins the chain once, and only if it takes Tab focus and is enabled and
        // visible.
        if (w && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isEnabled() && w->isVisible() &&
            std::find(chain.begin(), chain.end(), w) == chain.end())
            chain.push_back(w);
    };
    // Qt's focus chain holds the order of each part: the page's controls as
    // its template lists them, the sheet's own controls as they were made.
    auto inFocusChainOrder = [this](const std::function<void(QWidget*)>& visit) {
        // The walk goes once around the sheet's focus chain and stops back at the sheet or at a
        // null link.
        for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) visit(w);
    };
    PropertyPage* page = GetActivePage();
    if (page) inFocusChainOrder([&](QWidget* w) { if (page->isAncestorOf(w)) take(w); });
    // The buttons are taken in a fixed order; a hidden Next or Finish is skipped by take.
    for (QWidget* button : {static_cast<QWidget*>(m_back), static_cast<QWidget*>(m_next),
                            static_cast<QWidget*>(m_finish), static_cast<QWidget*>(m_cancel)})
        take(button);
    inFocusChainOrder([&](QWidget* w) {
        // Controls of other windows, and controls inside any page (active or not), are left out.
        if (w->window() != this) return;
        for (const PropertyPage* p : m_pages)
            if (p == w || p->isAncestorOf(w)) return;
        take(w);
    });
    return chain;
}

// Tab runs through the current page's controls, then the wizard buttons
// (Back, Next or Finish, Close), then the sheet's other controls, and round
// again; pages made later do not end up behind the buttons.
bool PropertySheet::focusNextPrevChild(bool next) {
    const std::vector<QWidget*> chain = TabChain();
    if (chain.empty()) return QDialog::focusNextPrevChild(next);
    QWidget* focus = QApplication::focusWidget();
    auto it = std::find_if(chain.begin(), chain.end(),
                           [focus](QWidget* w) { return w == focus || (focus && w->isAncestorOf(focus)); });
    const int count = static_cast<int>(chain.size());
    int index = 0;
    if (it != chain.end()) {
        index = static_cast<int>(it - chain.begin()) + (next ? 1 : -1);
        // The index wraps around: with a count of 5, forward from 4 gives 0, and back from 0 gives
        // 4.
        index = (index + count) % count;
    } else if (!next) {
        index = count - 1;
    }
    chain[static_cast<size_t>(index)]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void PropertySheet::OnPaint(QPainter&) {}

void PropertySheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    OnPaint(painter);
}

// Escape, Enter without a default button and the close box all reach the
// sheet as its Cancel button does.
void PropertySheet::reject() { DispatchCommand(IDCANCEL, BN_CLICKED); }
// Doing nothing here keeps anything that calls accept from closing the sheet, so it closes only
// through Finish or Cancel.
void PropertySheet::accept() {}

void PropertySheet::closeEvent(QCloseEvent* event) {
    // The close is always ignored here; the Cancel path decides, and OnQueryCancel may keep the
    // sheet open.
    event->ignore();
    // A sheet that is already hidden does not run Cancel again.
    if (isVisible()) DispatchCommand(IDCANCEL, BN_CLICKED);
}

}  // namespace platform
