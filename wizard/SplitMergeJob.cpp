// CSplitMergeJob: construction, parameters and the worker thread's life.
#include "wizard/SplitMergeJob.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "platform/core/Files.h"
#include "platform/core/Text.h"

// A null pointer gives an empty text; otherwise the bytes are copied out at once, since the
// sender's buffer is valid only until the send returns.
std::u16string CompletionText(uintptr_t wParam) {
    const char* text = reinterpret_cast<const char*>(wParam);
    if (text == nullptr) return {};
    return platform::WidenBytes(std::string_view(text, std::strlen(text)));
}

// An empty temporary folder gives an empty path rather than a relative "BrevantTemp" path.
std::u16string GetWorkFolderPath() {
    const std::u16string temp = platform::GetTempFolderPath();
    if (temp.empty()) return {};
    return temp + kWorkFolderName + platform::kPathSeparator;
}

namespace {

bool IsWholeFileEntry(const ST_PDF_DETAILS& entry) {
    // "0" and the empty text stand for the whole file at the later stages too.
    return entry.strPageText.empty() || entry.strPageText == u"0" ||
           platform::EqualsNoCase(entry.strPageText, kWholeFilePageText);
}

// The entry's name at the start of a line of its own.
std::u16string LeftOutLineName(const ST_PDF_DETAILS& entry) {
    std::u16string name = LeftOutEntryName(entry);
    // Only the leading "page" of a page entry is capitalised; a whole-file name starts with a
    // quote and stays as it is.
    if (!name.empty() && name.front() == u'p') name.front() = u'P';
    return name;
}

std::u16string WithFinalPeriod(std::u16string reason) {
    // A reason without a final period gains one, and an empty reason becomes ".".
    if (reason.empty() || reason.back() != u'.') reason += u'.';
    return reason;
}

}  // namespace

std::u16string LeftOutEntryName(const ST_PDF_DETAILS& entry) {
    const std::u16string file = u"\"" + entry.strFileName + u"\"";
    if (IsWholeFileEntry(entry)) return file;
    // The page as typed, without the blanks around it.
    const std::u16string& text = entry.strPageText;
    const size_t first = text.find_first_not_of(u' ');
    const size_t last = text.find_last_not_of(u' ');
    // Only spaces are trimmed: "  3-5 " gives first 2 and last 4, so "3-5", and the dash makes it
    // "pages 3-5 of "b.pdf"". A text of spaces alone has no first non-space and is used unchanged.
    const std::u16string page = first == std::u16string::npos ? text : text.substr(first, last - first + 1);
    const bool span = page.find(u'-') != std::u16string::npos;
    return (span ? u"pages " : u"page ") + page + u" of " + file;
}

std::u16string MergeStatusText(const std::u16string& workerText, const std::vector<MergeSkip>& skips) {
    // A failed or aborted merge keeps its own text even when entries were left out; only the
    // success text is rewritten.
    if (skips.empty() || workerText != platform::WidenBytes(kMergeSucceededText)) return workerText;
    const std::u16string but = u"Merging process is completed, but ";
    if (skips.size() == 1)
        return but + LeftOutEntryName(skips.front().entry) + u" was not merged: " + WithFinalPeriod(skips.front().strReason);
    std::u16string text =
        but + platform::FormatText(u"%d entries were not merged:", {static_cast<long long>(skips.size())});
    // With 7 skips, 5 are named one per line and the text ends "and 2 more, listed below."
    const size_t named = std::min(skips.size(), kLeftOutNamedInStatus);
    for (size_t i = 0; i < named; ++i)
        text += u"\n" + LeftOutLineName(skips[i].entry) + u": " + WithFinalPeriod(skips[i].strReason);
    if (skips.size() > named)
        text += platform::FormatText(u"\nand %d more, listed below.", {static_cast<long long>(skips.size() - named)});
    return text;
}

CSplitMergeJob::CSplitMergeJob() = default;

// Joining here keeps a worker from outliving the job whose members it uses; destroying a joinable
// std::thread would call std::terminate.
CSplitMergeJob::~CSplitMergeJob() { WaitForWorker(); }

MergeOutcomeList CSplitMergeJob::MergeOutcomes(bool mergedFileDelivered) const {
    MergeOutcomeList outcomes;
    // Without a run list there is nothing to index by position, so the result is empty even if
    // positions were recorded.
    if (!m_pMergeRunList) return outcomes;
    const PdfDetailsList& entries = *m_pMergeRunList;
    // Both lists are in merge order: they are merged by position.
    auto merged = m_lstMergedPositions.begin();
    auto skipped = m_lstSkippedEntries.begin();
    // A whole file merged but for pages that its file breaks off is listed
    // merged, then each page left out.
    for (uint32_t position = 0; position < entries.size(); ++position) {
        // Both lists are walked once in ascending positions; at a shared position the merged entry
        // comes before the pages left out of it.
        if (merged != m_lstMergedPositions.end() && *merged == position) {
            // When the merged file was not delivered, merged entries are dropped and only those
            // left out are listed.
            if (mergedFileDelivered) outcomes.push_back(MergeOutcome{entries[position], std::u16string()});
            ++merged;
        }
        for (; skipped != m_lstSkippedEntries.end() && skipped->nPosition == position; ++skipped)
            outcomes.push_back(MergeOutcome{skipped->entry, skipped->strReason});
    }
    return outcomes;
}

void CSplitMergeJob::SetSplitOptions(SplitMode mode, const std::u16string& pagesPerFile,
                                     const std::u16string& pageRange, int64_t sizeLimit) {
    m_nSplitMode = mode;
    m_strPagesPerFile = pagesPerFile;
    m_strPageRange = pageRange;
    m_nSizeLimit = sizeLimit;
}

bool CSplitMergeJob::StartWorker(unsigned (*procedure)(CSplitMergeJob*)) {
    // While a run lasts, the start is refused and the current thread is left alone.
    if (procedure == nullptr || m_bRunning.load()) return false;
    // The previous worker has passed its completion; let its thread end.
    WaitForWorker();
    // The flag is set before the thread exists, so IsRunning is already true when the worker
    // starts and before StartWorker returns.
    m_bRunning.store(true);
    try {
        m_thread = std::thread([this, procedure] {
            procedure(this);
            // The flag is cleared only after the procedure has returned, which is after its
            // completion message has been handled.
            m_bRunning.store(false);
        });
    } catch (const std::system_error&) {
        m_bRunning.store(false);
        return false;
    }
    return true;
}

void CSplitMergeJob::WaitForWorker() {
    // A worker thread never joins itself, since that would throw instead of waiting.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}
