// CPdfHandler: the page tree walk that fills the page list.
#include <algorithm>
#include <cstring>

#include <unordered_map>

#include "engine/PdfHandler.h"
#include "engine/PdfChars.h"
#include "engine/PdfObjectSyntax.h"
#include "engine/PdfTextSkipper.h"
#include "engine/SourceWindow.h"
#include "platform/core/Text.h"

namespace {

using pdfchars::IsDigit;

// The least that one read asks for while a scan slides through a long node.
constexpr int64_t kSlidingReadAhead = int64_t{1} << 20;

// The number of a kid "N G R" whose generation is not written "0" (those are
// found at their "0 R"), when its R stands at pos; -1 otherwise.
int32_t OtherGenerationKidAt(const char* window, int32_t length, int32_t pos) {
    pdfsyntax::Reference ref;
    if (window[pos] != 'R' || !pdfsyntax::ReferenceEndingAt(window, length, pos, ref)) return -1;
    if (pos >= 2 && window[pos - 2] == '0' && !IsDigit(window[pos - 3 < 0 ? 0 : pos - 3])) return -1;
    return ref.number;
}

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

    SourceWindow catalog(m_file);
    ST_OBJECT_INFO catalogEntry;
    if (FindReadableObject(catalogEntry, m_nRootObject)) {
        catalog.ResetWithin(catalogEntry.nOffset, kWindowSize, m_nFileLength);
        catalog.EnsureAll();
    }
    WalkPageTree(catalog.Data(), catalog.Length());
    if (m_file.ChangedWhileRead()) {  // a page list read partly from zeros is not the file's
        m_lstPages.clear();
        m_pageInherited.clear();
        FailChangedSource();
        return 0;
    }
    // A node of the tree (or the catalog) that the source holds nowhere: the
    // list would lack the pages below it.
    if (MissingObject() != 0) {
        m_lstPages.clear();
        m_pageInherited.clear();
        FailWith(MissingObjectText(MissingObject()));
        return 0;
    }
    return static_cast<int32_t>(m_lstPages.size());
}

// What one walk of the page tree carries from step to step: the work list,
// the sets of attributes that nodes hand down, and the node being read.
struct CPdfHandler::PageWalk {
    explicit PageWalk(const platform::ReadOnlyFile& file) : node(file, SourceWindow::kWindowReadAhead) {}

    PageWorkList workList;
    // The root's kids that have a node to read, in the order found.
    std::vector<uint32_t> rootKids;
    // What the nodes hand down: the root's attributes are set 0; an
    // intermediate node that holds some of its own starts a set of them over
    // its parent's, so each page finds every attribute at its nearest ancestor.
    std::vector<pdfsyntax::InheritableEntries> attributeSets;
    std::unordered_map<std::string, uint32_t> textIndex{{std::string(), 0}};
    // Which inheritable keys each page holds itself, one bit a key: only
    // whether it holds them matters here, and a large tree has many pages.
    std::unordered_map<uint32_t, uint8_t> pageOwn;
    // The node that the walk read last (see ReadNodeKind).
    SourceWindow node;
};

bool CPdfHandler::WalkPageTree(const char* catalogWindow, int32_t catalogLength) {
    uint32_t rootNumber = 0;
    int64_t rootOffset = 0;
    if (!FindPagesRoot(catalogWindow, catalogLength, rootNumber, rootOffset)) return false;
    if (rootOffset <= 0 || rootOffset >= m_nFileLength) return false;

    PageWalk walk(m_file);
    walk.workList.MarkExpanded(rootNumber);
    if (!ReadRootNode(walk, rootOffset)) return false;

    // The walk, depth first.
    walk.workList.InsertAtHead(walk.rootKids, 0);
    walk.rootKids = std::vector<uint32_t>();
    if (walk.workList.Empty()) return false;
    return WalkNodes(walk);
}

bool CPdfHandler::FindPagesRoot(const char* catalogWindow, int32_t catalogLength, uint32_t& rootNumber,
                                int64_t& rootOffset) {
    bool rootFound = false;
    // nextBlank[i]: position of the first blank at or after i (catalogLength when none).
    std::vector<int32_t> nextBlank(static_cast<size_t>(catalogLength) + 1, catalogLength);
    for (int32_t i = catalogLength - 1; i >= 0; --i)
        nextBlank[static_cast<size_t>(i)] = catalogWindow[i] == ' ' ? i : nextBlank[static_cast<size_t>(i) + 1];
    const int32_t pagesLength = m_Keywords[KW_PAGES].nLength;
    TextSkipper text;  // a "Pages" inside a string names no node
    for (int32_t k = 0; k < catalogLength && !rootFound; ++k) {
        if (!KeepGoing()) return FailAborted();
        if (!text.Take(catalogWindow[k]) || !KeywordAt(catalogWindow, catalogLength, k, KW_PAGES)) continue;
        // Candidates run from k + 6 up to each following blank in turn. A
        // candidate is read as a number the way atoi reads it, so only two
        // values can come out: 0 for a candidate that ends before the digits,
        // and the whole number for every candidate that ends after them.
        const int32_t start = k + pagesLength + 1;
        if (start >= catalogLength) continue;
        int32_t digits = start;
        while (digits < catalogLength && pdfchars::IsCSpace(catalogWindow[digits])) ++digits;
        if (digits < catalogLength && (catalogWindow[digits] == '+' || catalogWindow[digits] == '-')) ++digits;
        int32_t digitsEnd = digits;
        while (digitsEnd < catalogLength && IsDigit(catalogWindow[digitsEnd])) ++digitsEnd;
        const int32_t wholeNumber = platform::ReadInt32(
            std::string_view(catalogWindow + start, static_cast<size_t>(digitsEnd - start)));
        for (int32_t blank = nextBlank[static_cast<size_t>(start)]; blank < catalogLength;) {
            const int32_t candidate = blank > digits ? wholeNumber : 0;
            ST_OBJECT_INFO entry;
            if (m_objectIndex.count(candidate) != 0) {
                FindObjectEntry(entry, candidate);
                rootNumber = static_cast<uint32_t>(candidate);
                rootOffset = entry.bFree ? 0 : entry.nOffset;
                rootFound = true;
                break;
            }
            // The next candidate that can give another number.
            const int32_t after = blank > digits ? catalogLength : std::max(blank + 1, digitsEnd);
            blank = after < catalogLength ? nextBlank[static_cast<size_t>(after)] : catalogLength;
        }
    }
    return rootFound;
}

void CPdfHandler::CollectRootKid(PageWalk& walk, uint32_t kid) {
    if (HasNode(kid)) walk.rootKids.push_back(kid);
}

bool CPdfHandler::RootKidsEndAt(PageWalk& walk, const char* window, int32_t length, int32_t pos,
                                int64_t windowOffset, int32_t& lastReference) {
    if (KeywordAt(window, length, pos, KW_REF)) {
        CollectRootKid(walk, static_cast<uint32_t>(ParseNumberBefore(pos, window)));
        lastReference = pos;
    } else if (int32_t kid = OtherGenerationKidAt(window, length, pos); kid >= 0) {
        CollectRootKid(walk, static_cast<uint32_t>(kid));
        lastReference = pos - 2;
    } else if (window[pos] == ']') {
        walk.workList.ClaimKidsArray(windowOffset + pos);
        return true;
    }
    return false;
}

bool CPdfHandler::ReadRootNode(PageWalk& walk, int64_t rootOffset) {
    // Windows that start a few bytes apart as the scan of a long node
    // slides on are served from the bytes read for the first one.
    SourceWindow window(m_file, kSlidingReadAhead);
    window.ResetWithin(rootOffset, kWindowSize, m_nFileLength);
    const int32_t rootLength = window.EnsureAll();
    const char* root = window.Data();
    ReadInheritedAttributes(root, rootLength);
    walk.attributeSets.push_back(pdfsyntax::ReadInheritableEntries(root, rootLength));

    bool collecting = false;
    int32_t lastReference = -1;
    // The root node's text may go on in continuation windows: the syntax
    // test carries on through them.
    WindowedTextSkipper text(rootOffset);
    for (int32_t i = 0; i < rootLength;) {
        if (!text.IsSyntax(rootOffset + i, root, rootOffset)) {
            ++i;
            continue;
        }
        if (!collecting) {
            if (!KeepGoing()) return FailAborted();
            if (KeywordAt(root, rootLength, i, KW_ENDOBJ)) return true;
            if (KeywordAt(root, rootLength, i, KW_KIDS)) {
                collecting = true;
                i += m_Keywords[KW_KIDS].nLength;
                continue;
            }
        } else if (RootKidsEndAt(walk, root, rootLength, i, rootOffset, lastReference)) {
            return true;
        }
        ++i;
    }
    // The node goes on past the window: continuation windows start just
    // after the last reference collected, or 3 bytes after the previous
    // window's start.
    return ReadRootKidsPastWindow(walk, window, rootOffset + (lastReference >= 0 ? lastReference + 3 : 3), text);
}

bool CPdfHandler::ReadRootKidsPastWindow(PageWalk& walk, SourceWindow& window, int64_t windowStart,
                                         WindowedTextSkipper& text) {
    // Positions that an earlier continuation window has already tested with
    // every keyword fitting are not tested again: they hold none of the four
    // (or the window would have ended or collected there), so the result is
    // the same and a long run without references costs linear time instead
    // of one window per 3 bytes.
    int64_t testedUpTo = -1;  // absolute: positions before it are tested
    const int32_t longest = m_Keywords[KW_ENDOBJ].nLength;
    while (windowStart < m_nFileLength) {
        window.ResetWithin(windowStart, kWindowSize, m_nFileLength);
        const int32_t length = window.EnsureAll();
        const char* w = window.Data();
        if (length <= 0) break;
        int32_t lastInWindow = -1;
        int32_t i = static_cast<int32_t>(std::max<int64_t>(testedUpTo - windowStart, 0));
        while (i < length) {
            if (!KeepGoing()) return FailAborted();
            if (!text.IsSyntax(windowStart + i, w, windowStart)) {
                ++i;
                continue;
            }
            if (KeywordAt(w, length, i, KW_ENDOBJ)) return true;
            if (KeywordAt(w, length, i, KW_KIDS)) {
                i += m_Keywords[KW_KIDS].nLength;
                continue;
            }
            if (RootKidsEndAt(walk, w, length, i, windowStart, lastInWindow)) return true;
            ++i;
        }
        testedUpTo = windowStart + length - longest + 1;
        windowStart += lastInWindow >= 0 ? lastInWindow + 3 : 3;
    }
    return true;
}

bool CPdfHandler::WalkNodes(PageWalk& walk) {
    while (!walk.workList.Empty()) {
        if (!KeepGoing()) return FailAborted();
        const PageWorkList::Entry head = walk.workList.TakeHead();
        const uint32_t number = head.number;
        const int64_t offset = GetObjectOffset(static_cast<int32_t>(number));
        // A number found to be a page before is listed again without reading it.
        if (!walk.workList.IsPage(number)) {
            if (walk.workList.IsExpanded(number)) continue;
            bool intermediate = false;
            if (!ReadNodeKind(walk, offset, intermediate)) return false;
            if (intermediate) {
                if (!ExpandNode(walk, number, head.attributes)) return false;
                continue;
            }
            NotePageKeys(walk, number);
        }
        ListPage(walk, number, offset, head.attributes);
    }
    return true;
}

bool CPdfHandler::ReadNodeKind(PageWalk& walk, int64_t offset, bool& intermediate) {
    SourceWindow& node = walk.node;
    node.ResetWithin(offset, kWindowSize, m_nFileLength);
    intermediate = false;
    TextSkipper text;  // a "Kids" inside a string makes no node of a page
    for (int32_t i = 0; i < node.Length(); ++i) {
        if (!KeepGoing()) return FailAborted();
        node.EnsureAt(i);
        const char c = node.Data()[i];
        if (!text.Take(c)) continue;
        if (c == 'K' && KeywordAt(node.Data(), node.Loaded(), i, KW_KIDS)) {
            intermediate = true;
            break;
        }
        if (c == 'e' && KeywordAt(node.Data(), node.Loaded(), i, KW_ENDOBJ)) break;
    }
    return true;
}

bool CPdfHandler::ExpandNode(PageWalk& walk, uint32_t number, uint32_t attributes) {
    SourceWindow& node = walk.node;
    walk.workList.MarkExpanded(number);
    node.EnsureAll();
    const pdfsyntax::InheritableEntries own = pdfsyntax::ReadInheritableEntries(node.Data(), node.Length());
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
    return AppendKids(node.Data(), node.Length(), node.Offset(), walk.workList, attributes);
}

void CPdfHandler::NotePageKeys(PageWalk& walk, uint32_t number) {
    walk.workList.MarkPage(number);
    // The page's own keys, read up to its "endobj" (as far as the scan loaded).
    const pdfsyntax::InheritableEntries own = pdfsyntax::ReadInheritableEntries(walk.node.Data(), walk.node.Loaded());
    uint8_t held = 0;
    for (int k = 0; k < pdfsyntax::INHERIT_COUNT; ++k)
        if (own.has[k]) held |= static_cast<uint8_t>(1u << k);
    walk.pageOwn[number] = held;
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

void CPdfHandler::QueueKids(const std::vector<uint32_t>& kids, PageWorkList& workList, uint32_t attributes) {
    std::vector<uint32_t> withNodes;
    withNodes.reserve(kids.size());
    for (uint32_t kid : kids)
        if (HasNode(kid)) withNodes.push_back(kid);
    workList.InsertAtHead(withNodes, attributes);
}

bool CPdfHandler::AppendKids(const char* nodeWindow, int32_t nodeLength, int64_t windowOffset, PageWorkList& workList,
                             uint32_t attributes) {
    if (!KeepGoing()) return FailAborted();
    // The first "Kids", then the first '[' after it and the first ']' after
    // that, all in the syntax (not inside strings or comments).
    TextSkipper text;
    int32_t open = -1, close = -1;
    bool kidsFound = false;
    for (int32_t i = 0; i < nodeLength && close < 0; ++i) {
        if (!text.Take(nodeWindow[i])) continue;
        if (!kidsFound) {
            if (KeywordAt(nodeWindow, nodeLength, i, KW_KIDS)) {
                kidsFound = true;
                i += m_Keywords[KW_KIDS].nLength - 1;
            }
        } else if (open < 0) {
            if (nodeWindow[i] == '[') open = i;
        } else if (nodeWindow[i] == ']') {
            close = i;
        }
    }
    // A "Kids" without a closed array after it: no later one can have one
    // either, since every '[' after it comes later still, with no ']' behind it.
    if (close < 0) return true;
    // The same array read again through another node number adds nothing.
    if (!workList.ClaimKidsArray(windowOffset + close)) return true;
    std::vector<uint32_t> kids;
    ParseReferenceList(kids, nodeWindow + open + 1, close - open - 1);
    QueueKids(kids, workList, attributes);
    return true;
}

void CPdfHandler::ParseReferenceList(std::vector<uint32_t>& numbers, const char* text, int32_t length) {
    int32_t start = 0;
    for (int32_t i = 0; i < length; ++i) {
        if (text[i] != 'R') continue;
        std::string_view reference(text + start, static_cast<size_t>(i + 1 - start));
        size_t b = 0;
        while (b < reference.size() && pdfchars::IsCSpace(reference[b])) ++b;
        reference.remove_prefix(b);
        const size_t blank = reference.find(' ');
        numbers.push_back(static_cast<uint32_t>(
            platform::ReadInt32(blank == std::string_view::npos ? reference : reference.substr(0, blank))));
        start = i + 1;
    }
}

void CPdfHandler::ReadInheritedAttributes(const char* rootWindow, int32_t rootLength) {
    bool resourcesTaken = false;
    bool mediaBoxTaken = false;
    bool noReferenceLeft = false;  // no "0 R" at or after the last /Resources tried
    bool noBracketLeft = false;    // no ']' after the last /MediaBox tried
    TextSkipper text;              // keys and references inside strings count for nothing
    for (int32_t i = 0; i < rootLength; ++i) {
        if (!text.Take(rootWindow[i])) continue;
        if (!noReferenceLeft && KeywordAt(rootWindow, rootLength, i, KW_RESOURCES)) {
            TextSkipper value;
            for (int32_t r = i; r < rootLength; ++r) {
                if (value.Take(rootWindow[r]) && KeywordAt(rootWindow, rootLength, r, KW_REF)) {
                    m_nResourcesObject = ParseNumberBefore(r, rootWindow);
                    resourcesTaken = true;
                    break;
                }
            }
            noReferenceLeft = !resourcesTaken;
        }
        if (!mediaBoxTaken && !noBracketLeft && KeywordAt(rootWindow, rootLength, i, KW_MEDIABOX)) {
            const int32_t valueStart = i + m_Keywords[KW_MEDIABOX].nLength;
            const char* close = std::find(rootWindow + valueStart, rootWindow + rootLength, ']');
            if (close == rootWindow + rootLength) {
                noBracketLeft = true;
            } else {
                const int32_t closePos = static_cast<int32_t>(close - rootWindow);
                m_strMediaBox = platform::WidenBytes(
                    std::string_view(rootWindow + valueStart, static_cast<size_t>(closePos + 1 - valueStart)));
                mediaBoxTaken = true;
                i = closePos;
            }
        }
        if (KeywordAt(rootWindow, rootLength, i, KW_ENDOBJ)) return;
        if (resourcesTaken) return;
    }
}
