// Runs the wizard's split job as the split pages start it: SplitWorkerThread
// cuts the source into parts in its work folder, and the completion's file
// work (DeliverJobOutputs) moves them into the destination folder. Reports the
// time of the worker's run and of the delivery, the result text, the number
// of parts delivered and the peak memory.
//
// Usage: bench_split_job [-p pages-per-file | -r range | -e | -d | -s size-KiB] [-o base.pdf] source.pdf
//   -p N       parts of N pages (the default: single pages)
//   -r range   one part per page text of the range ("1-3,7")
//   -e / -d    one part of the even / of the odd pages
//   -s KiB     parts of about that size
//   -o base    the base output file; parts are "<base less .pdf> N.pdf"
//              (default bench-split/part.pdf). Parts whose names exist in
//              the destination are not replaced: give an empty folder.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/JobResultTarget.h"
#include "bench/PeakMemory.h"
#include "bench/QuietOwner.h"
#include "platform/core/Files.h"
#include "platform/core/Text.h"
#include "wizard/JobDelivery.h"
#include "wizard/SplitMergeJob.h"

int main(int argc, char** argv) {
    SplitMode mode = SPLIT_BY_PAGE_COUNT;
    std::u16string pagesPerFile = u"1";
    std::u16string range;
    int64_t sizeLimit = 0;
    std::string basePath = "bench-split/part.pdf";
    std::string source;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-p") == 0 && i + 1 < argc) {
            mode = SPLIT_BY_PAGE_COUNT;
            pagesPerFile = platform::FromUtf8(argv[++i]);
        } else if (std::strcmp(argv[i], "-r") == 0 && i + 1 < argc) {
            mode = SPLIT_BY_RANGE;
            range = platform::FromUtf8(argv[++i]);
        } else if (std::strcmp(argv[i], "-s") == 0 && i + 1 < argc) {
            mode = SPLIT_BY_SIZE;
            sizeLimit = std::atoll(argv[++i]) * 1024;
        } else if (std::strcmp(argv[i], "-e") == 0) {
            mode = SPLIT_EVEN_PAGES;
        } else if (std::strcmp(argv[i], "-d") == 0) {
            mode = SPLIT_ODD_PAGES;
        } else if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
            basePath = argv[++i];
        } else {
            source = argv[i];
        }
    }
    if (source.empty()) {
        std::fprintf(stderr,
                     "usage: %s [-p pages-per-file | -r range | -e | -d | -s size-KiB] [-o base.pdf] source.pdf\n",
                     argv[0]);
        return 2;
    }

    CSplitMergeJob job;
    QuietOwner owner;
    ResultTarget target;
    job.m_writer.m_pOwner = &owner;
    job.m_pNotifyWnd = &target;
    job.SetSplitSource(platform::FromUtf8(std::filesystem::absolute(source).string()));
    job.SetSplitDestination(platform::FromUtf8(std::filesystem::absolute(basePath).string()));
    job.SetSplitOptions(mode, pagesPerFile, range, sizeLimit);
    job.SetKeepGoing(true);

    const auto start = std::chrono::steady_clock::now();
    SplitWorkerThread(&job);
    const auto split = std::chrono::steady_clock::now();
    std::vector<std::u16string> delivered = job.m_work.finishedOutputs;
    const JobDelivery delivery = DeliverJobOutputs(job.m_work, job.m_writer.GetDestinationFolder(), &delivered, true);
    const auto end = std::chrono::steady_clock::now();

    auto seconds = [](auto a, auto b) { return std::chrono::duration<double>(b - a).count(); };
    std::printf("parts %zu  split %.3f s  delivery %.3f s  peak memory %ld KiB\n%s\n", delivered.size(),
                seconds(start, split), seconds(split, end), PeakKiB(), target.text.c_str());
    if (!delivery.strMoveFailure.empty()) std::printf("%s\n", platform::ToUtf8(delivery.strMoveFailure).c_str());
    return target.text == kSplitSucceededText && delivery.strMoveFailure.empty() ? 0 : 1;
}
