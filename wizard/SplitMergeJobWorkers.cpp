// SplitWorkerThread and MergeWorkerThread: one whole split or merge run against the engine.
#include <string>

#include "platform/core/Files.h"
#include "platform/core/Text.h"
#include "wizard/SplitMergeJob.h"

namespace {

constexpr char16_t kPasswordCancelledText[] = u"Password prompt cancelled";
constexpr char16_t kWrongPasswordText[] = u"Wrong Password";
constexpr char16_t kEngineAbortedText[] = u"Operation aborted";

// Ends a run: hands the result text to the page that waits for it. The text
// stays alive until the receiver's handler has returned.
void SendCompletion(CSplitMergeJob& job, unsigned message, const std::string& text) {
    if (job.m_pNotifyWnd == nullptr) return;
    job.m_pNotifyWnd->SendMessage(message, reinterpret_cast<uintptr_t>(text.c_str()), 0);
}

// The engine's last error, with a cancelled password prompt reported as an
// abort of the split.
std::u16string SplitFailureText(const CSplitMergeJob& job) {
    std::u16string text = job.m_writer.GetLastErrorText();
    if (platform::EqualsNoCase(text, kPasswordCancelledText)) text = kEngineAbortedText;
    return text;
}

// Empties the work folder of an earlier run (its files and any sub-folder,
// never following a link), removes it and resets the writer. The reason of
// an earlier run's failure is no reason of this one. Nothing here is
// reported.
void PrepareRun(CSplitMergeJob& job) {
    const std::u16string workFolder = GetWorkFolderPath();
    if (!workFolder.empty()) platform::RemoveFolderTree(workFolder);
    job.m_writer.PrepareForJob();
    job.m_writer.SetLastErrorText(std::u16string());
    job.m_nPageCount = 0;
}

// The output path of split part number part: the base output file less its
// extension, then " <part>.pdf". Only a '.' in the file name itself starts an
// extension; a name without one is used whole.
std::u16string SplitPartPath(const std::u16string& basePath, int64_t part) {
    std::u16string stem = basePath;
    const size_t dot = basePath.rfind(u'.');
    const size_t separator = basePath.rfind(platform::kPathSeparator);
    if (dot != std::u16string::npos && (separator == std::u16string::npos || dot > separator))
        stem = basePath.substr(0, dot);
    return stem + platform::FormatText(u" %d.pdf", {part});
}

// What a split or merge run must do whichever way it ends: close the source,
// drop the output it had not finished, and send its one completion text.
class RunEnding {
public:
    RunEnding(CSplitMergeJob& job, unsigned message, const char* abortText)
        : m_job(job), m_message(message), m_abortText(abortText) {}

    void SourceOpened() { m_sourceOpen = true; }
    void SourceClosed() {
        if (m_sourceOpen) m_job.m_writer.ClosePdfFile();
        m_sourceOpen = false;
    }
    // An output was started (or its start was tried) under this path; its
    // work file stays unfinished until OutputFinished.
    void OutputStarted(const std::u16string& outputPath) {
        const std::u16string work = GetWorkFolderPath();
        const std::u16string name = platform::FileNameOf(outputPath);
        m_unfinishedWork = work.empty() || name.empty() ? std::u16string() : work + name;
    }
    void OutputFinished() { m_unfinishedWork.clear(); }

    // Ends the run with text. An output that was not finished never reaches
    // the destination, where it could replace a good file: its work file
    // goes before the completion moves the folder's files. A run that the
    // user aborted says so, whatever step the abort stopped.
    unsigned End(std::string text, unsigned exitCode) {
        SourceClosed();
        if (!m_unfinishedWork.empty()) platform::DeleteOneFile(m_unfinishedWork);
        m_unfinishedWork.clear();
        if (!m_job.m_writer.m_bContinue.load()) text = m_abortText;
        SendCompletion(m_job, m_message, text);
        return exitCode;
    }
    unsigned EndWithEngineText(const std::u16string& text, unsigned exitCode) {
        return End(platform::NarrowToBytes(text), exitCode);
    }

private:
    CSplitMergeJob& m_job;
    unsigned m_message;
    const char* m_abortText;
    bool m_sourceOpen = false;
    std::u16string m_unfinishedWork;
};

}  // namespace

unsigned SplitWorkerThread(CSplitMergeJob* job) {
    CSplitMergeJob& j = *job;
    CPdfWriter& writer = j.m_writer;
    RunEnding ending(j, WM_SPLIT_DONE, kSplitAbortedText);

    PrepareRun(j);
    const std::u16string source = j.GetSplitSource();
    writer.SetSourcePath(source);

    if (!writer.OpenPdfFile(source)) return ending.End(kFileReadErrorText, 0);
    ending.SourceOpened();
    if (!writer.ReadDocumentStructure()) return ending.EndWithEngineText(SplitFailureText(j), 0);
    j.m_nPageCount = writer.LoadPageList();
    if (j.m_nPageCount <= 0)
        return ending.End(j.m_nSplitMode == SPLIT_BY_SIZE ? kCannotSplitText : kFileReadErrorText, 0);

    // A size split runs as one page per page text; its parts are
    // cut by the size of the work file instead.
    std::vector<std::u16string> specs;
    bool sizeParts = false;
    int64_t sizePart = 1;
    bool newPartDue = false;
    if (j.m_nSplitMode == SPLIT_BY_SIZE) {
        j.m_strPagesPerFile = u"1";
        j.m_nSplitMode = SPLIT_BY_PAGE_COUNT;
        j.BuildSplitSpecs(specs, j.m_nPageCount);
        if (j.m_nSizeLimit > 0) {
            j.m_nSplitMode = SPLIT_BY_SIZE;
            sizeParts = true;
            newPartDue = true;
        }
    } else {
        j.BuildSplitSpecs(specs, j.m_nPageCount);
    }

    // No part may be written where the source is: the completion would
    // replace the source with it. There are at most as many parts as texts.
    const std::u16string destination = j.GetSplitDestination();
    for (size_t part = 1; part <= specs.size(); ++part)
        if (platform::IsSameFile(SplitPartPath(destination, static_cast<int64_t>(part)), source))
            return ending.End(kOutputIsSourceText, 0);

    bool finishFailed = false;
    std::u16string workFile;
    PageIndexList pages;
    for (size_t i = 0; i < specs.size(); ++i) {
        const bool lastPart = i + 1 == specs.size();
        if (!writer.m_bContinue.load()) return ending.End(kSplitAbortedText, 0);

        if (!sizeParts || newPartDue) {
            const std::u16string outputPath =
                SplitPartPath(destination, sizeParts ? sizePart : static_cast<int64_t>(i) + 1);
            if (sizeParts) {
                workFile = GetWorkFolderPath() + platform::FileNameOf(outputPath);
                newPartDue = false;
            }
            ending.OutputStarted(outputPath);
            if (!writer.OpenOutput(outputPath)) return ending.EndWithEngineText(writer.GetLastErrorText(), 0);
        }

        pages.clear();
        j.ExpandPageSpec(specs[i], pages);
        writer.m_nSourcePageCount = j.m_nPageCount;
        if (!writer.WritePages(&pages, static_cast<SplitMode>(j.m_nSplitMode), false))
            return ending.EndWithEngineText(SplitFailureText(j), 0);

        // Whether the part that is open now was finished, and how.
        bool finishTried = false;
        bool finished = false;
        if (!sizeParts) {
            finishTried = true;
            finished = writer.FinishSplitFile();
        } else {
            // A size part ends with the page that brings its work file to the
            // limit, or with the last page. A work file that cannot be found
            // is finished at once, which fails.
            const int64_t length = platform::FileSize(workFile);
            if (length < 0) {
                finishTried = true;
                finished = writer.FinishSplitFile();
            } else if (length >= j.m_nSizeLimit) {
                finishTried = true;
                finished = writer.FinishSplitFile();
                ++sizePart;
                newPartDue = true;
            } else if (lastPart) {
                finishTried = true;
                finished = writer.FinishSplitFile();
                ++sizePart;
            }
        }
        if (finishTried) {
            // A part that failed to finish ends the run as a failure (as an
            // abort when the user aborted while it was finished).
            if (!finished) {
                finishFailed = true;
                break;
            }
            ending.OutputFinished();
        }
    }

    // Also a mode that made no part at all (page groups beyond the source,
    // even pages of a one-page source) is a failure.
    if (specs.empty() || finishFailed) return ending.End(kSplitFailedText, 1);
    return ending.End(kSplitSucceededText, 1);
}

namespace {

enum class EntryResult { Done, Skipped, Failed };

// Writes one page of the open source into the merged output. Done when the
// call succeeded; pageAdded tells whether a page reached the output.
bool WriteMergePage(CSplitMergeJob& j, int32_t index, int entryNumber, bool& pageAdded) {
    CPdfWriter& writer = j.m_writer;
    PageIndexList pages{platform::ToText(index)};
    writer.m_nSourceNumber = entryNumber;
    writer.m_nSourcePageCount = j.m_nPageCount;
    const size_t kidsBefore = writer.m_arrKids.size();
    if (!writer.WritePages(&pages, SPLIT_BY_PAGE_COUNT, true)) return false;
    if (writer.m_arrKids.size() > kidsBefore) pageAdded = true;
    return true;
}

// One merge entry, with its source open and its structure read.
EntryResult MergeEntry(CSplitMergeJob& j, const ST_PDF_DETAILS& entry, int entryNumber, bool& pageAdded) {
    CPdfWriter& writer = j.m_writer;
    if (platform::EqualsNoCase(entry.strPageText, kWholeFilePageText)) {
        j.m_nPageCount = writer.LoadPageList();
        for (int32_t k = 0; k < j.m_nPageCount; ++k) {
            if (WriteMergePage(j, k, entryNumber, pageAdded)) continue;
            // A password refused or an encryption not supported ends this
            // entry; anything else ends the run.
            const std::u16string text = writer.GetLastErrorText();
            if (platform::EqualsNoCase(text, kPasswordCancelledText) ||
                platform::EqualsNoCase(text, kWrongPasswordText) ||
                platform::EqualsNoCase(text, kUnsupportedEncryptionText))
                return EntryResult::Skipped;
            return EntryResult::Failed;
        }
        return EntryResult::Done;
    }

    const int32_t page = ReadPageNumber(entry.strPageText);
    // Page 0 takes the first page; a negative number lies outside the page
    // list, as any index there (kept from overflowing).
    const int32_t index = page > 0 ? page - 1 : (page == 0 ? 0 : -1);
    j.m_nPageCount = writer.LoadPageList();
    if (WriteMergePage(j, index, entryNumber, pageAdded)) return EntryResult::Done;
    const std::u16string text = writer.GetLastErrorText();
    if (platform::EqualsNoCase(text, kPasswordCancelledText) || platform::EqualsNoCase(text, kWrongPasswordText))
        return EntryResult::Skipped;
    return EntryResult::Failed;
}

}  // namespace

unsigned MergeWorkerThread(CSplitMergeJob* job) {
    CSplitMergeJob& j = *job;
    CPdfWriter& writer = j.m_writer;
    RunEnding ending(j, WM_MERGE_DONE, kMergeAbortedText);

    PrepareRun(j);
    // The run works on its own copy: the order page may rebuild its list
    // while an aborted run is still finishing.
    const PdfDetailsList entries = j.m_pMergeList != nullptr ? *j.m_pMergeList : PdfDetailsList();
    const std::u16string output = j.GetMergeOutput();

    // The merged file must never replace one of its sources.
    for (const ST_PDF_DETAILS& entry : entries)
        if (platform::IsSameFile(output, entry.strFolder + entry.strFileName)) return ending.End(kOutputIsSourceText, 0);

    ending.OutputStarted(output);
    if (!writer.OpenOutput(output)) return ending.EndWithEngineText(writer.GetLastErrorText(), 0);

    bool pageAdded = false;
    int entryNumber = 0;
    for (const ST_PDF_DETAILS& entry : entries) {
        ++entryNumber;
        if (!writer.m_bContinue.load()) return ending.End(kMergeAbortedText, 0);
        // A source that cannot be opened or read is skipped.
        if (!writer.OpenPdfFile(entry.strFolder + entry.strFileName)) continue;
        ending.SourceOpened();
        if (writer.ReadDocumentStructure() &&
            MergeEntry(j, entry, entryNumber, pageAdded) == EntryResult::Failed)
            return ending.EndWithEngineText(writer.GetLastErrorText(), 0);
        ending.SourceClosed();
    }
    if (!writer.m_bContinue.load()) return ending.End(kMergeAbortedText, 0);

    // Only an output that received pages is finished; otherwise the reason
    // of the last skip is the result, and a run whose entries were all
    // skipped without one still says that it failed.
    if (!pageAdded || writer.m_arrKids.empty()) {
        const std::u16string reason = writer.GetLastErrorText();
        return reason.empty() ? ending.End(kMergeFailedText, 1) : ending.EndWithEngineText(reason, 1);
    }
    if (!writer.FinishMergedFile()) return ending.EndWithEngineText(writer.GetLastErrorText(), 1);
    ending.OutputFinished();
    return ending.End(kMergeSucceededText, 1);
}
