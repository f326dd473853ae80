// The engine's reader: one source PDF file, its trailers, cross-reference
// entries and page list, the keyword table, the last-error text and the
// keep-going flag.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/EngineTypes.h"
#include "engine/ObjectHeaderScan.h"
#include "engine/PdfObjectLayout.h"
#include "platform/core/Files.h"

class PdfWriterOwner;
class SourceWindow;

// Indexes into the keyword table, in table order.
enum KeywordIndex : int {
    KW_TRAILER = 0,
    KW_STARTXREF,
    KW_PARENT,
    KW_ENDOBJ,
    KW_KIDS,
    KW_PAGES,
    KW_STREAM,
    KW_ENDSTREAM,
    KW_REF,        // "0 R"
    KW_OBJ_GEN0,   // "0 obj"
    KW_OBJ_GEN1,   // "1 obj"
    KW_RESOURCES,
    KW_MEDIABOX,
    KW_COUNT
};

// Windows of the source are never longer than this.
inline constexpr int32_t kWindowSize = 65535;
// The last trailer is looked for in this many bytes at the end of the source.
inline constexpr int32_t kTailSize = 1024;
// Offsets are 32-bit signed values: sources must be smaller than this.
inline constexpr int64_t kMaxSourceLength = INT64_C(0x80000000);

// The texts of an abort: the page steps (the page walk, the page loops and
// their closures) end theirs with a full stop; the decryption set-up and the
// steps that number, copy and finish an output end theirs without one.
inline constexpr char16_t kAbortedText[] = u"Operation aborted.";
inline constexpr char16_t kAbortedWritingText[] = u"Operation aborted";

// Followed by a path: a file that the engine could not read or write as it
// must, a source that changed while it was read among them.
inline constexpr char16_t kCannotAccessText[] = u"Cannot access file: ";

// The page walk's work list: object numbers of page-tree nodes still to read,
// taken from the head; a node's kids go in directly behind it. It also
// remembers, for one walk, which numbers were found to be pages and which
// intermediate nodes (and which /Kids arrays, by the file position of their
// opening bracket) were expanded: a page named twice is listed twice without
// being read again, while a node that is its own descendant, or a /Kids array
// that several node numbers point into, is expanded once, so the walk always
// ends and its lists stay within the size of the source.
// Each entry also carries the attributes that its ancestors hand down, as an
// index into the walk's list of attribute sets.
class PageWorkList {
public:
    struct Entry {
        uint32_t number;
        uint32_t attributes;
    };
    bool Empty() const { return m_reversed.empty(); }
    Entry TakeHead() {
        Entry e = m_reversed.back();
        m_reversed.pop_back();
        return e;
    }
    // Puts the numbers at the head of the list, keeping their order.
    void InsertAtHead(const std::vector<uint32_t>& numbersInOrder, uint32_t attributes) {
        for (auto it = numbersInOrder.rbegin(); it != numbersInOrder.rend(); ++it) m_reversed.push_back({*it, attributes});
    }
    void MarkPage(uint32_t number) { m_pages.insert(number); }
    bool IsPage(uint32_t number) const { return m_pages.count(number) != 0; }
    // False when the node was expanded before in this walk.
    bool MarkExpanded(uint32_t number) { return m_expanded.insert(number).second; }
    bool IsExpanded(uint32_t number) const { return m_expanded.count(number) != 0; }
    // False when the /Kids array that begins at this file position was read before.
    bool ClaimKidsArray(int64_t openPosition) { return m_arrays.insert(openPosition).second; }

private:
    std::vector<Entry> m_reversed;  // the head is the back, so insertions at the head are cheap
    std::unordered_set<uint32_t> m_pages;
    std::unordered_set<uint32_t> m_expanded;
    std::unordered_set<int64_t> m_arrays;
};

// One indirect object of the source as the copies, the closures and the page
// walk read it: its text, read by the format's tokens.
struct SourceObject {
    // The source offset of text's first byte: the entry's offset. The
    // object's header begins at layout.headerStart, a few bytes on when the
    // entry points just before it.
    int64_t offset = 0;
    // The object's text: from the entry's offset through "endobj", through
    // "stream" (a stream's dictionary; its data follow), or through its value
    // when neither follows it. Valid while the source stays open and the
    // object is not read again.
    std::string_view text;
    pdfsyntax::ObjectLayout layout;  // positions in text
    std::string storage;             // text's bytes, when the source is not mapped

    bool IsStream() const { return layout.ending == pdfsyntax::ObjectEnding::Stream; }
    // Where the object's text ends: just past "endobj", "stream" or its value.
    size_t TextEnd() const { return layout.endingEnd; }
    // The source offset just past "stream".
    int64_t StreamDataPos() const { return offset + static_cast<int64_t>(layout.endingEnd); }
    std::string_view Value() const { return text.substr(layout.value.start, layout.value.end - layout.value.start); }
    const pdfsyntax::OwnEntry* Entry(std::string_view key) const {
        return pdfsyntax::FindOwnEntry(text, layout.value, key);
    }
    std::string_view EntryValue(const pdfsyntax::OwnEntry& entry) const {
        return text.substr(entry.valueStart, entry.valueEnd - entry.valueStart);
    }
};

// What reading an object found.
enum class ObjectRead : uint8_t {
    Read,      // a whole value under its header
    NoHeader,  // no "N G obj" where the entry points (or the offset lies outside the source)
    Damaged,   // the header, but a value that the file breaks off (no closing ">>", a string that never ends)
};

// One line of a cross-reference section, read by the format's tokens: a
// subsection header is two integers, an entry "oooooooooo ggggg n" (or f);
// a line that is neither is a damaged entry. "trailer" may follow on the line.
struct XrefLine {
    enum Kind { Empty, Subsection, Entry, Damaged };
    Kind kind = Empty;
    int64_t first = 0;     // an entry's offset (a free one's next free number); a subsection's first number
    int64_t second = 0;    // an entry's generation; a subsection's count
    bool inUse = false;    // an entry, or a damaged line, not marked free
    bool trailer = false;  // the keyword "trailer" starts at trailerAt
    size_t trailerAt = 0;
};
XrefLine ReadXrefLine(std::string_view line);

class CPdfHandler {
    // The tests' view of the inner state and steps.
    friend class WriterProbe;

public:
    CPdfHandler();
    virtual ~CPdfHandler();
    CPdfHandler(const CPdfHandler&) = delete;
    CPdfHandler& operator=(const CPdfHandler&) = delete;

    bool OpenPdfFile(const std::u16string& path);
    bool ClosePdfFile();
    std::u16string GetLastErrorText() const { return m_strLastError; }
    void SetLastErrorText(const std::u16string& text) { m_strLastError = text; }

    bool ReadDocumentStructure();
    int32_t LoadPageList();

    // The low byte of each character, then a zero byte: buffer holds
    // text.size() + 1 bytes. Public: a free helper of the finishes uses it.
    static void CopyToBytes(std::u16string_view text, char* buffer);

protected:
    // The lookups of the cross-reference entries. An entry in use whose offset
    // lies in the source but does not hold the object's own header ("N G obj"
    // of its number: a damaged table that points at another object, or into
    // one) is replaced by the object found at its own header by one scan of
    // the whole source, made at the first such entry (see ObjectHeaderScan.h).
    // An object found at its own header nowhere is a missing object.
    int64_t GetObjectOffset(int32_t objectNumber) const;
    void FindObjectEntry(ST_OBJECT_INFO& record, int32_t objectNumber) const;
    // The entry of an object that a reference names, when there is an object
    // to read: listed in use, at an offset inside the source, at its own
    // header. False otherwise, and the record is left as it was.
    bool FindReadableObject(ST_OBJECT_INFO& record, int32_t objectNumber) const;
    // The same for a reference of the given generation: another generation
    // names an object that no longer exists.
    bool FindReadableObject(ST_OBJECT_INFO& record, int32_t objectNumber, int32_t generation) const {
        ST_OBJECT_INFO entry;
        if (!FindReadableObject(entry, objectNumber) || entry.nGeneration != generation) return false;
        record = entry;
        return true;
    }
    // True when the header found at the entry's offset carries the entry's
    // own number (whatever its generation).
    bool HeaderNamesObject(const ST_OBJECT_INFO& entry) const;
    // The first object met by a lookup since ForgetMissingObject whose entry
    // is in use but which the source holds at its own header nowhere (0:
    // none). The lookups give no entry for it, as for a reference to an
    // undefined object; a page-tree node or a page found nowhere cannot be
    // written so, and the callers end with MissingObjectText.
    int32_t MissingObject() const { return m_nMissingObject; }
    void ForgetMissingObject() { m_nMissingObject = 0; }
    static std::u16string MissingObjectText(int32_t objectNumber);
    // The text of an object whose value the file breaks off.
    static std::u16string DamagedObjectText(int32_t objectNumber);
    // Reads the object at the entry's offset, whatever number its header
    // bears: callers look entries up first. The text stops at the next
    // object the tables list, or the next table, so that a damaged object is
    // never read on into the rest of the file.
    // references: whether the layout lists the value's references (a reader
    // that wants its keys alone saves the work).
    ObjectRead ReadSourceObject(const ST_OBJECT_INFO& entry, SourceObject& object, bool references = true) const;
    // The first source offset after offset where another object or a table
    // begins, as the tables list them; the source's length when none does.
    int64_t ObjectBound(int64_t offset) const;
    // The source offset of the first occurrence of the bytes of word in
    // [from, to); -1 when there is none.
    int64_t FindInSource(int64_t from, int64_t to, std::string_view word) const;
    void ClearPathStrings();
    void SetMediaBox(const std::u16string& text) { m_strMediaBox = text; }
    std::u16string GetMediaBox() const { return m_strMediaBox; }

    // True when keyword k starts at position pos of a buffer of length len.
    bool KeywordAt(const char* buffer, int32_t len, int32_t pos, KeywordIndex k) const {
        const ST_KEYWORD& kw = m_Keywords[k];
        if (pos < 0 || pos > len - kw.nLength || buffer[pos] != kw.pBytes[0]) return false;
        return std::memcmp(buffer + pos, kw.pBytes.data(), static_cast<size_t>(kw.nLength)) == 0;
    }

    // Steps of ReadDocumentStructure.
    // Empties everything learned of a source: nothing is carried to the next.
    void ForgetSourceStructure();
    // Where "%PDF-" begins in the source's first bytes (0 when it is not there).
    int64_t FindHeaderOffset();
    // How many of a sample of the listed objects (tried: how many were
    // tested) have their own header at their offset.
    int EntriesAtTheirHeaders(int& tried) const;
    // True when the object header "number G obj" begins at the offset.
    bool HeaderAt(int64_t offset, int32_t number) const;
    // The number of the object header that begins at the offset; false when none does.
    bool HeaderNumberAt(int64_t offset, int32_t& number) const;
    bool ReadLastTrailer();
    bool ReadXrefSections(int64_t offset);
    // Where a section's lines begin: just past its "xref" keyword, at the
    // offset (white space aside) or, when the offset misses it, the nearest
    // one around it (moved is then set). -1 when there is none.
    int64_t FindXrefKeyword(SourceWindow& window, int64_t offset, bool& moved);
    // Lists one line of a section: an entry gets the number next (which then
    // goes up by one), a subsection header sets next.
    void AddXrefLine(const XrefLine& line, int32_t& next, int64_t shift);
    // False when the entries of a subsection, or of a section, name one and
    // all the objects numbered a fixed step away from their own, or when most
    // entries of a table found away from its offset are not at their
    // objects' headers.
    bool TableAgreesWithHeaders() const;
    void ParseTrailerDictionary(const char* bytes, int32_t length, ST_TRAILER& trailer);
    int64_t ReadStartXrefValue(const char* window, int32_t length, int32_t from);

    // Steps of LoadPageList.
    // The walk from the catalog's /Pages down. False when it ends early: an
    // abort, or a tree that cannot be walked (the walk's refusal says why
    // when it is not simply a tree without pages).
    bool WalkPageTree();
    // Steps of WalkPageTree; each returns false when the walk ends early (an
    // abort sets its text). The walk's lists live in a PageWalk, so that each
    // step states what it reads and adds.
    struct PageWalk;
    // Reads a node of the tree (the root, an intermediate node or a page):
    // whether it has /Kids of its own, the kids they list, and which
    // inheritable attributes it holds itself.
    struct NodeRead;
    bool ReadNode(PageWalk& walk, const ST_OBJECT_INFO& entry, NodeRead& node);
    // The kids that a node's own /Kids lists: an array, or a reference to an
    // array object. An array read before through another node adds nothing.
    void ReadKids(PageWalk& walk, const SourceObject& object, const pdfsyntax::OwnEntry& kids, NodeRead& node);
    // Takes the work list's head until it is empty: pages are listed,
    // intermediate nodes expanded in their place, so the pages come in order.
    bool WalkNodes(PageWalk& walk);
    // Queues the node's kids with what it hands down over what it was handed.
    void ExpandNode(PageWalk& walk, uint32_t number, const NodeRead& node, uint32_t attributes);
    // Appends the page to the page list with the text of what it inherits.
    void ListPage(PageWalk& walk, uint32_t number, int64_t offset, uint32_t attributes);
    // The root node's /MediaBox text and /Resources number (see m_strMediaBox).
    void ReadInheritedAttributes(const SourceObject& root);

    // A kid that is not listed, or listed at offset 0, or under another
    // generation, has no node to read: the bytes at the start of the file
    // are not its node.
    bool HasNode(int32_t kid, int32_t generation) const {
        ST_OBJECT_INFO entry;
        return FindReadableObject(entry, kid, generation);
    }
    bool KeepGoing() const { return m_bContinue.load(std::memory_order_relaxed); }
    // A failure that changes nothing but the last-error text: sets it and
    // returns false.
    bool FailWith(const std::u16string& text) {
        m_strLastError = text;
        return false;
    }
    bool FailAborted() { return FailWith(kAbortedText); }

    void BuildKeywordTable();
    // Appends to m_lstObjects and its index. A damaged entry (its line does
    // not parse) has no offset: its object is looked for at its own header.
    void AddObjectEntry(const ST_OBJECT_INFO& entry, bool damaged = false);
    void ClearObjectEntries();                          // empties m_lstObjects and its index

public:
    // What the job sets from outside.
    std::atomic<bool> m_bContinue{false};  // the keep-going flag, cleared by the UI thread to abort
    PdfWriterOwner* m_pOwner = nullptr;    // not owned
    int32_t m_nSourceNumber = 0;

    // What callers read of the source that was read.
    const std::vector<ST_OBJECT_INFO>& GetPages() const { return m_lstPages; }
    size_t GetObjectEntryCount() const { return m_lstObjects.size(); }
    size_t GetTrailerCount() const { return m_lstTrailers.size(); }

    // A source, open now or read earlier, that changed since it was opened
    // (empty when none did): it got shorter while it was read, so that what
    // was built from it holds zeros in place of its bytes, or its path no
    // longer names the file and version that was opened (rewritten in place,
    // replaced, moved away), so that what was built from it may mix two
    // files. The sources read earlier are those closed since
    // ForgetChangedSource; each is asked again, as the open one is, at every
    // call.
    std::u16string ChangedSource() const;

protected:
    std::u16string m_strMediaBox;
    int32_t m_nMaxObjectNumber = 0;
    std::vector<ST_TRAILER> m_lstTrailers;  // newest first
    bool m_bNewDocument = false;
    bool m_bPasswordFailed = false;
    platform::ReadOnlyFile m_file;
    int64_t m_nFileLength = 0;
    std::u16string m_strFileName;
    std::u16string m_strLastError;
    bool m_bDecryptStreams = false;
    ST_KEYWORD m_Keywords[KW_COUNT];
    std::vector<ST_OBJECT_INFO> m_lstObjects;  // newest section first
    std::vector<ST_OBJECT_INFO> m_lstPages;
    // For each page of m_lstPages, the attributes that it takes from its
    // nearest ancestors and does not hold itself, as the text to insert behind
    // its /Parent ("/MediaBox [0 0 612 792]/Resources 4 0 R"): an index into
    // m_inheritedTexts, whose first text is empty. A page without an index
    // inherits nothing.
    std::vector<uint32_t> m_pageInherited;
    std::vector<std::string> m_inheritedTexts{std::string()};
    const std::string& InheritedTextOf(size_t pageIndex) const {
        return pageIndex < m_pageInherited.size() && m_pageInherited[pageIndex] < m_inheritedTexts.size()
                   ? m_inheritedTexts[m_pageInherited[pageIndex]]
                   : m_inheritedTexts.front();
    }
    int32_t m_nResourcesObject = 0;
    int32_t m_nRootObject = 0;
    // The last walk met a page written inside a /Kids array (see LoadPageList).
    bool m_bInlinePage = false;
    std::u16string m_strFilePath;
    std::u16string m_strPrevFilePath;
    // Counts the sources opened, so that what the writer learned of the bytes
    // of one is never taken for another's.
    uint64_t m_nSourceOpenings = 0;
    // What the source's table offsets count from: 0, or the position of a
    // "%PDF-" header that bytes precede when the objects stand there.
    int64_t m_nHeaderOffset = 0;

    // Closes m_file, first noting whether it changed while it was read, or
    // else which version of it was read.
    void CloseSource();
    // The path of the open source when it changed since it was opened: a read
    // of it came back short (it got shorter), or its path names another
    // version of it now. Empty when it is as it was, or none is open.
    std::u16string OpenSourceChange() const;
    // Sets the changed-source text, which names the open source, and returns false.
    bool FailChangedSource();
    void ForgetChangedSource() {
        m_strChangedSource.clear();
        m_sourcesRead.clear();
    }

    std::u16string m_strChangedSource;
    // The sources closed since ForgetChangedSource, each with the version of
    // it that was read first; a path read again in another version is a
    // changed source.
    std::map<std::u16string, platform::FileVersion> m_sourcesRead;
    // The subsections read, each from its first entry in m_lstObjects to the
    // next one's; moved: its section was found away from its offset;
    // sectionStart: the first of a section (the lines before its first header).
    struct XrefSubsection {
        size_t first = 0;
        bool moved = false;
        bool sectionStart = false;
    };
    std::vector<XrefSubsection> m_xrefSubsections;
    // Positions in m_lstObjects of the damaged entries in use.
    std::unordered_set<size_t> m_damagedEntries;
    // Position in m_lstObjects of the first (newest) entry of each object number,
    // so that lookups give what a walk from the head would give.
    std::unordered_map<int32_t, size_t> m_objectIndex;

private:
    // The entry of the number as the lookups give it (see GetObjectOffset):
    // nullptr when the number is not listed; missing when the entry is in use
    // and its object is at its own header nowhere (the entry is returned).
    const ST_OBJECT_INFO* ResolvedEntry(int32_t objectNumber, bool& missing) const;
    // Empties what the lookups learned of the source's headers.
    void ForgetObjectHeaders();

    // What the header check found for each entry of m_lstObjects (by
    // position), kept with the number and offset it was made for.
    enum class HeaderState : uint8_t { Unchecked, OwnHeader, Relocated, Missing };
    struct HeaderCheck {
        int32_t number = 0;
        int64_t offset = 0;
        HeaderState state = HeaderState::Unchecked;
    };
    mutable std::vector<HeaderCheck> m_headerChecks;
    // The headers of the whole source, once scanned, and the entries that
    // take their place.
    mutable bool m_bHeadersScanned = false;
    mutable std::unordered_map<int32_t, FoundObjectHeader> m_foundHeaders;
    mutable std::unordered_map<int32_t, ST_OBJECT_INFO> m_relocatedEntries;
    mutable int32_t m_nMissingObject = 0;
    // The offsets where objects and tables begin, in order, for ObjectBound:
    // made at its first call for the entries and trailers read (their counts
    // kept, so that more read since make them anew).
    mutable std::vector<int64_t> m_boundOffsets;
    mutable bool m_bBoundsKnown = false;
    mutable size_t m_nBoundEntries = 0, m_nBoundTrailers = 0;
};
