// libFuzzer target: splitting arbitrary bytes. Each input is written to a file
// and split the way the split job does it: the first pages into one part, then
// the first pages again one page call at a time in size mode. Every failure
// must leave a text; nothing may crash or hang.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/QuietOwner.h"
#include "engine/PdfWriter.h"
#include "fuzz/FuzzInput.h"
#include "platform/core/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = WriteFuzzInput(data, size);

    QuietOwner owner;
    CPdfWriter writer;
    writer.m_pOwner = &owner;
    writer.m_bContinue = true;
    writer.PrepareForJob();
    if (!writer.OpenPdfFile(platform::FromUtf8(path))) std::abort();
    if (writer.ReadDocumentStructure()) {
        const int32_t pages = writer.LoadPageList();
        writer.m_nSourcePageCount = pages;
        if (pages > 0 && writer.OpenOutput(u"/nowhere/part 1.pdf")) {
            PageIndexList list;
            for (int32_t p = 0; p < std::min(pages, 3); ++p) list.push_back(platform::ToText(p));
            if (writer.WritePages(&list, SPLIT_BY_PAGE_COUNT, false)) {
                if (!writer.FinishSplitFile() && writer.GetLastErrorText().empty()) std::abort();
            } else if (writer.GetLastErrorText().empty()) {
                std::abort();  // a failure without a reason
            }
            if (writer.OpenOutput(u"/nowhere/part 2.pdf")) {
                for (int32_t p = 0; p < std::min(pages, 2); ++p) {
                    PageIndexList one{platform::ToText(p)};
                    if (!writer.WritePages(&one, SPLIT_BY_SIZE, false)) break;
                }
                writer.FinishSplitFile();
            }
        }
    }
    writer.ClosePdfFile();
    return 0;
}
