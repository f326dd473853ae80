// CQuarlWizardPage: a finish page's job: its activation, the start, the refusal of a second start, the abort question, Back while it runs, and the completion.
#include <QPushButton>
#include <string>

#include "platform/ui/UiServices.h"
#include "wizard/QuarlPropertySheet.h"
#include "wizard/QuarlWizardPage.h"

namespace {
constexpr int kFirstPage = 0;

void SetCancelText(CQuarlPropertySheet& sheet, const QString& text) {
    if (QPushButton* cancel = sheet.Button(platform::IDCANCEL)) cancel->setText(text);
}
}  // namespace

void CQuarlWizardPage::SetJobKind(const JobPageKind& kind) { m_pJobKind = &kind; }

bool CQuarlWizardPage::OnSetActive() {
    CQuarlPropertySheet* sheet = Sheet();
    if (m_pJobKind && sheet) {
        PostWizardButtons(platform::PSWIZB_BACK | platform::PSWIZB_FINISH);
        sheet->SetFinishText(m_pJobKind->finishText);
        if (TakeJobEnded()) {
            SetDlgItemText(m_pJobKind->pathEditId, u"");
            sheet->*(m_pJobKind->doneMark) = false;
        }
    }
    return PropertyPage::OnSetActive();
}

bool CQuarlWizardPage::IsJobRunning() const {
    const CQuarlPropertySheet* sheet = Sheet();
    if (!sheet) return false;
    const CSplitMergeJob& job = sheet->m_job;
    return job.IsRunning() || (m_pJobKind && m_pJobKind->keepGoingMeansRunning && job.KeepGoing());
}

bool CQuarlWizardPage::Stay() {
    platform::PropertySheet* sheet = GetParentSheet();
    if (sheet && sheet->GetActivePage() == this) sheet->SetActivePage(this);
    return false;
}

bool CQuarlWizardPage::Refuse(const std::u16string& message, unsigned flags) {
    platform::AfxMessageBox(message, flags);
    if (m_pJobKind) FocusRefusedItem(m_pJobKind->pathEditId);
    return Stay();
}

bool CQuarlWizardPage::RefuseSecondStart() {
    if (!m_pJobKind || !IsJobRunning()) return false;
    m_bRunningTextOpen = true;
    Refuse(m_pJobKind->runningText, platform::MB_OK | platform::MB_TOPMOST);
    m_bRunningTextOpen = false;
    return true;
}

void CQuarlWizardPage::StartJob() {
    CQuarlPropertySheet* sheet = Sheet();
    if (!sheet || !m_pJobKind) return;
    CSplitMergeJob& job = sheet->m_job;
    SetCancelText(*sheet, QStringLiteral("Cancel"));
    if (!sheet->m_pProgressWnd) {
        auto* progress = new CQuarlProgressAnimate;
        // The window only shows progress: the keyboard stays with the wizard,
        // whose Cancel button asks whether to abort the job.
        progress->setAttribute(Qt::WA_ShowWithoutActivating);
        progress->Create(this);
        sheet->m_pProgressWnd = progress;
        progress->m_stcStatus.SetWindowText(m_pJobKind->runningText);
    }
    sheet->m_pProgressWnd->ShowWindow(platform::SW_SHOW);
    sheet->m_pProgressWnd->CenterWindow();

    // The summary shows only what this job made: a job that makes nothing
    // shows no folder or file of an earlier one.
    if (sheet->m_pOutputNames) sheet->m_pOutputNames->clear();
    sheet->SetResultFolder(std::u16string());
    job.ClearMergeResults();

    job.m_pNotifyWnd = this;
    job.SetKeepGoing(true);
    sheet->*(m_pJobKind->doneMark) = false;
    job.m_writer.m_pOwner = sheet;
    if (!job.StartWorker(m_pJobKind->worker)) {
        // No thread could be started: nothing runs, so the job ends as failed.
        const std::string failed = m_pJobKind->startFailedText;
        OnJobDone(reinterpret_cast<uintptr_t>(failed.c_str()));
    }
}

intptr_t CQuarlWizardPage::OnJobDone(uintptr_t completionText) {
    CQuarlPropertySheet* sheet = Sheet();
    if (!sheet || !m_pJobKind) return 1;
    // The job has ended: an abort question still open has nothing left to
    // abort, and a refused second start has nothing left to wait for; neither
    // may stand over the summary and the first page.
    if (std::exchange(m_bAbortQuestionOpen, false)) platform::Services().EndMessageBox(m_pJobKind->abortQuestion);
    if (std::exchange(m_bRunningTextOpen, false)) platform::Services().EndMessageBox(m_pJobKind->runningText);
    std::u16string status = CompletionText(completionText);
    const JobDelivery delivery = DeliverFinishedJob(status);
    ShowJobSummary(status, delivery);

    sheet->ClearKeepGoing();
    sheet->SetActivePage(kFirstPage);
    SetCancelText(*sheet, QStringLiteral("&Close"));
    sheet->*(m_pJobKind->doneMark) = true;
    // The branch's input page and this page start from empty inputs once.
    m_bJobEnded = true;
    m_pJobKind->branchInputPage(*sheet).m_bJobEnded = true;
    return 1;
}

bool CQuarlWizardPage::OnQueryCancel() {
    if (IsJobRunning()) {
        // A job lasts until its completion handler has run (after an abort
        // the wizard may be on another page before that): the wizard stays.
        if (!m_pJobKind) return false;
        m_bAbortQuestionOpen = true;
        const int answer =
            platform::AfxMessageBox(m_pJobKind->abortQuestion, platform::MB_YESNO | platform::MB_TOPMOST);
        // A completion meanwhile closed the question: that counts as No.
        const bool stillAsked = std::exchange(m_bAbortQuestionOpen, false);
        if (stillAsked && answer == platform::IDYES) Sheet()->ClearKeepGoing();
        return false;
    }
    return AskCloseApplication();
}

intptr_t CQuarlWizardPage::OnWizardBack() {
    if (m_pJobKind && IsJobRunning()) {
        Stay();
        return -1;
    }
    return 0;
}
