// libFuzzer target: the reader over arbitrary bytes. Each input is written to
// a file, opened, and read the way every client reads a source: the document
// structure, then the page list.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/PdfHandler.h"
#include "fuzz/FuzzInput.h"
#include "platform/core/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = WriteFuzzInput(data, size);

    CPdfHandler reader;
    if (!reader.OpenPdfFile(platform::FromUtf8(path))) std::abort();
    reader.m_bContinue = true;
    if (reader.ReadDocumentStructure()) {
        const int32_t pages = reader.LoadPageList();
        if (pages < 0 || static_cast<size_t>(pages) != reader.GetPages().size()) std::abort();
        for (const ST_OBJECT_INFO& page : reader.GetPages())
            if (page.nOffset <= 0) std::abort();  // a page is never read from the start of the file
    } else if (reader.GetLastErrorText().empty()) {
        std::abort();  // a failed read always says why
    }
    reader.ClosePdfFile();
    return 0;
}
