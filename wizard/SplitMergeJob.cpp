// CSplitMergeJob: construction, parameters and the worker thread's life.
#include "wizard/SplitMergeJob.h"

#include <cstring>
#include <system_error>

#include "platform/core/Files.h"
#include "platform/core/Text.h"

std::u16string CompletionText(uintptr_t wParam) {
    const char* text = reinterpret_cast<const char*>(wParam);
    if (text == nullptr) return {};
    return platform::WidenBytes(std::string_view(text, std::strlen(text)));
}

std::u16string GetWorkFolderPath() {
    const std::u16string temp = platform::GetTempFolderPath();
    if (temp.empty()) return {};
    return temp + kWorkFolderName + platform::kPathSeparator;
}

CSplitMergeJob::CSplitMergeJob() = default;

CSplitMergeJob::~CSplitMergeJob() { WaitForWorker(); }

void CSplitMergeJob::SetSplitOptions(SplitMode mode, const std::u16string& pagesPerFile,
                                     const std::u16string& pageRange, int64_t sizeLimit) {
    m_nSplitMode = mode;
    m_strPagesPerFile = pagesPerFile;
    m_strPageRange = pageRange;
    m_nSizeLimit = sizeLimit;
}

bool CSplitMergeJob::StartWorker(unsigned (*procedure)(CSplitMergeJob*)) {
    if (procedure == nullptr || m_bRunning.load()) return false;
    // The previous worker has passed its completion; let its thread end.
    WaitForWorker();
    m_bRunning.store(true);
    try {
        m_thread = std::thread([this, procedure] {
            procedure(this);
            m_bRunning.store(false);
        });
    } catch (const std::system_error&) {
        m_bRunning.store(false);
        return false;
    }
    return true;
}

void CSplitMergeJob::WaitForWorker() {
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}
