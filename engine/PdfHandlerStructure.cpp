// CPdfHandler: reading the trailers and cross-reference sections.
#include <algorithm>
#include <cstring>
#include <set>
#include <tuple>

#include "engine/PdfHandler.h"
#include "engine/PdfStringRewriter.h"
#include "engine/PdfTextSkipper.h"
#include "engine/SourceWindow.h"
#include "platform/core/Text.h"

namespace {

const char16_t kFormatNotSupported[] = u"The format of PDF file is not supported by the software.";

// True when the two bytes of pair start at pos inside [0, len).
bool PairAt(const char* buffer, int32_t len, int32_t pos, const char* pair) {
    return pos >= 0 && pos + 1 < len && buffer[pos] == pair[0] && buffer[pos + 1] == pair[1];
}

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

// Position of the first ">>" at or after from that stands in the syntax (an
// /ID string may hold the bytes ">>"), loading the window as far as needed;
// -1 when there is none.
int32_t FindDictionaryClose(SourceWindow& window, int32_t from) {
    TextSkipper text;
    for (int32_t pos = std::max(from, 0); pos + 1 < window.Length(); ++pos) {
        window.EnsureAt(pos);
        const char* data = window.Data();
        if (text.Take(data[pos]) && data[pos] == '>' && data[pos + 1] == '>') return pos;
    }
    return -1;
}

// Everything that makes two trailers equal.
using TrailerKey = std::tuple<int64_t, int64_t, int32_t, int32_t, int32_t, std::u16string, int64_t>;
TrailerKey KeyOf(const ST_TRAILER& t) {
    return TrailerKey(t.nSize, t.nPrev, t.nRoot, t.nEncrypt, t.nInfo, t.strID, t.nStartXref);
}

// The bytes of text with CR and LF removed from both ends.
std::string_view TrimCrLfBytes(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && (text[b] == '\r' || text[b] == '\n')) ++b;
    while (e > b && (text[e - 1] == '\r' || text[e - 1] == '\n')) --e;
    return text.substr(b, e - b);
}

// Lines and pieces are handled as bytes: widening through the code page maps
// each byte to one unit, so the bytes stand for the text one for one.

// The text before the first blank; all of it, or nothing, when there is no blank.
std::string_view BeforeFirstBlank(std::string_view text, bool wholeWhenNoBlank) {
    size_t blank = text.find(' ');
    if (blank == std::string_view::npos) return wholeWhenNoBlank ? text : std::string_view();
    return text.substr(0, blank);
}

}  // namespace

bool CPdfHandler::ReadDocumentStructure() {
    ClearObjectEntries();
    m_lstPages.clear();
    m_pageInherited.clear();
    m_inheritedTexts.assign(1, std::string());
    m_lstTrailers.clear();
    const bool read = ReadLastTrailer();
    if (m_file.ChangedWhileRead()) return FailChangedSource();  // what was read holds zeros, not the file
    return read;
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
        if (KeywordAt(tail, len, pos, KW_TRAILER)) {
            trailerPos = pos;
            break;
        }
    }
    // The dictionary ends at the first ">>" after "trailer" that no string holds.
    int32_t dictEnd = -1;
    TextSkipper text;
    for (int32_t pos = trailerPos; trailerPos >= 0 && pos < len && dictEnd < 0; ++pos)
        if (text.Take(tail[pos]) && PairAt(tail, len, pos, ">>")) dictEnd = pos;
    // One whose strings do not close (a damaged file) ends at its first ">>".
    for (int32_t pos = trailerPos; trailerPos >= 0 && pos < len && dictEnd < 0; ++pos)
        if (PairAt(tail, len, pos, ">>")) dictEnd = pos;
    if (trailerPos < 0 || dictEnd < 0) return FailWith(kFormatNotSupported);

    ST_TRAILER trailer;
    ParseTrailerDictionary(tail + trailerPos, dictEnd - trailerPos, trailer);
    trailer.nStartXref = ReadStartXrefValue(tail, len, dictEnd);
    m_lstTrailers.push_back(trailer);

    if (trailer.nStartXref <= 0) return FailWith(u"Invalid cross reference table address.");
    if (!ReadXrefSections(trailer.nStartXref)) return FailWith(u"Cannot read Cross Reference table.");
    // A split part numbers its catalog, page tree and information dictionary
    // N + 1 to N + 4 after the highest number N: they must stay 32-bit numbers.
    if (m_nMaxObjectNumber > INT32_MAX - 4) return FailWith(kFormatNotSupported);
    return true;
}

bool CPdfHandler::ReadXrefSections(int64_t offset) {
    SourceWindow window(m_file, SourceWindow::kWindowReadAhead);
    // Section offsets already read: a /Prev chain that comes back to one of
    // them ends the reading with what was read.
    std::set<int64_t> sectionsRead{offset};
    // Trailers already listed, so that a long chain is not compared pairwise.
    std::set<TrailerKey> listed;
    for (const ST_TRAILER& t : m_lstTrailers) listed.insert(KeyOf(t));
    int32_t next = 0;  // object number of the next entry line

    for (;;) {
        const int64_t remaining = m_nFileLength - offset;
        if (remaining < 0) return false;
        if (remaining == 0) return true;
        window.ResetWithin(offset, kWindowSize, m_nFileLength);

        // Entry lines, up to the "trailer" keyword. The window's last byte is
        // never examined.
        int32_t lineStart = -1;
        int32_t trailerPos = -1;
        for (int32_t pos = 0; pos + 1 < window.Length(); ++pos) {
            window.EnsureAt(pos);
            const char* w = window.Data();
            if (KeywordAt(w, window.Loaded(), pos, KW_TRAILER)) {
                trailerPos = pos;
                break;
            }
            if (w[pos] != '\r' && w[pos] != '\n') continue;
            if (lineStart < 0) {
                lineStart = pos;  // the bytes before it ("xref" in a section's first window) are skipped
                continue;
            }
            if (pos - lineStart > 1) {
                const std::string_view line =
                    TrimCrLfBytes(std::string_view(w + lineStart, static_cast<size_t>(pos - lineStart)));
                const bool inUse = line.find('n') != std::string_view::npos;
                if (inUse || line.find('f') != std::string_view::npos) {
                    ST_OBJECT_INFO entry;
                    entry.nObjectNumber = next;
                    entry.nOffset = platform::ReadInt64(BeforeFirstBlank(line, true));
                    entry.bFree = !inUse;
                    const size_t blank = line.find(' ');
                    if (inUse && blank != std::string_view::npos)
                        entry.nGeneration = std::max(platform::ReadInt32(line.substr(blank)), 0);
                    AddObjectEntry(entry);
                    if (inUse && next > m_nMaxObjectNumber) m_nMaxObjectNumber = next;
                    next = static_cast<int32_t>(static_cast<uint32_t>(next) + 1u);
                } else {
                    next = platform::ReadInt32(BeforeFirstBlank(line, false));  // a subsection header
                }
            }
            lineStart = pos;
        }

        if (trailerPos < 0) {
            // The line cut by the window's end is read again in full by the
            // next window. A window that holds no complete line cannot be
            // continued: the section cannot be read.
            if (lineStart <= 0) return false;
            offset += lineStart;
            continue;
        }

        // The trailer dictionary, in a window as long as the one in which
        // "trailer" was found.
        const int64_t windowLength = window.Length();
        window.ResetWithin(offset + trailerPos, windowLength, m_nFileLength);
        const int32_t open = FindPair(window, 0, "<<");
        // A dictionary whose strings do not close (a damaged file) ends at its first ">>".
        int32_t close = FindDictionaryClose(window, open < 0 ? 0 : open + 2);
        if (close < 0) close = FindPair(window, open < 0 ? 0 : open + 2, ">>");
        if (open >= 0 && close < 0) return false;
        const int32_t dictStart = open < 0 ? 0 : open;
        const int32_t dictLength = close < 0 ? 0 : close - dictStart;
        ST_TRAILER trailer;
        ParseTrailerDictionary(window.Data() + dictStart, dictLength, trailer);
        // The startxref value ends at the first "%%" after the dictionary: load
        // the window up to it (or all of it when there is none).
        const int32_t from = close < 0 ? window.Length() : close;
        if (FindPair(window, from, "%%") >= 0)
            trailer.nStartXref = ReadStartXrefValue(window.Data(), window.Loaded(), from);  // otherwise 0

        if (listed.insert(KeyOf(trailer)).second) m_lstTrailers.push_back(trailer);

        if (trailer.nPrev <= 0 || trailer.nPrev >= m_nFileLength) return true;
        if (!sectionsRead.insert(trailer.nPrev).second) return true;
        offset = trailer.nPrev;
        next = 0;
    }
}

namespace {

// The next '/' that starts a piece: one inside a closed string (a literal
// document ID may hold '/' bytes) belongs to the string's piece.
const char* NextPieceStart(const char* from, const char* end) {
    for (const char* p = from; p != end; ++p) {
        if (*p == '/') return p;
        bool literal = *p == '(';
        bool hex = *p == '<' && (p + 1 == end || p[1] != '<');
        if (!literal && !hex) continue;
        size_t at = static_cast<size_t>(p - from), size = static_cast<size_t>(end - from);
        size_t after = literal ? pdfstring::FindLiteralEnd(from, at, size) : pdfstring::FindHexEnd(from, at, size);
        if (after != pdfstring::kNotClosed) p = from + after - 1;
    }
    return end;
}

}  // namespace

void CPdfHandler::ParseTrailerDictionary(const char* bytes, int32_t length, ST_TRAILER& trailer) {
    // Pieces run from a '/' up to the next one; bytes before the first '/'
    // belong to no piece.
    const char* end = bytes + std::max<int32_t>(length, 0);
    const char* start = std::find(bytes, end, '/');
    while (start != end) {
        const char* stop = NextPieceStart(start + 1, end);
        std::u16string piece = platform::WidenBytes(std::string_view(start, static_cast<size_t>(stop - start)));
        ParseTrailerEntry(platform::TrimCrLf(piece), trailer);
        start = stop;
    }
}

void CPdfHandler::ParseTrailerEntry(const std::u16string& piece, ST_TRAILER& trailer) {
    const size_t blank = piece.find(u' ');
    // From the first blank to the end (the whole piece when there is none).
    auto restValue = [&]() -> int64_t {
        return platform::ReadInt64(blank == std::u16string::npos ? std::u16string_view(piece)
                                                                 : std::u16string_view(piece).substr(blank));
    };
    // From the first blank up to the next blank after it (nothing when either is missing).
    auto referenceValue = [&]() -> int32_t {
        if (blank == std::u16string::npos) return 0;
        const size_t second = piece.find(u' ', blank + 1);
        if (second == std::u16string::npos) return 0;
        return platform::ReadInt32(std::u16string_view(piece).substr(blank, second - blank));
    };
    if (piece.find(u"/Size") != std::u16string::npos) trailer.nSize = restValue();
    if (piece.find(u"/Prev") != std::u16string::npos) trailer.nPrev = restValue();
    if (piece.find(u"/Root") != std::u16string::npos) trailer.nRoot = referenceValue();
    if (const size_t key = piece.find(u"/Encrypt"); key != std::u16string::npos) {
        trailer.nEncrypt = referenceValue();
        // A dictionary written in place of the reference: remembered, so that
        // the source is refused rather than copied still encrypted.
        size_t value = key + 8;
        while (value < piece.size() && (piece[value] == u' ' || piece[value] == u'\t' || piece[value] == u'\r' ||
                                        piece[value] == u'\n' || piece[value] == u'\f'))
            ++value;
        if (value < piece.size() && piece[value] == u'<') trailer.bEncryptInline = true;
    }
    if (piece.find(u"/Info") != std::u16string::npos) trailer.nInfo = referenceValue();
    if (piece.find(u"/ID") != std::u16string::npos) trailer.strID = piece.size() > 3 ? piece.substr(3) : std::u16string();
}

int64_t CPdfHandler::ReadStartXrefValue(const char* window, int32_t length, int32_t from) {
    if (from < 0 || from >= length) return 0;
    const int32_t keywordLength = m_Keywords[KW_STARTXREF].nLength;
    int32_t valueStart = -1;
    for (int32_t pos = from; pos < length; ++pos) {
        if (KeywordAt(window, length, pos, KW_STARTXREF)) {
            pos += keywordLength;
            valueStart = pos;
        }
        if (PairAt(window, length, pos, "%%")) {
            if (valueStart < 0) return 0;
            std::u16string value = platform::WidenBytes(std::string_view(window + valueStart, static_cast<size_t>(pos - valueStart)));
            return platform::ReadInt64(platform::TrimCrLf(value));
        }
    }
    return 0;
}
