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

bool CPdfHandler::HeaderAt(int64_t offset, int32_t number) const {
    char text[64];
    const size_t got = offset < 0 ? 0 : m_file.ReadAt(offset, text, sizeof text);
    int32_t found = 0, generation = 0, headerEnd = 0;
    return pdfsyntax::ReadObjectHeader(text, static_cast<int32_t>(got), pdfsyntax::kHeaderSearch, found, generation,
                                       headerEnd) &&
           found == number;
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
    if (!read) return FailWith(u"Cannot read Cross Reference table.");
    // A split part numbers its catalog, page tree and information dictionary
    // N + 1 to N + 4 after the highest number N: they must stay 32-bit numbers.
    if (m_nMaxObjectNumber > INT32_MAX - 4) return FailWith(kFormatNotSupported);
    return true;
}

bool CPdfHandler::ReadXrefSections(int64_t offset) {
    // Offsets written in the file count from m_nHeaderOffset.
    const int64_t shift = m_nHeaderOffset;
    offset += shift;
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
                    if (inUse) entry.nOffset += shift;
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
        int32_t close = -1;
        if (open >= 0) {
            window.EnsureAll();
            close = TrailerDictionaryClose(window.Data(), window.Length(), open);
            if (close < 0) return false;
        }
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

        if (trailer.nPrev <= 0 || trailer.nPrev + shift >= m_nFileLength) return true;
        if (!sectionsRead.insert(trailer.nPrev + shift).second) return true;
        offset = trailer.nPrev + shift;
        next = 0;
    }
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
