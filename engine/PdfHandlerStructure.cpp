// CPdfHandler: reading the trailers and cross-reference sections.
#include <algorithm>
#include <cstring>
#include <set>
#include <tuple>

#include "engine/PdfChars.h"
#include "engine/PdfHandler.h"
#include "engine/PdfObjectSyntax.h"
#include "engine/PdfStringRewriter.h"
#include "engine/PdfTextSkipper.h"
#include "engine/SourceWindow.h"
#include "platform/core/Text.h"

namespace {

const char16_t kFormatNotSupported[] = u"The format of PDF file is not supported by the software.";
// A source whose trailers name no catalog.
const char16_t kNoCatalogText[] = u"The PDF file is damaged: its trailer names no document catalog (/Root).";
// The "%PDF-" header is looked for in this many bytes at the start of the source.
constexpr size_t kHeaderSearchSize = 1024;

// Position of the first pair of bytes at or after from in the window, loading
// it as far as needed; -1 when there is none.
int32_t FindPair(SourceWindow& window, int32_t from, const char* pair) {
    int32_t pos = std::max(from, 0);
    while (pos + 1 < window.Length()) {
        window.EnsureAt(pos);
        const char* data = window.Data();
        const int32_t limit = window.Loaded() - 1;  // a pair at a position below it lies in the loaded bytes
        while (pos < limit) {
            const void* hit = std::memchr(data + pos, pair[0], static_cast<size_t>(limit - pos));
            if (!hit) {
                pos = limit;
                break;
            }
            pos = static_cast<int32_t>(static_cast<const char*>(hit) - data);
            if (data[pos + 1] == pair[1]) return pos;
            ++pos;
        }
    }
    return -1;
}

// Position of the ">>" that closes the dictionary whose "<<" is the first one
// at or after from: nested dictionaries and arrays count, strings (an /ID may
// hold the bytes ">>") and comments are passed over. One that does not close
// within the text (a damaged file, a string that never ends) ends at the
// first ">>" after its "<<". -1 when there is none.
int32_t TrailerDictionaryClose(const char* text, int32_t length, int32_t from) {
    const std::string_view view(text, static_cast<size_t>(std::max<int32_t>(length, 0)));
    const size_t open = view.find("<<", static_cast<size_t>(std::max<int32_t>(from, 0)));
    if (open == std::string_view::npos) return -1;
    const size_t end = pdfsyntax::DictionaryEnd(view, open);
    if (end != std::string_view::npos) return static_cast<int32_t>(end - 2);
    const size_t first = view.find(">>", open + 2);
    return first == std::string_view::npos ? -1 : static_cast<int32_t>(first);
}

// Everything that makes two trailers equal.
using TrailerKey = std::tuple<int64_t, int64_t, int32_t, int32_t, int32_t, std::u16string, int64_t>;
TrailerKey KeyOf(const ST_TRAILER& t) {
    return TrailerKey(t.nSize, t.nPrev, t.nRoot, t.nEncrypt, t.nInfo, t.strID, t.nStartXref);
}

// A file position plus a shift, saturating instead of overflowing: a sum past
// the largest position names no place in the source, as one past its end does.
int64_t ShiftedOffset(int64_t offset, int64_t shift) {
    if (shift > 0 && offset > INT64_MAX - shift) return INT64_MAX;
    if (shift < 0 && offset < INT64_MIN - shift) return INT64_MIN;
    return offset + shift;
}

// True when the word stands at pos as a whole token: no byte of a name,
// number or keyword right before it or right after it.
bool TokenAt(const char* text, int32_t length, int32_t pos, std::string_view word) {
    const auto size = static_cast<int32_t>(word.size());
    if (pos < 0 || pos > length - size || std::memcmp(text + pos, word.data(), word.size()) != 0) return false;
    if (pos > 0 && pdfchars::IsRegular(text[pos - 1])) return false;
    return pos + size == length || !pdfchars::IsRegular(text[pos + size]);
}

bool AllDigits(std::string_view token) {
    return !token.empty() && std::all_of(token.begin(), token.end(), [](char c) { return pdfchars::IsDigit(c); });
}

// Bytes on either side of a section's offset within which its "xref" keyword
// is looked for when the offset does not lead to it.
constexpr int64_t kXrefKeywordSearch = 1024;
// In-use entries of each subsection whose offsets are compared with the
// object headers there.
constexpr int kSubsectionSample = 3;
// In-use entries of each subsection of a section found away from its offset
// that are compared.
constexpr int kMovedSectionSample = 8;

}  // namespace

XrefLine ReadXrefLine(std::string_view line) {
    // Tokens are runs of regular bytes parted by white space; a comment runs
    // to the line's end. Other delimiters have no place in a table's line.
    std::string_view tokens[3];
    int count = 0;
    bool damaged = false;
    XrefLine read;
    for (size_t i = 0; i < line.size();) {
        const char c = line[i];
        if (pdfchars::IsPdfWhiteSpace(c)) {
            ++i;
            continue;
        }
        if (c == '%') break;
        if (!pdfchars::IsRegular(c)) {
            damaged = true;
            break;
        }
        const size_t start = i;
        while (i < line.size() && pdfchars::IsRegular(line[i])) ++i;
        const std::string_view token = line.substr(start, i - start);
        if (token == "trailer") {
            read.trailer = true;
            read.trailerAt = start;
            break;
        }
        if (count < 3) tokens[count] = token;
        if (++count > 3) damaged = true;
    }
    if (!damaged && count == 0) {
        read.kind = XrefLine::Empty;
    } else if (!damaged && count == 2 && AllDigits(tokens[0]) && AllDigits(tokens[1])) {
        read.kind = XrefLine::Subsection;
        read.first = platform::ReadInt64(tokens[0]);
        read.second = platform::ReadInt64(tokens[1]);
    } else if (!damaged && count == 3 && AllDigits(tokens[0]) && AllDigits(tokens[1]) &&
               (tokens[2] == "n" || tokens[2] == "f")) {
        read.kind = XrefLine::Entry;
        read.first = platform::ReadInt64(tokens[0]);
        read.second = platform::ReadInt64(tokens[1]);
        read.inUse = tokens[2] == "n";
    } else {
        // Not an entry as the format writes one: its object is looked for
        // at its own header, unless the line says that it is free.
        read.kind = XrefLine::Damaged;
        read.inUse = !(count >= 1 && count <= 3 && tokens[count - 1] == "f");
    }
    return read;
}

bool CPdfHandler::ReadDocumentStructure() {
    ForgetSourceStructure();
    const bool read = ReadLastTrailer();
    if (m_file.ChangedWhileRead()) return FailChangedSource();  // what was read holds zeros, not the file
    if (!read) return false;
    // Without a catalog there is no page to find: no other source's catalog
    // number may stand in for it.
    const bool rooted = std::any_of(m_lstTrailers.begin(), m_lstTrailers.end(),
                                    [](const ST_TRAILER& t) { return t.nRoot > 0; });
    if (!rooted) return FailWith(kNoCatalogText);
    return true;
}

void CPdfHandler::ForgetSourceStructure() {
    ClearObjectEntries();
    m_lstTrailers.clear();
    m_lstPages.clear();
    m_pageInherited.clear();
    m_inheritedTexts.assign(1, std::string());
    m_nMaxObjectNumber = 0;
    m_nRootObject = 0;
    m_nResourcesObject = 0;
    m_strMediaBox.clear();
    m_nHeaderOffset = 0;
}

int64_t CPdfHandler::FindHeaderOffset() {
    char head[kHeaderSearchSize];
    const size_t got = m_file.ReadAt(0, head, sizeof head);
    const std::string_view text(head, got);
    const size_t at = text.find("%PDF-");
    return at == std::string_view::npos ? 0 : static_cast<int64_t>(at);
}

int CPdfHandler::EntriesAtTheirHeaders(int& tried) const {
    // The first in-use entries of the newest section, and the catalog.
    constexpr int kSample = 8;
    int confirmed = 0;
    tried = 0;
    // The header must begin at the offset itself (white space aside): a
    // header found a few bytes further on, as HeaderAt allows, does not tell
    // the two ways of counting apart.
    auto test = [&](const ST_OBJECT_INFO& entry) {
        ++tried;
        char text[64];
        const size_t got = entry.nOffset < 0 ? 0 : m_file.ReadAt(entry.nOffset, text, sizeof text);
        size_t at = 0;
        while (at < got && pdfchars::IsPdfWhiteSpace(text[at])) ++at;
        int32_t found = 0, generation = 0, headerEnd = 0;
        if (pdfsyntax::ReadObjectHeader(text + at, static_cast<int32_t>(got - at), 1, found, generation, headerEnd) &&
            found == entry.nObjectNumber)
            ++confirmed;
    };
    for (const ST_OBJECT_INFO& entry : m_lstObjects) {
        if (tried >= kSample) break;
        if (!entry.bFree && entry.nOffset > 0) test(entry);
    }
    for (const ST_TRAILER& t : m_lstTrailers) {
        ST_OBJECT_INFO root;
        if (t.nRoot > 0 && FindReadableObject(root, t.nRoot)) {
            test(root);
            break;
        }
    }
    return confirmed;
}

bool CPdfHandler::HeaderNumberAt(int64_t offset, int32_t& number) const {
    char text[64];
    const size_t got = offset < 0 ? 0 : m_file.ReadAt(offset, text, sizeof text);
    int32_t generation = 0, headerEnd = 0;
    return pdfsyntax::ReadObjectHeader(text, static_cast<int32_t>(got), pdfsyntax::kHeaderSearch, number, generation,
                                       headerEnd);
}

bool CPdfHandler::HeaderAt(int64_t offset, int32_t number) const {
    int32_t found = 0;
    return HeaderNumberAt(offset, found) && found == number;
}

bool CPdfHandler::ReadLastTrailer() {
    // Offsets are handled as signed 32-bit values, so a source of 2 GiB or
    // more cannot be read; it is refused as an unsupported format.
    if (m_nFileLength <= 0 || m_nFileLength >= kMaxSourceLength) return FailWith(kFormatNotSupported);
    char tail[kTailSize];
    const int32_t wanted = static_cast<int32_t>(std::min<int64_t>(kTailSize, m_nFileLength));
    const int32_t len = static_cast<int32_t>(m_file.ReadAt(m_nFileLength - wanted, tail, static_cast<size_t>(wanted)));

    // Backwards from the end; the tail's first byte is never taken as the
    // start of "trailer". The remembered ">>" is the nearest one at or after
    // the current position.
    int32_t trailerPos = -1;
    for (int32_t pos = len - 1; pos >= 1; --pos) {
        if (TokenAt(tail, len, pos, m_Keywords[KW_TRAILER].pBytes)) {
            trailerPos = pos;
            break;
        }
    }
    // The dictionary ends at the ">>" that balances its "<<".
    int32_t dictEnd = trailerPos < 0 ? -1 : TrailerDictionaryClose(tail, len, trailerPos);
    if (trailerPos < 0 || dictEnd < 0) return FailWith(kFormatNotSupported);

    ST_TRAILER trailer;
    ParseTrailerDictionary(tail + trailerPos, dictEnd - trailerPos, trailer);
    trailer.nStartXref = ReadStartXrefValue(tail, len, dictEnd);
    m_lstTrailers.push_back(trailer);

    if (trailer.nStartXref <= 0) return FailWith(u"Invalid cross reference table address.");
    // Bytes before the "%PDF-" header: some writers count the table's offsets
    // from the header, others from the file's start. The entries' own object
    // headers tell which; when they do not, the file's start counts.
    const int64_t header = FindHeaderOffset();
    bool read = ReadXrefSections(trailer.nStartXref);
    int tried = 0;
    const int fromStart = read && header > 0 ? EntriesAtTheirHeaders(tried) : -1;
    const bool allFromStart = read && fromStart == tried;  // nothing to weigh against
    if (header > 0 && !allFromStart) {
        auto readAgain = [&](int64_t shift) {
            const ST_TRAILER last = m_lstTrailers.front();
            ClearObjectEntries();
            m_lstTrailers.assign(1, last);
            m_nMaxObjectNumber = 0;
            m_nHeaderOffset = shift;
            return ReadXrefSections(last.nStartXref);
        };
        const bool readShifted = readAgain(header);
        if (!readShifted || EntriesAtTheirHeaders(tried) <= fromStart) read = readAgain(0);
        else read = true;
    }
    // A table that names other objects than those at its offsets (a
    // subsection numbered from the wrong number, a table found away from its
    // "startxref") would give wrong pages: refused rather than read as good.
    if (!read || !TableAgreesWithHeaders()) return FailWith(u"Cannot read Cross Reference table.");
    // A part numbers its own objects after N: N is at least the highest number
    // that the trailers count (/Size less one), so that a reference to an
    // object that the table does not list never names one of them.
    for (const ST_TRAILER& t : m_lstTrailers)
        if (t.nSize > 0 && t.nSize <= int64_t{INT32_MAX} - 3 && t.nSize - 1 > m_nMaxObjectNumber)
            m_nMaxObjectNumber = static_cast<int32_t>(t.nSize - 1);
    // A split part numbers its catalog, page tree and information dictionary
    // N + 1 to N + 4 after the highest number N: they must stay 32-bit numbers.
    if (m_nMaxObjectNumber > INT32_MAX - 4) return FailWith(kFormatNotSupported);
    return true;
}

int64_t CPdfHandler::FindXrefKeyword(SourceWindow& window, int64_t offset, bool& moved) {
    moved = false;
    // The keyword is a token of its own: white space, or the file's start,
    // before it ("startxref" and a comment's "%xref" are not it), white space
    // after it.
    const int64_t from = std::max<int64_t>(offset - kXrefKeywordSearch, 0);
    window.ResetWithin(from, offset - from + kXrefKeywordSearch + 4, m_nFileLength);
    const char* w = window.All();
    const int32_t len = window.Length();
    auto keywordAt = [&](int32_t pos) {
        if (pos < 0 || pos + 4 >= len || std::memcmp(w + pos, "xref", 4) != 0) return false;
        if (!pdfchars::IsPdfWhiteSpace(w[pos + 4])) return false;
        return pos == 0 ? from == 0 : pdfchars::IsPdfWhiteSpace(w[pos - 1]);
    };
    // At the offset, after white space: where the file says it is.
    const auto at = static_cast<int32_t>(offset - from);
    int32_t pos = at;
    while (pos < len && pdfchars::IsPdfWhiteSpace(w[pos])) ++pos;
    if (pos + 4 < len && std::memcmp(w + pos, "xref", 4) == 0 && pdfchars::IsPdfWhiteSpace(w[pos + 4])) {
        return from + pos + 4;
    }
    // An offset that misses the keyword (it points into the table, or a few
    // bytes before it): the nearest keyword on either side.
    int32_t best = -1;
    for (int32_t d = 1; d <= kXrefKeywordSearch && best < 0; ++d) {
        if (keywordAt(at - d)) best = at - d;
        else if (keywordAt(at + d)) best = at + d;
    }
    if (best < 0) return -1;
    moved = true;
    return from + best + 4;
}

void CPdfHandler::AddXrefLine(const XrefLine& line, int32_t& next, int64_t shift) {
    if (line.kind == XrefLine::Empty) return;
    if (line.kind == XrefLine::Subsection) {
        next = static_cast<int32_t>(std::clamp<int64_t>(line.first, INT32_MIN, INT32_MAX));
        m_xrefSubsections.push_back({m_lstObjects.size(), m_xrefSubsections.back().moved, false});
        return;
    }
    ST_OBJECT_INFO entry;
    entry.nObjectNumber = next;
    entry.bFree = !line.inUse;
    const bool damaged = line.kind == XrefLine::Damaged;
    if (!damaged) {
        // A free entry's first field is the next free number, not a place in the file.
        entry.nOffset = line.inUse ? ShiftedOffset(line.first, shift) : line.first;
        if (line.inUse) entry.nGeneration = static_cast<int32_t>(std::min<int64_t>(line.second, INT32_MAX));
    }
    AddObjectEntry(entry, damaged && line.inUse);
    if (line.inUse && next > m_nMaxObjectNumber) m_nMaxObjectNumber = next;
    next = static_cast<int32_t>(static_cast<uint32_t>(next) + 1u);
}

bool CPdfHandler::ReadXrefSections(int64_t offset) {
    // Offsets written in the file count from m_nHeaderOffset.
    const int64_t shift = m_nHeaderOffset;
    offset = ShiftedOffset(offset, shift);
    SourceWindow window(m_file, SourceWindow::kWindowReadAhead);
    // Section offsets, and tables, already read: a /Prev chain that comes
    // back to one of them ends the reading with what was read.
    std::set<int64_t> sectionsRead{offset};
    std::set<int64_t> tablesRead;
    // Trailers already listed, so that a long chain is not compared pairwise.
    std::set<TrailerKey> listed;
    for (const ST_TRAILER& t : m_lstTrailers) listed.insert(KeyOf(t));

    for (;;) {
        if (offset < 0 || offset > m_nFileLength) return false;
        if (offset == m_nFileLength) return true;
        bool moved = false;
        const int64_t tableStart = FindXrefKeyword(window, offset, moved);
        if (tableStart < 0) return false;
        if (!tablesRead.insert(tableStart).second) return true;
        m_xrefSubsections.push_back({m_lstObjects.size(), moved, true});
        int32_t next = 0;  // object number of the next entry line

        // Lines up to the "trailer" keyword, in windows: a line cut by a
        // window's end is read again in full by the next window.
        int64_t lineStart = tableStart;
        int64_t trailerPos = -1;
        int32_t windowLength = 0;
        while (trailerPos < 0) {
            window.ResetWithin(lineStart, kWindowSize, m_nFileLength);
            if (window.Length() == 0) return false;  // no "trailer" before the end of the file
            const bool reachesEnd = lineStart + window.Length() >= m_nFileLength;
            int32_t pos = 0;
            // The window's length is asked anew: a file that got shorter
            // since it was opened ends the window early.
            while (pos < window.Length()) {
                int32_t end = pos;
                while (end < window.Length() && !pdfchars::IsLineEnd(window.At(end))) ++end;
                if (end >= window.Length() && !reachesEnd) break;
                end = std::min(end, window.Length());
                const char* data = window.Need(end);
                const XrefLine line = ReadXrefLine(std::string_view(data + pos, static_cast<size_t>(end - pos)));
                AddXrefLine(line, next, shift);
                if (line.trailer) {
                    trailerPos = lineStart + pos + static_cast<int64_t>(line.trailerAt);
                    windowLength = window.Length();
                    break;
                }
                pos = end + 1;
            }
            if (trailerPos >= 0) break;
            // A window that holds no whole line (a line longer than a window)
            // cannot be continued: the section cannot be read.
            if (pos == 0) return false;
            lineStart += pos;
        }

        // The trailer dictionary, in a window as long as the one in which
        // "trailer" was found.
        window.ResetWithin(trailerPos, windowLength, m_nFileLength);
        const int32_t open = FindPair(window, 0, "<<");
        int32_t close = -1;
        window.EnsureAll();
        if (open >= 0) {
            close = TrailerDictionaryClose(window.Data(), window.Length(), open);
            if (close < 0) return false;
        }
        const int32_t dictStart = open < 0 ? 0 : open;
        const int32_t dictLength = close < 0 ? 0 : close - dictStart;
        ST_TRAILER trailer;
        ParseTrailerDictionary(window.Data() + dictStart, dictLength, trailer);
        if (close >= 0) trailer.nStartXref = ReadStartXrefValue(window.Data(), window.Length(), close);

        if (listed.insert(KeyOf(trailer)).second) m_lstTrailers.push_back(trailer);

        const int64_t prev = ShiftedOffset(trailer.nPrev, shift);
        if (trailer.nPrev <= 0 || prev >= m_nFileLength) return true;
        if (!sectionsRead.insert(prev).second) return true;
        offset = prev;
    }
}

bool CPdfHandler::TableAgreesWithHeaders() const {
    // What a sample of in-use entries finds at their offsets: how many name
    // their own object, and whether all name the object a fixed step away.
    struct Agreement {
        int tested = 0, own = 0;
        int64_t step = 0;
        bool sameStep = true;
        void Add(int64_t d) {
            if (tested == 0) step = d;
            sameStep = sameStep && d == step;
            if (d == 0) ++own;
            ++tested;
        }
        // Each names the object a fixed step away from its own number: the
        // subsection (or section) counts its entries from a wrong number.
        bool Misnumbered() const { return tested >= 2 && sameStep && step != 0; }
    };
    Agreement section;
    bool moved = false;
    auto sectionAgrees = [&] {
        // A table found away from the offset that leads to it is taken only
        // when most of its entries are where their objects are.
        return !section.Misnumbered() && !(moved && section.own * 2 < section.tested);
    };
    for (size_t k = 0; k < m_xrefSubsections.size(); ++k) {
        const XrefSubsection& subsection = m_xrefSubsections[k];
        if (subsection.sectionStart) {
            if (!sectionAgrees()) return false;
            section = Agreement();
            moved = subsection.moved;
        }
        const size_t end = k + 1 < m_xrefSubsections.size() ? m_xrefSubsections[k + 1].first : m_lstObjects.size();
        const int sample = moved ? kMovedSectionSample : kSubsectionSample;
        Agreement own;
        for (size_t i = subsection.first; i < end && own.tested < sample; ++i) {
            const ST_OBJECT_INFO& entry = m_lstObjects[i];
            if (entry.bFree || m_damagedEntries.count(i) || entry.nOffset <= 0 || entry.nOffset >= m_nFileLength)
                continue;
            int32_t found = 0;
            if (!HeaderNumberAt(entry.nOffset, found)) continue;  // no header there: an entry damaged on its own
            own.Add(int64_t{found} - entry.nObjectNumber);
            section.Add(int64_t{found} - entry.nObjectNumber);
        }
        if (own.Misnumbered()) return false;
    }
    return sectionAgrees();
}

void CPdfHandler::ParseTrailerDictionary(const char* bytes, int32_t length, ST_TRAILER& trailer) {
    // The dictionary's own keys, read by the syntax: any white space and
    // comments may part a key from its value and the tokens of a reference,
    // and the keys of a dictionary inside it (an inline /Info) are not its own.
    auto referenced = [](std::string_view value) {
        pdfsyntax::Reference ref;
        return pdfsyntax::IsLoneReference(value, ref) ? ref.number : 0;
    };
    pdfsyntax::ForEachOwnEntry(std::string_view(bytes, static_cast<size_t>(std::max<int32_t>(length, 0))),
                               [&](std::string_view key, std::string_view value) {
                                   if (key == "/Size") {
                                       trailer.nSize = platform::ReadInt64(value);
                                   } else if (key == "/Prev") {
                                       trailer.nPrev = platform::ReadInt64(value);
                                   } else if (key == "/Root") {
                                       trailer.nRoot = referenced(value);
                                   } else if (key == "/Encrypt") {
                                       trailer.nEncrypt = referenced(value);
                                       // A dictionary written in place of the reference: remembered,
                                       // so that the source is refused rather than copied still encrypted.
                                       if (!value.empty() && value.front() == '<') trailer.bEncryptInline = true;
                                   } else if (key == "/Info") {
                                       trailer.nInfo = referenced(value);
                                   } else if (key == "/ID") {
                                       trailer.strID = platform::WidenBytes(value);
                                   }
                               });
}

int64_t CPdfHandler::ReadStartXrefValue(const char* window, int32_t length, int32_t from) {
    if (from < 0 || from >= length) return 0;
    const std::string_view keyword(m_Keywords[KW_STARTXREF].pBytes);
    // Past white space and comments other than the end marker.
    auto skipBlanks = [&](int32_t pos) {
        for (;;) {
            while (pos < length && pdfchars::IsPdfWhiteSpace(window[pos])) ++pos;
            if (pos >= length || window[pos] != '%' || (pos + 1 < length && window[pos + 1] == '%')) return pos;
            while (pos < length && !pdfchars::IsLineEnd(window[pos])) ++pos;
        }
    };
    // The number of the last "startxref" before the end marker "%%EOF" (any
    // comment that starts with "%%"), or before the end of the window when
    // there is no marker.
    int64_t value = 0;
    for (int32_t pos = from; pos < length;) {
        if (window[pos] == '%') {
            if (pos + 1 < length && window[pos + 1] == '%') break;
            pos = skipBlanks(pos);
            continue;
        }
        if (!TokenAt(window, length, pos, keyword)) {
            ++pos;
            continue;
        }
        // Its value is the next token when that is an integer.
        value = 0;
        pos = skipBlanks(pos + static_cast<int32_t>(keyword.size()));
        const int32_t start = pos;
        if (pos < length && (window[pos] == '+' || window[pos] == '-')) ++pos;
        const int32_t digits = pos;
        while (pos < length && pdfchars::IsDigit(window[pos])) ++pos;
        if (pos > digits && (pos == length || !pdfchars::IsRegular(window[pos])))
            value = platform::ReadInt64(std::string_view(window + start, static_cast<size_t>(pos - start)));
    }
    return value;
}
