// CCompanyLogo: the logo picture of every wizard page; the pointer turns into
// a hand over it and a click opens the product's web page.
#pragma once

#include <QObject>

#include "platform/ui/DialogHost.h"

class CCompanyLogo : public QObject {
    Q_OBJECT
public:
    CCompanyLogo() = default;
    ~CCompanyLogo() override = default;

    // Binds the logo to the picture static `id` of a page.
    bool SubclassDlgItem(int id, platform::DialogHost* page);
    QWidget* Control() const { return m_pControl; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_pControl = nullptr;
};
