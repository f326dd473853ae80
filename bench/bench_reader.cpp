// Times the reader on large sources: ReadDocumentStructure and LoadPageList.
//
// Usage: bench_reader source.pdf [source.pdf ...]
// e.g.   bench/make-large-inputs.sh /tmp/large
//        bench_reader /tmp/large/large-100k.pdf tests/fixtures/qpdf-longkids.pdf
// Prints, per file, the page count, the time of each step in milliseconds (best
// of five runs) and the process's peak resident size so far (run one file per
// process for a figure of that file alone).
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "engine/PdfHandler.h"
#include "platform/core/Text.h"

namespace {

double Milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

long PeakRssKiB() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE...\n", argv[0]);
        return 2;
    }
    const int runs = 5;
    int status = 0;
    for (int a = 1; a < argc; ++a) {
        double bestStructure = 1e300, bestPages = 1e300;
        int32_t pages = -1;
        size_t entries = 0, trailers = 0;
        std::string error;
        for (int r = 0; r < runs; ++r) {
            CPdfHandler reader;
            if (!reader.OpenPdfFile(platform::FromUtf8(argv[a]))) {
                error = platform::ToUtf8(reader.GetLastErrorText());
                break;
            }
            reader.m_bContinue = true;
            auto t0 = std::chrono::steady_clock::now();
            const bool ok = reader.ReadDocumentStructure();
            auto t1 = std::chrono::steady_clock::now();
            pages = ok ? reader.LoadPageList() : -1;
            auto t2 = std::chrono::steady_clock::now();
            if (!ok) error = platform::ToUtf8(reader.GetLastErrorText());
            entries = reader.GetObjectEntryCount();
            trailers = reader.GetTrailerCount();
            reader.ClosePdfFile();
            if (Milliseconds(t1 - t0) < bestStructure) bestStructure = Milliseconds(t1 - t0);
            if (Milliseconds(t2 - t1) < bestPages) bestPages = Milliseconds(t2 - t1);
        }
        if (!error.empty()) {
            std::printf("%s: %s\n", argv[a], error.c_str());
            status = 1;
            continue;
        }
        std::printf("%s: %d pages, %zu xref entries, %zu trailers; ReadDocumentStructure %.2f ms, "
                    "LoadPageList %.2f ms (best of %d); peak RSS %ld KiB\n",
                    argv[a], pages, entries, trailers, bestStructure, bestPages, runs, PeakRssKiB());
    }
    return status;
}
