// CQuarlPropertySheet as the writer's owner: the reporting fields, the
// progress lines (set from the worker thread, carried to the user-interface
// thread) and the password prompt.
#include "platform/core/Text.h"
#include "platform/ui/UiThread.h"
#include "wizard/QuarlPropertySheet.h"

void CQuarlPropertySheet::AddOutputName(const std::u16string& fileName) {
    if (m_pOutputNames) m_pOutputNames->push_back(fileName);
}

void CQuarlPropertySheet::SetResultFolder(const std::u16string& folder) { m_strResultFolder = folder; }
std::u16string CQuarlPropertySheet::GetResultFolder() const { return m_strResultFolder; }

void CQuarlPropertySheet::SetCurrentSource(const std::u16string& path) { m_strCurrentSource = path; }
std::u16string CQuarlPropertySheet::GetCurrentSource() const { return m_strCurrentSource; }

std::u16string CQuarlPropertySheet::FormatFileProgress() {
    return platform::FormatText(u"%d of %d files", {m_nCurrentFile, m_nTotalFiles});
}

// The progress window is read on the user-interface thread, where it is
// created and deleted, so the worker never sees it half made or gone.
void CQuarlPropertySheet::SetProgressStatus(const std::u16string& text) {
    platform::RunOnUiThread([&] {
        if (m_pProgressWnd) m_pProgressWnd->m_stcStatus.SetWindowText(text);
    });
}

void CQuarlPropertySheet::SetProgressFile(const std::u16string& text) {
    platform::RunOnUiThread([&] {
        if (m_pProgressWnd) m_pProgressWnd->m_stcFile.SetWindowText(text);
    });
}

void CQuarlPropertySheet::SetProgressOverall(const std::u16string& text) {
    platform::RunOnUiThread([&] {
        if (m_pProgressWnd) m_pProgressWnd->m_stcOverall.SetWindowText(text);
    });
}

bool CQuarlPropertySheet::AskPassword(const std::u16string& documentName, std::u16string& password) {
    // The prompt is a window: it runs on the user-interface thread while the
    // worker waits for the answer.
    return platform::CallOnUiThread([&] { return RunPasswordPrompt(documentName, password); });
}

void CQuarlPropertySheet::ClearKeepGoing() { m_job.SetKeepGoing(false); }
