// CMyHyperLink: turns a static text of a dialog into a link: underlined,
// coloured by state (not yet used, under the mouse, used), a hand pointer, an
// optional tooltip, and a click that opens its target with the program
// associated with it, or says why it could not.
#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/DialogHost.h"

class CMyHyperLink : public QObject {
    Q_OBJECT
public:
    CMyHyperLink();

    // Attaches the link to static `id` of a dialog (the data exchange's
    // subclassing); false when there is no such static.
    bool SubclassDlgItem(int id, platform::DialogHost* dialog);
    bool SubclassWindow(platform::StaticText* control);

    void SetURL(const std::u16string& url) { m_strURL = url; }
    std::u16string GetURL() const { return m_strURL; }
    void SetToolTipText(const std::u16string& text);

    platform::StaticText* Control() const { return m_pControl; }
    bool IsOverLink() const { return m_bOverLink; }
    bool IsVisited() const { return m_bVisited; }
    // The colour the text has in the link's present state.
    QColor CurrentColor() const;

    const QColor m_crHover{255, 0, 0};
    const QColor m_crNormal{0, 0, 255};
    const QColor m_crVisited{5, 34, 143};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PreSubclassWindow();
    void OnClicked();
    void SetOverLink(bool over);
    void UpdateColor();

    platform::StaticText* m_pControl = nullptr;
    bool m_bOverLink = false;
    bool m_bVisited = false;
    QFont m_fontUnderline;
    std::u16string m_strURL;
};
