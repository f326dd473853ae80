// CQuarlWizardPage: the frame that all seven wizard pages share: the banner
// painted across the top, the logo that opens the product's web page, bold
// headings, the swallowed Escape key, the question asked before the wizard
// closes, and the posting of wizard buttons.
#pragma once

#include <QFont>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "platform/ui/PropertySheet.h"
#include "wizard/CompanyLogo.h"

class CQuarlPropertySheet;
namespace platform {
class GridCtrl;
}

class CQuarlWizardPage : public platform::PropertyPage {
    Q_OBJECT
public:
    // The page's template and the id of its logo static.
    CQuarlWizardPage(int templateId, int logoId);

    CQuarlPropertySheet* Sheet() const;

    bool OnInitDialog() override;
    // The close question: No keeps the wizard open.
    bool OnQueryCancel() override;
    // Escape never reaches the sheet.
    bool PreTranslateMessage(QKeyEvent* event, QWidget* target) override;

    CCompanyLogo m_logo;

protected:
    // Posts the wizard-button flags to the sheet (applied after the events
    // already queued).
    void PostWizardButtons(unsigned flags);
    // Makes the bold heading font from the page's font and gives it to the
    // controls.
    void SetHeadingFont(std::initializer_list<int> ids);
    // Makes a bordered grid child of the page at a pixel rectangle, findable
    // by id (for the page's creation, before the template's controls).
    platform::GridCtrl* MakeGrid(int id, const QRect& pixels);
    // The first steps of a job's completion, the same for a split and a
    // merge: moves the finished outputs into their folder (none after an
    // encryption the program cannot read), removes the work folder and
    // closes the progress window. Returns the summary's status text: the
    // worker's text, or which file could not be moved and why.
    std::u16string DeliverFinishedJob(uintptr_t completionText);
    void OnPaint(QPainter& painter) override;

    QFont m_fontHeading;

private:
    int m_logoId;
};

// The close question of the wizard; true when the answer lets it close.
bool AskCloseApplication();
