// CPdfWriter: locating a stream's data by its /Length.
#include "engine/PdfWriter.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "engine/PdfChars.h"
#include "engine/PdfObjectSyntax.h"
#include "engine/PdfString.h"

namespace {

using pdfchars::IsDigit;

// Reads an unsigned decimal number at text[pos], after white space and
// comments; -1 when there is none.
int64_t NumberAt(const std::string& text, size_t& pos) {
    pos = pdfsyntax::SkipWhiteSpace(text, pos);
    if (pos >= text.size() || !IsDigit(text[pos])) return -1;
    int64_t value = 0;
    while (pos < text.size() && IsDigit(text[pos]) && value < (int64_t{1} << 40)) value = value * 10 + (text[pos++] - '0');
    return value;
}

}  // namespace

bool CPdfWriter::DeclaredStreamLength(int64_t streamKeywordPos, int64_t& length) {
    // The stream's dictionary: the text between the object's header and "stream".
    constexpr int64_t kLookBack = 4096;
    int64_t from = std::max<int64_t>(0, streamKeywordPos - kLookBack);
    std::string text(static_cast<size_t>(streamKeywordPos - from), '\0');
    text.resize(m_file.ReadAt(from, &text[0], text.size()));
    size_t header = std::string::npos;
    for (size_t at = text.rfind("obj"); at != std::string::npos; at = at ? text.rfind("obj", at - 1) : std::string::npos) {
        if (at < 3 || text.compare(at - 3, 3, "end") != 0) {
            header = at;
            break;
        }
    }
    if (header == std::string::npos) return false;
    size_t key = std::string::npos;
    for (size_t at = text.find("/Length", header); at != std::string::npos; at = text.find("/Length", at + 1)) {
        char next = at + 7 < text.size() ? text[at + 7] : ' ';
        if (!IsDigit(next) && !pdfchars::IsAsciiLetter(next)) key = at;
    }
    if (key == std::string::npos) return false;
    size_t pos = key + 7;
    int64_t number = NumberAt(text, pos);
    if (number < 0) return false;
    int64_t generation = NumberAt(text, pos);
    pos = pdfsyntax::SkipWhiteSpace(text, pos);
    if (generation < 0 || pos >= text.size() || text[pos] != 'R') {
        length = number;
        return true;
    }
    // An indirect length: the number that its object holds.
    if (number > INT32_MAX) return false;
    ST_OBJECT_INFO entry;
    if (!FindReadableObject(entry, static_cast<int32_t>(number))) return false;
    const int64_t offset = entry.nOffset;
    std::string object(256, '\0');
    object.resize(m_file.ReadAt(offset, &object[0], object.size()));
    size_t obj = object.find("obj");
    if (obj == std::string::npos) return false;
    pos = obj + 3;
    length = NumberAt(object, pos);
    return length >= 0;
}

void CPdfWriter::DataStartsAfterStreamKeyword(int64_t streamDataPos, int64_t (&starts)[2]) const {
    // "stream" ends with CR LF or LF; a CR alone is taken as well, so after CR
    // LF the data may also begin at the LF when only that fits the length.
    char lead[2] = {0, 0};
    m_file.ReadAt(streamDataPos, lead, 2);
    starts[0] = streamDataPos;
    starts[1] = -1;
    if (lead[0] == '\r' && lead[1] == '\n') {
        starts[0] = streamDataPos + 2;
        starts[1] = streamDataPos + 1;
    } else if (lead[0] == '\r' || lead[0] == '\n') {
        starts[0] = streamDataPos + 1;
    }
}

bool CPdfWriter::LocateDeclaredStreamData(int64_t streamDataPos, int64_t endstreamOffset, int64_t& dataPos,
                                           int64_t& length, bool& lineEnd) {
    int64_t declared = -1;
    if (!DeclaredStreamLength(streamDataPos - m_Keywords[KW_STREAM].nLength, declared)) return false;
    int64_t starts[2];
    DataStartsAfterStreamKeyword(streamDataPos, starts);
    for (int64_t start : starts) {
        if (start < 0) break;
        // The declared data must end where only white space is left before "endstream".
        int64_t gap = endstreamOffset - (start + declared);
        if (gap < 0 || gap > 64) continue;
        std::string between(static_cast<size_t>(gap), '\0');
        if (gap > 0 && m_file.ReadAt(start + declared, &between[0], between.size()) != between.size()) continue;
        bool blank = std::all_of(between.begin(), between.end(),
                                 [](char c) { return pdfchars::IsPdfWhiteSpace(c); });
        if (!blank) continue;
        dataPos = start;
        length = declared;
        lineEnd = start != streamDataPos;
        return true;
    }
    return false;
}

int64_t CPdfWriter::EndstreamAfterDeclaredData(int64_t lengthValueOffset, int64_t streamDataPos) {
    if (lengthValueOffset < 0) return -1;
    // The value: a number not followed by a generation and R.
    char value[48];
    const size_t valueLength = m_file.ReadAt(lengthValueOffset, value, sizeof value);
    size_t pos = 0;
    auto blanks = [&] { pos = pdfsyntax::SkipWhiteSpace(std::string_view(value, valueLength), pos); };
    auto number = [&] {
        int64_t n = -1;
        for (; pos < valueLength && IsDigit(value[pos]) && n < (int64_t{1} << 40); ++pos)
            n = (n < 0 ? 0 : n * 10) + (value[pos] - '0');
        return n;
    };
    blanks();
    const int64_t declared = number();
    if (declared < 0 || (pos < valueLength && pdfchars::IsRegular(value[pos]))) return -1;
    blanks();
    if (number() >= 0) {
        blanks();
        if (pos < valueLength && value[pos] == 'R') return -1;  // an indirect length
    }
    // The data start as LocateDeclaredStreamData finds them.
    int64_t starts[2];
    DataStartsAfterStreamKeyword(streamDataPos, starts);
    static constexpr char kEndstream[] = "endstream";
    constexpr size_t kEndstreamLength = sizeof kEndstream - 1;
    constexpr size_t kMostBlanks = 64;
    for (int64_t start : starts) {
        if (start < 0) break;
        const int64_t end = start + declared;
        if (end >= m_nFileLength) continue;
        char tail[kMostBlanks + 1 + kEndstreamLength];
        const size_t got = m_file.ReadAt(end, tail, sizeof tail);
        size_t gap = 0;
        while (gap < got && gap <= kMostBlanks && pdfchars::IsPdfWhiteSpace(tail[gap])) ++gap;
        if (gap <= kMostBlanks && gap + kEndstreamLength <= got &&
            std::memcmp(tail + gap, kEndstream, kEndstreamLength) == 0)
            return end + static_cast<int64_t>(gap);
    }
    return -1;
}
