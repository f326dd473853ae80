// CPdfWriter: finishing merged files.
#include "engine/PdfWriter.h"

#include "platform/core/Files.h"
#include "platform/core/Text.h"

namespace {

const char16_t kAccessError[] = u"Error in accessing destination file";

}  // namespace

bool CPdfWriter::FinishMergedFile() {
    OutputCloser closeAtEnd(*this);  // whatever the outcome, nothing more goes into this file
    if (!m_bContinue) {
        SetLastErrorText(u"Operation aborted");
        ResetWriter();
        return false;
    }
    // A source that got shorter while it was read gave zeros for its lost
    // bytes: a file built from them must not pass for a copy.
    if (const std::u16string changed = ChangedSource(); !changed.empty()) {
        SetLastErrorText(kCannotAccessText + changed);
        ResetWriter();
        return false;
    }
    // The work file stays open while the output is written; a work file
    // deleted or moved away meanwhile is found here, at the output's end.
    if (!m_workFile.StillAtItsPath()) {
        SetLastErrorText(kAccessError);
        ResetWriter();
        return false;
    }

    // The table's offset and every line of it must stay below 2 GiB, as the
    // objects' do: refused before anything is written.
    const int64_t end = m_workFile.Length();
    if (end + 20 * (static_cast<int64_t>(m_lstXref.size()) + m_arrKids.size() + 16) > kMaxOutputOffset) {
        ReportOutputTooLarge();
        ResetWriter();
        return false;
    }

    std::string catalog = "1 0 obj\r<< \r/Type /Catalog \r/Pages 2 0 R \r>> \rendobj\r";
    std::string pages = "2 0 obj \r<< \r/Type /Pages \r";
    pages += "/Count " + std::to_string(m_arrKids.size()) + " \r";
    pages += "/Kids [ ";
    for (const std::u16string& kid : m_arrKids) pages += platform::NarrowToBytes(kid) + " 0 R ";
    pages += "] \r>> \rendobj\r";

    int64_t catalogOffset = 0;
    std::string both = catalog + pages;
    if (!m_workFile.Append(both.data(), both.size(), &catalogOffset)) {
        SetLastErrorText(kAccessError);
        ResetWriter();
        return false;
    }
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

    if (!m_workFile.StillAtItsPath()) {
        // The table is written but the file is gone: nothing more can be done.
        SetLastErrorText(kAccessError);
        return false;
    }
    std::u16string trailer = platform::FormatText(u"trailer\r<<\r/Size %d\r/Root 1 0 R \r>>\rstartxref\r\n%d\r",
                                                  {m_nNextObjectNumber, tableOffset});
    std::string tail = platform::NarrowToBytes(trailer) + "%%EOF\r";
    if (!m_workFile.Append(tail.data(), tail.size())) {
        SetLastErrorText(kAccessError);
        ResetWriter();
        return false;
    }

    m_lstXref.clear();
    m_arrKids.clear();
    ClearMergeClosure();
    ClearRenumberMap();
    ClearPathStrings();
    m_strResourcesNumber.clear();
    return true;
}

int CPdfWriter::WriteMergedXref() {
    if (!m_workFile.StillAtItsPath()) {
        SetLastErrorText(u"Error in accessing in destination file while writing cross ref table");
        ResetWriter();
        return 0;
    }
    std::string table = "xref\r";
    table += "0 " + std::to_string(static_cast<int64_t>(m_lstXref.size()) + 1) + " \r0000000000 65535 f \r";
    bool aborted = false;
    for (const ST_OBJECT_INFO& entry : m_lstXref) {
        if (!m_bContinue) {
            aborted = true;
            break;
        }
        std::u16string offset = platform::ToText(entry.nOffset);
        PadOffset(offset);
        table += platform::NarrowToBytes(offset) + " 00000 n \r";
    }
    // One append for the whole table; an abort leaves what came before it.
    int64_t before = 0;
    if (!m_workFile.Append(table.data(), table.size(), &before)) {
        SetLastErrorText(u"Error in opening destination file while writing cross ref table");
        ResetWriter();
        return 0;
    }
    if (aborted) {
        SetLastErrorText(u"Operation aborted");
        ResetWriter();
        return 0;
    }
    return static_cast<int>(before);
}
