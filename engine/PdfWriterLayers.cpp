// CPdfWriter: the layers (optional content) that an output's catalog carries.
#include <unordered_set>

#include "engine/PdfObjectSyntax.h"
#include "engine/PdfWriter.h"

namespace {

// The entries of a default configuration that a merged file takes from the
// first source that has them: all but those that say which groups are on
// and how they are listed, which the merged file builds from every source.
std::vector<std::pair<std::string, std::string>> OtherConfigEntries(const std::string& config) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (auto& entry : pdfsyntax::DictionaryEntries(config)) {
        const std::string& key = entry.first;
        if (key != "/BaseState" && key != "/ON" && key != "/OFF" && key != "/Order") entries.push_back(std::move(entry));
    }
    return entries;
}

// Only the first two characters are checked, so an empty string or any text shorter than "<<"
// counts as no dictionary.
bool IsDictionary(const std::string& text) { return text.compare(0, 2, "<<") == 0; }

}  // namespace

// A value that is not a lone reference comes back unchanged. For a reference, the value of the
// referenced object is returned and `where` is moved to that object, so later decryption uses its
// number and generation. A missing object or a page object yields an empty string.
std::string CPdfWriter::ResolvedValue(const std::string& value, HeldText& where) {
    pdfsyntax::Reference ref;
    if (!pdfsyntax::IsLoneReference(value, ref)) return value;
    ST_OBJECT_INFO entry;
    if (!FindReadableObject(entry, ref.number, ref.generation) || IsPageObject(ref.number)) return std::string();
    where.holder = entry.nObjectNumber;
    where.holderGeneration = entry.nGeneration;
    return pdfsyntax::ObjectValue(ReadObjectText(entry));
}

const SourceLayersInfo& CPdfWriter::ReadSourceLayers() {
    // When StartSourceInfo returns false, the cached m_sourceLayers is returned as it stands.
    if (!StartSourceInfo(m_sourceLayers)) return m_sourceLayers;

    ST_OBJECT_INFO catalog;
    if (!FindReadableObject(catalog, m_nRootObject)) return m_sourceLayers;
    HeldText& properties = m_sourceLayers.properties;
    // The catalog is the holder by default, and ResolvedValue replaces it only when /OCProperties
    // is an indirect reference.
    properties.holder = catalog.nObjectNumber;
    properties.holderGeneration = catalog.nGeneration;
    properties.text = ResolvedValue(pdfsyntax::DictionaryValue(ReadObjectText(catalog), "/OCProperties"), properties);
    // An empty result from a failed lookup also lands here, so present stays unset and the source
    // counts as having no layers.
    if (!IsDictionary(properties.text)) {
        properties = HeldText();
        return m_sourceLayers;
    }
    m_sourceLayers.present = true;

    // This is a scratch copy: /OCGs is kept only as text, and its holder is dropped.
    HeldText where = properties;
    m_sourceLayers.groups = ResolvedValue(pdfsyntax::DictionaryValue(properties.text, "/OCGs"), where);
    HeldText& config = m_sourceLayers.config;
    // A direct /D inherits the holder of /OCProperties, while an indirect one gets its own holder.
    config = properties;
    config.text = ResolvedValue(pdfsyntax::DictionaryValue(properties.text, "/D"), config);
    if (!IsDictionary(config.text)) {
        config = HeldText();
        return m_sourceLayers;
    }
    HeldText& order = m_sourceLayers.order;
    order = config;
    order.text = ResolvedValue(pdfsyntax::DictionaryValue(config.text, "/Order"), order);
    // /Order is kept only as a bracketed array, because RecordSourceLayers strips its first and
    // last characters without checking them.
    if (order.text.size() < 2 || order.text.front() != '[' || order.text.back() != ']') order = HeldText();

    auto groupsOf = [&](const char* key) {
        HeldText list = config;
        return pdfsyntax::ReferencesIn(ResolvedValue(pdfsyntax::DictionaryValue(config.text, key), list));
    };
    std::vector<int32_t>& off = m_sourceLayers.offGroups;
    // For example, with groups 5, 6 and 7, /BaseState /OFF and /ON [6 0 R], offGroups becomes 5
    // and 7. Only object numbers are stored, not generations.
    if (pdfsyntax::DictionaryValue(config.text, "/BaseState") == "/OFF") {
        // Every group is off but those that /ON names.
        std::unordered_set<int32_t> on;
        for (const pdfsyntax::Reference& ref : groupsOf("/ON")) on.insert(ref.number);
        for (const pdfsyntax::Reference& ref : pdfsyntax::ReferencesIn(m_sourceLayers.groups))
            if (!on.count(ref.number)) off.push_back(ref.number);
    } else {
        for (const pdfsyntax::Reference& ref : groupsOf("/OFF")) off.push_back(ref.number);
    }
    return m_sourceLayers;
}

// Returns false only when copying or collecting a referenced object fails. `taken` reports whether
// this call brought the layers in.
bool CPdfWriter::TakeInSourceLayers(bool merge, bool& taken) {
    taken = false;
    const SourceLayersInfo& source = ReadSourceLayers();
    if (!source.present) return true;
    // A split part takes a source's layers once. A merged file takes them
    // again under each new renumbering map of the source (a page written
    // twice starts one): its pages then name new copies of the groups.
    bool needed = !m_outputLayers.sources.count(source.opening);
    if (merge) {
        for (const pdfsyntax::Reference& ref : pdfsyntax::ReferencesIn(source.groups)) {
            int32_t number = 0;
            // Once `needed` is true, the || short-circuits, so LookUpNewNumber is not called for
            // the remaining groups.
            needed = needed || !LookUpNewNumber(ref.number, number) || !m_outputLayers.groupSet.count(number);
        }
    }
    if (!needed) return true;

    // What the output's entry names: a split part's is the source's whole
    // dictionary; a merged file's the groups, /Order and the rest of /D.
    std::string named = source.properties.text;
    if (merge) {
        named = source.groups + ' ' + source.order.text;
        for (const auto& entry : OtherConfigEntries(source.config.text)) named += ' ' + entry.second;
    }
    for (const pdfsyntax::Reference& ref : pdfsyntax::ReferencesIn(named)) {
        ST_OBJECT_INFO entry;
        // Missing objects and page objects are never copied. A split part records them in
        // m_unheldReferences.
        if (!FindReadableObject(entry, ref.number, ref.generation) || IsPageObject(ref.number)) {
            if (!merge) m_unheldReferences.insert(ref.number);
            continue;
        }
        // Objects already collected or written are skipped so that they are not emitted twice.
        if (IsCollected(entry) || IsWritten(entry)) continue;
        if (!(merge ? CollectPageObjects(entry) : CopyPageObjects(entry))) return false;
    }
    // The source is marked as taken only after every referenced object succeeded. An earlier
    // return false leaves it unmarked and `taken` false.
    m_outputLayers.sources.insert(source.opening);
    taken = true;
    return true;
}

// Strings are decrypted under the number of the object that holds them, so the writer's decrypt
// object is swapped to the piece's holder for the call and then restored.
std::string CPdfWriter::DecryptedText(const HeldText& piece) {
    std::string text = piece.text;
    const int32_t object = m_nDecryptObject, generation = m_nDecryptGeneration;
    m_nDecryptObject = piece.holder;
    m_nDecryptGeneration = piece.holderGeneration;
    BeginObjectStrings();
    DecryptObjectStrings(text, true);
    m_nDecryptObject = object;
    m_nDecryptGeneration = generation;
    return text;
}

void CPdfWriter::RecordSourceLayers(bool taken, bool merge) {
    if (!taken) return;
    const SourceLayersInfo& source = m_sourceLayers;
    OutputLayersInfo& output = m_outputLayers;
    if (!merge) {
        // A split part keeps the source's numbers: its dictionary stays as written.
        output.present = true;
        // The decrypted dictionary is emitted verbatim by LayersCatalogEntry.
        output.properties = DecryptedText(source.properties);
        return;
    }

    std::vector<int32_t> groups;
    bool anyNew = false;
    for (const pdfsyntax::Reference& ref : pdfsyntax::ReferencesIn(source.groups)) {
        int32_t number = 0;
        // Groups with no new number are left out of the output.
        if (!LookUpNewNumber(ref.number, number)) continue;
        groups.push_back(number);
        if (!output.groupSet.count(number)) anyNew = true;
    }
    // The same source again under the same numbers: its layers are there.
    if (output.present && !anyNew) return;
    output.present = true;
    for (int32_t number : groups)
        if (output.groupSet.insert(number).second) output.groups.push_back(number);
    for (int32_t old : source.offGroups) {
        int32_t number = 0;
        if (LookUpNewNumber(old, number) && output.offSet.insert(number).second) output.off.push_back(number);
    }
    if (!source.order.text.empty()) {
        output.hasOrder = true;
        const std::string order = RenumberedText(DecryptedText(source.order));
        // For example, "[ 1 0 R 2 0 R ]" gives " 1 0 R 2 0 R ", which is appended after a space to
        // the items from earlier sources.
        const std::string items = order.substr(1, order.size() - 2);
        if (!output.order.empty()) output.order += ' ';
        output.order += items;
    }
    if (!source.config.text.empty()) {
        for (const auto& [key, value] : OtherConfigEntries(DecryptedText(source.config))) {
            bool known = false;
            // The first source that supplies a key wins, and later values for the same key are
            // dropped.
            for (const auto& entry : output.configEntries) known = known || entry.first == key;
            if (!known) output.configEntries.emplace_back(key, RenumberedText(value));
        }
    }
}

std::string CPdfWriter::LayersCatalogEntry() const {
    const OutputLayersInfo& layers = m_outputLayers;
    if (!layers.present) return std::string();
    // A split part's stored dictionary takes precedence over all merged fields.
    if (!layers.properties.empty()) return "/OCProperties " + layers.properties + " \r";
    std::string entry = "/OCProperties << /OCGs [ ";
    // Every group is written with generation 0.
    for (int32_t group : layers.groups) entry += std::to_string(group) + " 0 R ";
    entry += "] /D << ";
    if (layers.hasOrder) entry += "/Order [ " + layers.order + " ] ";
    if (!layers.off.empty()) {
        entry += "/OFF [ ";
        for (int32_t group : layers.off) entry += std::to_string(group) + " 0 R ";
        entry += "] ";
    }
    // No /BaseState or /ON is written, so groups not listed in /OFF take the configuration's
    // default state.
    for (const auto& [key, value] : layers.configEntries) entry += key + ' ' + value + ' ';
    entry += ">> >> \r";
    return entry;
}
