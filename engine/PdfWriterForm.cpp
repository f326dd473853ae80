// CPdfWriter: the interactive form that an output's catalog carries.
#include <algorithm>
#include <climits>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "engine/PdfChars.h"
#include "engine/PdfObjectSyntax.h"
#include "engine/PdfStringRewriter.h"
#include "engine/PdfWriter.h"
#include "platform/core/Text.h"

namespace {

const char* const kFormValueKeys[FORM_VALUE_COUNT] = {"/DR", "/DA", "/Q"};

// Two values that are strings of the same bytes, or the same text.
bool SameValue(const std::string& a, const std::string& b) {
    std::string bytesA, bytesB;
    bool hexA = false, hexB = false;
    if (pdfstring::ReadStringValue(a, bytesA, hexA) && pdfstring::ReadStringValue(b, bytesB, hexB))
        return bytesA == bytesB;
    return a == b;
}

// A /DA string with the font names that renames holds (by their names read)
// written as the new names; the value as it stands when none is used.
std::string RenamedFonts(const std::string& value, const std::map<std::string, std::string>& renames) {
    std::string bytes;
    bool hex = false;
    if (renames.empty() || !pdfstring::ReadStringValue(value, bytes, hex)) return value;
    std::string out;
    bool changed = false;
    for (size_t i = 0; i < bytes.size();) {
        if (bytes[i] == '(') {  // a string operand names no font
            size_t end = pdfstring::FindLiteralEnd(bytes.data(), i, bytes.size());
            if (end == pdfstring::kNotClosed) end = bytes.size();
            out.append(bytes, i, end - i);
            i = end;
            continue;
        }
        if (bytes[i] != '/') {
            out += bytes[i++];
            continue;
        }
        size_t j = i + 1;
        while (j < bytes.size() && pdfchars::IsRegular(bytes[j])) ++j;
        auto it = renames.find(pdfstring::DecodeName(std::string_view(bytes).substr(i, j - i)));
        if (it != renames.end()) {
            out += '/' + it->second;
            changed = true;
        } else {
            out.append(bytes, i, j - i);
        }
        i = j;
    }
    return changed ? pdfstring::StringValueText(out, hex) : value;
}

// Where the value of an object's copy ("N G obj" and its value) begins; npos
// when its header is not read.
size_t ObjectValueStart(const std::string& bytes) {
    int32_t objectNumber = 0, generation = 0, headerEnd = 0;
    if (!pdfsyntax::ReadObjectHeader(bytes.data(), static_cast<int32_t>(std::min<size_t>(bytes.size(), INT32_MAX)),
                                     pdfsyntax::kHeaderSearch, objectNumber, generation, headerEnd))
        return std::string::npos;
    return pdfsyntax::SkipWhiteSpace(bytes, static_cast<size_t>(headerEnd));
}

// The renamed fonts join a dictionary of fonts ([open, end) of bytes, "<<"
// to ">>"): each new name with the value that the dictionary gives the old
// one. A dictionary that does not give the old name (a viewer then looks in
// the form's /DR, which has the new one), or gives the new one itself, stays.
void AddRenamedFonts(std::string& bytes, size_t open, size_t end, const std::map<std::string, std::string>& renames) {
    if (end == std::string::npos || end - open < 4) return;
    const std::vector<std::pair<std::string, std::string>> entries =
        pdfsyntax::DictionaryEntries(std::string_view(bytes).substr(open, end - open));
    auto given = [&](const std::string& name) {
        return std::find_if(entries.begin(), entries.end(), [&](const std::pair<std::string, std::string>& entry) {
            return pdfstring::DecodeName(entry.first) == name;
        });
    };
    std::string added;
    for (const auto& [old, fresh] : renames) {
        auto entry = given(old);
        if (entry == entries.end() || given(pdfstring::DecodeName(fresh)) != entries.end()) continue;
        added += '/' + fresh + ' ' + entry->second + ' ';
    }
    if (added.empty()) return;
    if (!pdfchars::IsPdfWhiteSpace(bytes[end - 3])) added.insert(0, 1, ' ');
    bytes.insert(end - 2, added);  // before its ">>"
}

// The same for the /Font dictionary of a resource dictionary written in
// bytes at [open, end).
void AddRenamedFontsToResources(std::string& bytes, size_t open, size_t end,
                                const std::map<std::string, std::string>& renames) {
    size_t start = 0, stop = 0;
    if (end == std::string::npos || bytes.compare(open, 2, "<<") != 0 ||
        !pdfsyntax::DictionaryValueSpan(std::string_view(bytes).substr(open, end - open), "/Font", start, stop) ||
        bytes.compare(open + start, 2, "<<") != 0)
        return;
    AddRenamedFonts(bytes, open + start, open + stop, renames);
}

}  // namespace

std::string CPdfWriter::ReadObjectText(const ST_OBJECT_INFO& entry) {
    SourceObject object;
    if (ReadSourceObject(entry, object) == ObjectRead::NoHeader) return std::string();
    // Through the object's value: a stream's data are no part of its dictionary.
    return std::string(object.text.substr(0, object.layout.value.end));
}

const SourceFormInfo& CPdfWriter::ReadSourceForm() {
    if (!StartSourceInfo(m_sourceForm)) return m_sourceForm;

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
    m_sourceForm.fields = pdfsyntax::DictionaryValue(form, "/Fields");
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

    // The values of the output's form are those of its first source that
    // has a form (a split part has no other); a merged file's /DR joins the
    // /DR of every source, each with its first page.
    if (!m_outputForm.present) {
        for (int k = 0; k < FORM_VALUE_COUNT; ++k) {
            if (source.values[k].empty() || (merge && k == FORM_DR)) continue;
            for (const pdfsyntax::Reference& ref : pdfsyntax::ReferencesIn(source.values[k])) {
                ST_OBJECT_INFO entry;
                if (FindReadableObject(entry, ref.number, ref.generation) && !takeIn(entry)) return false;
            }
            form.values[k] = source.values[k];
        }
    }
    if (merge && !m_sourceForm.resourcesRead) {
        m_sourceForm.resourcesRead = true;
        auto looks = m_outputForm.looksByFile.find(platform::NarrowToBytes(m_strFilePath));
        if (looks != m_outputForm.looksByFile.end()) {
            // The file's /DR is in the output's already (an earlier entry).
            m_sourceForm.fontRenames = looks->second.fontRenames;
            for (int k = 0; k < FORM_VALUE_COUNT; ++k) m_sourceForm.ownValues[k] = looks->second.ownValues[k];
        } else {
            m_sourceForm.resources = ReadFormResources();
            for (const FormResource& resource : m_sourceForm.resources) {
                for (const pdfsyntax::Reference& ref : pdfsyntax::ReferencesIn(resource.value)) {
                    ST_OBJECT_INFO entry;
                    if (FindReadableObject(entry, ref.number, ref.generation) && !takeIn(entry)) return false;
                }
            }
            form.mergeResources = true;
        }
    }

    // The widgets of the page and their fields. A widget that has no field
    // above it is its own field; otherwise its top field is the last of its
    // chain. The chain is taken in whole: a field's /Parent may stand where
    // the closure does not look (behind its /Kids), and a field that its
    // widget does not name is reached by no reference of the page.
    for (const std::vector<ST_OBJECT_INFO>& chain : WidgetChains(page)) {
        for (const ST_OBJECT_INFO& object : chain)
            if (!takeIn(object)) return false;
        form.fields.push_back(chain.back());
        if (merge) form.widgetChains.insert(form.widgetChains.end(), chain.begin(), chain.end());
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
                !FindReadableObject(parent, ref.number, ref.generation) || IsPageObject(ref.number)) {
                // No /Parent of its own: the field whose /Kids lists it, as
                // readers find it from the form's /Fields down.
                const ST_OBJECT_INFO* lister = KidParentOf(chain.back().nObjectNumber);
                if (!lister) break;
                parent = *lister;
            }
            if (!met.insert(parent.nObjectNumber).second) break;
            chain.push_back(parent);
            text = ReadObjectText(parent);
        }
        chains.push_back(std::move(chain));
    }
    return chains;
}

const ST_OBJECT_INFO* CPdfWriter::KidParentOf(int32_t number) {
    SourceFormInfo& form = m_sourceForm;
    if (!form.kidParentsRead) {
        form.kidParentsRead = true;
        WalkFieldTree([&form](const ST_OBJECT_INFO& object, const std::string&, const ST_OBJECT_INFO* lister) {
            if (lister) form.kidParents.emplace(object.nObjectNumber, *lister);
        });
    }
    auto it = form.kidParents.find(number);
    return it == form.kidParents.end() ? nullptr : &it->second;
}

void CPdfWriter::WalkFieldTree(const FieldTreeVisit& visit) {
    // Each object is read once, at its first listing; a listing that comes
    // back (a loop) is passed over.
    struct Listed {
        ST_OBJECT_INFO object;
        ST_OBJECT_INFO lister;
        bool byField = false;
    };
    std::vector<Listed> pending;
    std::unordered_set<int32_t> met;
    auto takeListed = [&](std::string list, const ST_OBJECT_INFO* field) {
        pdfsyntax::Reference ref;
        ST_OBJECT_INFO entry;
        if (pdfsyntax::IsLoneReference(list, ref)) {
            if (!FindReadableObject(entry, ref.number, ref.generation) || IsPageObject(ref.number)) return;
            list = pdfsyntax::ObjectValue(ReadObjectText(entry));
        }
        if (list.empty() || list[0] != '[') return;
        for (const pdfsyntax::Reference& item : pdfsyntax::ReferencesIn(list)) {
            if (!FindReadableObject(entry, item.number, item.generation) || IsPageObject(item.number) ||
                !met.insert(item.number).second)
                continue;
            pending.push_back({entry, field ? *field : ST_OBJECT_INFO(), field != nullptr});
        }
    };
    takeListed(m_sourceForm.fields, nullptr);
    while (!pending.empty() && KeepGoing()) {
        const Listed listed = pending.back();
        pending.pop_back();
        const std::string text = ReadObjectText(listed.object);
        visit(listed.object, text, listed.byField ? &listed.lister : nullptr);
        takeListed(pdfsyntax::DictionaryValue(text, "/Kids"), &listed.object);
    }
}

void CPdfWriter::NoteLooksObjects(const std::string& text) {
    std::unordered_map<int32_t, int>& looks = m_sourceForm.looksObjects;
    pdfsyntax::Reference ref;
    ST_OBJECT_INFO entry;
    // False when the reference names no object a merged file may hold, or
    // one noted in that role before; entry is the object otherwise.
    auto isNew = [&](int role) {
        auto noted = looks.find(ref.number);
        return (noted == looks.end() || !(noted->second & role)) &&
               FindReadableObject(entry, ref.number, ref.generation) && !IsPageObject(ref.number);
    };
    // Only a string is taken for a /DA (the copy of an object that changes
    // is held in memory whole).
    std::string bytes;
    bool hex = false;
    if (pdfsyntax::IsLoneReference(pdfsyntax::DictionaryValue(text, "/DA"), ref) && isNew(LOOKS_DA_STRING) &&
        pdfstring::ReadStringValue(pdfsyntax::ObjectValue(ReadObjectText(entry)), bytes, hex))
        looks[ref.number] |= LOOKS_DA_STRING;
    std::string resources = pdfsyntax::DictionaryValue(text, "/DR");
    if (pdfsyntax::IsLoneReference(resources, ref)) {
        if (!isNew(LOOKS_RESOURCES)) return;
        looks[ref.number] |= LOOKS_RESOURCES;
        resources = pdfsyntax::ObjectValue(ReadObjectText(entry));
    }
    if (resources.compare(0, 2, "<<") == 0 &&
        pdfsyntax::IsLoneReference(pdfsyntax::DictionaryValue(resources, "/Font"), ref) && isNew(LOOKS_FONTS))
        looks[ref.number] |= LOOKS_FONTS;
}

void CPdfWriter::NoteWidgetFields(const ST_OBJECT_INFO& page) {
    if (!ReadSourceForm().present) return;
    for (const std::vector<ST_OBJECT_INFO>& chain : WidgetChains(page)) {
        for (size_t k = 1; k < chain.size(); ++k) m_sourceForm.fieldObjects.insert(chain[k].nObjectNumber);
        m_sourceForm.widgetObjects.insert(chain.front().nObjectNumber);
        m_sourceForm.topFields.insert(chain.back().nObjectNumber);
    }
}

std::vector<FormResource> CPdfWriter::ReadFormResources() {
    std::vector<FormResource> resources;
    std::string dr = m_sourceForm.values[FORM_DR];
    int32_t holder = m_sourceForm.holder, generation = m_sourceForm.holderGeneration;
    if (!ResolveFormValue(dr, holder, generation) || dr.compare(0, 2, "<<") != 0) return resources;
    for (const auto& [kind, kindValue] : pdfsyntax::DictionaryEntries(dr)) {
        std::string entries = kindValue;
        int32_t kindHolder = holder, kindGeneration = generation;
        if (!ResolveFormValue(entries, kindHolder, kindGeneration)) continue;
        if (entries.compare(0, 2, "<<") != 0) {  // no dictionary of names: the kind's value as a whole
            FormResource whole;
            whole.kind = kind;
            whole.value = kindValue;
            whole.holder = holder;
            whole.holderGeneration = generation;
            resources.push_back(std::move(whole));
            continue;
        }
        for (const auto& [name, value] : pdfsyntax::DictionaryEntries(entries)) {
            FormResource resource;
            resource.kind = kind;
            resource.name = name;
            resource.value = value;
            resource.holder = kindHolder;
            resource.holderGeneration = kindGeneration;
            if (kind == "/Font") {
                std::string font = value;
                int32_t fontHolder = 0, fontGeneration = 0;
                pdfsyntax::Reference ref;
                if (ResolveFormValue(font, fontHolder, fontGeneration) && font.compare(0, 2, "<<") == 0 &&
                    pdfsyntax::ReferencesIn(font).empty())
                    resource.identity = font;
                else if (pdfsyntax::IsLoneReference(value, ref))  // the same object of the same file
                    resource.identity = "object " + std::to_string(ref.number) + ' ' + std::to_string(ref.generation) +
                                        " of " + platform::NarrowToBytes(m_strFilePath);
            }
            resources.push_back(std::move(resource));
        }
    }
    return resources;
}

bool CPdfWriter::ResolveFormValue(std::string& text, int32_t& holder, int32_t& generation) {
    // A value that is one reference stands for that object's value, whose
    // strings the object's own key encrypts.
    pdfsyntax::Reference ref;
    ST_OBJECT_INFO entry;
    if (!pdfsyntax::IsLoneReference(text, ref)) return true;
    if (!FindReadableObject(entry, ref.number, ref.generation) || IsPageObject(ref.number)) return false;
    text = pdfsyntax::ObjectValue(ReadObjectText(entry));
    holder = entry.nObjectNumber;
    generation = entry.nGeneration;
    return true;
}

std::string CPdfWriter::DecryptedFormText(const std::string& text, int32_t holder, int32_t holderGeneration) {
    std::string decrypted = text;
    const int32_t object = m_nDecryptObject, generation = m_nDecryptGeneration;
    m_nDecryptObject = holder;
    m_nDecryptGeneration = holderGeneration;
    BeginObjectStrings();
    DecryptObjectStrings(decrypted, true);
    m_nDecryptObject = object;
    m_nDecryptGeneration = generation;
    return decrypted;
}

void CPdfWriter::MergeFormResources(bool firstForm) {
    SourceFormInfo& source = m_sourceForm;
    std::vector<FormResource>& merged = m_outputForm.resources;
    // Entries by kind and name read ("/Font Helv").
    std::unordered_map<std::string, size_t> index;
    auto keyOf = [](const std::string& kind, const std::string& name) { return kind + ' ' + pdfstring::DecodeName(name); };
    for (size_t i = 0; i < merged.size(); ++i) index.emplace(keyOf(merged[i].kind, merged[i].name), i);
    std::unordered_set<std::string> ownFonts;
    for (const FormResource& entry : source.resources)
        if (entry.kind == "/Font") ownFonts.insert(pdfstring::DecodeName(entry.name));

    for (const FormResource& entry : source.resources) {
        FormResource added = entry;
        added.value = RenumberedText(DecryptedFormText(entry.value, entry.holder, entry.holderGeneration));
        added.opening = source.opening;
        const std::string key = keyOf(entry.kind, entry.name);
        auto held = index.find(key);
        // A kind is one value or a dictionary of names in every source; a
        // source that gives it the other way adds nothing to it.
        auto kindHeld = std::find_if(merged.begin(), merged.end(),
                                     [&](const FormResource& resource) { return resource.kind == entry.kind; });
        if (kindHeld != merged.end() && kindHeld->name.empty() != entry.name.empty()) continue;
        if (held == index.end()) {
            index.emplace(key, merged.size());
            merged.push_back(std::move(added));
            continue;
        }
        // Of any other kind, and of a name that one source gives twice, the
        // first entry stays; so does a font that is the same.
        auto sameFont = [&](const FormResource& other) {
            return other.kind == "/Font" && !other.name.empty() &&
                   (other.value == added.value || (!added.identity.empty() && added.identity == other.identity));
        };
        const FormResource& first = merged[held->second];
        if (entry.kind != "/Font" || first.opening == source.opening || sameFont(first)) continue;
        // Another font of that name: this source's takes the name that the
        // merged file gives it already (an earlier opening of the file), or
        // one that neither the merged file nor this source gives a font.
        auto before = std::find_if(merged.begin(), merged.end(), sameFont);
        if (before != merged.end()) {
            source.fontRenames[pdfstring::DecodeName(entry.name)] = before->name.substr(1);
            continue;
        }
        std::string name;
        for (int n = 1;; ++n) {
            name = entry.name + '_' + std::to_string(n);
            if (!index.count(keyOf(entry.kind, name)) && !ownFonts.count(pdfstring::DecodeName(name))) break;
        }
        source.fontRenames[pdfstring::DecodeName(entry.name)] = name.substr(1);
        added.name = name;
        index.emplace(keyOf(entry.kind, name), merged.size());
        merged.push_back(std::move(added));
    }

    // The merged file's /DA and /Q are its first form's: a later source's
    // top fields that lack one get the source's own where they differ (no
    // /Q is 0; no /DA leaves the fields as their source has them).
    OutputFormInfo::SourceLooks& looks = m_outputForm.looksByFile[platform::NarrowToBytes(m_strFilePath)];
    looks.fontRenames = source.fontRenames;
    if (firstForm) return;
    // Written into fields, a value that the form gives as an object of its
    // own is written out.
    auto ownValue = [&](int k) {
        std::string text = source.values[k];
        int32_t holder = source.holder, generation = source.holderGeneration;
        ResolveFormValue(text, holder, generation);
        return RenumberedText(DecryptedFormText(text, holder, generation));
    };
    if (!source.values[FORM_DA].empty()) {
        const std::string own = RenamedFonts(ownValue(FORM_DA), source.fontRenames);
        if (!SameValue(own, m_outputForm.values[FORM_DA])) source.ownValues[FORM_DA] = own;
    }
    const std::string ownQ = source.values[FORM_Q].empty() ? "0" : ownValue(FORM_Q);
    const std::string mergedQ = m_outputForm.values[FORM_Q].empty() ? "0" : m_outputForm.values[FORM_Q];
    if (ownQ != mergedQ) source.ownValues[FORM_Q] = ownQ;
    for (int k = 0; k < FORM_VALUE_COUNT; ++k) looks.ownValues[k] = source.ownValues[k];
}

bool CPdfWriter::IsEditedFormObject(const ST_OBJECT_INFO& object) const {
    const SourceFormInfo& form = m_sourceForm;
    if (!IsOfOpenSource(form)) return false;
    const int32_t n = object.nObjectNumber;
    if (!form.fontRenames.empty() &&
        (form.widgetObjects.count(n) || form.fieldObjects.count(n) || form.looksObjects.count(n)))
        return true;
    return (!form.ownValues[FORM_DA].empty() || !form.ownValues[FORM_Q].empty()) && form.topFields.count(n);
}

void CPdfWriter::EditFormObjectCopy(std::string& bytes, int32_t number) const {
    const SourceFormInfo& form = m_sourceForm;
    const std::map<std::string, std::string>& renames = form.fontRenames;
    size_t start = 0, end = 0;
    if (!renames.empty()) {
        // A widget or field: its /DA names the new names, its own /DR gives them.
        if (form.widgetObjects.count(number) || form.fieldObjects.count(number)) {
            if (pdfsyntax::DictionaryValueSpan(bytes, "/DA", start, end))
                bytes.replace(start, end - start, RenamedFonts(bytes.substr(start, end - start), renames));
            if (pdfsyntax::DictionaryValueSpan(bytes, "/DR", start, end))
                AddRenamedFontsToResources(bytes, start, end, renames);
        }
        // An object that a widget or field names for its looks.
        auto looks = form.looksObjects.find(number);
        const int roles = looks == form.looksObjects.end() ? 0 : looks->second;
        if ((roles & LOOKS_DA_STRING) && (start = ObjectValueStart(bytes)) < bytes.size() &&
            (bytes[start] == '(' || (bytes[start] == '<' && bytes.compare(start, 2, "<<") != 0))) {
            end = bytes[start] == '(' ? pdfstring::FindLiteralEnd(bytes.data(), start, bytes.size())
                                      : pdfstring::FindHexEnd(bytes.data(), start, bytes.size());
            if (end != pdfstring::kNotClosed)
                bytes.replace(start, end - start, RenamedFonts(bytes.substr(start, end - start), renames));
        }
        if ((roles & LOOKS_RESOURCES) && (start = ObjectValueStart(bytes)) < bytes.size())
            AddRenamedFontsToResources(bytes, start, pdfsyntax::DictionaryEnd(bytes, start), renames);
        if ((roles & LOOKS_FONTS) && (start = ObjectValueStart(bytes)) < bytes.size() &&
            bytes.compare(start, 2, "<<") == 0)
            AddRenamedFonts(bytes, start, pdfsyntax::DictionaryEnd(bytes, start), renames);
    }
    if (!form.topFields.count(number)) return;
    std::string added;
    for (int k : {FORM_DA, FORM_Q})
        if (!form.ownValues[k].empty() && !pdfsyntax::DictionaryValueSpan(bytes, kFormValueKeys[k], start, end))
            added += ' ' + std::string(kFormValueKeys[k]) + ' ' + form.ownValues[k];
    if (added.empty()) return;
    // Written first in the object's dictionary.
    const size_t at = ObjectValueStart(bytes);
    if (at == std::string::npos || bytes.compare(at, 2, "<<") != 0) return;
    bytes.insert(at + 2, added);
}

bool CPdfWriter::CopyDeferredField(const ST_OBJECT_INFO& object, bool merge) {
    DeferredField field;
    const size_t listedBefore = m_lstXref.size();
    // The copy runs as for every object, its appends gathered in memory.
    m_captureOutput = &field.bytes;
    const bool copied = merge ? CopyRenumberedObject(object) : CopyObject(object);
    m_captureOutput = nullptr;
    if (!copied) return false;
    if (merge && IsEditedFormObject(object)) EditFormObjectCopy(field.bytes, object.nObjectNumber);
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
    const bool firstForm = !m_outputForm.present;
    m_outputForm.present = true;
    if (form.needAppearances) m_outputForm.needAppearances = true;
    for (int k = 0; firstForm && k < FORM_VALUE_COUNT; ++k) {
        if (form.values[k].empty()) continue;
        // Its strings are decrypted with the key of the object that holds them.
        const std::string text = DecryptedFormText(form.values[k], form.holder, form.holderGeneration);
        m_outputForm.values[k] = merge ? RenumberedText(text) : text;
    }
    if (merge && form.mergeResources) MergeFormResources(firstForm);
    if (merge && !m_sourceForm.fontRenames.empty()) {
        // What the source's widgets and fields name for their looks follows
        // the renames: noted before the page's objects are copied, from the
        // whole field tree first, so that an object several pages share is
        // known whichever page copies it.
        if (!m_sourceForm.fieldTreeLooksNoted) {
            m_sourceForm.fieldTreeLooksNoted = true;
            WalkFieldTree([this](const ST_OBJECT_INFO&, const std::string& text, const ST_OBJECT_INFO*) {
                NoteLooksObjects(text);
            });
        }
        for (const ST_OBJECT_INFO& object : form.widgetChains) NoteLooksObjects(ReadObjectText(object));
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
    if (!m_outputForm.resources.empty()) {
        // The merged /DR: each kind once, in the order met, its names in theirs.
        std::vector<std::string> kinds;
        for (const FormResource& resource : m_outputForm.resources)
            if (std::find(kinds.begin(), kinds.end(), resource.kind) == kinds.end()) kinds.push_back(resource.kind);
        entry += "/DR << ";
        for (const std::string& kind : kinds) {
            entry += kind + ' ';
            auto first = std::find_if(m_outputForm.resources.begin(), m_outputForm.resources.end(),
                                      [&](const FormResource& resource) { return resource.kind == kind; });
            if (first->name.empty()) {  // a kind whose value is no dictionary of names
                entry += first->value + ' ';
                continue;
            }
            entry += "<< ";
            for (const FormResource& resource : m_outputForm.resources)
                if (resource.kind == kind) entry += resource.name + ' ' + resource.value + ' ';
            entry += ">> ";
        }
        entry += ">> ";
    }
    for (int k = 0; k < FORM_VALUE_COUNT; ++k)
        if (!m_outputForm.values[k].empty()) entry += std::string(kFormValueKeys[k]) + ' ' + m_outputForm.values[k] + ' ';
    if (m_outputForm.needAppearances) entry += "/NeedAppearances true ";
    entry += ">> \r";
    return entry;
}
