// libFuzzer target: merging arbitrary bytes. Each input is written to a file
// and merged the way the merge job does it: its first pages one page call at
// a time, then the same source opened again for its first page, and the
// merged file finished. Every failure must leave a text; nothing may crash
// or hang.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/QuietOwner.h"
#include "engine/PdfWriter.h"
#include "fuzz/FuzzInput.h"
#include "platform/core/Text.h"

namespace {

// Opens and reads the source; its page count, or 0.
int32_t OpenSource(CPdfWriter& writer, const std::string& path) {
    if (!writer.OpenPdfFile(platform::FromUtf8(path))) std::abort();
    if (!writer.ReadDocumentStructure()) return 0;
    return writer.LoadPageList();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = FuzzInputPath();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);

    QuietOwner owner;
    CPdfWriter writer;
    writer.m_pOwner = &owner;
    writer.m_bContinue = true;
    writer.PrepareForJob();
    if (!writer.OpenOutput(u"/nowhere/merged.pdf")) return 0;
    bool written = false;
    for (int32_t source = 1; source <= 2; ++source) {
        const int32_t pages = OpenSource(writer, path);
        writer.m_nSourceNumber = source;
        writer.m_nSourcePageCount = pages;
        for (int32_t p = 0; p < std::min(pages, source == 1 ? 3 : 1); ++p) {
            PageIndexList one{platform::ToText(p)};
            if (writer.WritePages(&one, SPLIT_BY_PAGE_COUNT, true)) {
                written = true;
            } else {
                if (writer.GetLastErrorText().empty()) std::abort();  // a failure without a reason
                break;
            }
        }
        writer.ClosePdfFile();
    }
    if (written && !writer.FinishMergedFile() && writer.GetLastErrorText().empty()) std::abort();
    return 0;
}
