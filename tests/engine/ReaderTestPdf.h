// Byte-exact PDF sources for the reader tests: objects, classic
// cross-reference sections (with incremental updates) and trailers, with
// control over line ends.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/PdfHandler.h"
#include "platform/core/Text.h"
#include "tests/support/TestSupport.h"

namespace readertest {

class PdfMaker {
public:
    // entryEnd: the two bytes that end each 18-byte entry ("\r\n", " \n", " \r").
    // eol: the line end after "xref", subsection headers and in the trailer.
    explicit PdfMaker(std::string entryEnd = " \n", std::string eol = "\n")
        : m_entryEnd(std::move(entryEnd)), m_eol(std::move(eol)) {
        bytes = "%PDF-1.4" + m_eol;
    }

    // Appends object number n with the given text between "obj" and "endobj".
    int64_t Object(int n, const std::string& body) {
        const int64_t offset = static_cast<int64_t>(bytes.size());
        bytes += std::to_string(n) + " 0 obj" + m_eol + body + m_eol + "endobj" + m_eol;
        m_pending[n] = EntryInfo(offset, 'n');
        return offset;
    }
    // Appends the text as it stands, listed as object n in the next section.
    int64_t Raw(int n, const std::string& text) {
        const int64_t offset = static_cast<int64_t>(bytes.size());
        bytes += text;
        m_pending[n] = EntryInfo(offset, 'n');
        return offset;
    }
    // The next section lists n in use at the given offset.
    void Entry(int n, int64_t offset) { m_pending[n] = EntryInfo(offset, 'n'); }
    // The next section lists n as free, with the given next-free number.
    void Free(int n, int64_t nextFree = 0) { m_pending[n] = EntryInfo(nextFree, 'f'); }

    // Writes a section of the entries given since the last one (object 0 as
    // free in the first), then "trailer", the dictionary (with /Size and /Prev
    // when there was an earlier section) and startxref. Returns its offset.
    int64_t Section(const std::string& keys) {
        if (m_prev < 0 && m_pending.count(0) == 0) m_pending[0] = EntryInfo(0, 'f', 65535);
        const int64_t offset = static_cast<int64_t>(bytes.size());
        bytes += "xref" + m_eol;
        for (auto it = m_pending.begin(); it != m_pending.end();) {
            auto end = it;
            int count = 0;
            while (end != m_pending.end() && end->first == it->first + count) ++end, ++count;
            bytes += std::to_string(it->first) + " " + std::to_string(count) + m_eol;
            for (; it != end; ++it) {
                char line[32];
                std::snprintf(line, sizeof line, "%010lld %05d %c", static_cast<long long>(it->second.value),
                              it->second.generation, it->second.kind);
                bytes += line + m_entryEnd;
            }
            m_size = std::max(m_size, std::prev(end)->first + 1);
        }
        m_pending.clear();
        std::string dict = "<< /Size " + std::to_string(m_size);
        if (m_prev >= 0) dict += " /Prev " + std::to_string(m_prev);
        if (!keys.empty()) dict += " " + keys;
        dict += " >>";
        bytes += "trailer" + m_eol + dict + m_eol + "startxref" + m_eol + std::to_string(offset) + m_eol + "%%EOF" + m_eol;
        m_prev = offset;
        return offset;
    }

    std::string bytes;

private:
    struct EntryInfo {
        EntryInfo(int64_t v = 0, char k = 'n', int g = 0) : value(v), kind(k), generation(g) {}
        int64_t value;
        char kind;
        int generation;
    };
    std::string m_entryEnd, m_eol;
    std::map<int, EntryInfo> m_pending;
    int m_size = 0;
    int64_t m_prev = -1;
};

// "a 0 R b 0 R ..." for the numbers given.
inline std::string References(const std::vector<int>& numbers) {
    std::string out;
    for (int n : numbers) out += (out.empty() ? "" : " ") + std::to_string(n) + " 0 R";
    return out;
}

// A catalog (1), a root node (2) with the given kids, and pages 3 ... 2 + count.
inline std::string FlatTree(int count) {
    PdfMaker pdf;
    std::vector<int> kids;
    for (int i = 0; i < count; ++i) kids.push_back(3 + i);
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Object(2, "<< /Type /Pages /Kids [" + References(kids) + "] /Count " + std::to_string(count) + " >>");
    for (int k : kids) pdf.Object(k, "<< /Type /Page /Parent 2 0 R >>");
    pdf.Section("/Root 1 0 R");
    return pdf.bytes;
}

// A reader over bytes written into a scratch folder; the protected steps are
// reachable for the tests that call them one by one.
class Reader : public CPdfHandler {
public:
    using CPdfHandler::ParseTrailerDictionary;
    using CPdfHandler::ReadStartXrefValue;
    using CPdfHandler::ReadXrefSections;
    using CPdfHandler::AppendKids;
    using CPdfHandler::ParseReferenceList;
    using CPdfHandler::ReadInheritedAttributes;

    // Writes the bytes as a file and opens it.
    bool OpenBytes(const testsupport::ScratchFolder& dir, const std::string& bytes, const std::string& name = "t.pdf") {
        testsupport::WriteFileBytes(dir.Path() + "/" + name, bytes);
        m_bContinue = true;
        return OpenPdfFile(dir.File(name));
    }
    std::string Error() const { return platform::ToUtf8(GetLastErrorText()); }
    std::vector<int> PageNumbers() const {
        std::vector<int> out;
        for (const ST_OBJECT_INFO& p : m_lstPages) out.push_back(p.nObjectNumber);
        return out;
    }
};

}  // namespace readertest
