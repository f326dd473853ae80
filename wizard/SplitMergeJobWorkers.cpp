// SplitWorkerThread and MergeWorkerThread: one whole split or merge run against the engine.
#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/core/Files.h"
#include "platform/core/Text.h"
#include "wizard/PagePaths.h"
#include "wizard/SplitMergeJob.h"

namespace {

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

// A temporary folder that this run cannot use: its path and the system's reason.
std::u16string TempFolderUnusableText(std::u16string folder, int error) {
    while (folder.size() > 1 && folder.back() == platform::kPathSeparator) folder.pop_back();
    return u"Cannot use the temporary folder \"" + folder + u"\": " + platform::SystemErrorText(error);
}

// Resets the writer and the job for a run (the reason of an earlier run's
// failure is no reason of this one), then makes the run's work folder afresh:
// the folder of an earlier run goes with all it holds (never following a
// link), and a new one is made inside the program's temporary folder and
// held. Empty when that worked; otherwise the run's end text: the folder that
// could not be made or used, with the system's reason, or, when the temporary
// folder is gone or not the one this run made, kWorkFolderLostText; nothing
// is made or removed then.
std::u16string PrepareRun(CSplitMergeJob& job) {
    job.m_writer.PrepareForJob();
    job.m_writer.SetLastErrorText(std::u16string());
    job.m_nPageCount = 0;
    job.m_work.finishedOutputs.clear();
    job.m_work.folder.Release();
    job.m_work.path = GetWorkFolderPath();
    const std::u16string lost = platform::WidenBytes(kWorkFolderLostText);
    if (job.m_work.path.empty()) {
        const platform::TempFolderFailure failure = platform::GetTempFolderFailure();
        return failure.error != 0 ? TempFolderUnusableText(failure.root, failure.error) : lost;
    }
    if (!platform::TempFolderIsIntact()) return lost;
    platform::RemoveFolderTree(job.m_work.path);
    if (const int error = platform::CreateWorkFolder(job.m_work.path); error != 0)
        return error == ENOENT ? lost : TempFolderUnusableText(platform::GetTempFolderPath(), error);
    return job.m_work.folder.Hold(job.m_work.path) ? std::u16string() : lost;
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
    // work file stays unfinished until OutputFinished, which tells the job
    // that the output is there to deliver.
    void OutputStarted(const std::u16string& outputPath) {
        const std::u16string name = platform::FileNameOf(outputPath);
        m_unfinishedName = m_job.m_work.path.empty() ? std::u16string() : name;
        m_outputPath = outputPath;
    }
    void OutputFinished() {
        if (!m_unfinishedName.empty()) m_job.m_work.finishedOutputs.push_back(m_unfinishedName);
        m_unfinishedName.clear();
    }
    // Whether the work folder made for the run is still in its place; a
    // run whose folder is gone writes no further output.
    bool WorkFolderIntact() const { return m_job.m_work.folder.Intact(); }

    // Ends the run with text. An output that was not finished is never
    // delivered; its work file goes (from the run's own folder only). A run
    // whose work folder vanished or was replaced says so; a run that the
    // user aborted says so, whatever step the abort stopped.
    unsigned End(std::string text, unsigned exitCode) {
        SourceClosed();
        const bool intact = WorkFolderIntact();
        if (!m_unfinishedName.empty() && intact) platform::DeleteOneFile(m_job.m_work.path + m_unfinishedName);
        m_unfinishedName.clear();
        // A run that never held a work folder keeps the reason it ended with.
        if (!intact && m_job.m_work.folder.IsHeld()) text = kWorkFolderLostText;
        if (!m_job.KeepGoing()) text = m_abortText;
        SendCompletion(m_job, m_message, text);
        return exitCode;
    }
    unsigned EndWithEngineText(const std::u16string& text, unsigned exitCode) {
        return End(platform::NarrowToBytes(WriteFailureOr(text)), exitCode);
    }
    // Ends the run with the reason of the engine's last failure.
    unsigned EndWithLastError(unsigned exitCode) {
        return EndWithEngineText(m_job.m_writer.GetLastErrorText(), exitCode);
    }

    // True when the run ends because an output's work file could not be
    // made or written, with the system's reason.
    bool OutputWriteFailed() const { return m_job.m_writer.GetOutputWriteError() != 0; }

private:
    // The engine's text, unless writing the output's work file failed with
    // a reason: then the place to act on. A full temporary folder is named
    // as such (the destination may have all the room it needs); any other
    // reason ("File too large") comes with the output as the user will find
    // it, whichever step of the output failed.
    std::u16string WriteFailureOr(const std::u16string& engineText) const {
        const int error = m_job.m_writer.GetOutputWriteError();
        if (error == 0 || m_outputPath.empty()) return engineText;
        if (error == ENOSPC || error == EDQUOT) return TempFolderUnusableText(platform::GetTempFolderPath(), error);
        return kCannotAccessText + m_outputPath + u": " + platform::SystemErrorText(error);
    }

    CSplitMergeJob& m_job;
    unsigned m_message;
    const char* m_abortText;
    bool m_sourceOpen = false;
    std::u16string m_unfinishedName;  // in the work folder
    std::u16string m_outputPath;      // of the output started last, in its destination
};

// One split run. The opening (source, structure, page list) and the closing
// (the end text) are shared; between them the parts are cut either by page
// texts, one part per text, or by the size of the work file, one page at a
// time.
class SplitRun {
public:
    explicit SplitRun(CSplitMergeJob& job)
        : m_job(job), m_writer(job.m_writer), m_ending(job, WM_SPLIT_DONE, kSplitAbortedText) {}

    unsigned Run() {
        if (const std::optional<unsigned> ended = OpenSource()) return *ended;
        if (TakeSizeMode()) {
            if (const std::optional<unsigned> ended = RefusePartsOverSource()) return *ended;
            return WriteSizeParts();
        }
        m_job.BuildSplitSpecs(m_specs, m_job.m_nPageCount);
        if (const std::optional<unsigned> ended = RefusePartsOverSource()) return *ended;
        return WriteSpecParts();
    }

private:
    // The shared opening: an empty work folder, the source open with its
    // structure read and its pages listed. Ends the run when one of these
    // fails.
    std::optional<unsigned> OpenSource() {
        if (const std::u16string failure = PrepareRun(m_job); !failure.empty())
            return m_ending.EndWithEngineText(failure, 0);
        m_source = m_job.GetSplitSource();
        m_writer.SetSourcePath(m_source);
        if (!m_writer.OpenPdfFile(m_source)) return m_ending.End(kFileReadErrorText, 0);
        m_ending.SourceOpened();
        if (!m_writer.ReadDocumentStructure()) return EngineFailure();
        m_job.m_nPageCount = m_writer.LoadPageList();
        if (m_job.m_nPageCount <= 0) {
            // A source that changed while its pages were listed says so.
            if (!m_writer.ChangedSource().empty()) return m_ending.EndWithLastError(0);
            return m_ending.End(m_job.m_nSplitMode == SPLIT_BY_SIZE ? kCannotSplitText : kFileReadErrorText, 0);
        }
        return std::nullopt;
    }

    // Whether the parts are cut by size. A size split is built page by page,
    // and the job keeps saying so ("1" page per file) after the run; without
    // a limit above 0 there is nothing to cut by, and it runs as a split into
    // single pages.
    bool TakeSizeMode() {
        if (m_job.m_nSplitMode != SPLIT_BY_SIZE) return false;
        m_job.m_strPagesPerFile = u"1";
        if (m_job.m_nSizeLimit > 0) return true;
        m_job.m_nSplitMode = SPLIT_BY_PAGE_COUNT;
        return false;
    }

    // No part that the mode can make may be written where the source is.
    std::optional<unsigned> RefusePartsOverSource() {
        m_destination = m_job.GetSplitDestination();
        const int64_t mostParts = m_job.CountSplitParts(m_job.m_nPageCount);
        platform::SameFileTest source(m_source);  // the source is looked up once, not once per part
        for (int64_t part = 1; part <= mostParts; ++part)
            if (source.IsSameAs(SplitPartPath(m_destination, part)))
                return m_ending.End(kOutputIsSourceText, 0);
        return std::nullopt;
    }

    // One part per page text, each finished after its pages. A part that
    // fails to finish ends the run as a failure; so does a mode that made no
    // part at all (page groups beyond the source, even pages of a one-page
    // source).
    unsigned WriteSpecParts() {
        for (size_t i = 0; i < m_specs.size(); ++i) {
            if (!m_job.KeepGoing()) return m_ending.End(kSplitAbortedText, 0);
            if (!StartPart(static_cast<int64_t>(i) + 1)) return OutputFailure();
            if (!WritePages(m_specs[i])) return EngineFailure();
            if (!FinishPart()) return FinishFailure();
        }
        return CloseRun(!m_specs.empty());
    }

    // One page at a time into the open part. A part ends with the page that
    // brings its work file to the limit, or with the last page. A work file
    // that cannot be found is finished at once, which fails. A part that
    // fails to finish ends the run as a failure.
    unsigned WriteSizeParts() {
        const int32_t pageCount = m_job.m_nPageCount;
        int64_t part = 1;
        bool newPartDue = true;
        std::u16string workFile;
        for (int32_t page = 1; page <= pageCount; ++page) {
            if (!m_job.KeepGoing()) return m_ending.End(kSplitAbortedText, 0);
            if (newPartDue) {
                newPartDue = false;
                workFile = m_job.m_work.path + platform::FileNameOf(SplitPartPath(m_destination, part));
                if (!StartPart(part)) return OutputFailure();
            }
            if (!WritePages(platform::ToText(page))) return EngineFailure();

            const int64_t length = platform::FileSize(workFile);
            const bool lost = length < 0;
            const bool full = !lost && length >= m_job.m_nSizeLimit;
            if (!lost && !full && page < pageCount) continue;
            if (!FinishPart()) return FinishFailure();
            if (!lost) ++part;
            newPartDue = full;
        }
        return CloseRun(true);
    }

    // Opens the output of part number `part` in the work folder, while that
    // is the folder made for the run.
    bool StartPart(int64_t part) {
        const std::u16string outputPath = SplitPartPath(m_destination, part);
        m_ending.OutputStarted(outputPath);
        return m_ending.WorkFolderIntact() && m_writer.OpenOutput(outputPath);
    }

    // Writes the pages of one page text into the open part.
    bool WritePages(const std::u16string& pageSpec) {
        m_pages.clear();
        m_job.ExpandPageSpec(pageSpec, m_pages);
        m_writer.m_nSourcePageCount = m_job.m_nPageCount;
        return m_writer.WritePages(&m_pages, static_cast<SplitMode>(m_job.m_nSplitMode), false);
    }

    bool FinishPart() {
        if (!m_writer.FinishSplitFile()) return false;
        m_ending.OutputFinished();
        return true;
    }

    // The shared closing of a run that went through its parts (as an abort
    // when the user aborted meanwhile).
    unsigned CloseRun(bool succeeded) { return m_ending.End(succeeded ? kSplitSucceededText : kSplitFailedText, 1); }

    // A part that failed to finish ends the run as a failed split; a source
    // that changed while it was read, or a part that could not be written
    // out, ends it with the reason. The part is not delivered, the parts
    // finished before it are.
    unsigned FinishFailure() {
        if (m_writer.SourceChangedAtFinish() || m_ending.OutputWriteFailed()) return m_ending.EndWithLastError(0);
        return CloseRun(false);
    }

    unsigned EngineFailure() { return m_ending.EndWithEngineText(SplitFailureText(m_job), 0); }
    unsigned OutputFailure() { return m_ending.EndWithLastError(0); }

    CSplitMergeJob& m_job;
    CPdfWriter& m_writer;
    RunEnding m_ending;
    std::u16string m_source;
    std::u16string m_destination;
    std::vector<std::u16string> m_specs;
    PageIndexList m_pages;
};

}  // namespace

unsigned SplitWorkerThread(CSplitMergeJob* job) { return SplitRun(*job).Run(); }

namespace {

// Done: the entry's pages were written. Absent: the file no longer holds the
// entry's page (or any page); the entry is left out and named, and the file
// itself is sound. Skipped: left out and named, because of its file (it could
// not be opened or read, or its password was refused). Failed: the run ends.
enum class EntryResult { Done, Absent, Skipped, Failed };

// Writes one page of the open source into the merged output. Done when the
// call succeeded; pageAdded tells whether a page reached the output.
bool WriteMergePage(CSplitMergeJob& j, int32_t index, int entryNumber, bool& pageAdded) {
    CPdfWriter& writer = j.m_writer;
    PageIndexList pages{platform::ToText(index)};
    writer.m_nSourceNumber = entryNumber;
    writer.m_nSourcePageCount = j.m_nPageCount;
    bool added = false;
    if (!writer.WritePages(&pages, SPLIT_BY_PAGE_COUNT, true, added)) return false;
    if (added) pageAdded = true;
    return true;
}

// What a page that failed to be written does to its entry: a password
// refused (and, in a whole-file entry, an encryption not supported) ends this
// entry, as does a page that its file breaks off, which the writer left out
// before writing anything of it; anything else ends the run.
EntryResult FailedPageResult(const CPdfWriter& writer, bool wholeFile) {
    const std::u16string text = writer.GetLastErrorText();
    const bool skipped = writer.PageLeftOut() || platform::EqualsNoCase(text, kPasswordCancelledText) ||
                         platform::EqualsNoCase(text, kWrongPasswordText) ||
                         (wholeFile && platform::EqualsNoCase(text, kUnsupportedEncryptionText));
    return skipped ? EntryResult::Skipped : EntryResult::Failed;
}

// One merge entry, with its source open, its structure read and its pages
// listed.
EntryResult MergeEntry(CSplitMergeJob& j, const ST_PDF_DETAILS& entry, int entryNumber, bool& pageAdded) {
    CPdfWriter& writer = j.m_writer;
    // The file may have changed since it was listed: an entry whose pages it
    // no longer holds is left out with the reason, never written as another
    // page.
    auto absent = [&writer](const std::u16string& reason) {
        writer.SetLastErrorText(reason);
        return EntryResult::Absent;
    };
    if (platform::EqualsNoCase(entry.strPageText, kWholeFilePageText)) {
        if (j.m_nPageCount <= 0) return absent(kNoPagesText);
        for (int32_t k = 0; k < j.m_nPageCount; ++k) {
            if (WriteMergePage(j, k, entryNumber, pageAdded)) continue;
            // A page that its file breaks off is left out and named; the
            // file's other pages are merged.
            if (!writer.PageLeftOut()) return FailedPageResult(writer, true);
            ST_PDF_DETAILS page = entry;
            page.strPageText = platform::ToText(static_cast<long long>(k) + 1);
            j.m_lstSkippedEntries.push_back(
                MergeSkip{page, writer.GetLastErrorText(), static_cast<uint32_t>(entryNumber - 1)});
        }
        return EntryResult::Done;
    }

    const int32_t page = platform::ReadInt32(entry.strPageText);
    // Page 0 takes the first page; a negative number lies outside the page
    // list, as any index there (kept from overflowing).
    const int32_t index = page > 0 ? page - 1 : (page == 0 ? 0 : -1);
    if (j.m_nPageCount <= 0) return absent(kNoPagesText);
    if (index < 0 || index >= j.m_nPageCount)
        return absent(platform::FormatText(kPageNotInFileText, {platform::ReadInt64(entry.strPageText)}));
    if (WriteMergePage(j, index, entryNumber, pageAdded)) return EntryResult::Done;
    return FailedPageResult(writer, false);
}

// Notes what became of an entry: the summary lists the entries whose pages
// the merged file holds, and the status names those left out, with the
// engine's reason (or the file-read text when it gave none).
void RecordSkip(CSplitMergeJob& j, const ST_PDF_DETAILS& entry, uint32_t position) {
    std::u16string reason = j.m_writer.GetLastErrorText();
    if (reason.empty()) reason = platform::WidenBytes(kFileReadErrorText);
    j.m_lstSkippedEntries.push_back(MergeSkip{entry, reason, position});
}

void RecordEntry(CSplitMergeJob& j, const ST_PDF_DETAILS& entry, uint32_t position, EntryResult result,
                 bool pageWritten) {
    if (result == EntryResult::Skipped || result == EntryResult::Absent)
        RecordSkip(j, entry, position);
    else if (pageWritten)
        j.m_lstMergedPositions.push_back(position);
}

// The source of the entries being merged. Consecutive entries of one file
// share one opening of it: its structure is read and its pages are listed
// once, so that a range of pages costs its pages, not its pages times the
// size of the file. The reader still sees each file through its own opening,
// and nothing that it keeps for a source (the password that was accepted,
// the merge's map of the objects written) changes whether a file is opened
// again or kept. An entry opens its file anew, exactly as the first one did,
// when another file is open, when the entry before did not end well (a
// refused password is asked for again, a structure that could not be read is
// read again) or when the file changed while it was read.
class MergeSource {
public:
    MergeSource(CSplitMergeJob& job, RunEnding& ending) : m_job(job), m_ending(ending) {}

    // Makes the entry's file the open source, with its pages in the job's
    // page count. False when the file cannot be opened or its structure
    // cannot be read: the entry is skipped.
    bool OpenFor(const ST_PDF_DETAILS& entry) {
        CPdfWriter& writer = m_job.m_writer;
        const std::u16string path = entry.strFolder + entry.strFileName;
        if (m_kept && path == m_path && writer.ChangedSource() != path) {
            m_job.m_nPageCount = m_pageCount;
            return true;
        }
        Close();
        if (!writer.OpenPdfFile(path)) {
            // Something that is not a file to read is named with the
            // system's reason, as the pages name it ("Is a directory").
            if (const int error = platform::RegularFileError(path); platform::IsNotARegularFile(error))
                writer.SetLastErrorText(platform::SystemErrorText(error));
            return false;
        }
        m_ending.SourceOpened();
        if (!writer.ReadDocumentStructure()) {
            Close();
            return false;
        }
        m_path = path;
        m_pageCount = m_job.m_nPageCount = writer.LoadPageList();
        return true;
    }

    // After an entry: the source stays open for the next entry only when
    // this one was merged whole, or asked for a page that the file does not
    // hold.
    void EntryEnded(EntryResult result) {
        if (result == EntryResult::Done || result == EntryResult::Absent)
            m_kept = true;
        else
            Close();
    }

    void Close() {
        m_ending.SourceClosed();
        m_kept = false;
    }

private:
    CSplitMergeJob& m_job;
    RunEnding& m_ending;
    bool m_kept = false;
    std::u16string m_path;
    int32_t m_pageCount = 0;
};

}  // namespace

unsigned MergeWorkerThread(CSplitMergeJob* job) {
    CSplitMergeJob& j = *job;
    CPdfWriter& writer = j.m_writer;
    RunEnding ending(j, WM_MERGE_DONE, kMergeAbortedText);

    if (const std::u16string failure = PrepareRun(j); !failure.empty()) return ending.EndWithEngineText(failure, 0);
    // The run holds the list it starts with: the order page may build a new
    // one while an aborted run is still finishing. The entries are held once,
    // by that list; the run notes positions in it.
    j.ClearMergeResults();
    j.m_pMergeRunList = j.m_pMergeList ? j.m_pMergeList : std::make_shared<const PdfDetailsList>();
    const PdfDetailsList& entries = *j.m_pMergeRunList;
    const std::u16string output = j.GetMergeOutput();

    // The merged file must never replace one of its sources. Each file is
    // asked about once, however many of its pages the entries name.
    std::unordered_set<std::u16string> sources;
    platform::SameFileTest outputTest(output);  // the output is looked up once, not once per source
    for (const ST_PDF_DETAILS& entry : entries) {
        const std::u16string source = entry.strFolder + entry.strFileName;
        if (sources.insert(source).second && outputTest.IsSameAs(source))
            return ending.End(kOutputIsSourceText, 0);
    }

    ending.OutputStarted(output);
    if (!ending.WorkFolderIntact() || !writer.OpenOutput(output)) return ending.EndWithLastError(0);

    bool pageAdded = false;
    int entryNumber = 0;
    MergeSource source(j, ending);
    for (const ST_PDF_DETAILS& entry : entries) {
        ++entryNumber;
        if (!j.KeepGoing()) return ending.End(kMergeAbortedText, 0);
        // A source that cannot be opened or read is skipped.
        if (!source.OpenFor(entry)) {
            RecordSkip(j, entry, static_cast<uint32_t>(entryNumber - 1));
            continue;
        }
        const size_t pagesBefore = writer.GetOutputPageCount();
        const EntryResult result = MergeEntry(j, entry, entryNumber, pageAdded);
        if (result == EntryResult::Failed) return ending.EndWithLastError(0);
        const bool pageWritten = writer.GetOutputPageCount() > pagesBefore;
        RecordEntry(j, entry, static_cast<uint32_t>(entryNumber - 1), result, pageWritten);
        source.EntryEnded(result);
    }
    // The merged file is finished with its sources closed, as each one was
    // after its entries.
    source.Close();
    if (!j.KeepGoing()) return ending.End(kMergeAbortedText, 0);

    // Only an output that received pages is finished; otherwise the reason
    // of the last skip is the result, and a run whose entries were all
    // skipped without one still says that it failed.
    if (!pageAdded || writer.GetOutputPageCount() == 0)
        return writer.GetLastErrorText().empty() ? ending.End(kMergeFailedText, 1) : ending.EndWithLastError(1);
    if (!writer.FinishMergedFile()) return ending.EndWithLastError(1);
    ending.OutputFinished();
    return ending.End(kMergeSucceededText, 1);
}
