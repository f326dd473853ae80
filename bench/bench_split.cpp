// Splits a PDF file the way the split job does and reports the time, the peak
// memory and the outputs: into single pages, into parts of N pages, or into
// parts of a size (one page call at a time, a part finished when its work file
// reaches the size), or into one part of the even or of the odd pages. Each
// finished part is deleted at once unless -k is given, so that a split into
// many thousands of files needs little disk.
//
// Usage: bench_split [-p pages-per-part | -s size-KiB | -e | -d] [-k] [-o folder] source.pdf

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/PeakMemory.h"
#include "bench/QuietOwner.h"
#include "engine/PdfWriter.h"
#include "platform/core/Files.h"
#include "platform/core/Text.h"

namespace {

int Fail(CPdfWriter& writer, const char* what) {
    std::fprintf(stderr, "%s: %s\n", what, platform::ToUtf8(writer.GetLastErrorText()).c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    int pagesPerPart = 1;
    int64_t sizeLimit = 0;
    bool keep = false;
    int parity = -1;  // 0: the even pages, 1: the odd pages, -1: neither
    std::string folder = "bench-split";
    std::string source;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-p") == 0 && i + 1 < argc) pagesPerPart = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "-s") == 0 && i + 1 < argc) sizeLimit = std::atoll(argv[++i]) * 1024;
        else if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) folder = argv[++i];
        else if (std::strcmp(argv[i], "-k") == 0) keep = true;
        else if (std::strcmp(argv[i], "-e") == 0) parity = 0;
        else if (std::strcmp(argv[i], "-d") == 0) parity = 1;
        else source = argv[i];
    }
    if (source.empty()) {
        std::fprintf(stderr, "usage: %s [-p pages-per-part | -s size-KiB | -e | -d] [-k] [-o folder] source.pdf\n",
                     argv[0]);
        return 2;
    }

    CPdfWriter writer;
    QuietOwner owner;
    writer.m_pOwner = &owner;
    writer.m_bContinue = true;
    auto start = std::chrono::steady_clock::now();
    writer.PrepareForJob();
    if (!writer.OpenPdfFile(platform::FromUtf8(source))) return Fail(writer, "open");
    if (!writer.ReadDocumentStructure()) return Fail(writer, "structure");
    int pages = writer.LoadPageList();
    if (pages <= 0) return Fail(writer, "page list");
    auto loaded = std::chrono::steady_clock::now();

    const std::u16string base = platform::FromUtf8(folder) + u"/part";
    int parts = 0;
    int64_t bytes = 0;
    auto finish = [&]() {
        bool ok = writer.FinishSplitFile();
        int64_t size = platform::FileSize(writer.GetTempOutputFile());
        bytes += std::max<int64_t>(size, 0);
        if (!keep) platform::DeleteOneFile(writer.GetTempOutputFile());
        return ok;
    };
    auto open = [&]() { return writer.OpenOutput(base + u" " + platform::ToText(++parts) + u".pdf"); };

    writer.m_nSourcePageCount = pages;
    if (parity >= 0) {
        // Page numbers count from 1: the even pages are the indexes 1, 3, 5 ...
        if (!open()) return Fail(writer, "output");
        PageIndexList list;
        for (int p = parity == 0 ? 1 : 0; p < pages; p += 2) list.push_back(platform::ToText(p));
        if (!writer.WritePages(&list, parity == 0 ? SPLIT_EVEN_PAGES : SPLIT_ODD_PAGES, false))
            return Fail(writer, "pages");
        if (!finish()) return Fail(writer, "finish");
    } else if (sizeLimit > 0) {
        bool due = true;
        for (int p = 0; p < pages; ++p) {
            if (due && !open()) return Fail(writer, "output");
            PageIndexList list{platform::ToText(p)};
            if (!writer.WritePages(&list, SPLIT_BY_SIZE, false)) return Fail(writer, "pages");
            due = platform::FileSize(writer.GetTempOutputFile()) >= sizeLimit;
            if ((due || p == pages - 1) && !finish()) return Fail(writer, "finish");
        }
    } else {
        for (int first = 0; first < pages; first += pagesPerPart) {
            if (!open()) return Fail(writer, "output");
            PageIndexList list;
            for (int p = first; p < std::min(pages, first + pagesPerPart); ++p) list.push_back(platform::ToText(p));
            if (!writer.WritePages(&list, SPLIT_BY_PAGE_COUNT, false)) return Fail(writer, "pages");
            if (!finish()) return Fail(writer, "finish");
        }
    }
    writer.ClosePdfFile();
    auto end = std::chrono::steady_clock::now();
    if (keep) MoveOutputFiles(platform::FromUtf8(folder) + u"/", writer.GetWorkFolder() + u"*.*");

    auto seconds = [](auto a, auto b) { return std::chrono::duration<double>(b - a).count(); };
    std::printf("source       %s\n", source.c_str());
    std::printf("pages        %d\n", pages);
    std::printf("mode         %s\n",
                parity == 0   ? "even pages"
                : parity == 1 ? "odd pages"
                : sizeLimit > 0 ? ("size " + std::to_string(sizeLimit / 1024) + " KiB").c_str()
                                : (std::to_string(pagesPerPart) + " page(s) per part").c_str());
    std::printf("parts        %d\n", parts);
    std::printf("output bytes %lld\n", static_cast<long long>(bytes));
    std::printf("read         %.3f s\n", seconds(start, loaded));
    std::printf("total        %.3f s\n", seconds(start, end));
    std::printf("peak memory  %ld KiB\n", PeakKiB());
    return 0;
}
