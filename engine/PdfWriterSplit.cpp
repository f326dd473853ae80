// CPdfWriter: the page writing entry, the split page loop and the collection
// of the objects that a page needs.
#include "engine/PdfWriter.h"

#include <algorithm>

#include "engine/PdfChars.h"
#include "engine/PdfEncryptRC4.h"
#include "engine/PdfObjectSyntax.h"
#include "engine/PdfWriterOwner.h"
#include "platform/core/Text.h"

bool CPdfWriter::WritePages(const PageIndexList* pages, SplitMode mode, bool merge) {
    bool pageAdded = false;
    return WritePages(pages, mode, merge, pageAdded);
}

bool CPdfWriter::WritePages(const PageIndexList* pages, SplitMode mode, bool merge, bool& pageAdded) {
    static const PageIndexList kNoPages;
    if (!pages) pages = &kNoPages;
    m_nCurrentSplitMode = mode;
    if (m_pOwner) m_pOwner->SetProgressFile(u"File: " + m_strFileName);
    // A split part starts its page list anew, unless it grows by size.
    if (!merge && mode != SPLIT_BY_SIZE) {
        m_arrKids.clear();
        // Field objects copied into the part wait for its end all the same.
        std::vector<DeferredField> deferred = std::move(m_outputForm.deferred);
        ClearOutputForm();
        m_outputForm.deferred = std::move(deferred);
        ClearOutputDestinations();
    }
    const size_t pagesBefore = m_arrKids.size();
    bool written = merge ? WriteMergedPages(*pages, merge) : WriteSplitPages(pages);
    // What the pages appended reaches the work file before the call returns,
    // however it ends: a write that does not land (a full disk) fails this
    // call, as it did when every piece was written at once.
    if (!FlushOutput()) written = false;
    pageAdded = written && m_arrKids.size() > pagesBefore;
    // A step that failed on a source that changed under it found zeros, or
    // another version's bytes, where the objects were (an object without its
    // end, a length out of place): the reason is the change, which the
    // changed-source text names, not damage in the file the user chose.
    if (!written && KeepGoing() && !OpenSourceChange().empty()) return FailChangedSource();
    return written;
}

bool CPdfWriter::WriteSplitPages(const PageIndexList* pages) {
    m_lstClosure.clear();
    m_posClosure = kNoPosition;
    if (m_nCurrentSplitMode != SPLIT_BY_SIZE) m_lstWritten.clear();
    if (m_pOwner) m_pOwner->SetTotalPages(static_cast<int>(pages->size()));

    for (size_t p = 0; p < pages->size(); ++p) {
        m_lstClosure.clear();
        m_posClosure = kNoPosition;
        // Counted in 64 bits: a source numbered up to 2^31 - 1 must not overflow here;
        // finishing refuses a part whose own numbers would not fit.
        m_nInfoObject = static_cast<int32_t>(static_cast<int64_t>(m_nMaxObjectNumber) + 4);
        if (!KeepGoing()) return FailAndReset(kAbortedText);
        ForgetMissingObject();
        int32_t t = platform::ReadInt32((*pages)[p]);
        if (m_pOwner) {
            m_pOwner->SetCurrentPage(static_cast<int>(p) + 1);
            m_pOwner->SetProgressStatus(platform::FormatText(u"Splitting page %d of %d pages",
                                                             {static_cast<long long>(t) + 1, m_nSourcePageCount}));
        }
        if (m_lstPages.empty()) return FailWith(u"The document has no pages.");
        // An index outside the page list takes its last page.
        const size_t index = (t >= 0 && static_cast<size_t>(t) < m_lstPages.size()) ? static_cast<size_t>(t)
                                                                                   : m_lstPages.size() - 1;
        const ST_OBJECT_INFO page = m_lstPages[index];
        m_arrKids.push_back(platform::ToText(page.nObjectNumber));

        // The first page of a new encrypted document sets up its decryption.
        if (!StartSourceDecryption()) return false;

        // The fields above its widgets are written when the part ends.
        NoteWidgetFields(page);
        BeginInheritingPage(page, index);
        if (!CopyPageObjects(page)) return false;
        // The objects that the inherited attributes name are the page's too.
        for (const ST_OBJECT_INFO& entry : InheritedObjects()) {
            if (!CopyPageObjects(entry)) return false;
        }
        // The fields of its widgets, and the source's form, for the part's catalog.
        PageFormInfo form;
        if (!TakeInPageForm(page, false, form)) return false;
        RecordPageForm(form, false);
        bool layers = false;
        if (!TakeInSourceLayers(false, layers)) return false;
        RecordSourceLayers(layers, false);
        // The named destinations its links name, for the part's catalog.
        NotePageDestinations(page, false);
        if (!PageObjectsFound()) return false;
    }
    return true;
}

bool CPdfWriter::PageObjectsFound() {
    // A lookup that a stop cut short during its scan found nothing: the
    // stop's text is the one to give, not null for the object.
    if (!KeepGoing()) return FailAndReset(kAbortedText);
    const int32_t missing = MissingObject();
    if (missing == 0) return true;
    // An object other than a page that the file holds nowhere is null, as the
    // format has it for a reference to an undefined object (and as other
    // readers show it): the lookups never gave it, so the part has a free
    // line for it and the merge wrote null. Only a page cannot go out so.
    if (!IsPageObject(missing)) return true;
    return FailAndReset(MissingObjectText(missing));
}

void CPdfWriter::BeginInheritingPage(const ST_OBJECT_INFO& page, size_t index) {
    m_inheritingPage = page;
    m_strInheritedText = InheritedTextOf(index);
}

std::vector<ST_OBJECT_INFO> CPdfWriter::InheritedObjects() const {
    std::vector<ST_OBJECT_INFO> objects;
    for (const pdfsyntax::Reference& ref : pdfsyntax::ReferencesIn(m_strInheritedText)) {
        ST_OBJECT_INFO entry;
        if (FindReadableObject(entry, ref.number) && !IsPageObject(ref.number))
            objects.push_back(entry);
    }
    return objects;
}

std::unordered_map<int32_t, int32_t> CPdfWriter::CopiedGenerations() const {
    std::unordered_map<int32_t, int32_t> generations;
    for (const ST_OBJECT_INFO& entry : m_lstXref)
        if (entry.nGeneration != 0) generations.emplace(entry.nObjectNumber, entry.nGeneration);
    return generations;
}

bool CPdfWriter::IsInheritingPage(const ST_OBJECT_INFO& object) const {
    return !m_strInheritedText.empty() && object.nObjectNumber == m_inheritingPage.nObjectNumber &&
           object.nOffset == m_inheritingPage.nOffset;
}

bool CPdfWriter::CopyPageObjects(const ST_OBJECT_INFO& start) {
    if (!IsCollected(start)) {
        m_lstClosure.push_back(start);
        if (!IsWritten(start)) {
            if (!CopyObject(start)) return false;
            m_lstWritten.push_back(start);
        }
    }
    if (m_lstClosure.empty()) return true;
    if (m_posClosure == kNoPosition) m_posClosure = 0;
    while (m_posClosure < m_lstClosure.size()) {
        if (!KeepGoing()) return FailAborted();
        const ST_OBJECT_INFO entry = m_lstClosure[m_posClosure];  // the scan appends to the list
        if (!ScanAndCopyReferences(entry)) return false;
        ++m_posClosure;
    }
    m_posClosure = m_lstClosure.size() - 1;
    return true;
}

bool CPdfWriter::ScanAndCopyReferences(const ST_OBJECT_INFO& object) {
    // A referenced object joins the closure, and is copied when this part
    // does not hold it yet.
    auto follow = [this](int32_t number, int32_t generation) {
        ST_OBJECT_INFO entry;
        // Another page stays as written: the part holds it (at its own
        // turn) or has a free line for it, which readers take as null.
        if (!FindReadableObject(entry, number, generation) || IsPageObject(number)) {
            m_unheldReferences.insert(number);
            return true;
        }
        if (IsCollected(entry)) return true;
        m_lstClosure.push_back(entry);
        if (!IsWritten(entry)) {
            if (!CopyObject(entry)) return false;
            m_lstWritten.push_back(entry);
        }
        return true;
    };

    // An object scanned before (for another page or part of this source):
    // its references again, in the order they were found, without the scan.
    m_splitReferences.UseSource(m_nSourceOpenings);
    size_t first = 0, last = 0;
    if (m_splitReferences.Find(object.nOffset, first, last)) {
        for (size_t k = first; k < last; ++k) {
            if (!KeepGoing()) return FailAndReset(kAbortedText);
            const ReferenceMemo::Reference& ref = m_splitReferences.At(k);
            if (!follow(ref.number, ref.generation)) return false;
        }
        if (!KeepGoing()) return FailAndReset(kAbortedText);
        return true;
    }

    if (object.nOffset < 0 || object.nOffset > m_nFileLength) return FailAndReset(u"Memory allocation problem");
    SourceObject& source = m_scanObject;
    if (ReadSourceObject(object, source) != ObjectRead::Read)
        return FailAndReset(DamagedObjectText(object.nObjectNumber));
    // A page's /Parent names the source's page tree, which the part replaces;
    // in any other object /Parent is followed like every reference. The kids
    // of a page-tree node or a field are never followed, but the keys after
    // them are.
    const bool pageObject = IsPageObject(object.nObjectNumber);
    std::vector<ReferenceMemo::Reference> found;
    for (const pdfsyntax::ReferenceUse& ref : source.layout.value.references) {
        if (!KeepGoing()) return FailAndReset(kAbortedText);
        if (ref.underKids || (pageObject && ref.ownParent)) continue;
        found.push_back({ref.number, ref.generation});
        if (!follow(ref.number, ref.generation)) return false;
    }
    if (!KeepGoing()) return FailAndReset(kAbortedText);
    // A short object costs less to read again than to remember.
    constexpr size_t kWorthRemembering = 512;
    if (source.TextEnd() >= kWorthRemembering) m_splitReferences.Remember(object.nOffset, found);
    return true;
}

bool CPdfWriter::IsCollected(const ST_OBJECT_INFO& object) const {
    return m_closureIndex.HasNumber(m_lstClosure, object.nObjectNumber);
}

bool CPdfWriter::IsPageObject(int32_t number) const { return m_pagesIndex.HasNumber(m_lstPages, number); }

bool CPdfWriter::IsWritten(const ST_OBJECT_INFO& object) const {
    return m_writtenIndex.HasEntry(m_lstWritten, object.nObjectNumber, object.nOffset);
}
