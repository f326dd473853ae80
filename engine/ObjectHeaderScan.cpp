// The scan that finds every object of a source at its own header.
#include "engine/ObjectHeaderScan.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/PdfChars.h"
#include "engine/PdfObjectSyntax.h"
#include "engine/PdfTextSkipper.h"

namespace {

bool WordAt(const char* bytes, size_t count, size_t pos, const char* word, size_t length) {
    return pos + length <= count && std::memcmp(bytes + pos, word, length) == 0;
}

}  // namespace

bool ScanObjectHeaders(const platform::ReadOnlyFile& file, int64_t length, const std::function<bool()>& keepGoing,
                       const std::function<bool(int32_t)>& isWanted,
                       std::unordered_map<int32_t, FoundObjectHeader>& headers) {
    using pdfchars::IsLineEnd;
    static constexpr char kStream[] = "stream";
    static constexpr char kEndstream[] = "endstream";
    constexpr size_t kStreamLength = sizeof kStream - 1;
    constexpr size_t kEndstreamLength = sizeof kEndstream - 1;
    constexpr size_t kBlock = size_t{1} << 20;
    // Bytes read past a block, so that a header or a keyword that begins in
    // it is read whole.
    constexpr size_t kOverlap = 64;
    std::vector<char> buffer(kBlock + kOverlap);

    TextSkipper text;
    bool inStreamData = false;
    bool lineStart = true;  // only white space since the last line end (or the file's start)
    char previous = '\n';
    int64_t pos = 0;
    while (pos < length) {
        if (!keepGoing()) return false;
        const size_t wanted = static_cast<size_t>(std::min<int64_t>(length - pos, kBlock + kOverlap));
        const size_t got = file.ReadAt(pos, buffer.data(), wanted);
        if (got == 0) break;
        const char* bytes = buffer.data();
        const size_t end = pos + static_cast<int64_t>(got) >= length ? got : std::min(got, kBlock);
        size_t i = 0;
        while (i < end) {
            const char c = bytes[i];
            if (inStreamData) {
                if (c == 'e' && WordAt(bytes, got, i, kEndstream, kEndstreamLength)) {
                    inStreamData = false;
                    lineStart = false;
                    previous = 'm';
                    i += kEndstreamLength;
                } else {
                    ++i;
                }
                continue;
            }
            if (lineStart && pdfchars::IsDigit(c)) {
                int32_t number = 0, generation = 0, headerEnd = 0;
                const int32_t available = static_cast<int32_t>(got - i);
                if (pdfsyntax::ReadObjectHeader(bytes + i, available, 1, number, generation, headerEnd)) {
                    if (isWanted(number)) headers[number] = FoundObjectHeader{pos + static_cast<int64_t>(i), generation};
                    text.Reset();  // an object's text starts in the syntax, whatever came before it
                    lineStart = false;
                    previous = 'j';
                    i += static_cast<size_t>(headerEnd);
                    continue;
                }
            }
            if (IsLineEnd(c))
                lineStart = true;
            else if (c != ' ' && c != '\t' && c != '\f' && c != '\0')
                lineStart = false;
            // "stream" as a token of its own: no regular byte before it, nor
            // the slash of a name.
            if (text.Take(c) && c == 's' && !pdfchars::IsRegular(previous) && previous != '/' &&
                WordAt(bytes, got, i, kStream, kStreamLength) && i + kStreamLength < got &&
                IsLineEnd(bytes[i + kStreamLength])) {
                inStreamData = true;
                i += kStreamLength;
                continue;
            }
            previous = c;
            ++i;
        }
        pos += static_cast<int64_t>(i);
    }
    return true;
}
