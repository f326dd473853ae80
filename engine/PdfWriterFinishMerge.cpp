// CPdfWriter: finishing merged files.
#include "engine/PdfWriter.h"

#include <algorithm>
#include <vector>

#include "platform/core/Files.h"
#include "platform/core/Text.h"

bool CPdfWriter::FinishMergedFile() {
    OutputCloser closeAtEnd(*this);  // whatever the outcome, nothing more goes into this file
    if (!KeepGoing()) return FailAndReset(kAbortedWritingText);
    if (!SourcesUnchanged()) return false;
    // The work file stays open while the output is written; a work file
    // deleted or moved away meanwhile is found here, at the output's end.
    if (!m_workFile.StillAtItsPath()) return FailAndReset(kDestinationAccessText);
    const bool fieldsWritten = WriteDeferredFields(true);
    if (!FlushOutput() || !fieldsWritten) return false;
    EndMapDestinations();

    const int64_t end = m_workFile.Length();
    const std::string nullObjects = CompleteMergedTable(end);

    // The table's offset and every line of it must stay below 2 GiB, as the
    // objects' do: refused before anything is written.
    if (end + static_cast<int64_t>(nullObjects.size()) +
            20 * (static_cast<int64_t>(m_lstXref.size()) + m_arrKids.size() + 16) >
        kMaxOutputOffset)
        return FailAndReset(OutputTooLargeText());
    if (!nullObjects.empty() && !(AppendToOutput(nullObjects) && FlushOutput()))
        return FailAndReset(WithWorkFileReason(kDestinationAccessText));

    std::string catalog = "1 0 obj\r<< \r/Type /Catalog \r/Pages 2 0 R \r" + FormCatalogEntry() + LayersCatalogEntry() +
                          DestinationsCatalogEntry(true) + ">> \rendobj\r";
    std::string pages = "2 0 obj \r<< \r/Type /Pages \r";
    pages += "/Count " + std::to_string(m_arrKids.size()) + " \r";
    pages += "/Kids [ ";
    for (const std::u16string& kid : m_arrKids) pages += platform::NarrowToBytes(kid) + " 0 R ";
    pages += "] \r>> \rendobj\r";

    int64_t catalogOffset = 0;
    std::string both = catalog + pages;
    if (!AppendNow(both, &catalogOffset))
        return FailAndReset(WithWorkFileReason(kDestinationAccessText));
    int64_t pagesOffset = catalogOffset + static_cast<int64_t>(catalog.size());

    ST_OBJECT_INFO catalogEntry;
    catalogEntry.nObjectNumber = 1;
    catalogEntry.nOffset = catalogOffset;
    ST_OBJECT_INFO pagesEntry;
    pagesEntry.nObjectNumber = 2;
    pagesEntry.nOffset = pagesOffset;
    m_lstXref.insert(m_lstXref.begin(), {catalogEntry, pagesEntry});

    int tableOffset = WriteMergedXref();
    if (tableOffset <= 0) return false;

    // The table is written but the file is gone: nothing more can be done.
    if (!m_workFile.StillAtItsPath()) return FailWith(kDestinationAccessText);
    std::u16string trailer = platform::FormatText(u"trailer\r<<\r/Size %d\r/Root 1 0 R \r>>\rstartxref\r\n%d\r",
                                                  {m_nNextObjectNumber, tableOffset});
    std::string tail = platform::NarrowToBytes(trailer) + "%%EOF\r";
    if (!AppendNow(tail, nullptr))
        return FailAndReset(WithWorkFileReason(kDestinationAccessText));

    m_lstXref.clear();
    m_arrKids.clear();
    ClearOutputForm();
    ClearOutputLayers();
    ClearOutputDestinations();
    ClearMergeClosure();
    ClearRenumberMap();
    ClearPathStrings();
    m_strResourcesNumber.clear();
    return true;
}

std::string CPdfWriter::CompleteMergedTable(int64_t end) {
    // Objects are written in page order, but a linked page holds the number
    // it was given when the first link to it was copied: entry k of the table
    // must be object k whatever the order of writing.
    std::stable_sort(m_lstXref.begin(), m_lstXref.end(), [](const ST_OBJECT_INFO& a, const ST_OBJECT_INFO& b) {
        return a.nObjectNumber < b.nObjectNumber;
    });
    const int32_t size = std::max(m_nNextObjectNumber, m_nNextNewNumber);
    std::vector<ST_OBJECT_INFO> table;
    table.reserve(static_cast<size_t>(std::max(size - 3, 0)));
    std::string nullObjects;
    size_t next = 0;
    for (int32_t number = 3; number < size; ++number) {
        while (next < m_lstXref.size() && m_lstXref[next].nObjectNumber < number) ++next;
        if (next < m_lstXref.size() && m_lstXref[next].nObjectNumber == number) {
            table.push_back(m_lstXref[next]);
            continue;
        }
        // A page that links reached but whose own turn never came in its
        // source's run: the links to it go nowhere, as to a null object.
        ST_OBJECT_INFO entry;
        entry.nObjectNumber = number;
        entry.nOffset = end + static_cast<int64_t>(nullObjects.size());
        table.push_back(entry);
        nullObjects += std::to_string(number) + " 0 obj null endobj\r";
    }
    m_lstXref.swap(table);
    m_nNextObjectNumber = size;
    return nullObjects;
}

int CPdfWriter::WriteMergedXref() {
    if (!m_workFile.StillAtItsPath()) {
        FailAndReset(kTableAccessText);
        return 0;
    }
    std::string table = "xref\r";
    table += "0 " + std::to_string(static_cast<int64_t>(m_lstXref.size()) + 1) + " \r0000000000 65535 f \r";
    bool aborted = false;
    for (const ST_OBJECT_INFO& entry : m_lstXref) {
        if (!KeepGoing()) {
            aborted = true;
            break;
        }
        std::u16string offset = platform::ToText(entry.nOffset);
        PadOffset(offset);
        table += platform::NarrowToBytes(offset) + " 00000 n \r";
    }
    // One append for the whole table; an abort leaves what came before it.
    int64_t before = 0;
    if (!AppendNow(table, &before)) {
        FailAndReset(WithWorkFileReason(kTableOpenText));
        return 0;
    }
    if (aborted) {
        FailAndReset(kAbortedWritingText);
        return 0;
    }
    return static_cast<int>(before);
}
