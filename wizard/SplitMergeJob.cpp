// CSplitMergeJob: construction, parameters and the worker thread's life.
#include "wizard/SplitMergeJob.h"

#include <cstring>
#include <set>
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

std::u16string MergeStatusText(const std::u16string& workerText, const std::vector<MergeSkip>& skips) {
    if (skips.empty() || workerText != platform::WidenBytes(kMergeSucceededText)) return workerText;
    const ST_PDF_DETAILS& first = skips.front().entry;
    std::set<std::u16string> otherFiles;
    for (const MergeSkip& skip : skips) {
        const std::u16string path = skip.entry.strFolder + skip.entry.strFileName;
        if (path != first.strFolder + first.strFileName) otherFiles.insert(path);
    }
    std::u16string reason = skips.front().strReason;
    if (reason.empty() || reason.back() != u'.') reason += u'.';
    const std::u16string name = u"\"" + first.strFileName + u"\"";
    std::u16string text = u"Merging process is completed, but " + name;
    if (otherFiles.empty()) return text + u" was not merged: " + reason;
    return text + platform::FormatText(u" and %d more were not merged; ", {static_cast<long long>(otherFiles.size())}) +
           name + u": " + reason;
}

CSplitMergeJob::CSplitMergeJob() = default;

CSplitMergeJob::~CSplitMergeJob() { WaitForWorker(); }

PdfDetailsList CSplitMergeJob::MergedEntries() const {
    PdfDetailsList entries;
    if (!m_pMergeRunList) return entries;
    entries.reserve(m_lstMergedPositions.size());
    for (uint32_t position : m_lstMergedPositions) entries.push_back((*m_pMergeRunList)[position]);
    return entries;
}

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
