// CPdfWriter: copying one object of the source into a split part (its own
// number) or a merged file (renumbered), read by its tokens.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/PdfChars.h"
#include "engine/PdfObjectSyntax.h"
#include "engine/PdfWriter.h"
#include "platform/core/Text.h"

namespace {

using TextEdit = ObjectTextEdit;

// The object's text from its header through its end, with the edits (in
// order, none overlapping) made, then what ends it: "endobj" and a CR, or
// for a stream the text through "stream" alone (its tail follows).
std::string EditedText(const SourceObject& source, const std::vector<TextEdit>& edits) {
    const std::string_view text = source.text;
    const size_t end = source.TextEnd();
    std::string out;
    out.reserve(end - source.layout.headerStart + 64);
    size_t done = source.layout.headerStart;
    for (const TextEdit& edit : edits) {
        out.append(text, done, edit.start - done);
        out += edit.text;
        done = edit.end;
    }
    out.append(text, done, end - done);
    if (source.layout.ending == pdfsyntax::ObjectEnding::Endobj) {
        out += '\r';
    } else if (source.layout.ending == pdfsyntax::ObjectEnding::None) {
        // A damaged file's object that its value ends: the copy ends it as the format asks.
        out += "\rendobj\r";
    }
    return out;
}

// The page's own /Parent keys (more than one in a damaged file, which
// readers resolve differently).
std::vector<const pdfsyntax::OwnEntry*> ParentEntries(const SourceObject& source) {
    std::vector<const pdfsyntax::OwnEntry*> parents;
    for (const pdfsyntax::OwnEntry& entry : source.layout.value.entries)
        if (source.text.substr(entry.keyStart, entry.keyEnd - entry.keyStart) == "/Parent") parents.push_back(&entry);
    return parents;
}

// Where a page's own /Parent is pointed at the output's page tree, with the
// attributes that it inherits right behind the reference; a page without a
// /Parent of its own (reached only through its node's /Kids) gets both at
// the start of its dictionary. A /Parent key written again (a damaged
// file's, which readers resolve differently) is left out. keepByte: the copy
// keeps the one white-space byte after the key (a split part keeps the
// page's bytes as they stand).
void AddParentEdits(const SourceObject& source, const std::string& reference, const std::string& inherited,
                    bool keepByte, std::vector<TextEdit>& edits) {
    const pdfsyntax::ValueLayout& value = source.layout.value;
    const std::vector<const pdfsyntax::OwnEntry*> parents = ParentEntries(source);
    if (parents.empty()) {
        if (value.dictionary)
            edits.push_back(TextEdit{value.start + 2, value.start + 2, "/Parent " + reference + inherited});
        return;
    }
    const pdfsyntax::OwnEntry* first = parents.front();
    size_t start = first->keyEnd;
    std::string text = " " + reference + inherited;
    if (keepByte && start < first->valueStart && pdfchars::IsPdfWhiteSpace(source.text[start])) {
        ++start;
        text.erase(0, 1);
    }
    edits.push_back(TextEdit{start, std::max(start, first->valueEnd), std::move(text)});
    // A key left out goes with the white space before it, up to the entry before.
    for (size_t k = 1; k < parents.size(); ++k) {
        const pdfsyntax::OwnEntry* before = parents[k] - 1;  // entries stand in one vector, in order
        edits.push_back(TextEdit{before->valueEnd, parents[k]->valueEnd, std::string()});
    }
}

bool EditBefore(const TextEdit& a, const TextEdit& b) { return a.start < b.start; }

}  // namespace

bool CPdfWriter::ReadObjectToCopy(const ST_OBJECT_INFO& object, SourceObject& source, bool resetOnFailure) {
    // The failure of a write has set its text already.
    auto failed = [this, resetOnFailure] {
        if (resetOnFailure) ResetWriter();
        return false;
    };
    // The object starts where the work file ends now.
    const int64_t outputLength = m_workFile.Length();
    if (outputLength < 0) return FailWith(CannotAccessText());
    // Offsets in an output are signed 32-bit values: no object may start at
    // 2 GiB or beyond.
    if (outputLength > kMaxOutputOffset) {
        FailWith(OutputTooLargeText());
        return failed();
    }
    m_nOutputLength = outputLength;

    // The lookups give only entries at their objects' own headers. One that
    // is not would bring another object's text under its number: the copy
    // ends as for a missing object.
    if (object.nOffset >= 0 && object.nOffset < m_nFileLength && !HeaderNamesObject(object)) {
        FailWith(MissingObjectText(object.nObjectNumber));
        return failed();
    }
    if (object.nOffset < 0 || object.nOffset > m_nFileLength) return FailAndReset(u"Memory allocation problem");
    if (ReadSourceObject(object, source) != ObjectRead::Read)
        return FailAndReset(DamagedObjectText(object.nObjectNumber));
    return true;
}

bool CPdfWriter::CopyObject(const ST_OBJECT_INFO& object) {
    if (object.nOffset == 0) return true;
    if (!m_captureOutput && IsDeferredField(object)) return CopyDeferredField(object, false);
    SourceObject& source = m_copyObject;
    if (!ReadObjectToCopy(object, source, false)) return false;

    // The part keeps the object's number and generation: its table line, and
    // every reference to it, name both.
    const pdfsyntax::ObjectLayout& layout = source.layout;
    m_lstXref.push_back(ST_OBJECT_INFO{layout.number, layout.generation, m_nOutputLength});
    if (m_bDecryptStreams) {
        m_nDecryptObject = layout.number;
        m_nDecryptGeneration = layout.generation;
    }

    // A page's /Parent names the source's page tree, which the part replaces.
    std::vector<TextEdit> edits;
    if (IsPageObject(object.nObjectNumber)) {
        const std::string tree = std::to_string(static_cast<long long>(m_nMaxObjectNumber) + 2) + " 0 R";
        AddParentEdits(source, tree, IsInheritingPage(object) ? m_strInheritedText : std::string(), true, edits);
    }
    return WriteCopiedObject(source, edits);
}

bool CPdfWriter::CopyRenumberedObject(const ST_OBJECT_INFO& object) {
    SourceObject& source = m_copyObject;
    if (!ReadObjectToCopy(object, source, true)) return false;
    if (!KeepGoing()) return FailAndReset(kAbortedWritingText);
    const pdfsyntax::ObjectLayout& layout = source.layout;
    std::vector<TextEdit> edits;

    // The header is written under the object's new number, generation 0,
    // whatever number the header found at its offset bears (a damaged table
    // may point at another object's header): the merged table lists it so.
    int32_t numberWritten = layout.number;
    int32_t mapped = 0;
    if (LookUpNewNumber(object.nObjectNumber, mapped) || LookUpNewNumber(layout.number, mapped)) {
        edits.push_back(TextEdit{layout.headerStart, layout.headerEnd, std::to_string(mapped) + " 0 obj"});
        numberWritten = mapped;
    }
    if (m_bDecryptStreams) {
        m_nDecryptObject = layout.number;
        m_nDecryptGeneration = layout.generation;
    }
    m_nXrefNumber = numberWritten;
    m_lstXref.push_back(ST_OBJECT_INFO{numberWritten, 0, m_nOutputLength});

    // Every reference names the object's copy in the merged file; one that
    // names an object the merged file does not hold (another page, a free or
    // unreadable entry, another generation) goes nowhere: written as it
    // stands it would name whatever object the merged file has under that
    // number. A page's own /Parent names the merged page tree.
    const bool page = IsPageObject(object.nObjectNumber);
    const std::vector<const pdfsyntax::OwnEntry*> parents = page ? ParentEntries(source) : std::vector<const pdfsyntax::OwnEntry*>();
    size_t nextParent = 0;  // both lists are in text order
    for (const pdfsyntax::ReferenceUse& ref : layout.value.references) {
        while (nextParent < parents.size() && parents[nextParent]->valueEnd <= ref.start) ++nextParent;
        if (nextParent < parents.size() && ref.start >= parents[nextParent]->valueStart) {
            if (ref.ownParent && m_nParentNumber == 0 && m_bNewDocument && !m_bParentSkipped) {
                m_nParentNumber = ref.number;
                m_bParentSkipped = true;
            }
            continue;
        }
        ST_OBJECT_INFO entry;
        FindObjectEntry(entry, ref.number);
        int32_t copy = 0;
        const bool held = entry.nGeneration == ref.generation &&
                          (LookUpNewNumber(ref.number, copy) || ReserveLinkedPage(ref.number, ref.generation, copy));
        edits.push_back(TextEdit{ref.start, ref.end, held ? std::to_string(copy) + " 0 R" : std::string("null")});
    }
    if (page) {
        const std::string inherited = IsInheritingPage(object) ? RenumberedText(m_strInheritedText) : std::string();
        AddParentEdits(source, "2 0 R", inherited, false, edits);
        std::stable_sort(edits.begin(), edits.end(), EditBefore);
    }
    if (!WriteCopiedObject(source, edits)) {
        ResetWriter();
        return false;
    }
    ++m_nNextObjectNumber;
    return true;
}

bool CPdfWriter::CopyChangedObject(const ST_OBJECT_INFO& object) {
    // Its table line keeps the offset that the copy gave it.
    std::string bytes;
    m_captureOutput = &bytes;
    const bool copied = CopyRenumberedObject(object);
    m_captureOutput = nullptr;
    if (!copied) return false;
    if (IsEditedFormObject(object)) EditFormObjectCopy(bytes, object.nObjectNumber);
    if (IsRenamedLinkObject(object)) RenameLinkDestinations(bytes, object.nObjectNumber);
    return AppendToOutput(bytes);
}

bool CPdfWriter::WriteCopiedObject(const SourceObject& source, const std::vector<TextEdit>& edits) {
    std::string piece = EditedText(source, edits);
    BeginObjectStrings();
    DecryptObjectStrings(piece, true);
    if (source.IsStream()) {
        // Data that would end before they begin: a stream that the file breaks off.
        if (!BuildStreamTail(LocateStreamData(source), piece))
            return FailAndReset(DamagedObjectText(source.layout.number));
    }
    return AppendToOutput(piece);
}
