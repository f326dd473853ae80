// The one split or merge job of the wizard: its parameters, the engine writer
// that does the work, and the worker thread that runs it. Standard C++ only,
// so that the pages can drive it and tests can run it without a window.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/EngineTypes.h"
#include "engine/PdfWriter.h"
#include "engine/SharedTexts.h"
#include "platform/core/MessageTarget.h"
#include "wizard/JobDelivery.h"
#include "wizard/PdfDetails.h"

// Completion messages. The first parameter points to the NUL-terminated 8-bit
// result text, valid until the send returns; the second is 0. The receiver
// returns 1.
inline constexpr unsigned WM_MERGE_DONE = platform::kWmUser + 1;
inline constexpr unsigned WM_SPLIT_DONE = platform::kWmUser + 2;

// Texts that the workers send and that the completion handlers compare.
inline constexpr char kSplitSucceededText[] = "Splitting process is completed successfully.";
inline constexpr char kSplitFailedText[] = "Splitting process failed.";
inline constexpr char kSplitAbortedText[] = "Operation aborted!";
inline constexpr char kFileReadErrorText[] =
    "File Read Error, File may be corrupt or may be in use by another process";
inline constexpr char kCannotSplitText[] = "Cannot split!";
inline constexpr char kMergeSucceededText[] = "Merging process is completed successfully.";
inline constexpr char kMergeFailedText[] = "Merging process failed.";
// The engine's text for a loop that found the keep-going flag clear; a merge
// that the user aborted ends with it.
inline constexpr char kMergeAbortedText[] = "Operation aborted.";
// An output that would replace a source of its own job.
inline constexpr char kOutputIsSourceText[] = "Source and destination file cannot have same path and name.";
// The engine's texts that the workers and the completion handlers look for
// (kUnsupportedEncryptionText, ...) are in engine/SharedTexts.h.

// The result text of a completion message, widened one byte per unit.
std::u16string CompletionText(uintptr_t wParam);

// The work folder in which every output is built: the program's temporary
// folder followed by kWorkFolderName ("BrevantTemp") and a separator. Empty
// when the program has no temporary folder.
std::u16string GetWorkFolderPath();

class CSplitMergeJob;

// A merge entry that the merge left out (its source could not be opened or
// read, its password was refused, or the file does not hold its page), the
// reason (the engine's text, or the file-read text when the engine gave none)
// and its position in the run's list.
struct MergeSkip {
    ST_PDF_DETAILS entry;
    std::u16string strReason;
    uint32_t nPosition = 0;
};

// The text of a whole file that the file no longer has a page of, for the
// merge files page and the merge alike.
inline constexpr char16_t kNoPagesText[] = u"The file has no pages.";

// How a status names an entry left out: its file, and its page (or pages)
// unless it stands for the whole file: "b.pdf" or page 7 of "b.pdf".
std::u16string LeftOutEntryName(const ST_PDF_DETAILS& entry);

// The most entries left out that a merge status names one by one.
inline constexpr size_t kLeftOutNamedInStatus = 5;

// The summary's status of a merge that wrote its merged file: the worker's
// text, unless entries were left out; then it names each of them (the first
// kLeftOutNamedInStatus; the summary's list holds them all) and why:
//   Merging process is completed, but page 7 of "b.pdf" was not merged: Page 7 is not in the file.
//   Merging process is completed, but 3 entries were not merged:
//   "a.pdf": Wrong password.
//   ...
//   and 2 more, listed below.
std::u16string MergeStatusText(const std::u16string& workerText, const std::vector<MergeSkip>& skips);

// An entry of a merge as its summary lists it: the merged file holds its
// pages, or it was left out for the reason given.
struct MergeOutcome {
    ST_PDF_DETAILS entry;
    std::u16string strLeftOutReason;  // empty: merged
};
using MergeOutcomeList = std::vector<MergeOutcome>;

// Worker procedures: each runs one whole job on the calling thread and ends it
// with its completion message. 1 when the run reached its end, 0 when it ended
// early with a failure or an abort.
unsigned SplitWorkerThread(CSplitMergeJob* job);
unsigned MergeWorkerThread(CSplitMergeJob* job);

class CSplitMergeJob {
public:
    CSplitMergeJob();
    ~CSplitMergeJob();  // waits for a worker that is still running
    CSplitMergeJob(const CSplitMergeJob&) = delete;
    CSplitMergeJob& operator=(const CSplitMergeJob&) = delete;

    // Parameters, set on the user-interface thread before a worker starts.
    void SetSplitSource(const std::u16string& path) { m_strSourcePath = path; }
    std::u16string GetSplitSource() const { return m_strSourcePath; }
    void SetSplitOptions(SplitMode mode, const std::u16string& pagesPerFile, const std::u16string& pageRange,
                         int64_t sizeLimit);
    void SetSplitDestination(const std::u16string& path) { m_strDestPath = path; }
    std::u16string GetSplitDestination() const { return m_strDestPath; }
    void SetMergeOutput(const std::u16string& path) { m_strMergeOutPath = path; }
    std::u16string GetMergeOutput() const { return m_strMergeOutPath; }

    // The page texts of a split (one text per output part, 1-based page
    // numbers) and their expansion into zero-based page indexes.
    void BuildSplitSpecs(std::vector<std::u16string>& specs, int32_t pageCount) const;
    // The most parts that the split mode makes of a source of pageCount
    // pages: one per page of a size split, otherwise one per page text.
    int64_t CountSplitParts(int32_t pageCount) const;
    void ExpandPageSpec(const std::u16string& pageSpec, PageIndexList& pages) const;
    void ExpandPageToken(const std::u16string& token, PageIndexList& pages) const;

    // Starts a worker procedure on a thread of its own. A run lasts until its
    // completion handler has returned; while one lasts, no second one starts
    // (false). A finished earlier thread is joined first.
    bool StartWorker(unsigned (*procedure)(CSplitMergeJob*));
    // True from StartWorker until the worker's completion handler has returned.
    bool IsRunning() const { return m_bRunning.load(); }
    // Waits for the worker thread to end. Never call it from the completion
    // handler: the worker waits for that handler.
    void WaitForWorker();

    // The writer's keep-going flag: set before a worker starts, cleared from
    // the user-interface thread to abort the run; the worker and the engine
    // test it.
    bool KeepGoing() const { return m_writer.m_bContinue.load(); }
    void SetKeepGoing(bool keepGoing) { m_writer.m_bContinue.store(keepGoing); }

    std::u16string m_strSourcePath;
    std::u16string m_strDestPath;      // base output file of a split
    std::u16string m_strMergeOutPath;
    int32_t m_nPageCount = 0;          // page count of the source open now
    CPdfWriter m_writer;
    platform::MessageTarget* m_pNotifyWnd = nullptr;  // receives the completion
    int32_t m_nSplitMode = SPLIT_BY_PAGE_COUNT;
    std::u16string m_strPagesPerFile;
    std::u16string m_strPageRange;
    int64_t m_nSizeLimit = 0;          // bytes
    // The merge entries as the merge order page built them last. Shared, not
    // copied: a run reads the list it started with, which lives while the run
    // or its summary needs it, whatever list the page builds meanwhile.
    std::shared_ptr<const PdfDetailsList> m_pMergeList;
    // The work folder of the last run and the outputs it finished there:
    // written by the worker, read by the completion while the worker waits.
    JobWorkRecord m_work;
    // What the last merge did with its entries, in merge order: the list it
    // ran on, the positions in it of the entries whose pages its merged file
    // holds, and the entries it left out. The worker fills them; the
    // completion reads them while the worker waits for it.
    std::shared_ptr<const PdfDetailsList> m_pMergeRunList;
    std::vector<uint32_t> m_lstMergedPositions;
    std::vector<MergeSkip> m_lstSkippedEntries;
    // The entries of the last merge in merge order, as its summary lists
    // them: those left out, and those that the merged file holds when it was
    // delivered.
    MergeOutcomeList MergeOutcomes(bool mergedFileDelivered) const;
    // Forgets what the last merge did.
    void ClearMergeResults() {
        m_pMergeRunList.reset();
        m_lstMergedPositions.clear();
        m_lstSkippedEntries.clear();
    }

private:
    std::thread m_thread;
    std::atomic<bool> m_bRunning{false};
};
