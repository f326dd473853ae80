// CAboutSoftwareDlg: the modal About box of the Help menu: product name and
// version, the icon, the maker's web site and mail addresses as links, on a
// background picture.
#pragma once

#include "platform/ui/Dialog.h"
#include "wizard/MyHyperLink.h"

class CAboutSoftwareDlg : public platform::Dialog {
    Q_OBJECT
public:
    enum { IDD = 100 };
    static constexpr int kBackgroundBitmap = 179;

    explicit CAboutSoftwareDlg(QWidget* parent = nullptr);

    CMyHyperLink m_linkWebSite;  // 1085
    CMyHyperLink m_linkSupport;  // 1086
    CMyHyperLink m_linkSales;    // 1087
    platform::ControlRef m_stcVersion;  // 1093

protected:
    bool OnInitDialog() override;
    void OnPaint(QPainter& painter) override;
    bool PreTranslateMessage(QKeyEvent* event, QWidget* target) override;

private:
    void DoDataExchange();
};
