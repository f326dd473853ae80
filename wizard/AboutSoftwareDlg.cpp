// CAboutSoftwareDlg: version line, links, background and the kept Escape.
#include "wizard/AboutSoftwareDlg.h"

#include <QKeyEvent>
#include <QPainter>

#include "wizard/ProductSettings.h"
#include "wizard/QuarlPDFSplitAndMergeApp.h"

namespace {
constexpr int kVersion = 1093;
constexpr int kWebSite = 1085;
constexpr int kSupport = 1086;
constexpr int kSales = 1087;
}  // namespace

CAboutSoftwareDlg::CAboutSoftwareDlg(QWidget* parent) : Dialog(IDD, parent) {}

void CAboutSoftwareDlg::DoDataExchange() {
    m_linkWebSite.SubclassDlgItem(kWebSite, this);
    m_linkSupport.SubclassDlgItem(kSupport, this);
    m_linkSales.SubclassDlgItem(kSales, this);
    m_stcVersion.Attach(GetDlgItem(kVersion));
}

bool CAboutSoftwareDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    DoDataExchange();
    setWindowTitle(QString::fromStdU16String(product::kApplicationName));
    // The addresses are the product's settings; the links show them and open
    // what they show.
    SetDlgItemText(kWebSite, product::kMakerWebSite);
    SetDlgItemText(kSupport, product::kSupportMail);
    SetDlgItemText(kSales, product::kSalesMail);
    const std::u16string webSite = GetDlgItemText(kWebSite);
    const std::u16string support = GetDlgItemText(kSupport);
    const std::u16string sales = GetDlgItemText(kSales);
    m_stcVersion.SetWindowText(product::kVersionLine);
    m_linkWebSite.SetURL(webSite);
    m_linkSupport.SetURL(u"mailto:" + support);
    m_linkSales.SetURL(u"mailto:" + sales);
    return true;
}

void CAboutSoftwareDlg::OnPaint(QPainter& painter) {
    // The background picture stretched over the whole client area; the
    // statics draw their texts transparently on it.
    painter.fillRect(rect(), g_brushAboutBkgnd);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(rect(), platform::LoadBitmap(kBackgroundBitmap));
}

bool CAboutSoftwareDlg::PreTranslateMessage(QKeyEvent* event, QWidget* target) {
    if (event->key() == Qt::Key_Escape) return true;
    return Dialog::PreTranslateMessage(event, target);
}
