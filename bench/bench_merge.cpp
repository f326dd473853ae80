// Merges every page of the given PDF files into one output, page by page as
// the merge job does, and reports the time, the peak memory and the size of
// the output.
//
// Usage: bench_merge [-o output.pdf] [-r repeats] source.pdf [source.pdf ...]

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/PeakMemory.h"
#include "bench/QuietOwner.h"
#include "engine/PdfWriter.h"
#include "platform/core/Files.h"
#include "platform/core/Text.h"

namespace {

// Builds the merge's overall progress text, as the sheet does.
class MergeOwner : public QuietOwner {
public:
    // The text uses the last number the writer passed to SetCurrentFile and the source count that
    // main stores in files before the round starts; for example, after SetCurrentFile(2) with
    // three sources it reads "2 of 3 files".
    std::u16string FormatFileProgress() override { return platform::FormatText(u"%d of %d files", {file, files}); }
    void SetCurrentFile(int f) override { file = f; }
    int file = 0, files = 0;
};

}  // namespace

int main(int argc, char** argv) {
    std::string outputPath = "bench-merged.pdf";
    int repeats = 1;
    std::vector<std::string> sources;
    for (int i = 1; i < argc; ++i) {
        // A flag is taken only when a value follows it, so a trailing "-o" or "-r" is pushed as a
        // source path instead.
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
            outputPath = argv[++i];
        } else if (std::strcmp(argv[i], "-r") == 0 && i + 1 < argc) {
            // atoi gives 0 for a non-number, and negatives are possible too, so the max keeps at
            // least one round.
            repeats = std::max(1, std::atoi(argv[++i]));
        } else {
            sources.push_back(argv[i]);
        }
    }
    if (sources.empty()) {
        std::fprintf(stderr, "usage: %s [-o output.pdf] [-r repeats] source.pdf [source.pdf ...]\n", argv[0]);
        return 2;
    }

    // best keeps the fastest round, while pages and outputSize keep the figures of the last round.
    double best = 0;
    long pages = 0;
    int64_t outputSize = 0;
    for (int round = 0; round < repeats; ++round) {
        // Each round builds its own writer and owner, so a round does not reuse the previous
        // round's writer.
        CPdfWriter writer;
        MergeOwner owner;
        owner.files = static_cast<int>(sources.size());
        writer.m_pOwner = &owner;
        writer.m_bContinue = true;
        auto start = std::chrono::steady_clock::now();
        writer.PrepareForJob();
        if (!writer.OpenOutput(platform::FromUtf8(outputPath))) {
            std::fprintf(stderr, "cannot open the output: %s\n", platform::ToUtf8(writer.GetLastErrorText()).c_str());
            return 1;
        }
        pages = 0;
        for (size_t s = 0; s < sources.size(); ++s) {
            if (!writer.OpenPdfFile(platform::FromUtf8(sources[s])) || !writer.ReadDocumentStructure()) {
                std::fprintf(stderr, "%s: %s\n", sources[s].c_str(), platform::ToUtf8(writer.GetLastErrorText()).c_str());
                return 1;
            }
            // A count of zero or less skips the page loop, and the source is simply closed.
            int32_t count = writer.LoadPageList();
            for (int32_t k = 0; k < count; ++k) {
                // Each call writes one page by its zero-based index text: k = 0 gives "0" for the
                // first page.
                PageIndexList list{platform::ToText(k)};
                // Sources are numbered from 1: s = 0 gives source number 1.
                writer.m_nSourceNumber = static_cast<int32_t>(s + 1);
                writer.m_nSourcePageCount = count;
                if (!writer.WritePages(&list, SPLIT_BY_PAGE_COUNT, true)) {
                    std::fprintf(stderr, "%s page %d: %s\n", sources[s].c_str(), k + 1,
                                 platform::ToUtf8(writer.GetLastErrorText()).c_str());
                    return 1;
                }
                ++pages;
            }
            // Each source is closed before the next one is opened, and FinishMergedFile runs only
            // after all of them.
            writer.ClosePdfFile();
        }
        if (!writer.FinishMergedFile()) {
            std::fprintf(stderr, "finishing: %s\n", platform::ToUtf8(writer.GetLastErrorText()).c_str());
            return 1;
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Round 0 seeds best, so the initial 0 is never reported as a time.
        if (round == 0 || seconds < best) best = seconds;
        // The size is read from the work file before it is renamed to the output path.
        outputSize = platform::FileSize(writer.GetTempOutputFile());
        // Keep the last round's output where it was asked for.
        if (round + 1 == repeats) {
            std::string work = platform::ToUtf8(writer.GetTempOutputFile());
            std::rename(work.c_str(), outputPath.c_str());
        }
    }
    // PeakKiB is the peak for the whole process across every round, not for the best round.
    std::printf("pages %ld  time %.3f s  peak memory %ld KiB  output %lld bytes  -> %s\n", pages, best, PeakKiB(),
                static_cast<long long>(outputSize), outputPath.c_str());
    return 0;
}
