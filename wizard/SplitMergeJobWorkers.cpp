// SplitWorkerThread and MergeWorkerThread: one whole split or merge run against the engine.
#include <filesystem>
#include <string>
#include <system_error>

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

void SendEngineText(CSplitMergeJob& job, unsigned message, const std::u16string& text) {
    SendCompletion(job, message, platform::NarrowToBytes(text));
}

// The engine's last error, with a cancelled password prompt reported as an
// abort of the split.
std::u16string SplitFailureText(const CSplitMergeJob& job) {
    std::u16string text = job.m_writer.GetLastErrorText();
    if (platform::EqualsNoCase(text, kPasswordCancelledText)) text = kEngineAbortedText;
    return text;
}

// Empties the work folder of an earlier run (its files and any sub-folder),
// removes it and resets the writer. Nothing here is reported.
void PrepareRun(CSplitMergeJob& job) {
    std::u16string workFolder = GetWorkFolderPath();
    // Without its trailing separator the path names a link itself, never
    // what a link points to.
    while (!workFolder.empty() && workFolder.back() == platform::kPathSeparator) workFolder.pop_back();
    if (!workFolder.empty()) {
        std::error_code error;
        std::filesystem::remove_all(platform::ToPath(workFolder), error);
    }
    job.m_writer.PrepareForJob();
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

}  // namespace

unsigned SplitWorkerThread(CSplitMergeJob* job) {
    CSplitMergeJob& j = *job;
    CPdfWriter& writer = j.m_writer;

    PrepareRun(j);
    writer.SetSourcePath(j.GetSplitSource());

    if (!writer.OpenPdfFile(j.GetSplitSource())) {
        SendCompletion(j, WM_SPLIT_DONE, kFileReadErrorText);
        return 0;
    }
    if (!writer.ReadDocumentStructure()) {
        SendEngineText(j, WM_SPLIT_DONE, SplitFailureText(j));
        writer.ClosePdfFile();
        return 0;
    }
    j.m_nPageCount = writer.LoadPageList();
    if (j.m_nPageCount <= 0) {
        writer.ClosePdfFile();
        SendCompletion(j, WM_SPLIT_DONE, j.m_nSplitMode == SPLIT_BY_SIZE ? kCannotSplitText : kFileReadErrorText);
        return 0;
    }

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

    const std::u16string destination = j.GetSplitDestination();
    bool finishFailed = false;
    std::u16string workFile;
    PageIndexList pages;
    for (size_t i = 0; i < specs.size(); ++i) {
        const bool lastPart = i + 1 == specs.size();
        if (!writer.m_bContinue.load()) {
            SendCompletion(j, WM_SPLIT_DONE, kSplitAbortedText);
            writer.ClosePdfFile();
            return 0;
        }

        if (!sizeParts || newPartDue) {
            const std::u16string outputPath =
                SplitPartPath(destination, sizeParts ? sizePart : static_cast<int64_t>(i) + 1);
            if (sizeParts) {
                workFile = GetWorkFolderPath() + platform::FileNameOf(outputPath);
                newPartDue = false;
            }
            if (!writer.OpenOutput(outputPath)) {
                writer.ClosePdfFile();
                SendEngineText(j, WM_SPLIT_DONE, writer.GetLastErrorText());
                return 0;
            }
        }

        pages.clear();
        j.ExpandPageSpec(specs[i], pages);
        writer.m_nSourcePageCount = j.m_nPageCount;
        if (!writer.WritePages(&pages, static_cast<SplitMode>(j.m_nSplitMode), false)) {
            SendEngineText(j, WM_SPLIT_DONE, SplitFailureText(j));
            writer.ClosePdfFile();
            return 0;
        }

        bool finished = true;
        if (!sizeParts) {
            finished = writer.FinishSplitFile();
        } else {
            // A size part ends with the page that brings its work file to the
            // limit, or with the last page. A work file that cannot be found
            // is finished at once, which fails.
            const int64_t length = platform::FileSize(workFile);
            if (length < 0) {
                finished = writer.FinishSplitFile();
            } else if (length >= j.m_nSizeLimit) {
                finished = writer.FinishSplitFile();
                ++sizePart;
                newPartDue = true;
            } else if (lastPart) {
                finished = writer.FinishSplitFile();
                ++sizePart;
            }
        }
        // A part that failed to finish ends the run as a failure, unless the
        // user aborted while it was finished and more parts follow: then the
        // test before the next part reports the abort.
        if (!finished && (lastPart || writer.m_bContinue.load())) {
            finishFailed = true;
            break;
        }
    }

    writer.ClosePdfFile();
    const char* endText = kSplitSucceededText;
    if (specs.empty() || finishFailed)
        endText = kSplitFailedText;
    else if (!writer.m_bContinue.load())
        endText = kSplitAbortedText;
    SendCompletion(j, WM_SPLIT_DONE, endText);
    return 1;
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

    const int32_t page = platform::ReadInt32(entry.strPageText);
    const int32_t index = page == 0 ? 0 : page - 1;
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

    PrepareRun(j);
    bool pageAdded = false;

    if (!writer.OpenOutput(j.GetMergeOutput())) {
        SendEngineText(j, WM_MERGE_DONE, writer.GetLastErrorText());
        return 0;
    }

    int entryNumber = 0;
    if (j.m_pMergeList != nullptr) {
        for (const ST_PDF_DETAILS& entry : *j.m_pMergeList) {
            ++entryNumber;
            // A source that cannot be opened or read is skipped.
            if (!writer.OpenPdfFile(entry.strFolder + entry.strFileName)) continue;
            if (!writer.ReadDocumentStructure()) {
                writer.ClosePdfFile();
                continue;
            }
            const EntryResult result = MergeEntry(j, entry, entryNumber, pageAdded);
            if (result == EntryResult::Failed) {
                const std::string text = platform::NarrowToBytes(writer.GetLastErrorText());
                writer.ClosePdfFile();
                SendCompletion(j, WM_MERGE_DONE, text);
                return 0;
            }
            writer.ClosePdfFile();
        }
    }

    // Only an output that received pages is finished; otherwise the reason
    // of the last skip (or failure) is the result.
    if (pageAdded && !writer.m_arrKids.empty()) {
        if (writer.FinishMergedFile())
            SendCompletion(j, WM_MERGE_DONE, kMergeSucceededText);
        else
            SendEngineText(j, WM_MERGE_DONE, writer.GetLastErrorText());
    } else {
        SendEngineText(j, WM_MERGE_DONE, writer.GetLastErrorText());
    }
    return 1;
}
