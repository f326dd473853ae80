// CQuarlWizardPage: banner, logo, headings, Escape, the close question and the delivery of a finished job.
#include "wizard/QuarlWizardPage.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

#include "platform/core/Text.h"
#include "platform/ui/Controls.h"
#include "platform/ui/UiServices.h"
#include "platform/ui/UiThread.h"
#include "wizard/JobDelivery.h"
#include "wizard/QuarlPropertySheet.h"

namespace {
constexpr int kBannerLeftBitmap = 140;
constexpr int kBannerRightBitmap = 142;
constexpr int kBannerLeftWidth = 275;
constexpr int kBannerHeight = 78;
}  // namespace

bool AskCloseApplication() {
    return platform::AfxMessageBox(u"Do you really want to close the application?",
                                   platform::MB_YESNO | platform::MB_TOPMOST) != platform::IDNO;
}

CQuarlWizardPage::CQuarlWizardPage(int templateId, int logoId) : PropertyPage(templateId), m_logoId(logoId) {}

CQuarlPropertySheet* CQuarlWizardPage::Sheet() const { return dynamic_cast<CQuarlPropertySheet*>(GetParentSheet()); }

bool CQuarlWizardPage::OnInitDialog() {
    PropertyPage::OnInitDialog();
    EnableVisualManagerStyle(true);
    m_logo.SubclassDlgItem(m_logoId, this);
    return true;
}

bool CQuarlWizardPage::PreTranslateMessage(QKeyEvent* event, QWidget* target) {
    if (event->key() == Qt::Key_Escape) return true;
    return PropertyPage::PreTranslateMessage(event, target);
}

void CQuarlWizardPage::PostWizardButtons(unsigned flags) {
    if (platform::PropertySheet* sheet = GetParentSheet()) sheet->PostWizardButtons(flags);
}

void CQuarlWizardPage::FocusRefusedItem(int id) {
    // Queued: the page's activation that follows the refusal gives the focus
    // to its first control; this comes after it.
    platform::PostToUiThread(this, [this, id] {
        QWidget* item = GetDlgItem(id);
        if (!isVisible() || !item || !item->isEnabled()) return;
        item->setFocus(Qt::OtherFocusReason);
        // Its text selected, so that what is typed next replaces it.
        if (auto* edit = qobject_cast<QLineEdit*>(item)) edit->selectAll();
    });
}

void CQuarlWizardPage::SetHeadingFont(std::initializer_list<int> ids) {
    m_fontHeading = MakeBoldFont();
    for (int id : ids) SetItemFont(id, m_fontHeading);
}

platform::GridCtrl* CQuarlWizardPage::MakeGrid(int id, const QRect& pixels) {
    auto* grid = new platform::GridCtrl(this);
    grid->setGeometry(pixels);
    grid->setFrameShape(QFrame::StyledPanel);
    grid->show();
    RegisterItem(id, grid);
    return grid;
}

JobDelivery CQuarlWizardPage::DeliverFinishedJob(std::u16string& status) {
    CQuarlPropertySheet* sheet = Sheet();
    if (!sheet) return {};
    const bool unsupportedEncryption = platform::EqualsNoCase(status, kUnsupportedEncryptionText);
    JobDelivery delivery = DeliverJobOutputs(sheet->m_job.m_work, sheet->m_job.m_writer.GetDestinationFolder(),
                                             sheet->m_pOutputNames, !unsupportedEncryption);
    if (!delivery.strMoveFailure.empty()) status = delivery.strMoveFailure;
    if (sheet->m_pProgressWnd) {
        sheet->m_pProgressWnd->ShowWindow(platform::SW_HIDE);
        delete sheet->m_pProgressWnd;
        sheet->m_pProgressWnd = nullptr;
    }
    return delivery;
}

void CQuarlWizardPage::OnPaint(QPainter& painter) {
    // Loading goes through the pixmap cache.
    const QPixmap left = platform::LoadBitmap(kBannerLeftBitmap);
    const QPixmap right = platform::LoadBitmap(kBannerRightBitmap);
    painter.drawPixmap(QRect(0, 0, kBannerLeftWidth, kBannerHeight), left, QRect(0, 0, kBannerLeftWidth, kBannerHeight));
    // The right part is stretched from the end of the left part over the
    // client width plus 80 pixels, so a wider page stretches it further.
    painter.drawPixmap(QRect(kBannerLeftWidth, 0, width() + 80, kBannerHeight), right);
}
