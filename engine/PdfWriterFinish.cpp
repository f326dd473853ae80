// CPdfWriter: finishing split parts, and the table helpers both finishes use.
#include "engine/PdfWriter.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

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

const char kFreeLine[] = "0000000000 65535 f \r";

// The generation field of an in-use line: five digits (a value outside
// 0 to 65535 would make the line longer than 20 bytes).
std::string GenerationField(int32_t generation) {
    char field[8];
    std::snprintf(field, sizeof field, "%05d", std::clamp<int32_t>(generation, 0, 65535));
    return field;
}

// Thrown out of the sort's comparison when the keep-going flag is cleared.
struct SortAborted {};

}  // namespace

bool CPdfWriter::FinishSplitFile() {
    OutputCloser closeAtEnd(*this);  // whatever the outcome, nothing more goes into this part
    const long long n = m_nMaxObjectNumber;
    // Also when no page call of this part set it.
    m_nInfoObject = static_cast<int32_t>(n + 4);
    if (!KeepGoing()) return FailAndReset(kAbortedWritingText);
    if (!SourcesUnchanged()) return false;
    // The work file stays open while the part is written; a work file deleted
    // or moved away meanwhile is found here, at the part's end.
    if (!m_workFile.StillAtItsPath()) return FailAndReset(kDestinationAccessText);
    // The deferred fields are the part's last page objects: written before
    // the part's own objects, as their appends are.
    const bool fieldsWritten = WriteDeferredFields(false);
    if (!FlushOutput() || !fieldsWritten) return false;
    int64_t end = m_workFile.Length();
    // The part's own objects are numbered up to N + 4 and /Size is N + 5.
    if (n + 5 > INT32_MAX) {
        return FailAndReset(u"The PDF file numbers its objects up to " + platform::ToText(n) +
                            u", more than this program can number the objects of a part.");
    }
    // The part's own objects must not take a number that its pages name for
    // an object the source does not list (a damaged table): the reference
    // would lead to the catalog or the page tree in place of null.
    for (const long long own : {n + 1, n + 2, n + 4}) {
        if (m_unheldReferences.count(static_cast<int32_t>(own)) != 0) {
            return FailAndReset(u"The PDF file is damaged: its pages name object " + platform::ToText(own) +
                                u", which its cross reference table does not list.");
        }
    }

    std::string catalog = Format(u"%d 0 obj\r<< \r/Type /Catalog \r/Pages %d 0 R \r", {n + 1, n + 2}) +
                          FormCatalogEntry() + LayersCatalogEntry() + DestinationsCatalogEntry(false) +
                          ">> \rendobj\r";
    std::string tree = Format(u"%d 0 obj \r<< \r/Type /Pages \r", {n + 2});
    tree += Format(u"/Count %d \r/Kids [ ", {static_cast<long long>(m_arrKids.size())});
    const std::unordered_map<int32_t, int32_t> generations = CopiedGenerations();
    for (const std::u16string& kid : m_arrKids) {
        auto it = generations.find(platform::ReadInt32(kid));
        tree += Bytes(kid) + " " + std::to_string(it == generations.end() ? 0 : it->second) + " R ";
    }
    tree += "] \r>> \rendobj\r";
    if (end + static_cast<int64_t>(catalog.size()) > kMaxOutputOffset) return FailAndReset(OutputTooLargeText());
    int64_t catalogOffset = 0;
    if (!AppendNow(catalog + tree, &catalogOffset))
        return FailAndReset(WithWorkFileReason(kDestinationAccessText));
    m_lstXref.push_back(ST_OBJECT_INFO{static_cast<int32_t>(n + 1), 0, catalogOffset});
    m_lstXref.push_back(ST_OBJECT_INFO{static_cast<int32_t>(n + 2), 0, catalogOffset + static_cast<int64_t>(catalog.size())});
    m_nNextObjectNumber += 2;

    std::string info = Format(u"%d 0 obj\r<<\r/Title (Ombrix for PDF Split and Merge)\r/Author (Brevant Pvt. Ltd)\r"
                              u"/Creator (Ombrix for PDF Split And Merge)>>endobj\r",
                              {n + 4});
    int64_t infoOffset = m_workFile.Length();
    if (infoOffset > kMaxOutputOffset) return FailAndReset(OutputTooLargeText());
    if (!AppendNow(info, &infoOffset))
        return FailAndReset(WithWorkFileReason(kDestinationAccessText));
    m_lstXref.push_back(ST_OBJECT_INFO{static_cast<int32_t>(n + 4), 0, infoOffset});
    m_nNextObjectNumber += 1;

    int xrefOffset = WriteSplitXref();
    if (xrefOffset <= 0) return false;

    // Gone since its table was written: the lists stay as they are.
    if (!m_workFile.StillAtItsPath()) return FailWith(kDestinationAccessText);
    std::string trailer = Format(u"trailer\r<<\r/Size %d\r/Root %d 0 R\r/Info %d 0 R>>\rstartxref\r\n%d\r",
                                 {n + 5, n + 1, n + 4, static_cast<long long>(xrefOffset)});
    trailer += "%%EOF\r";
    if (!AppendNow(trailer, nullptr))
        return FailAndReset(WithWorkFileReason(kDestinationAccessText));

    m_lstXref.clear();
    m_arrKids.clear();
    ClearOutputForm();
    ClearOutputLayers();
    ClearOutputDestinations();
    m_lstClosure.clear();
    m_posClosure = kNoPosition;
    m_lstRenumber.clear();
    ClearPathStrings();
    if (m_nCurrentSplitMode == SPLIT_BY_SIZE) m_lstWritten.clear();
    m_strResourcesNumber.clear();
    return true;
}

// The table of a split part lists the free head entry and the objects that
// the part holds, in subsections of consecutive numbers; the part's own
// objects N + 1 to N + 4 are listed together, N + 3 as a free line, and the
// numbers its objects name but it does not hold as free lines. So its size
// follows what the part holds, not how many objects the source has.
int CPdfWriter::WriteSplitXref() {
    if (!m_workFile.StillAtItsPath()) {
        FailAndReset(kTableAccessText);
        return 0;
    }
    int64_t position = m_workFile.Length();
    if (position > kMaxOutputOffset) {
        FailAndReset(OutputTooLargeText());
        return 0;
    }
    // The table is built whole and written in one append; when the job is
    // aborted half-way, what was built so far is written as the table would
    // have been up to that point.
    auto appendTable = [this](const std::string& bytes, int64_t* offset) { return AppendNow(bytes, offset); };

    std::string table = "xref\r";
    if (!SortXrefEntries(m_lstXref)) {
        appendTable(table, nullptr);
        return 0;
    }
    // The trailer's /Size is N + 5. An object whose header gives a number
    // above N + 4 (a damaged source: the object at an offset of its table is
    // another) would lie outside it: refused with a clear text instead.
    for (const ST_OBJECT_INFO& entry : m_lstXref) {
        if (entry.nObjectNumber > m_nInfoObject) {
            appendTable(table, nullptr);
            FailAndReset(u"The PDF file is damaged: object " + platform::ToText(entry.nObjectNumber) +
                         u" is numbered above the highest number of its cross reference table.");
            return 0;
        }
    }

    // The lines in number order: the free head, the copied objects, and free
    // lines for N + 3 (between the page tree and the information dictionary)
    // and for every number that the part's objects name without the part
    // holding it (readers take those as null). A number is listed once (the
    // first of its entries, an object before a free line), and only numbers
    // above 0.
    std::vector<int32_t> freeNumbers{m_nInfoObject - 1};
    for (int32_t number : m_unheldReferences)
        if (number > 0 && number < m_nInfoObject) freeNumbers.push_back(number);
    std::sort(freeNumbers.begin(), freeNumbers.end());
    std::vector<std::pair<int32_t, std::string>> lines;
    lines.reserve(m_lstXref.size() + freeNumbers.size() + 1);
    lines.emplace_back(0, kFreeLine);
    size_t nextFree = 0;
    auto listFreeBelow = [&](int64_t limit) {
        for (; nextFree < freeNumbers.size() && freeNumbers[nextFree] < limit; ++nextFree)
            if (freeNumbers[nextFree] > lines.back().first) lines.emplace_back(freeNumbers[nextFree], kFreeLine);
    };
    for (const ST_OBJECT_INFO& entry : m_lstXref) {
        if (!KeepGoing()) {
            appendTable(table, nullptr);
            FailAndReset(kAbortedWritingText);
            return 0;
        }
        listFreeBelow(entry.nObjectNumber);
        if (entry.nObjectNumber <= lines.back().first) continue;
        std::u16string offsetText = platform::ToText(entry.nOffset);
        PadOffset(offsetText);
        lines.emplace_back(entry.nObjectNumber, Bytes(offsetText) + ' ' + GenerationField(entry.nGeneration) + " n \r");
    }
    listFreeBelow(INT64_MAX);

    table.reserve(table.size() + 21 * lines.size() + 16);
    for (size_t first = 0; first < lines.size();) {
        size_t end = first + 1;
        while (end < lines.size() && lines[end].first == lines[end - 1].first + 1) ++end;
        table += Format(u"%d %d\r", {lines[first].first, static_cast<long long>(end - first)});
        for (size_t i = first; i < end; ++i) table += lines[i].second;
        first = end;
    }
    int64_t written = 0;
    if (!appendTable(table, &written)) {
        FailAndReset(WithWorkFileReason(kTableOpenText));
        return 0;
    }
    if (written > kMaxOutputOffset) {  // cannot be: checked above, and nothing else writes meanwhile
        FailAndReset(OutputTooLargeText());
        return 0;
    }
    return static_cast<int>(written);
}

bool CPdfWriter::SourcesUnchanged() {
    // A source that changed while the output was built from it gave zeros for
    // bytes it lost, or bytes of another file: what was built from it must
    // not pass for a copy.
    const std::u16string changed = ChangedSource();
    m_bSourceChangedAtFinish = !changed.empty();
    return changed.empty() || FailAndReset(kCannotAccessText + changed);
}

bool CPdfWriter::SortXrefEntries(std::vector<ST_OBJECT_INFO>& entries) {
    if (entries.empty()) return true;
    if (!KeepGoing()) return FailAndReset(kAbortedWritingText);
    // A stable sort gives what passes of neighbour exchanges give (equal
    // numbers keep their order) without their quadratic time; the flag is
    // still looked at while it runs.
    size_t comparisons = 0;
    try {
        std::stable_sort(entries.begin(), entries.end(), [&](const ST_OBJECT_INFO& a, const ST_OBJECT_INFO& b) {
            if ((++comparisons & 0x3FF) == 0 && !KeepGoing()) throw SortAborted{};
            return static_cast<uint32_t>(a.nObjectNumber) < static_cast<uint32_t>(b.nObjectNumber);
        });
    } catch (const SortAborted&) {
        return FailAndReset(kAbortedWritingText);
    }
    if (!KeepGoing()) return FailAndReset(kAbortedWritingText);
    return true;
}

void CPdfWriter::PadOffset(std::u16string& offsetText) {
    if (offsetText.size() < 10) offsetText.insert(0, 10 - offsetText.size(), u'0');
}
