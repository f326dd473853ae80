// CPdfWriter: the merge page loop, the closure and the renumbering map.
#include "engine/PdfWriter.h"

#include <algorithm>

#include "engine/PdfChars.h"
#include "engine/PdfEncryptRC4.h"
#include "engine/PdfWriterOwner.h"
#include "engine/SharedTexts.h"
#include "engine/PdfObjectSyntax.h"
#include "platform/core/Files.h"
#include "platform/core/Text.h"

void CPdfWriter::ClearMergeClosure() {
    m_lstClosure.clear();
    m_posClosure = kNoPosition;
}

void CPdfWriter::AddToMergeClosure(const ST_OBJECT_INFO& entry) {
    m_lstClosure.push_back(entry);  // the closure index catches up by itself
}

bool CPdfWriter::StartRenumberMap() {
    if (!WriteDeferredFields(true)) return false;
    EndMapDestinations();
    ClearRenumberMap();
    m_lstWritten.clear();
    m_strRenumberSource = m_strFilePath;
    return true;
}

bool CPdfWriter::IsNewForClosure(const ST_OBJECT_INFO& record) {
    // An object written for an earlier page of the source took everything it
    // needs along then: the closure stops there.
    return !IsCollected(record) && !IsPageObject(record.nObjectNumber) && !IsWritten(record);
}

void CPdfWriter::ClearRenumberMap() {
    m_lstRenumber.clear();
    // Clearing costs the table's size: after a page with a large closure a
    // fresh table keeps every later call as cheap as its own page.
    if (m_renumberIndex.bucket_count() > 4096)
        std::unordered_map<int32_t, int32_t>().swap(m_renumberIndex);
    else
        m_renumberIndex.clear();
}

bool CPdfWriter::LookUpNewNumber(int32_t oldNumber, int32_t& newNumber) {
    // The index mirrors the map; a reset elsewhere empties only the list, and
    // then the index is rebuilt from it (the map holds one entry per number).
    if (m_renumberIndex.size() != m_lstRenumber.size()) {
        m_renumberIndex.clear();
        for (const ST_CROSS_OBJECT_NUMBER& e : m_lstRenumber) m_renumberIndex.emplace(e.nOldNumber, e.nNewNumber);
    }
    auto it = m_renumberIndex.find(oldNumber);
    if (it == m_renumberIndex.end()) return false;
    newNumber = it->second;
    return true;
}

std::string CPdfWriter::RenumberedText(const std::string& text) {
    std::string out;
    size_t done = 0;
    for (const pdfsyntax::Reference& ref : pdfsyntax::ReferencesIn(text)) {
        out.append(text, done, ref.start - done);
        int32_t mapped = 0;
        out += LookUpNewNumber(ref.number, mapped) ? std::to_string(mapped) + " 0 R" : std::string("null");
        done = ref.end;
    }
    out.append(text, done, std::string::npos);
    return out;
}

bool CPdfWriter::ReserveLinkedPage(int32_t oldNumber, int32_t generation, int32_t& newNumber) {
    ST_OBJECT_INFO entry;
    if (!IsPageObject(oldNumber) || !FindReadableObject(entry, oldNumber, generation)) return false;
    // Numbers given out are never below m_nNextObjectNumber (which a caller may set alone).
    newNumber = std::max(m_nNextNewNumber, m_nNextObjectNumber);
    m_nNextNewNumber = newNumber + 1;
    m_lstRenumber.push_back({oldNumber, newNumber});
    m_renumberIndex.emplace(oldNumber, newNumber);
    return true;
}

bool CPdfWriter::WriteMergedPages(const PageIndexList& pages, bool merge) {
    if (m_pOwner) {
        m_pOwner->SetCurrentFile(m_nSourceNumber);
        m_pOwner->SetProgressOverall(u"Overall Progress : " + m_pOwner->FormatFileProgress());
    }

    m_bParentSkipped = false;
    m_bPageUnreadable = false;
    ClearMergeClosure();
    // While the source stays the same, the objects written for its earlier
    // pages (shared fonts, images, resources) are referred to by their new
    // numbers instead of being copied again; a new source starts a new map.
    if ((m_strFilePath != m_strRenumberSource || m_lstRenumber.empty()) && !StartRenumberMap()) return false;
    if (m_pOwner) m_pOwner->SetTotalPages(static_cast<int>(pages.size()));

    for (size_t position = 0; position < pages.size(); ++position) {
        ClearMergeClosure();
        m_nParentNumber = 0;

        if (!KeepGoing()) return FailAborted();
        ForgetMissingObject();

        int32_t t = platform::ReadInt32(pages[position]);
        if (m_pOwner) {
            m_pOwner->SetCurrentPage(static_cast<int>(position + 1));
            const char16_t* format = merge ? u"Merging page %d of %d pages" : u"Splitting page %d of %d pages";
            m_pOwner->SetProgressStatus(platform::FormatText(format, {static_cast<long long>(t) + 1, m_nSourcePageCount}));
        }

        // A source without pages has nothing to merge: writing its "last page"
        // would copy from the start of the file.
        if (m_lstPages.empty()) return FailWith(u"The PDF document " + m_strFileName + u" has no pages to merge.");
        // A page that the source does not hold is never written as another one.
        if (t < 0 || static_cast<size_t>(t) >= m_lstPages.size())
            return FailWith(platform::FormatText(kPageNotInFileText, {static_cast<long long>(t) + 1}));
        const size_t index = static_cast<size_t>(t);
        const ST_OBJECT_INFO pageEntry = m_lstPages[index];

        // A page written before from this map is written again, as its own
        // copy: the map has room for one copy of each object. A page that
        // only holds a number (an earlier page links to it) is written under
        // that number.
        int32_t mapped = 0;
        if (LookUpNewNumber(pageEntry.nObjectNumber, mapped) && IsWritten(pageEntry) && !StartRenumberMap())
            return false;

        // The fields above its widgets are written when the map ends.
        NoteWidgetFields(pageEntry);
        BeginInheritingPage(pageEntry, index);
        if (!CollectPageObjects(pageEntry)) return false;
        // The objects that the inherited attributes name are the page's too
        // (only readable ones: an object numbered but never copied would shift
        // every later line of the merged table).
        for (const ST_OBJECT_INFO& entry : InheritedObjects()) {
            if (!IsWritten(entry) && !CollectPageObjects(entry)) return false;
        }
        // The fields of its widgets, and the source's form, for the merged catalog.
        PageFormInfo form;
        if (!TakeInPageForm(pageEntry, true, form)) return false;
        bool layers = false;
        if (!TakeInSourceLayers(true, layers)) return false;

        int next = std::max(m_nNextNewNumber, m_nNextObjectNumber);
        if (!AssignObjectNumbers(next)) return false;
        m_nNextNewNumber = next;

        if (!StartSourceDecryption()) return false;
        RecordPageForm(form, true);
        RecordSourceLayers(layers, true);
        // The named destinations its links name, before their copies.
        NotePageDestinations(pageEntry, true);

        if (!WriteCollectedObjects(pageEntry.nObjectNumber) || !PageObjectsFound()) return false;
    }
    return true;
}

bool CPdfWriter::CollectPageObjects(const ST_OBJECT_INFO& entry) {
    if (!IsCollected(entry)) AddToMergeClosure(entry);
    if (m_posClosure == kNoPosition) {
        if (m_lstClosure.empty()) return true;
        m_posClosure = 0;
    }
    // The scans append behind the cursor, so the walk is breadth first.
    while (m_posClosure < m_lstClosure.size()) {
        if (!KeepGoing()) return FailAborted();
        const ST_OBJECT_INFO current = m_lstClosure[m_posClosure];
        if (!ScanObjectReferences(current)) return false;
        ++m_posClosure;
    }
    m_posClosure = m_lstClosure.size() - 1;
    return true;
}

bool CPdfWriter::ScanObjectReferences(const ST_OBJECT_INFO& entry) {
    if (!KeepGoing()) return FailAborted();
    if (entry.nOffset < 0 || entry.nOffset > m_nFileLength) return FailAndReset(u"Memory allocation problem");
    SourceObject& object = m_scanObject;
    // An object that cannot be read stops the page before anything of it is
    // written: the output stays as it was (see PageLeftOut).
    if (ReadSourceObject(entry, object) != ObjectRead::Read) {
        m_bPageUnreadable = true;
        return FailWith(DamagedObjectText(entry.nObjectNumber));
    }
    // Only a page's own /Parent names the page tree: in any other object (a
    // widget's field, a field's parent) it is followed like every reference.
    // The kids of a page-tree node or a field are never followed, but the
    // keys after them are.
    const bool pageObject = IsPageObject(entry.nObjectNumber);
    for (const pdfsyntax::ReferenceUse& ref : object.layout.value.references) {
        if (!KeepGoing()) return FailAborted();
        if (ref.underKids) continue;
        if (pageObject && ref.ownParent) {
            if (m_nParentNumber == 0 && m_bNewDocument && !m_bParentSkipped) m_nParentNumber = ref.number;
            continue;
        }
        if (m_nParentNumber != 0 && ref.number == m_nParentNumber && m_bNewDocument && !m_bParentSkipped) {
            m_bParentSkipped = true;
            continue;
        }
        ST_OBJECT_INFO record;
        // Another page is not entered: the copy points the reference nowhere.
        if (FindReadableObject(record, ref.number, ref.generation) && IsNewForClosure(record))
            AddToMergeClosure(record);
    }
    return true;
}

bool CPdfWriter::AssignObjectNumbers(int& next) {
    for (const ST_OBJECT_INFO& entry : m_lstClosure) {
        int32_t existing = 0;
        if (!LookUpNewNumber(entry.nObjectNumber, existing)) {
            m_lstRenumber.push_back({entry.nObjectNumber, next});
            m_renumberIndex.emplace(entry.nObjectNumber, next);
            ++next;
        }
        if (!KeepGoing()) return FailAndReset(kAbortedWritingText);
    }
    return true;
}

bool CPdfWriter::WriteCollectedObjects(int pageNumber) {
    if (!m_workFile.IsOpen()) return FailWith(CannotAccessText());

    if (!m_lstRenumber.empty()) {
        if (!KeepGoing()) return FailAndReset(kAbortedWritingText);
        int32_t newNumber = 0;
        if (LookUpNewNumber(pageNumber, newNumber)) m_arrKids.push_back(platform::ToText(newNumber));
    }

    // Indexed by position: the copies may reset the writer, which leaves the
    // closure list alone but must not be walked over afterwards.
    for (size_t i = 0; i < m_lstClosure.size(); ++i) {
        if (!KeepGoing()) return FailAndReset(kAbortedWritingText);
        const ST_OBJECT_INFO entry = m_lstClosure[i];
        if (entry.nObjectNumber == 0 && entry.nOffset == 0) continue;
        if (!m_lstWritten.empty() && IsWritten(entry)) continue;
        const bool changed = IsEditedFormObject(entry) || IsRenamedLinkObject(entry);
        const bool copied = IsDeferredField(entry) ? CopyDeferredField(entry, true)
                            : changed              ? CopyChangedObject(entry)
                                                   : CopyRenumberedObject(entry);
        if (!copied) return false;
        m_lstWritten.push_back(entry);
    }
    return true;
}
