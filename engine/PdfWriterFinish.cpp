// CPdfWriter: finishing split parts, and the table helpers both finishes use.
#include "engine/PdfWriter.h"

#include <algorithm>
#include <cstring>

#include "platform/core/Files.h"
#include "platform/core/Text.h"

namespace {

std::string Bytes(std::u16string_view text) {
    std::string bytes(text.size() + 1, '\0');
    CPdfHandler::CopyToBytes(text, &bytes[0]);
    bytes.pop_back();
    return bytes;
}

std::string Format(std::u16string_view format, std::initializer_list<long long> numbers) {
    return Bytes(platform::FormatText(format, numbers));
}

// Appends count free lines of the table, copying in doubling blocks (a part
// of a big source holds mostly free lines).
void AppendFreeLines(std::string& table, size_t count) {
    static const char kFreeLine[] = "0000000000 65535 f \r";
    if (count == 0) return;
    size_t start = table.size(), total = 20 * count;
    table.resize(start + total);
    char* out = &table[start];
    std::memcpy(out, kFreeLine, 20);
    for (size_t done = 20; done < total;) {
        size_t n = std::min(done, total - done);
        std::memcpy(out + done, out, n);
        done += n;
    }
}

// Thrown out of the sort's comparison when the keep-going flag is cleared.
struct SortAborted {};

}  // namespace

bool CPdfWriter::FinishSplitFile() {
    const long long n = m_nMaxObjectNumber;
    // Also when no page call of this part set it.
    m_nInfoObject = static_cast<int32_t>(n + 4);
    auto fail = [this](const char16_t* text) {
        m_strLastError = text;
        ResetWriter();
        return false;
    };
    if (!m_bContinue) return fail(u"Operation aborted");
    int64_t end = platform::FileSize(m_strTempOutputFile);
    if (end < 0) return fail(u"Error in accessing destination file");
    // The table has a line for every number up to N + 4.
    if (end + 20 * (n + 5) > kMaxOutputOffset) {
        ReportOutputTooLarge();
        ResetWriter();
        return false;
    }

    std::string catalog = Format(u"%d 0 obj\r<< \r/Type /Catalog \r/Pages %d 0 R \r>> \rendobj\r", {n + 1, n + 2});
    std::string tree = Format(u"%d 0 obj \r<< \r/Type /Pages \r", {n + 2});
    tree += Format(u"/Count %d \r/Kids [ ", {static_cast<long long>(m_arrKids.size())});
    const std::unordered_map<int32_t, int32_t> generations = CopiedGenerations();
    for (const std::u16string& kid : m_arrKids) {
        auto it = generations.find(platform::ReadInt32(kid));
        tree += Bytes(kid) + " " + std::to_string(it == generations.end() ? 0 : it->second) + " R ";
    }
    tree += "] \r>> \rendobj\r";
    if (end + static_cast<int64_t>(catalog.size()) > kMaxOutputOffset) {
        ReportOutputTooLarge();
        ResetWriter();
        return false;
    }
    int64_t catalogOffset = 0;
    if (!platform::AppendToFile(m_strTempOutputFile, (catalog + tree).data(), catalog.size() + tree.size(),
                                &catalogOffset))
        return fail(u"Error in accessing destination file");
    m_lstXref.push_back(ST_OBJECT_INFO{static_cast<int32_t>(n + 1), 0, catalogOffset});
    m_lstXref.push_back(ST_OBJECT_INFO{static_cast<int32_t>(n + 2), 0, catalogOffset + static_cast<int64_t>(catalog.size())});
    m_nNextObjectNumber += 2;

    std::string info = Format(u"%d 0 obj\r<<\r/Title (Ombrix for PDF Split and Merge)\r/Author (Brevant Pvt. Ltd)\r"
                              u"/Creator (Ombrix for PDF Split And Merge)>>endobj\r",
                              {n + 4});
    int64_t infoOffset = platform::FileSize(m_strTempOutputFile);
    if (infoOffset < 0) return fail(u"Error in accessing destination file");
    if (infoOffset > kMaxOutputOffset) {
        ReportOutputTooLarge();
        ResetWriter();
        return false;
    }
    if (!platform::AppendToFile(m_strTempOutputFile, info.data(), info.size(), &infoOffset))
        return fail(u"Error in accessing destination file");
    m_lstXref.push_back(ST_OBJECT_INFO{static_cast<int32_t>(n + 4), 0, infoOffset});
    m_nNextObjectNumber += 1;

    int xrefOffset = WriteSplitXref();
    if (xrefOffset <= 0) return false;

    if (!platform::FileExists(m_strTempOutputFile)) {
        // Gone since its table was written: the lists stay as they are.
        m_strLastError = u"Error in accessing destination file";
        return false;
    }
    std::string trailer = Format(u"trailer\r<<\r/Size %d\r/Root %d 0 R\r/Info %d 0 R>>\rstartxref\r\n%d\r",
                                 {n + 5, n + 1, n + 4, static_cast<long long>(xrefOffset)});
    trailer += "%%EOF\r";
    if (!platform::AppendToFile(m_strTempOutputFile, trailer.data(), trailer.size()))
        return fail(u"Error in accessing destination file");

    m_lstXref.clear();
    m_arrKids.clear();
    m_lstClosure.clear();
    m_posClosure = kNoPosition;
    m_lstRenumber.clear();
    ClearPathStrings();
    if (m_nCurrentSplitMode == SPLIT_BY_SIZE) m_lstWritten.clear();
    m_strResourcesNumber.clear();
    return true;
}

int CPdfWriter::WriteSplitXref() {
    if (!platform::FileExists(m_strTempOutputFile)) {
        m_strLastError = u"Error in accessing in destination file while writing cross ref table";
        ResetWriter();
        return 0;
    }
    int64_t position = platform::FileSize(m_strTempOutputFile);
    if (position > kMaxOutputOffset) {
        ReportOutputTooLarge();
        ResetWriter();
        return 0;
    }
    // The table is built whole and written in one append; when the job is
    // aborted half-way, what was built so far is written as the table would
    // have been up to that point.
    auto appendTable = [this](const std::string& bytes, int64_t* offset) {
        return platform::AppendToFile(m_strTempOutputFile, bytes.data(), bytes.size(), offset);
    };
    auto cannotOpen = [this] {
        m_strLastError = u"Error in opening destination file while writing cross ref table";
        ResetWriter();
        return 0;
    };

    std::string table = Format(u"xref\r0 %d\r0000000000 65535 f \r", {static_cast<long long>(m_nInfoObject) + 1});
    if (!SortXrefEntries(m_lstXref)) {
        appendTable(table, nullptr);
        return 0;
    }
    // The table announces the numbers 0 to N + 4. An object whose header
    // gives a number above that (a damaged source: the object at an offset of
    // its table is another) would need lines the table does not announce, as
    // many as its number: refused with a clear text instead.
    for (const ST_OBJECT_INFO& entry : m_lstXref) {
        if (entry.nObjectNumber > m_nInfoObject) {
            appendTable(table, nullptr);
            m_strLastError = u"The PDF file is damaged: object " + platform::ToText(entry.nObjectNumber) +
                             u" is numbered above the highest number of its cross reference table.";
            ResetWriter();
            return 0;
        }
    }
    table.reserve(table.size() + 20 * (static_cast<size_t>(m_nInfoObject) + 1));
    int64_t last = 0;
    for (const ST_OBJECT_INFO& entry : m_lstXref) {
        if (!m_bContinue) {
            appendTable(table, nullptr);
            m_strLastError = u"Operation aborted";
            ResetWriter();
            return 0;
        }
        int64_t number = entry.nObjectNumber;
        if (number > last + 1) {
            AppendFreeLines(table, static_cast<size_t>(number - last - 1));
            last = number - 1;
        }
        std::u16string offsetText = platform::ToText(entry.nOffset);
        PadOffset(offsetText);
        std::string generation = std::to_string(std::clamp(entry.nGeneration, 0, 65535));
        table += Bytes(offsetText) + " " + std::string(5 - generation.size(), '0') + generation + " n \r";
        ++last;
    }
    int64_t written = 0;
    if (!appendTable(table, &written)) return cannotOpen();
    if (written > kMaxOutputOffset) {  // cannot be: checked above, and nothing else writes meanwhile
        ReportOutputTooLarge();
        ResetWriter();
        return 0;
    }
    return static_cast<int>(written);
}

bool CPdfWriter::SortXrefEntries(std::vector<ST_OBJECT_INFO>& entries) {
    if (entries.empty()) return true;
    auto aborted = [this] {
        m_strLastError = u"Operation aborted";
        ResetWriter();
        return false;
    };
    if (!m_bContinue) return aborted();
    // A stable sort gives what passes of neighbour exchanges give (equal
    // numbers keep their order) without their quadratic time; the flag is
    // still looked at while it runs.
    size_t comparisons = 0;
    try {
        std::stable_sort(entries.begin(), entries.end(), [&](const ST_OBJECT_INFO& a, const ST_OBJECT_INFO& b) {
            if ((++comparisons & 0x3FF) == 0 && !m_bContinue) throw SortAborted{};
            return static_cast<uint32_t>(a.nObjectNumber) < static_cast<uint32_t>(b.nObjectNumber);
        });
    } catch (const SortAborted&) {
        return aborted();
    }
    if (!m_bContinue) return aborted();
    return true;
}

void CPdfWriter::PadOffset(std::u16string& offsetText) {
    if (offsetText.size() < 10) offsetText.insert(0, 10 - offsetText.size(), u'0');
}
