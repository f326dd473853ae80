// CPdfHandler: the page tree walk that fills the page list.
#include <algorithm>
#include <unordered_map>

#include "engine/PdfHandler.h"
#include "engine/PdfLexer.h"
#include "engine/PdfObjectSyntax.h"
#include "platform/core/Text.h"

namespace {

// A tree whose /Kids holds a page's dictionary in place of a reference to it:
// the format has every page an object of its own, which a part or a merged
// file must name.
const char16_t kInlinePageText[] =
    u"The PDF file is damaged: its page tree holds a page that is not an object of its own.";

}  // namespace

int32_t CPdfHandler::LoadPageList() {
    for (const ST_TRAILER& trailer : m_lstTrailers) {
        if (trailer.nRoot != 0) {
            m_nRootObject = trailer.nRoot;
            break;
        }
    }
    m_strMediaBox.clear();
    m_nResourcesObject = 0;
    ForgetMissingObject();

    WalkPageTree();
    auto fail = [this](const std::u16string& text) {
        m_lstPages.clear();
        m_pageInherited.clear();
        FailWith(text);
        return 0;
    };
    if (m_file.ChangedWhileRead()) {  // a page list read partly from zeros is not the file's
        m_lstPages.clear();
        m_pageInherited.clear();
        FailChangedSource();
        return 0;
    }
    // A node of the tree (or the catalog) that the source holds nowhere: the
    // list would lack the pages below it.
    if (MissingObject() != 0) return fail(MissingObjectText(MissingObject()));
    if (m_bInlinePage) return fail(kInlinePageText);
    return static_cast<int32_t>(m_lstPages.size());
}

// What one walk of the page tree carries from step to step: the work list,
// the sets of attributes that nodes hand down, and the node being read.
struct CPdfHandler::PageWalk {
    PageWorkList workList;
    // What the nodes hand down: the root's attributes are set 0; an
    // intermediate node that holds some of its own starts a set of them over
    // its parent's, so each page finds every attribute at its nearest ancestor.
    std::vector<pdfsyntax::InheritableEntries> attributeSets;
    std::unordered_map<std::string, uint32_t> textIndex{{std::string(), 0}};
    // Which inheritable keys each page holds itself, one bit a key: only
    // whether it holds them matters here, and a large tree has many pages.
    std::unordered_map<uint32_t, uint8_t> pageOwn;
    SourceObject object;  // the node being read
};

// What reading one node found.
struct CPdfHandler::NodeRead {
    bool intermediate = false;  // it has /Kids of its own
    std::vector<uint32_t> kids;
    pdfsyntax::InheritableEntries own;
};

bool CPdfHandler::WalkPageTree() {
    m_bInlinePage = false;
    if (!KeepGoing()) return FailAborted();
    // The catalog's own /Pages key, its reference read by the format's
    // tokens: any white space and comments may part the key and the
    // reference's tokens, and a "Pages" in a string, a comment, a name or
    // another dictionary names no node.
    ST_OBJECT_INFO catalogEntry;
    SourceObject catalog;
    if (!FindReadableObject(catalogEntry, m_nRootObject) || ReadSourceObject(catalogEntry, catalog) == ObjectRead::NoHeader)
        return false;
    const pdfsyntax::OwnEntry* pages = catalog.Entry("/Pages");
    pdfsyntax::Reference ref;
    ST_OBJECT_INFO rootEntry;
    if (!pages || !pdfsyntax::IsLoneReference(catalog.EntryValue(*pages), ref) ||
        !FindReadableObject(rootEntry, ref.number, ref.generation))
        return false;

    PageWalk walk;
    const uint32_t rootNumber = static_cast<uint32_t>(ref.number);
    walk.workList.MarkExpanded(rootNumber);
    NodeRead root;
    if (!ReadNode(walk, rootEntry, root)) return false;
    ReadInheritedAttributes(walk.object);
    walk.attributeSets.push_back(root.own);
    if (m_bInlinePage) return false;

    // The walk, depth first.
    walk.workList.InsertAtHead(root.kids, 0);
    if (walk.workList.Empty()) return false;
    return WalkNodes(walk);
}

bool CPdfHandler::ReadNode(PageWalk& walk, const ST_OBJECT_INFO& entry, NodeRead& node) {
    if (!KeepGoing()) return FailAborted();
    node = NodeRead();
    SourceObject& object = walk.object;
    // A node that the file breaks off gives what it holds up to there.
    if (ReadSourceObject(entry, object, false) == ObjectRead::NoHeader) return true;
    // One pass over the node's own keys: the first of each counts.
    const pdfsyntax::OwnEntry* kids = nullptr;
    for (const pdfsyntax::OwnEntry& own : object.layout.value.entries) {
        const std::string_view key = object.text.substr(own.keyStart, own.keyEnd - own.keyStart);
        if (key == "/Kids") {
            if (!kids) kids = &own;
            continue;
        }
        for (int k = 0; k < pdfsyntax::INHERIT_COUNT; ++k) {
            if (node.own.has[k] || own.valueStart == own.valueEnd || key != pdfsyntax::InheritableKeyName(k)) continue;
            node.own.has[k] = true;
            node.own.value[k].assign(object.EntryValue(own));
        }
    }
    if (kids) {
        node.intermediate = true;
        ReadKids(walk, object, *kids, node);
    }
    return true;
}

void CPdfHandler::ReadKids(PageWalk& walk, const SourceObject& object, const pdfsyntax::OwnEntry& kids,
                           NodeRead& node) {
    std::string_view list = object.EntryValue(kids);
    // Where the array stands in the source, so that an array that several
    // nodes name is read once.
    int64_t at = object.offset + static_cast<int64_t>(kids.valueStart);
    // An array object: /Kids N G R.
    pdfsyntax::Reference ref;
    ST_OBJECT_INFO entry;
    SourceObject array;
    if (pdfsyntax::IsLoneReference(list, ref)) {
        if (!FindReadableObject(entry, ref.number, ref.generation) || ReadSourceObject(entry, array) != ObjectRead::Read)
            return;
        list = array.Value();
        at = array.offset + static_cast<int64_t>(array.layout.value.start);
    }
    if (list.empty() || list.front() != '[' || !walk.workList.ClaimKidsArray(at)) return;
    // The array's own items: references to the kids. A dictionary written in
    // their place is a page that is not an object of its own.
    pdfsyntax::TokenReader tokens(list);
    int depth = 0;
    for (;;) {
        const pdfsyntax::Token& token = tokens.Take();
        if (token.kind == pdfsyntax::TokenKind::End) return;
        switch (token.kind) {
            case pdfsyntax::TokenKind::OpenArray:
                ++depth;
                break;
            case pdfsyntax::TokenKind::CloseArray:
                if (--depth <= 0) return;
                break;
            case pdfsyntax::TokenKind::OpenDict:
                if (depth == 1) m_bInlinePage = true;
                ++depth;
                break;
            case pdfsyntax::TokenKind::CloseDict:
                --depth;
                break;
            case pdfsyntax::TokenKind::Integer: {
                int32_t number = 0, generation = 0;
                size_t end = 0;
                if (tokens.TakeReferenceAfter(token, number, generation, end) && depth == 1 &&
                    HasNode(number, generation))
                    node.kids.push_back(static_cast<uint32_t>(number));
                break;
            }
            default:
                break;
        }
    }
}

bool CPdfHandler::WalkNodes(PageWalk& walk) {
    while (!walk.workList.Empty()) {
        if (!KeepGoing()) return FailAborted();
        const PageWorkList::Entry head = walk.workList.TakeHead();
        const uint32_t number = head.number;
        ST_OBJECT_INFO entry;
        FindObjectEntry(entry, static_cast<int32_t>(number));
        // A number found to be a page before is listed again without reading it.
        if (!walk.workList.IsPage(number)) {
            if (walk.workList.IsExpanded(number)) continue;
            NodeRead node;
            if (!ReadNode(walk, entry, node)) return false;
            if (m_bInlinePage) return false;
            if (node.intermediate) {
                ExpandNode(walk, number, node, head.attributes);
                continue;
            }
            walk.workList.MarkPage(number);
            uint8_t held = 0;
            for (int k = 0; k < pdfsyntax::INHERIT_COUNT; ++k)
                if (node.own.has[k]) held |= static_cast<uint8_t>(1u << k);
            walk.pageOwn[number] = held;
        }
        ListPage(walk, number, entry.nOffset, head.attributes);
    }
    return true;
}

void CPdfHandler::ExpandNode(PageWalk& walk, uint32_t number, const NodeRead& node, uint32_t attributes) {
    walk.workList.MarkExpanded(number);
    const pdfsyntax::InheritableEntries& own = node.own;
    if (std::find(std::begin(own.has), std::end(own.has), true) != std::end(own.has)) {
        pdfsyntax::InheritableEntries merged = walk.attributeSets[attributes];
        for (int k = 0; k < pdfsyntax::INHERIT_COUNT; ++k) {
            if (!own.has[k]) continue;
            merged.has[k] = true;
            merged.value[k] = own.value[k];
        }
        walk.attributeSets.push_back(std::move(merged));
        attributes = static_cast<uint32_t>(walk.attributeSets.size() - 1);
    }
    walk.workList.InsertAtHead(node.kids, attributes);
}

void CPdfHandler::ListPage(PageWalk& walk, uint32_t number, int64_t offset, uint32_t attributes) {
    // The attributes that the page does not hold itself, from its nearest ancestor.
    std::string inherited;
    const pdfsyntax::InheritableEntries& handed = walk.attributeSets[attributes];
    const uint8_t held = walk.pageOwn[number];
    for (int k = 0; k < pdfsyntax::INHERIT_COUNT; ++k) {
        if (handed.has[k] && !(held & (1u << k)))
            inherited += std::string(pdfsyntax::InheritableKeyName(k)) + " " + handed.value[k];
    }
    auto text = walk.textIndex.emplace(inherited, static_cast<uint32_t>(m_inheritedTexts.size()));
    if (text.second) m_inheritedTexts.push_back(inherited);

    ST_OBJECT_INFO entry;
    FindObjectEntry(entry, static_cast<int32_t>(number));
    entry.nObjectNumber = static_cast<int32_t>(number);
    entry.nGeneration = entry.bFree ? 0 : entry.nGeneration;
    entry.nOffset = offset;
    m_lstPages.push_back(entry);
    m_pageInherited.push_back(text.first->second);
}

void CPdfHandler::ReadInheritedAttributes(const SourceObject& root) {
    // The root's first /MediaBox, up to its closing bracket, as written; and
    // the number of the first reference at or after its first /Resources,
    // which ends the reading (a /MediaBox after it is not taken).
    const std::string_view text = root.text.substr(0, root.TextEnd());
    pdfsyntax::TokenReader tokens(text, root.layout.value.start);
    bool mediaBoxTaken = false;
    for (pdfsyntax::Token token = tokens.Take(); token.kind != pdfsyntax::TokenKind::End; token = tokens.Take()) {
        if (tokens.Is(token, "/Resources")) {
            for (pdfsyntax::Token next = tokens.Take(); next.kind != pdfsyntax::TokenKind::End; next = tokens.Take()) {
                int32_t number = 0, generation = 0;
                size_t end = 0;
                if (tokens.TakeReferenceAfter(next, number, generation, end)) {
                    m_nResourcesObject = number;
                    return;
                }
            }
            return;
        }
        if (!mediaBoxTaken && tokens.Is(token, "/MediaBox")) {
            for (pdfsyntax::Token next = tokens.Take(); next.kind != pdfsyntax::TokenKind::End; next = tokens.Take()) {
                if (next.kind != pdfsyntax::TokenKind::CloseArray) continue;
                m_strMediaBox = platform::WidenBytes(text.substr(token.end, next.end - token.end));
                mediaBoxTaken = true;
                break;
            }
        }
    }
}
