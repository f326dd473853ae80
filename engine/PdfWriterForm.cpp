// CPdfWriter: the interactive form that an output's catalog carries.
#include <string_view>
#include <unordered_set>

#include "engine/PdfChars.h"
#include "engine/PdfObjectSyntax.h"
#include "engine/PdfTextSkipper.h"
#include "engine/PdfWriter.h"
#include "engine/SourceWindow.h"

namespace {

const char* const kFormValueKeys[FORM_VALUE_COUNT] = {"/DR", "/DA", "/Q"};

}  // namespace

std::string CPdfWriter::ReadObjectText(const ST_OBJECT_INFO& entry) {
    SourceWindow window(m_file);
    window.ResetWithin(entry.nOffset, kWindowSize, m_nFileLength);
    window.EnsureAll();
    const std::string_view text(window.Data(), static_cast<size_t>(window.Length()));
    // The object's text ends at the first "endobj" or "stream" that no string
    // or comment holds (a stream's data are no part of its dictionary).
    TextSkipper syntax;
    for (size_t i = 0; i < text.size(); ++i) {
        if (!syntax.Take(text[i]) || (i > 0 && pdfchars::IsRegular(text[i - 1]))) continue;
        if ((text[i] == 'e' && text.compare(i, 6, "endobj") == 0) || (text[i] == 's' && text.compare(i, 6, "stream") == 0))
            return std::string(text.substr(0, i));
    }
    return std::string(text);
}

const SourceFormInfo& CPdfWriter::ReadSourceForm() {
    if (m_sourceForm.opening == m_nSourceOpenings && m_sourceForm.root == m_nRootObject) return m_sourceForm;
    m_sourceForm = SourceFormInfo();
    m_sourceForm.opening = m_nSourceOpenings;
    m_sourceForm.root = m_nRootObject;

    ST_OBJECT_INFO catalog;
    if (!FindReadableObject(catalog, m_nRootObject)) return m_sourceForm;
    std::string form = pdfsyntax::DictionaryValue(ReadObjectText(catalog), "/AcroForm");
    ST_OBJECT_INFO holder = catalog;
    pdfsyntax::Reference ref;
    if (pdfsyntax::IsLoneReference(form, ref)) {
        ST_OBJECT_INFO entry;
        if (!FindReadableObject(entry, ref.number, ref.generation) || IsPageObject(ref.number)) return m_sourceForm;
        form = pdfsyntax::ObjectValue(ReadObjectText(entry));
        holder = entry;
    }
    if (form.compare(0, 2, "<<") != 0) return m_sourceForm;  // no form dictionary

    m_sourceForm.present = true;
    for (int k = 0; k < FORM_VALUE_COUNT; ++k) m_sourceForm.values[k] = pdfsyntax::DictionaryValue(form, kFormValueKeys[k]);
    m_sourceForm.needAppearances = pdfsyntax::DictionaryValue(form, "/NeedAppearances") == "true";
    m_sourceForm.holder = holder.nObjectNumber;
    m_sourceForm.holderGeneration = holder.nGeneration;
    return m_sourceForm;
}

std::vector<ST_OBJECT_INFO> CPdfWriter::PageAnnotations(const ST_OBJECT_INFO& page) {
    std::vector<ST_OBJECT_INFO> annotations;
    std::string list = pdfsyntax::DictionaryValue(ReadObjectText(page), "/Annots");
    pdfsyntax::Reference ref;
    ST_OBJECT_INFO entry;
    if (pdfsyntax::IsLoneReference(list, ref)) {
        if (!FindReadableObject(entry, ref.number, ref.generation) || IsPageObject(ref.number)) return annotations;
        list = pdfsyntax::ObjectValue(ReadObjectText(entry));
    }
    if (list.empty() || list[0] != '[') return annotations;
    for (const pdfsyntax::Reference& item : pdfsyntax::ReferencesIn(list))
        if (FindReadableObject(entry, item.number, item.generation) && !IsPageObject(item.number))
            annotations.push_back(entry);
    return annotations;
}

bool CPdfWriter::TakeInPageForm(const ST_OBJECT_INFO& page, bool merge, PageFormInfo& form) {
    const SourceFormInfo& source = ReadSourceForm();
    if (!source.present) return true;
    form.present = true;
    form.needAppearances = source.needAppearances;
    form.holder = source.holder;
    form.holderGeneration = source.holderGeneration;

    // An object the output does not hold yet joins it with its closure.
    auto takeIn = [&](const ST_OBJECT_INFO& entry) {
        if (IsPageObject(entry.nObjectNumber) || IsCollected(entry) || IsWritten(entry)) return true;
        return merge ? CollectPageObjects(entry) : CopyPageObjects(entry);
    };

    // The values the output has no source's value for yet (the first source
    // that has one gives it).
    for (int k = 0; k < FORM_VALUE_COUNT; ++k) {
        if (!m_outputForm.values[k].empty() || source.values[k].empty()) continue;
        for (const pdfsyntax::Reference& ref : pdfsyntax::ReferencesIn(source.values[k])) {
            ST_OBJECT_INFO entry;
            if (FindReadableObject(entry, ref.number, ref.generation) && !takeIn(entry)) return false;
        }
        form.values[k] = source.values[k];
    }

    // The widgets of the page and their fields. A widget that has no /Parent
    // is its own field; otherwise its top field is the last of its /Parent
    // chain. The chain is taken in whole: a field's /Parent may stand where
    // the closure does not look (behind its /Kids).
    for (const std::vector<ST_OBJECT_INFO>& chain : WidgetChains(page)) {
        for (const ST_OBJECT_INFO& object : chain)
            if (!takeIn(object)) return false;
        form.fields.push_back(chain.back());
    }
    return true;
}

std::vector<std::vector<ST_OBJECT_INFO>> CPdfWriter::WidgetChains(const ST_OBJECT_INFO& page) {
    std::vector<std::vector<ST_OBJECT_INFO>> chains;
    for (const ST_OBJECT_INFO& annotation : PageAnnotations(page)) {
        std::string text = ReadObjectText(annotation);
        const std::string subtype = pdfsyntax::DictionaryValue(text, "/Subtype");
        const bool widget = subtype == "/Widget" || (subtype.empty() && (!pdfsyntax::DictionaryValue(text, "/Parent").empty() ||
                                                                         !pdfsyntax::DictionaryValue(text, "/FT").empty()));
        if (!widget) continue;
        std::vector<ST_OBJECT_INFO> chain{annotation};
        std::unordered_set<int32_t> met{annotation.nObjectNumber};
        for (;;) {
            pdfsyntax::Reference ref;
            ST_OBJECT_INFO parent;
            if (!pdfsyntax::IsLoneReference(pdfsyntax::DictionaryValue(text, "/Parent"), ref) ||
                !FindReadableObject(parent, ref.number, ref.generation) || IsPageObject(ref.number) ||
                !met.insert(ref.number).second)
                break;
            chain.push_back(parent);
            text = ReadObjectText(parent);
        }
        chains.push_back(std::move(chain));
    }
    return chains;
}

void CPdfWriter::NoteWidgetFields(const ST_OBJECT_INFO& page) {
    if (!ReadSourceForm().present) return;
    for (const std::vector<ST_OBJECT_INFO>& chain : WidgetChains(page))
        for (size_t k = 1; k < chain.size(); ++k) m_sourceForm.fieldObjects.insert(chain[k].nObjectNumber);
}

bool CPdfWriter::CopyDeferredField(const ST_OBJECT_INFO& object, bool merge) {
    DeferredField field;
    const size_t listedBefore = m_lstXref.size();
    // The copy runs as for every object, its appends gathered in memory.
    m_captureOutput = &field.bytes;
    const bool copied = merge ? CopyRenumberedObject(object) : CopyObject(object);
    m_captureOutput = nullptr;
    if (!copied) return false;
    if (m_lstXref.size() > listedBefore) {
        field.listed = true;
        field.entry = m_lstXref[listedBefore];
        m_lstXref.resize(listedBefore);
    }
    if (merge) {
        // Which kids the merged file holds is known only when the map ends,
        // and the source may be closed by then: what they are is noted now.
        const std::string kids = pdfsyntax::DictionaryValue(ReadObjectText(object), "/Kids");
        field.kidsKnown = kids.size() >= 2 && kids.front() == '[' && kids.back() == ']';
        if (field.kidsKnown) {
            for (const pdfsyntax::Reference& ref : pdfsyntax::ReferencesIn(kids)) {
                FieldKid kid;
                kid.number = ref.number;
                kid.generation = ref.generation;
                ST_OBJECT_INFO entry;
                kid.holdable = FindReadableObject(entry, ref.number, ref.generation) && !IsPageObject(ref.number);
                int32_t mapped = 0;
                kid.mappedInCopy = kid.holdable && LookUpNewNumber(ref.number, mapped);
                field.kids.push_back(kid);
            }
        }
    }
    m_outputForm.deferred.push_back(std::move(field));
    return true;
}

bool CPdfWriter::WriteDeferredFields(bool merge) {
    if (m_outputForm.deferred.empty()) return true;
    std::vector<DeferredField> fields;
    fields.swap(m_outputForm.deferred);

    // Split: a kid is held when the part lists it (or it is a deferred field).
    std::unordered_set<int64_t> partHolds;
    auto key = [](int32_t number, int32_t generation) {
        return (static_cast<int64_t>(number) << 32) | static_cast<uint32_t>(generation);
    };
    if (!merge) {
        for (const ST_OBJECT_INFO& entry : m_lstXref) partHolds.insert(key(entry.nObjectNumber, entry.nGeneration));
        for (const DeferredField& field : fields)
            if (field.listed) partHolds.insert(key(field.entry.nObjectNumber, field.entry.nGeneration));
    }

    for (DeferredField& field : fields) {
        std::string& bytes = field.bytes;
        size_t start = 0, end = 0;
        if (pdfsyntax::DictionaryValueSpan(bytes, "/Kids", start, end) && end - start >= 2 && bytes[start] == '[' &&
            bytes[end - 1] == ']') {
            const std::string kids = bytes.substr(start, end - start);
            std::string kept;
            if (!merge) {
                // The references the part does not hold are left out, each
                // with the white space before it (after it, when none comes
                // before); the rest stays as copied.
                size_t done = 0;
                for (const pdfsyntax::Reference& ref : pdfsyntax::ReferencesIn(kids)) {
                    if (partHolds.count(key(ref.number, ref.generation))) continue;
                    size_t from = ref.start, to = ref.end;
                    while (from > done && pdfchars::IsPdfWhiteSpace(kids[from - 1])) --from;
                    if (from == ref.start)
                        while (to < kids.size() && pdfchars::IsPdfWhiteSpace(kids[to])) ++to;
                    kept.append(kids, done, from - done);
                    done = to;
                }
                kept.append(kids, done, std::string::npos);
            } else if (field.kidsKnown) {
                // The copy wrote a kid not numbered yet as null: the array is
                // written anew when a kid goes or has been numbered since.
                bool asCopied = true;
                std::string list;
                for (const FieldKid& kid : field.kids) {
                    int32_t mapped = 0;
                    const bool held = kid.holdable && LookUpNewNumber(kid.number, mapped);
                    if (held != kid.mappedInCopy || !held) asCopied = false;
                    if (!held) continue;
                    if (!list.empty()) list += ' ';
                    list += std::to_string(mapped) + " 0 R";
                }
                kept = asCopied ? kids : '[' + list + ']';
            } else {
                kept = kids;
            }
            bytes.replace(start, end - start, kept);
        }

        const int64_t offset = m_workFile.Length();
        if (offset < 0) return FailWith(CannotAccessText());
        if (offset > kMaxOutputOffset) return FailAndReset(OutputTooLargeText());
        if (!AppendToOutput(bytes)) return false;
        if (field.listed) {
            field.entry.nOffset = offset;
            m_lstXref.push_back(field.entry);
        }
    }
    return true;
}

void CPdfWriter::RecordPageForm(const PageFormInfo& form, bool merge) {
    if (!form.present) return;
    m_outputForm.present = true;
    if (form.needAppearances) m_outputForm.needAppearances = true;
    for (int k = 0; k < FORM_VALUE_COUNT; ++k) {
        if (form.values[k].empty() || !m_outputForm.values[k].empty()) continue;
        // Its strings are decrypted with the key of the object that holds them.
        std::string text = form.values[k];
        const int32_t object = m_nDecryptObject, generation = m_nDecryptGeneration;
        m_nDecryptObject = form.holder;
        m_nDecryptGeneration = form.holderGeneration;
        BeginObjectStrings();
        DecryptObjectStrings(text, true);
        m_nDecryptObject = object;
        m_nDecryptGeneration = generation;
        m_outputForm.values[k] = merge ? RenumberedText(text) : text;
    }
    for (const ST_OBJECT_INFO& field : form.fields) {
        // A split part keeps the field's number and generation; a merged file
        // writes it under its new number.
        int32_t number = field.nObjectNumber, generation = field.nGeneration;
        if (merge) {
            if (!LookUpNewNumber(field.nObjectNumber, number)) continue;
            generation = 0;
        }
        if (m_outputForm.listed.insert(number).second)
            m_outputForm.fields.push_back(std::to_string(number) + ' ' + std::to_string(generation) + " R");
    }
}

std::string CPdfWriter::FormCatalogEntry() const {
    if (!m_outputForm.present) return std::string();
    std::string entry = "/AcroForm << /Fields [ ";
    for (const std::string& field : m_outputForm.fields) entry += field + ' ';
    entry += "] ";
    for (int k = 0; k < FORM_VALUE_COUNT; ++k)
        if (!m_outputForm.values[k].empty()) entry += std::string(kFormValueKeys[k]) + ' ' + m_outputForm.values[k] + ' ';
    if (m_outputForm.needAppearances) entry += "/NeedAppearances true ";
    entry += ">> \r";
    return entry;
}
