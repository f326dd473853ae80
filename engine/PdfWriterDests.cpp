// CPdfWriter: the named destinations that an output's links name.
#include <algorithm>
#include <climits>
#include <string_view>
#include <unordered_set>

#include "engine/PdfObjectSyntax.h"
#include "engine/PdfStringRewriter.h"
#include "engine/PdfWriter.h"
#include "platform/core/Text.h"

namespace {

bool IsDictionary(std::string_view text) { return text.compare(0, 2, "<<") == 0; }

// Where in an object's copy the value that a rename changes stands.
bool RenamedValueSpan(const std::string& bytes, const DestinationRename& rename, size_t& start, size_t& end) {
    if (rename.key.empty()) {  // the object's whole value
        int32_t number = 0, generation = 0, headerEnd = 0;
        if (!pdfsyntax::ReadObjectHeader(bytes.data(), static_cast<int32_t>(std::min<size_t>(bytes.size(), INT32_MAX)),
                                         pdfsyntax::kHeaderSearch, number, generation, headerEnd))
            return false;
        start = pdfsyntax::SkipWhiteSpace(bytes, static_cast<size_t>(headerEnd));
        end = start + pdfsyntax::ObjectValue(bytes).size();
        return end > start;
    }
    size_t from = 0, to = bytes.size();
    if (!rename.outerKey.empty() && !pdfsyntax::DictionaryValueSpan(bytes, rename.outerKey, from, to)) return false;
    if (!pdfsyntax::DictionaryValueSpan(std::string_view(bytes).substr(from, to - from), rename.key, start, end))
        return false;
    start += from;
    end += from;
    return true;
}

}  // namespace

SourceDestsInfo& CPdfWriter::SourceDestinations() {
    SourceDestsInfo& source = m_sourceDests;
    if (!StartSourceInfo(source)) return source;

    ST_OBJECT_INFO catalog;
    if (!FindReadableObject(catalog, m_nRootObject)) return source;
    const std::string catalogText = ReadObjectText(catalog);
    const HeldText inCatalog{std::string(), catalog.nObjectNumber, catalog.nGeneration};
    source.dests = inCatalog;
    source.dests.text = ResolvedValue(pdfsyntax::DictionaryValue(catalogText, "/Dests"), source.dests);
    if (!IsDictionary(source.dests.text)) source.dests = HeldText();
    HeldText names = inCatalog;
    names.text = ResolvedValue(pdfsyntax::DictionaryValue(catalogText, "/Names"), names);
    source.tree = names;
    if (IsDictionary(names.text))
        source.tree.text = ResolvedValue(pdfsyntax::DictionaryValue(names.text, "/Dests"), source.tree);
    if (!IsDictionary(source.tree.text)) source.tree = HeldText();
    source.present = !source.dests.text.empty() || !source.tree.text.empty();
    return source;
}

void CPdfWriter::ReadDestinationEntries() {
    SourceDestsInfo& source = m_sourceDests;
    if (source.entriesRead) return;
    source.entriesRead = true;
    for (const auto& [key, value] : pdfsyntax::DictionaryEntries(source.dests.text)) {
        SourceDestination entry;
        entry.value = HeldText{value, source.dests.holder, source.dests.holderGeneration};
        source.entries.emplace(DestinationKey{false, pdfstring::DecodeName(key)}, std::move(entry));
    }
    if (source.tree.text.empty()) return;

    // Every node of the tree, left to right (a key that comes twice counts
    // where it comes first). /Limits are not trusted: a reader that walks the
    // tree finds a key whatever they say. Each object is read once, so a
    // tree that lists a node again (a loop in a damaged file) ends there.
    std::vector<HeldText> pending{source.tree};
    std::unordered_set<int32_t> met{source.tree.holder};
    while (!pending.empty() && KeepGoing()) {
        const HeldText node = std::move(pending.back());
        pending.pop_back();
        HeldText names = node;
        names.text = ResolvedValue(pdfsyntax::DictionaryValue(node.text, "/Names"), names);
        const std::vector<std::string_view> items = pdfsyntax::ArrayItems(names.text);
        for (size_t k = 0; k + 1 < items.size(); k += 2) {
            // A key's string is encrypted with the key of the object that holds the array.
            HeldText key = names;
            key.text.assign(items[k]);
            DestinationKey name{true, std::string()};
            bool hex = false;
            if (!pdfstring::ReadStringValue(DecryptedText(key), name.bytes, hex)) continue;
            SourceDestination entry;
            entry.value = HeldText{std::string(items[k + 1]), names.holder, names.holderGeneration};
            source.entries.emplace(std::move(name), std::move(entry));
        }
        HeldText kids = node;
        kids.text = ResolvedValue(pdfsyntax::DictionaryValue(node.text, "/Kids"), kids);
        std::vector<HeldText> nodes;
        for (const pdfsyntax::Reference& ref : pdfsyntax::ReferencesIn(kids.text)) {
            ST_OBJECT_INFO entry;
            if (!met.insert(ref.number).second || !FindReadableObject(entry, ref.number, ref.generation) ||
                IsPageObject(ref.number))
                continue;
            HeldText kid{pdfsyntax::ObjectValue(ReadObjectText(entry)), entry.nObjectNumber, entry.nGeneration};
            if (IsDictionary(kid.text)) nodes.push_back(std::move(kid));
        }
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) pending.push_back(std::move(*it));
    }
}

void CPdfWriter::NotePageDestinations(const ST_OBJECT_INFO& page, bool merge) {
    SourceDestsInfo& source = SourceDestinations();
    source.renames.clear();
    if (!source.present) return;
    for (const ST_OBJECT_INFO& annotation : PageAnnotations(page)) {
        if (!KeepGoing()) return;
        // Where the link names its destination: its /Dest, or the /D of its
        // /GoTo action, written in it or in an object of its own; the name
        // itself may be an object of its own too. site is the object whose
        // copy holds the name, rename says where in it.
        ST_OBJECT_INFO site = annotation;
        DestinationRename rename{std::string(), "/Dest", std::string()};
        std::string text = ReadObjectText(annotation);
        std::string value = pdfsyntax::DictionaryValue(text, "/Dest");
        pdfsyntax::Reference ref;
        if (value.empty()) {
            std::string action = pdfsyntax::DictionaryValue(text, "/A");
            rename.outerKey = "/A";
            if (pdfsyntax::IsLoneReference(action, ref)) {
                if (!FindReadableObject(site, ref.number, ref.generation) || IsPageObject(ref.number)) continue;
                action = pdfsyntax::ObjectValue(ReadObjectText(site));
                rename.outerKey.clear();
            }
            if (pdfsyntax::DictionaryValue(action, "/S") != "/GoTo") continue;
            rename.key = "/D";
            value = pdfsyntax::DictionaryValue(action, "/D");
        }
        if (pdfsyntax::IsLoneReference(value, ref)) {
            if (!FindReadableObject(site, ref.number, ref.generation) || IsPageObject(ref.number)) continue;
            value = pdfsyntax::ObjectValue(ReadObjectText(site));
            rename.outerKey.clear();
            rename.key.clear();
        }
        DestinationKey name;
        if (!value.empty() && value[0] == '/') {
            name.bytes = pdfstring::DecodeName(value);
        } else {
            bool hex = false;
            const HeldText string{value, site.nObjectNumber, site.nGeneration};
            // Neither a name nor a string: an explicit destination.
            if (!pdfstring::ReadStringValue(DecryptedText(string), name.bytes, hex)) continue;
            name.isString = true;
        }

        ReadDestinationEntries();
        auto found = source.entries.find(name);
        if (found == source.entries.end()) continue;
        ReadDestinationPage(found->second);
        if (found->second.page == 0) continue;
        OutputDestination entry;
        entry.page = found->second.page;
        entry.generation = found->second.generation;
        entry.items = found->second.items;
        entry.map = merge ? m_outputDests.map : 0;
        entry.place = std::to_string(entry.map) + ' ' + std::to_string(entry.page) + ' ' +
                      std::to_string(entry.generation) + entry.items;
        const DestinationKey written = OutputDestinationKey(name, std::move(entry));
        if (merge && written.bytes != name.bytes) {
            rename.text = written.isString ? pdfstring::StringValueText(written.bytes, false)
                                           : pdfstring::NameText(written.bytes);
            source.renames[site.nObjectNumber].push_back(std::move(rename));
        }
    }
}

void CPdfWriter::ReadDestinationPage(SourceDestination& entry) {
    if (entry.read) return;
    entry.read = true;
    // An array whose first item is a page of the source, or a dictionary
    // whose /D is one, each of them written in place or as an object of its own.
    HeldText where = entry.value;
    where.text = ResolvedValue(where.text, where);
    if (IsDictionary(where.text)) where.text = ResolvedValue(pdfsyntax::DictionaryValue(where.text, "/D"), where);
    const std::string array = DecryptedText(where);
    const std::vector<std::string_view> items = pdfsyntax::ArrayItems(array);
    pdfsyntax::Reference ref;
    ST_OBJECT_INFO page;
    if (items.empty() || !pdfsyntax::IsLoneReference(items[0], ref) ||
        !FindReadableObject(page, ref.number, ref.generation) || !IsPageObject(ref.number))
        return;
    entry.page = ref.number;
    entry.generation = ref.generation;
    for (size_t k = 1; k < items.size(); ++k) entry.items += ' ' + std::string(items[k]);
}

DestinationKey CPdfWriter::OutputDestinationKey(const DestinationKey& key, OutputDestination entry) {
    OutputDestsInfo& output = m_outputDests;
    for (size_t n = 0;; ++n) {
        DestinationKey candidate = key;
        if (n > 0) candidate.bytes += '_' + std::to_string(n);
        auto held = output.index.find(candidate);
        if (held == output.index.end()) {
            entry.key = candidate;
            output.index.emplace(candidate, output.entries.size());
            output.entries.push_back(std::move(entry));
            return candidate;
        }
        if (output.entries[held->second].place == entry.place) return candidate;
    }
}

void CPdfWriter::EndMapDestinations() {
    // The entries not resolved yet are the last ones, all found under this map.
    for (auto it = m_outputDests.entries.rbegin(); it != m_outputDests.entries.rend() && !it->resolved; ++it) {
        // A page the map does not hold (its turn never came while the map
        // lived) is none of the merged file's.
        int32_t number = 0;
        it->page = LookUpNewNumber(it->page, number) ? number : 0;
        it->generation = 0;
        it->items = RenumberedText(it->items);
        it->resolved = true;
    }
    ++m_outputDests.map;
}

std::string CPdfWriter::DestinationsCatalogEntry(bool merge) {
    if (m_outputDests.entries.empty()) return std::string();
    std::unordered_set<int32_t> held;
    for (const std::u16string& kid : m_arrKids) held.insert(platform::ReadInt32(kid));
    std::string names, strings;
    // In key order: a name tree's keys are sorted by their bytes.
    for (const auto& [key, index] : m_outputDests.index) {
        const OutputDestination& entry = m_outputDests.entries[index];
        if (entry.page == 0 || !held.count(entry.page)) continue;
        // A split part keeps the source's numbers: an object that the items
        // name and the part does not hold gets a free line, read as null.
        if (!merge) {
            for (const pdfsyntax::Reference& ref : pdfsyntax::ReferencesIn(entry.items))
                m_unheldReferences.insert(ref.number);
        }
        const std::string value =
            '[' + std::to_string(entry.page) + ' ' + std::to_string(entry.generation) + " R" + entry.items + "] ";
        if (key.isString)
            strings += pdfstring::StringValueText(key.bytes, false) + ' ' + value;
        else
            names += pdfstring::NameText(key.bytes) + ' ' + value;
    }
    std::string entry;
    if (!names.empty()) entry += "/Dests << " + names + ">> \r";
    if (!strings.empty()) entry += "/Names << /Dests << /Names [ " + strings + "] >> >> \r";
    return entry;
}

bool CPdfWriter::IsRenamedLinkObject(const ST_OBJECT_INFO& object) const {
    return !m_sourceDests.renames.empty() && IsOfOpenSource(m_sourceDests) &&
           m_sourceDests.renames.count(object.nObjectNumber) != 0;
}

void CPdfWriter::RenameLinkDestinations(std::string& bytes, int32_t number) const {
    for (const DestinationRename& rename : m_sourceDests.renames.at(number)) {
        size_t start = 0, end = 0;
        if (RenamedValueSpan(bytes, rename, start, end)) bytes.replace(start, end - start, rename.text);
    }
}
