// CQuarlWizardPage: the frame that all seven wizard pages share: the banner
// painted across the top, the logo that opens the product's web page, bold
// headings, the swallowed Escape key, the question asked before the wizard
// closes, and the posting of wizard buttons.
#pragma once

#include <QFont>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

#include "platform/ui/PropertySheet.h"
#include "wizard/CompanyLogo.h"
#include "wizard/JobDelivery.h"

class CQuarlPropertySheet;
class CQuarlWizardPage;
class CSplitMergeJob;
namespace platform {
class GridCtrl;
}

// What tells the split's finish page from the merge's. Starting a job,
// refusing a second one, the abort question, the delivery and the end of a
// job are one set of steps on the page base; these are their only
// differences, each decided where the page fills them in.
struct JobPageKind {
    const char16_t* finishText;             // the sheet's Finish button on this page
    int pathEditId;                          // the output path's edit, emptied once after a job
    unsigned (*worker)(CSplitMergeJob*);   // the worker procedure
    const char16_t* runningText;            // progress window's start text; refusal of a second start
    const char16_t* abortQuestion;          // Cancel's question while the job runs
    const char* startFailedText;            // the ending when no thread could be started
    // The split also counts a job as running while the keep-going flag is
    // set; the merge only from its start to the end of its completion.
    bool keepGoingMeansRunning;
    bool CQuarlPropertySheet::*doneMark;    // set by every completion of the branch
    // The branch's other page that starts from empty inputs after a job.
    CQuarlWizardPage& (*branchInputPage)(CQuarlPropertySheet&);
};

class CQuarlWizardPage : public platform::PropertyPage {
    Q_OBJECT
public:
    // The page's template and the id of its logo static.
    CQuarlWizardPage(int templateId, int logoId);

    CQuarlPropertySheet* Sheet() const;

    bool OnInitDialog() override;
    // A finish page posts Back and Finish, names its Finish button, and
    // after a job starts once with an empty output path.
    bool OnSetActive() override;
    // The close question (No keeps the wizard open); while a job runs the
    // wizard stays, and a finish page asks whether to abort the job.
    bool OnQueryCancel() override;
    // While a finish page's job runs, Back stays on it.
    intptr_t OnWizardBack() override;
    // Escape never reaches the sheet.
    bool PreTranslateMessage(QKeyEvent* event, QWidget* target) override;

    CCompanyLogo m_logo;

protected:
    // Posts the wizard-button flags to the sheet (applied after the events
    // already queued).
    void PostWizardButtons(unsigned flags);
    // After a refused Next or Finish: once the wizard has settled on this
    // page again, the keyboard goes to the control that was refused, its
    // text selected, so that typing mends it (not to the page's first
    // control).
    void FocusRefusedItem(int id);
    // Makes the bold heading font from the page's font and gives it to the
    // controls.
    void SetHeadingFont(std::initializer_list<int> ids);
    // Makes a bordered grid child of the page at a pixel rectangle, findable
    // by id (for the page's creation, before the template's controls).
    platform::GridCtrl* MakeGrid(int id, const QRect& pixels);
    void OnPaint(QPainter& painter) override;

    // --- A finish page's job (QuarlWizardPageJob.cpp) ---
    // Makes this page a finish page of the given kind (a static object):
    // Cancel and Back follow its job.
    void SetJobKind(const JobPageKind& kind);
    // True while this page's job runs (see JobPageKind).
    bool IsJobRunning() const;
    // Shows a refusal of Finish and stays: the page is selected again, but
    // only while it is still the current one (a job that completed while the
    // message was open has taken the wizard to page 0). False.
    bool Refuse(const std::u16string& message, unsigned flags);
    bool Stay();
    // Finish's first test: a job that runs refuses a second start. True
    // when it refused.
    bool RefuseSecondStart();
    // Starts the job whose parameters the page has set: every job begins
    // with no output names and no result folder; the progress window shows
    // without taking the keyboard, which stays with the wizard's Cancel.
    void StartJob();
    // The completion, on the user-interface thread while the worker waits:
    // closes an open abort question (as No) and an open refusal of a second
    // start, delivers the outputs, shows the summary, and returns the wizard
    // to page 0 with the branch's inputs to be emptied once. Returns 1.
    intptr_t OnJobDone(uintptr_t completionText);
    // The summary of a finished job, shown modally, with what its delivery
    // did with each output.
    virtual void ShowJobSummary(const std::u16string& /*status*/, const JobDelivery& /*delivery*/) {}
    // True once at the first activation after each job of the page's branch
    // has ended: the page then empties its inputs.
    bool TakeJobEnded() { return std::exchange(m_bJobEnded, false); }
    // The first steps of a job's completion, the same for a split and a
    // merge: moves the finished outputs into their folder (none after an
    // encryption the program cannot read), removes the work folder and
    // closes the progress window. status comes as the worker's text and
    // leaves as the summary's: that text, or which file could not be moved
    // and why.
    JobDelivery DeliverFinishedJob(std::u16string& status);

    QFont m_fontHeading;

private:
    int m_logoId;
    const JobPageKind* m_pJobKind = nullptr;
    bool m_bAbortQuestionOpen = false;
    bool m_bRunningTextOpen = false;  // the refusal of a second start is open
    bool m_bJobEnded = false;
};

// The close question of the wizard; true when the answer lets it close.
bool AskCloseApplication();
