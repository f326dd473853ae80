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

// Reads the references of a root /Kids array token by token, fed the bytes of
// the source in order (each position once, however the windows overlap): any
// run of white space, and comments or strings (bytes not fed), part tokens,
// so "3 0 R" may be written with its tokens on separate lines or with
// comments between them.
class KidTokens {
public:
    // The number of the kid whose "N G R" ends before the byte at source
    // offset `at`; -1 when none does. Positions fed before are passed by;
    // a position after a gap (bytes not fed) starts a new token.
    int64_t Feed(int64_t at, char c) {
        if (at < m_fedTo) return -1;
        int64_t kid = at > m_fedTo && m_fedTo >= 0 ? EndToken() : -1;
        m_fedTo = at + 1;
        if (pdfchars::IsRegular(c)) {
            if (m_token.size() < kLongest) m_token += c;
            else m_tooLong = true;
            return kid;
        }
        const int64_t ended = EndToken();
        if (ended >= 0) kid = ended;
        if (!pdfchars::IsPdfWhiteSpace(c)) Push(false, 0);  // a delimiter is a token of its own
        return kid;
    }

private:
    int64_t EndToken() {
        if (m_token.empty() && !m_tooLong) return -1;
        int64_t kid = -1;
        const bool digits = !m_tooLong && std::all_of(m_token.begin(), m_token.end(), IsDigit);
        if (!m_tooLong && m_token == "R" && m_isNumber[0] && m_isNumber[1]) {
            kid = m_numbers[0];
            Push(false, 0);
            Push(false, 0);
        } else {
            int64_t value = 0;
            // A number too large for 32 bits names no object: it saturates.
            if (digits)
                for (char d : m_token) value = std::min<int64_t>(value * 10 + (d - '0'), INT32_MAX);
            Push(digits, value);
        }
        m_token.clear();
        m_tooLong = false;
        return kid;
    }
    void Push(bool number, int64_t value) {
        m_isNumber[0] = m_isNumber[1];
        m_numbers[0] = m_numbers[1];
        m_isNumber[1] = number;
        m_numbers[1] = value;
    }

    static constexpr size_t kLongest = 16;
    int64_t m_fedTo = -1;
    std::string m_token;
    bool m_tooLong = false;
    bool m_isNumber[2] = {false, false};
    int64_t m_numbers[2] = {0, 0};
};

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
    // The root's /Kids array, read token by token.
    KidTokens kidTokens;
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
    if (!KeepGoing()) return FailAborted();
    // The catalog's own /Pages key, its reference read by the syntax: any
    // white space and comments may part the key and the reference's tokens,
    // and a "Pages" in a string, a comment or another dictionary names no node.
    const std::string pages = pdfsyntax::DictionaryValue(
        std::string_view(catalogWindow, static_cast<size_t>(std::max<int32_t>(catalogLength, 0))), "/Pages");
    pdfsyntax::Reference ref;
    if (!pdfsyntax::IsLoneReference(pages, ref) || m_objectIndex.count(ref.number) == 0) return false;
    ST_OBJECT_INFO entry;
    FindObjectEntry(entry, ref.number);
    rootNumber = static_cast<uint32_t>(ref.number);
    rootOffset = entry.bFree ? 0 : entry.nOffset;
    return true;
}

void CPdfHandler::CollectRootKid(PageWalk& walk, uint32_t kid) {
    if (HasNode(kid)) walk.rootKids.push_back(kid);
}

bool CPdfHandler::RootKidsEndAt(PageWalk& walk, const char* window, int32_t length, int32_t pos,
                                int64_t windowOffset, int32_t& lastReference) {
    if (const int64_t kid = walk.kidTokens.Feed(windowOffset + pos, window[pos]); kid >= 0) {
        CollectRootKid(walk, static_cast<uint32_t>(kid));
        lastReference = pos - 2;  // the next window starts just after this byte
    }
    if (window[pos] == ']') {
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
    // Comments (and strings) part tokens like white space: an 'R' in them
    // ends no reference and their digits are no number.
    TextSkipper syntax;
    std::string reference;
    for (int32_t i = 0; i < length; ++i) {
        const bool inSyntax = syntax.Take(text[i]);
        if (!inSyntax) {
            reference += ' ';
            continue;
        }
        reference += text[i];
        if (text[i] != 'R') continue;
        std::string_view token(reference);
        size_t b = 0;
        while (b < token.size() && pdfchars::IsPdfWhiteSpace(token[b])) ++b;
        token.remove_prefix(b);
        const size_t blank = token.find(' ');
        numbers.push_back(static_cast<uint32_t>(
            platform::ReadInt32(blank == std::string_view::npos ? token : token.substr(0, blank))));
        reference.clear();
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
