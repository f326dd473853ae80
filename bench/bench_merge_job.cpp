// Runs the wizard's merge job as the merge pages start it: each source is a row
// of the merge files page whose Range text is expanded into merge entries (one
// entry per page, or one for the whole file), the order page's whole-file
// texts are applied, and MergeWorkerThread merges the entries into its work
// folder. Reports the time of the worker's run, its result text, the number
// of entries, the peak memory and the size of the output, which is then moved
// to the output path (as the completion does).
//
// Usage: bench_merge_job [-o output.pdf] [-r repeats] [-R range] source.pdf [[-R range] source.pdf ...]
//   -R range   the Range text of the next source, as typed in its row
//              ("2-3970", "1-3,7"); a source without one keeps the range that
//              a new row gets, which stands for the whole file.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/JobResultTarget.h"
#include "bench/PeakMemory.h"
#include "bench/QuietOwner.h"
#include "platform/core/Files.h"
#include "platform/core/Text.h"
#include "wizard/MergeRangeExpansion.h"
#include "wizard/SplitMergeJob.h"

namespace {

// Builds the merge's overall progress text, as the sheet does.
class MergeOwner : public QuietOwner {
public:
    std::u16string FormatFileProgress() override { return platform::FormatText(u"%d of %d files", {file, files}); }
    void SetCurrentFile(int f) override { file = f; }
    int file = 0, files = 0;
};

struct Row {
    std::string path;
    std::u16string range;
    bool rangeGiven = false;
};

// The page count that the merge files page shows for a file it adds: "0"
// for one that cannot be read.
std::u16string PagesText(const std::u16string& path) {
    CPdfWriter reader;
    reader.m_bContinue = true;
    if (!reader.OpenPdfFile(path) || !reader.ReadDocumentStructure()) return u"0";
    const int32_t count = reader.LoadPageList();
    reader.ClosePdfFile();
    return count > 0 ? platform::ToText(count) : std::u16string(u"0");
}

// The entries that the order page hands the job for these rows.
PdfDetailsList BuildEntries(const std::vector<Row>& rows) {
    PdfDetailsList entries;
    for (const Row& row : rows) {
        const std::filesystem::path path = std::filesystem::absolute(row.path);
        const std::u16string pages = PagesText(platform::FromUtf8(path.string()));
        if (pages == u"0") continue;  // an unreadable row adds nothing
        const std::u16string range = row.rangeGiven ? row.range : DefaultMergeRange(platform::ReadInt32(pages));
        ExpandMergeRange(entries, platform::FromUtf8(path.filename().string()), pages,
                         platform::FromUtf8(path.parent_path().string()) + platform::kPathSeparator, range);
    }
    for (ST_PDF_DETAILS& entry : entries)
        if (entry.strPageText.empty() || entry.strPageText == u"0") entry.strPageText = kAllPagesEntryText;
    return entries;
}

}  // namespace

int main(int argc, char** argv) {
    std::string outputPath = "bench-merged.pdf";
    int repeats = 1;
    std::vector<Row> rows;
    Row next;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
            outputPath = argv[++i];
        } else if (std::strcmp(argv[i], "-r") == 0 && i + 1 < argc) {
            repeats = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "-R") == 0 && i + 1 < argc) {
            next.range = platform::FromUtf8(argv[++i]);
            next.rangeGiven = true;
        } else {
            next.path = argv[i];
            rows.push_back(next);
            next = Row();
        }
    }
    if (rows.empty()) {
        std::fprintf(stderr, "usage: %s [-o output.pdf] [-r repeats] [-R range] source.pdf [[-R range] source.pdf ...]\n",
                     argv[0]);
        return 2;
    }

    const auto entries = std::make_shared<const PdfDetailsList>(BuildEntries(rows));
    const std::u16string output = platform::FromUtf8(std::filesystem::absolute(outputPath).string());
    double best = 0;
    std::string result;
    int64_t outputSize = 0;
    for (int round = 0; round < repeats; ++round) {
        CSplitMergeJob job;
        MergeOwner owner;
        ResultTarget target;
        owner.files = static_cast<int>(entries->size());
        job.m_writer.m_pOwner = &owner;
        job.m_pNotifyWnd = &target;
        job.m_pMergeList = entries;
        job.SetMergeOutput(output);
        job.SetKeepGoing(true);
        auto start = std::chrono::steady_clock::now();
        MergeWorkerThread(&job);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (round == 0 || seconds < best) best = seconds;
        // The status the summary shows: it names the entries left out.
        result = platform::ToUtf8(MergeStatusText(platform::FromUtf8(target.text), job.m_lstSkippedEntries));
        const std::u16string work = GetWorkFolderPath() + platform::FileNameOf(output);
        outputSize = platform::FileSize(work);
        // Keep the last round's output where it was asked for.
        if (round + 1 == repeats && outputSize >= 0) platform::MoveOneFile(work, output);
    }
    std::printf("entries %zu  time %.3f s  peak memory %ld KiB  output %lld bytes  -> %s\n%s\n", entries->size(), best,
                PeakKiB(), static_cast<long long>(outputSize), outputPath.c_str(), result.c_str());
    return result == kMergeSucceededText ? 0 : 1;
}
