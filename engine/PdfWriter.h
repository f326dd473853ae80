// The engine's writer: builds split parts and merged files from pages of the
// open source, in work files that are moved to their destination afterwards.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/EncryptParams.h"
#include "engine/EngineTypes.h"
#include "engine/PdfHandler.h"
#include "engine/PdfStringRewriter.h"
#include "engine/PdfTextSkipper.h"

class PdfEncryptRC4;
class SourceWindow;

// A hash index over a list of objects that stays in step with the list however
// the list is changed (appends, clears): each query first catches up with the
// entries appended since the last one, and rebuilds when the list was emptied
// or refilled. Answers are those of a walk of the list from its head. An
// entry that the list holds many times (a page that a page tree lists again
// and again) is indexed once: a query costs the same however often it is listed.
class ObjectListIndex {
public:
    bool HasNumber(const std::vector<ST_OBJECT_INFO>& list, int32_t number);
    bool HasEntry(const std::vector<ST_OBJECT_INFO>& list, int32_t number, int64_t offset);

private:
    void CatchUp(const std::vector<ST_OBJECT_INFO>& list);
    struct EntryHash {
        size_t operator()(const std::pair<int32_t, int64_t>& e) const {
            return std::hash<int64_t>()(e.second * 31 + e.first);
        }
    };
    // Each number with the offset of its first entry; the other offsets that
    // the list gives a number (rare: a renumbered copy) beside them.
    std::unordered_map<int32_t, int64_t> m_firstOffsets;
    std::unordered_set<std::pair<int32_t, int64_t>, EntryHash> m_otherOffsets;
    size_t m_count = 0;  // list entries indexed
    ST_OBJECT_INFO m_first, m_last;                       // first and last entry indexed
};

// The references that a scan of an object found, in the order found, kept by
// the object's offset for the source that is open: an object that many pages
// share is scanned once, and its references are replayed afterwards.
class ReferenceMemo {
public:
    // Forgets everything when the source is another than last time.
    void UseSource(uint64_t sourceOpening) {
        if (sourceOpening == m_source) return;
        m_source = sourceOpening;
        m_index.clear();
        m_numbers.clear();
    }
    struct Reference {
        int32_t number;
        int32_t generation;
    };
    // The references found at offset: positions [first, last); false when unknown.
    bool Find(int64_t offset, size_t& first, size_t& last) const {
        auto it = m_index.find(offset);
        if (it == m_index.end()) return false;
        first = it->second.first;
        last = it->second.second;
        return true;
    }
    const Reference& At(size_t position) const { return m_numbers[position]; }
    void Remember(int64_t offset, const std::vector<Reference>& numbers) {
        size_t first = m_numbers.size();
        m_numbers.insert(m_numbers.end(), numbers.begin(), numbers.end());
        m_index.emplace(offset, std::make_pair(first, m_numbers.size()));
    }

private:
    uint64_t m_source = 0;
    std::unordered_map<int64_t, std::pair<size_t, size_t>> m_index;  // offset -> its numbers
    std::vector<Reference> m_numbers;                                // all references, object after object
};

// Moves every file that the pattern ("<folder>/*.*") names into the destination
// folder, creating it when missing and replacing files of the same name. Links
// are never followed. False when a file could not be moved.
bool MoveOutputFiles(const std::u16string& destinationFolder, const std::u16string& sourcePattern);

// Where a stream's data lie in the source.
struct StreamData {
    int64_t start = 0;      // the first data byte
    int64_t end = 0;        // where they end: their "endstream", at the latest
    int64_t declared = -1;  // the /Length that fits them exactly (-1: none fits)
    bool lineEnd = false;   // a line end stands between "stream" and the data
};

// One change that a copy makes to an object's text: the bytes [start, end)
// replaced by text.
struct ObjectTextEdit {
    size_t start = 0;
    size_t end = 0;
    std::string text;
};

// The entries of a form's dictionary that an output's form takes over from
// its source, in the order written: default resources, default appearance,
// quadding.
enum FormValue : int { FORM_DR = 0, FORM_DA, FORM_Q, FORM_VALUE_COUNT };

// One entry of a form's default resources (/DR): its kind ("/Font"), its
// name as written ("/Helv"; empty for a kind whose value is no dictionary)
// and its value as written.
struct FormResource {
    std::string kind;
    std::string name;
    std::string value;
    // Source: the object whose key encrypts the value's strings. Output: the
    // source opening that gave the entry.
    int32_t holder = 0;
    int32_t holderGeneration = 0;
    uint64_t opening = 0;
    // A font's dictionary as written when it names no other object: two
    // entries with the same text are the same font. Empty: known by its value alone.
    std::string identity;
};

// What the form of the open source says (its catalog's /AcroForm), read once
// per source opened.
struct SourceFormInfo {
    uint64_t opening = 0;   // the source opening it was read for (0: none)
    int32_t root = 0;       // the catalog it was read from
    bool present = false;   // the catalog has an /AcroForm dictionary
    std::string values[FORM_VALUE_COUNT];  // as written; empty when absent
    bool needAppearances = false;
    // The object whose key encrypts the dictionary's strings (the form's
    // own object, or the catalog when the form is written in it).
    int32_t holder = 0;
    int32_t holderGeneration = 0;
    std::string fields;  // the form's /Fields as written
    // The fields above the widgets of the pages written so far (the objects
    // of their /Parent chains), by number: their copies are deferred.
    std::unordered_set<int32_t> fieldObjects;
    // The widgets of the pages written so far, and the top fields of their
    // chains (a widget that is its own field is both), by number.
    std::unordered_set<int32_t> widgetObjects;
    std::unordered_set<int32_t> topFields;
    // For an object that names no /Parent: the field whose /Kids lists it,
    // read from the form's /Fields down at the first need.
    bool kidParentsRead = false;
    std::unordered_map<int32_t, ST_OBJECT_INFO> kidParents;
    // Merge: the entries of its /DR (read, and their objects taken in, with
    // its first page), the names its fonts take in the merged file where
    // another source's font has the name (name as written, without its
    // slash, to the new one), and the /DA and /Q that its top fields that
    // lack one get written in (empty: none).
    bool resourcesRead = false;
    std::vector<FormResource> resources;
    std::map<std::string, std::string> fontRenames;
    std::string ownValues[FORM_VALUE_COUNT];
    // Merge, where its fonts are renamed: the objects of its own that a
    // widget or field names for its looks, by number, each with its
    // FormLooksObject roles (a /DA string, a /DR dictionary, the /Font
    // dictionary of a /DR): their copies follow the renames. Noted from the
    // field tree once and from the widgets of each page as it comes.
    bool fieldTreeLooksNoted = false;
    std::unordered_map<int32_t, int> looksObjects;
};

// What an object that a widget or field names for its looks is to it.
enum FormLooksObject : int { LOOKS_DA_STRING = 1, LOOKS_RESOURCES = 2, LOOKS_FONTS = 4 };

// What one page brings to its output's form: the top fields of its widgets
// and the source's values that the output does not have yet. Found before
// the page's objects are numbered, recorded after.
struct PageFormInfo {
    bool present = false;
    bool mergeResources = false;  // merge: the source's /DR joins the output's with this page
    std::vector<ST_OBJECT_INFO> fields;
    std::vector<ST_OBJECT_INFO> widgetChains;  // the page's widgets and every field above them
    std::string values[FORM_VALUE_COUNT];
    bool needAppearances = false;
    int32_t holder = 0;
    int32_t holderGeneration = 0;
};

// A kid that a deferred field's /Kids names in the source (merge): the
// reference as written, whether it names an object that a merged file may
// hold (readable, of that generation, no page), and whether the field's copy
// wrote it under a new number.
struct FieldKid {
    int32_t number = 0;
    int32_t generation = 0;
    bool holdable = false;
    bool mappedInCopy = false;
};

// A field object whose copy waits for the end of its output (split) or of
// its source's renumbering map (merge): only then is it known which of its
// /Kids the output holds. Its bytes are the copy's, strings decrypted and
// (merge) references renumbered; its table line gets its offset when written.
struct DeferredField {
    std::string bytes;
    bool listed = false;  // the copy gave it a table line
    ST_OBJECT_INFO entry;
    bool kidsKnown = false;  // merge: /Kids is an array read whole from the source
    std::vector<FieldKid> kids;
};

// The form that an output's catalog carries: present when one of its sources
// has one.
struct OutputFormInfo {
    bool present = false;
    std::vector<std::string> fields;        // "N G R", each field once, in the order met
    std::unordered_set<int32_t> listed;     // their numbers in the output
    std::string values[FORM_VALUE_COUNT];   // as the output writes them; empty when none
    // Merge: the /DR entries of every source, each name once within its kind
    // (the /DR that values holds is a split part's).
    std::vector<FormResource> resources;
    // Merge: what each source file's /DR brought, by path: the font names
    // its fields take and the /DA and /Q written into its top fields (a file
    // opened again for a later entry is given the same).
    struct SourceLooks {
        std::map<std::string, std::string> fontRenames;
        std::string ownValues[FORM_VALUE_COUNT];
    };
    std::map<std::string, SourceLooks> looksByFile;
    bool needAppearances = false;
    std::vector<DeferredField> deferred;    // field objects not written yet, in the order copied
};

// A piece of a source's text and the object whose key encrypts its strings.
struct HeldText {
    std::string text;
    int32_t holder = 0;
    int32_t holderGeneration = 0;
};

// What the layers of the open source say (its catalog's /OCProperties),
// read once per source opened. Values given by reference are read from
// their objects.
struct SourceLayersInfo {
    uint64_t opening = 0;  // the source opening it was read for (0: none)
    int32_t root = 0;      // the catalog it was read from
    bool present = false;  // the catalog has an /OCProperties dictionary
    HeldText properties;   // the dictionary
    std::string groups;    // its /OCGs array
    HeldText config;       // its /D dictionary (empty text: none)
    HeldText order;        // the /Order array of /D (empty text: none)
    std::vector<int32_t> offGroups;  // the groups that /D switches off, by number
};

// The layers that an output's catalog carries: present when one of its
// sources has them. A split part carries its source's dictionary; a merged
// file joins its sources' groups under one default configuration.
struct OutputLayersInfo {
    bool present = false;
    std::unordered_set<uint64_t> sources;  // the source openings taken in
    std::string properties;                // split: the dictionary as the part writes it
    std::vector<int32_t> groups, off;      // merge: numbers in the output, each once
    std::unordered_set<int32_t> groupSet, offSet;
    bool hasOrder = false;
    std::string order;                     // merge: the items of every source's /Order
    std::vector<std::pair<std::string, std::string>> configEntries;  // merge: the rest of /D, each key once
};

// A named destination: a name, which the catalog's /Dests dictionary
// defines, or a string, which the /Names /Dests tree defines; by its bytes
// (a name without its slash and #xx escapes, a string decrypted).
struct DestinationKey {
    bool isString = false;
    std::string bytes;
    bool operator<(const DestinationKey& other) const {
        return isString != other.isString ? !isString : bytes < other.bytes;
    }
};

// Where a copied object names a destination that a merged file writes under
// another name (another source's destination has the name): the value of
// key (in the dictionary of the value of outerKey, when that is given; the
// object's whole value when key is empty), and the text it is written as.
struct DestinationRename {
    std::string outerKey;
    std::string key;
    std::string text;
};

// One entry of a source's /Dests or /Names /Dests: its value as written
// and the object whose key encrypts its strings; and, read at the first
// link that names it, the page it goes to (none: 0) and the items of its
// array after the page, strings decrypted.
struct SourceDestination {
    HeldText value;
    bool read = false;
    int32_t page = 0;
    int32_t generation = 0;
    std::string items;
};

// The named destinations of the open source (its catalog's /Dests and
// /Names /Dests), read once per source opening: whether it has any, and,
// read at the first link that names one, every entry.
struct SourceDestsInfo {
    uint64_t opening = 0;  // the source opening it was read for (0: none)
    int32_t root = 0;      // the catalog it was read from
    bool present = false;  // the catalog has /Dests, or /Names with /Dests
    HeldText dests;        // the /Dests dictionary
    HeldText tree;         // the root of the /Dests name tree
    bool entriesRead = false;
    std::map<DestinationKey, SourceDestination> entries;  // the first of a key that comes twice
    // Merge: the objects of the page being written whose copies name a
    // destination otherwise, by number.
    std::unordered_map<int32_t, std::vector<DestinationRename>> renames;
};

// A named destination that an output's links name: the key it goes under
// in the output, its page and the items of its array that follow the page.
struct OutputDestination {
    DestinationKey key;
    // The page and the items as the source has them; in a merged file, the
    // page's number in the file (0: the file does not hold the page) and the
    // items renumbered, once the renumbering map it was found under ends.
    int32_t page = 0;
    int32_t generation = 0;
    std::string items;
    uint64_t map = 0;  // merge: the renumbering map it was found under
    bool resolved = false;
    // What makes two entries the same place: the map, the source's page and items.
    std::string place;
};

// The named destinations that an output's catalog carries: those its links
// name, where it holds their pages.
struct OutputDestsInfo {
    std::vector<OutputDestination> entries;
    std::map<DestinationKey, size_t> index;  // by the key in the output
    uint64_t map = 1;  // merge: the number of the current renumbering map
};

// Every offset in an output is a signed 32-bit value: outputs stay below 2 GiB.
inline constexpr int64_t kMaxOutputOffset = 0x7FFFFFFF;

// The work file of an output that cannot be finished: gone from its path, or
// refusing a write, and the same while its cross-reference table is written.
inline constexpr char16_t kDestinationAccessText[] = u"Error in accessing destination file";
inline constexpr char16_t kTableAccessText[] = u"Error in accessing in destination file while writing cross ref table";
inline constexpr char16_t kTableOpenText[] = u"Error in opening destination file while writing cross ref table";

class CPdfWriter : public CPdfHandler {
    // The tests' view of the inner state and steps.
    friend class WriterProbe;

public:
    CPdfWriter();
    ~CPdfWriter() override;

    // --- Outputs and life cycle (PdfWriterOutputs.cpp) ---
    bool OpenOutput(const std::u16string& destinationPath);
    void PrepareForJob();
    void SetSourcePath(const std::u16string& path);
    std::u16string GetDestinationFolder() const { return m_strOutputFolder; }
    // The current output's work file (empty before the first output).
    std::u16string GetTempOutputFile() const { return m_strTempOutputFile; }
    // The folder of the work files, ending in a separator (empty when there is none).
    std::u16string GetWorkFolder() const { return m_szTempFolder; }
    // The pages that the output being built holds so far.
    size_t GetOutputPageCount() const { return m_arrKids.size(); }

    // --- Page writing entry (PdfWriterSplit.cpp) ---
    bool WritePages(const PageIndexList* pages, SplitMode mode, bool merge);
    // The same, telling after a successful call whether the output received a page.
    bool WritePages(const PageIndexList* pages, SplitMode mode, bool merge, bool& pageAdded);

    // --- Finishing split parts (PdfWriterFinish.cpp) ---
    bool FinishSplitFile();

    // --- Finishing merged files (PdfWriterFinishMerge.cpp) ---
    bool FinishMergedFile();

    // True when the last page call of a merge failed on an object of the page
    // that the file breaks off (its text says which), before anything of the
    // page was written: the merged file is as it was, and the job may go on
    // without the page.
    bool PageLeftOut() const { return m_bPageUnreadable; }

    // True when the last finishing failed because a source changed while the
    // output was built from it (ChangedSource); its text names the source.
    bool SourceChangedAtFinish() const { return m_bSourceChangedAtFinish; }

    // The system's errno that the last failure of an output's work file gave
    // as its reason (ENOSPC: the disk is full, EFBIG: past the file size
    // limit); 0 when that failure had none, and from each output's start
    // until a failure. The job tells from it whose fault the failure is.
    int GetOutputWriteError() const { return m_nOutputWriteError; }

protected:
    // --- Outputs and life cycle (PdfWriterOutputs.cpp) ---
    bool EndOutputWrite();
    void ResetWriter();
    // The text of a write that did not land, with the system's reason when
    // there is one. It names the output as the user will find it, in its
    // destination, never the work file behind it.
    std::u16string CannotAccessText() const { return WithWorkFileReason(kCannotAccessText + m_strOutputFile); }
    // The text followed by ": " and the system's reason of the work file's
    // last failed create or write (ENOSPC: the disk is full); the text alone
    // when no system call failed (the file is gone, or none is open).
    std::u16string WithWorkFileReason(std::u16string text) const;
    // Closes the current output's work file; nothing more is appended to it.
    void CloseOutput() { m_workFile.Close(); }

    // --- Split pages (PdfWriterSplit.cpp) ---
    bool WriteSplitPages(const PageIndexList* pages);
    bool CopyPageObjects(const ST_OBJECT_INFO& start);
    bool ScanAndCopyReferences(const ST_OBJECT_INFO& object);
    bool IsCollected(const ST_OBJECT_INFO& object) const;
    bool IsWritten(const ST_OBJECT_INFO& object) const;
    // True for an object of the source's page list. The closures never enter
    // a page other than the one being written: a link or an outline that
    // names another page must not carry that page's contents along.
    bool IsPageObject(int32_t number) const;
    // The page about to be written (index in the page list) and the text of
    // the attributes it inherits, inserted behind its /Parent by the copies.
    void BeginInheritingPage(const ST_OBJECT_INFO& page, size_t index);
    // The readable objects that the inherited text names.
    std::vector<ST_OBJECT_INFO> InheritedObjects() const;
    bool IsInheritingPage(const ST_OBJECT_INFO& object) const;
    // The objects copied into a split part under a generation other than 0
    // (their headers'), by number: the Kids list names those pages with it.
    std::unordered_map<int32_t, int32_t> CopiedGenerations() const;
    // --- Object copying (PdfWriterObjectCopy.cpp) ---
    // A split part's copy: the object under its own number and generation.
    bool CopyObject(const ST_OBJECT_INFO& object);
    // A merged file's copy: the object under its new number, its references renumbered.
    bool CopyRenumberedObject(const ST_OBJECT_INFO& object);
    // A merged file's copy of an object that it changes (a form object that
    // IsEditedFormObject names, a link that IsRenamedLinkObject names):
    // gathered in memory, changed, and written where the copy began.
    bool CopyChangedObject(const ST_OBJECT_INFO& object);
    // The object's text for a copy, with the output's offset checked; false,
    // with the reason set (and the writer reset when resetOnFailure, or
    // when the object cannot be read), when it cannot be copied.
    bool ReadObjectToCopy(const ST_OBJECT_INFO& object, SourceObject& source, bool resetOnFailure);
    // Writes the object's text with the edits made (in order), strings
    // decrypted, and a stream's tail.
    bool WriteCopiedObject(const SourceObject& source, const std::vector<ObjectTextEdit>& edits);
    // The page loops' check after each page: false, with the writer reset,
    // when a lookup met a page that the source holds nowhere (see
    // MissingObject), or when the run was stopped during the lookup's scan.
    // Other objects found nowhere were read as null.
    bool PageObjectsFound();

    // --- Merge pages and renumbering (PdfWriterMerge.cpp) ---
    bool WriteMergedPages(const PageIndexList& pages, bool merge);
    bool CollectPageObjects(const ST_OBJECT_INFO& entry);
    bool ScanObjectReferences(const ST_OBJECT_INFO& entry);
    bool AssignObjectNumbers(int& next);
    bool WriteCollectedObjects(int pageNumber);

    // --- Decryption set-up (PdfWriterDecrypt.cpp) ---
    bool SetUpDecryption(int nEncrypt, const std::u16string& id);
    bool DecryptStreamData(unsigned char* output, const unsigned char* input, int count);
    // The page loops' step for a new source: runs the set-up when a trailer
    // names an /Encrypt dictionary, refuses one written inline. True when
    // there is nothing to set up or the set-up succeeded.
    bool StartSourceDecryption();
    // Object text about to be written: when the source's strings are
    // decrypted, every string in it is decrypted with the current object's
    // key and written in hexadecimal form (state carries from piece to piece
    // of one object; textEnds closes the object's text).
    void BeginObjectStrings();
    void DecryptObjectStrings(std::string& text, bool textEnds);

    // --- Stream data bounds (PdfWriterStreamData.cpp) ---
    // Where a stream's data lie: from the first data byte to its "endstream"
    // (in a damaged file whose stream has no "endstream" before the next
    // object or table, to where those begin, less an "endobj" and white
    // space). Binary data (and all encrypted data) may begin or end with CR
    // or LF bytes that cannot be told from line ends: where the declared
    // /Length fits between "stream" and "endstream" (at most white space
    // between the data's end and "endstream"), it gives the data's start and
    // length exactly; otherwise the line-end rule gives the start.
    StreamData LocateStreamData(const SourceObject& object);
    // The data by the line-end rule alone: the line end after "stream"
    // passed over, the data running to endstreamOffset.
    StreamData StreamDataByLineEnds(int64_t streamDataPos, int64_t endstreamOffset) const;
    // The number that a stream dictionary's own /Length gives, directly or
    // by reference; -1 when it gives none.
    int64_t DeclaredStreamLength(const SourceObject& object);
    // Where the data of a stream may start, given the offset just past
    // "stream": the first place, and a second one (or -1) to try when the
    // first does not fit the declared length.
    void DataStartsAfterStreamKeyword(int64_t streamDataPos, int64_t (&starts)[2]) const;

    // --- Steps of the decryption set-up (PdfWriterDecrypt.cpp) ---
    // In order: the ID that goes into the key, the dictionary's values, the
    // handler they describe (false, with the text of an unsupported
    // encryption, when there is none), and the password: the empty one first,
    // then the one the owner asks the user for (false when the prompt is
    // cancelled or the password is wrong; the source is then marked so that
    // opening it again asks again).
    void ReadDocumentId(const std::u16string& id);
    void ReadEncryptObject(int nEncrypt);
    bool CreateSecurityHandler();
    bool AcceptPassword();
    // The dictionary reader.
    void ReadEncryptDictionary(const char* text, int32_t length);

    // --- Failures and appends (PdfWriterOutputs.cpp) ---
    // A failure that leaves no output state of the failed job behind: sets the
    // last-error text, resets the writer and returns false. (FailWith sets the
    // text alone, for failures after which the writer's lists still hold.)
    bool FailAndReset(const std::u16string& text);
    // The text of an output that would reach the offsets' limit.
    std::u16string OutputTooLargeText() const;
    bool AppendToOutput(const std::string& bytes);
    // Writes the appends that the work file gathered; false, with the text
    // of a failed append, when they did not land (now or at an earlier write).
    bool FlushOutput();
    // One append of the finishing steps, written at once: each step that
    // fails says so with its own text.
    bool AppendNow(const std::string& bytes, int64_t* offsetBefore) {
        return m_workFile.Append(bytes.data(), bytes.size(), offsetBefore) && m_workFile.Flush();
    }

    // --- Helpers of the merge (PdfWriterMerge.cpp) ---
    // The closure list with its index, and the renumbering map with its lookup.
    void ClearMergeClosure();
    void AddToMergeClosure(const ST_OBJECT_INFO& entry);
    void ClearRenumberMap();
    // A new renumbering map and written list, for the source now open.
    // The fields deferred under the old map are written first.
    bool StartRenumberMap();
    // True for an object that the merge closure of the current page must take in.
    bool IsNewForClosure(const ST_OBJECT_INFO& record);
    bool LookUpNewNumber(int32_t oldNumber, int32_t& newNumber);
    // The text with every reference renumbered ("null" for an object not held).
    std::string RenumberedText(const std::string& text);
    // A reference to a page of the source that is not in the map (a link to
    // a page whose turn has not come): the page gets its number now, and is
    // written under it when its turn comes. False for any other object.
    bool ReserveLinkedPage(int32_t oldNumber, int32_t generation, int32_t& newNumber);

    // --- The form that an output's catalog carries (PdfWriterForm.cpp) ---
    // Takes into the output (split: copies; merge: collects for numbering)
    // the fields of the page's widgets, up their /Parent chains, and the
    // objects of the source form's values that the output does not have yet;
    // notes them in form. Pages are never entered.
    bool TakeInPageForm(const ST_OBJECT_INFO& page, bool merge, PageFormInfo& form);
    // Records what TakeInPageForm noted in the output's form, under the
    // numbers the output gives the objects, strings decrypted. Runs after
    // the page's objects are numbered and the source's decryption is set up.
    void RecordPageForm(const PageFormInfo& form, bool merge);
    // Notes the fields above the page's widgets (their /Parent chains) as
    // objects whose copies wait (see DeferredField). Runs before the page's
    // objects are copied.
    void NoteWidgetFields(const ST_OBJECT_INFO& page);
    // The page's widgets, each with its chain of fields after it (readable
    // objects, no page, each once): up /Parent, and where an object names
    // none, to the field whose /Kids lists it.
    std::vector<std::vector<ST_OBJECT_INFO>> WidgetChains(const ST_OBJECT_INFO& page);
    // The field whose /Kids lists the object (the form's /Fields walked down
    // once per source opening); null when none does.
    const ST_OBJECT_INFO* KidParentOf(int32_t number);
    // Walks the form's fields from its /Fields down their /Kids, each object
    // once (readable, no page), with its text and the field whose /Kids
    // listed it (null for /Fields).
    using FieldTreeVisit =
        std::function<void(const ST_OBJECT_INFO& object, const std::string& text, const ST_OBJECT_INFO* lister)>;
    void WalkFieldTree(const FieldTreeVisit& visit);
    // Merge: notes in the source's looksObjects what a widget's or field's
    // text names for its looks by reference (its /DA string, its /DR, its
    // /DR's /Font dictionary).
    void NoteLooksObjects(const std::string& text);
    // Merge: the entries of the source form's /DR, their values as written.
    std::vector<FormResource> ReadFormResources();
    // Merge: the source's /DR entries joined to the output's, a font whose
    // name another source's font has renamed; and the /DA and /Q that the
    // source's top fields get written in where the output's differ from its own.
    void MergeFormResources(bool firstForm);
    // A form's value that is one reference becomes that object's value, and
    // holder the object whose key encrypts its strings; false when the
    // reference names no object a merged file may hold (text left as it is).
    bool ResolveFormValue(std::string& text, int32_t& holder, int32_t& generation);
    // The text with the strings decrypted by the key of the object that holds them.
    std::string DecryptedFormText(const std::string& text, int32_t holder, int32_t holderGeneration);
    // Merge: true for a widget or field of the open source whose copy the
    // merged file changes (a font renamed, or its source's /DA or /Q written in).
    bool IsEditedFormObject(const ST_OBJECT_INFO& object) const;
    // Merge: the changes of IsEditedFormObject made in an object's copy.
    void EditFormObjectCopy(std::string& bytes, int32_t number) const;
    // True when what info holds was read of the open source (its opening
    // and catalog): the form, the layers and the named destinations are
    // each read once per source opening, and nothing of one source is taken
    // for another's.
    template <typename SourceInfo>
    bool IsOfOpenSource(const SourceInfo& info) const {
        return info.opening == m_nSourceOpenings && info.root == m_nRootObject;
    }
    // Empties info for the open source, unless it holds that source's
    // already: true when it was emptied (and is to be read).
    template <typename SourceInfo>
    bool StartSourceInfo(SourceInfo& info) const {
        if (IsOfOpenSource(info)) return false;
        info = SourceInfo();
        info.opening = m_nSourceOpenings;
        info.root = m_nRootObject;
        return true;
    }
    bool IsDeferredField(const ST_OBJECT_INFO& object) const {
        return IsOfOpenSource(m_sourceForm) &&
               m_sourceForm.fieldObjects.count(object.nObjectNumber) != 0;
    }
    // Copies a deferred field into memory (merge: renumbered) and notes its kids.
    bool CopyDeferredField(const ST_OBJECT_INFO& object, bool merge);
    // Writes the deferred fields, their /Kids listing only the kids the
    // output holds (split: by the part's table; merge: by the renumbering
    // map, which must still be the one they were copied under).
    bool WriteDeferredFields(bool merge);
    // The catalog's /AcroForm entry; empty when no source of the output has a form.
    std::string FormCatalogEntry() const;
    void ClearOutputForm() { m_outputForm = OutputFormInfo(); }
    // The open source's form, read at the first call for its opening.
    const SourceFormInfo& ReadSourceForm();
    // The annotations that the page's /Annots names (pages left out).
    std::vector<ST_OBJECT_INFO> PageAnnotations(const ST_OBJECT_INFO& page);
    // The text of an object from its offset through its value (a stream's
    // dictionary without its data); empty when no header stands there.
    std::string ReadObjectText(const ST_OBJECT_INFO& entry);

    // --- The layers that an output's catalog carries (PdfWriterLayers.cpp) ---
    // Takes into the output (split: copies; merge: collects for numbering)
    // the objects of the open source's layers, at the first page call of each
    // source; taken tells whether RecordSourceLayers has to follow. Pages are
    // never entered.
    bool TakeInSourceLayers(bool merge, bool& taken);
    // Records the layers that TakeInSourceLayers took in under the numbers
    // the output gives their objects, strings decrypted. Runs after the
    // page's objects are numbered and the source's decryption is set up.
    void RecordSourceLayers(bool taken, bool merge);
    // The catalog's /OCProperties entry; empty when no source of the output has layers.
    std::string LayersCatalogEntry() const;
    // Forgets the output's layers and the references its part does not hold.
    void ClearOutputLayers() {
        m_outputLayers = OutputLayersInfo();
        m_unheldReferences.clear();
    }
    // The open source's layers, read at the first call for its opening.
    const SourceLayersInfo& ReadSourceLayers();
    // The value as written, or the value of the object that a lone reference
    // names (a readable object, no page); where is the object holding it.
    std::string ResolvedValue(const std::string& value, HeldText& where);
    // The text with its strings decrypted with its holder's key.
    std::string DecryptedText(const HeldText& piece);

    // --- The named destinations that an output's links name (PdfWriterDests.cpp) ---
    // Notes the named destinations that the page's links name (/Dest, or a
    // /GoTo action's /D), with their pages, for the output's catalog. Merge:
    // a name that the output gives another place already is written under
    // a new one in the copies of this source's links. Runs after the page's
    // objects are numbered and the source's decryption is set up, before
    // the merge copies them.
    void NotePageDestinations(const ST_OBJECT_INFO& page, bool merge);
    // Merge: the renumbering map ends; the destinations found under it get
    // the merged file's numbers of their pages.
    void EndMapDestinations();
    // The catalog's /Dests and /Names entries: the destinations noted whose
    // pages the output holds; empty when there are none.
    std::string DestinationsCatalogEntry(bool merge);
    void ClearOutputDestinations() { m_outputDests = OutputDestsInfo(); }
    // Merge: true for an object of the page being written whose copy names a
    // destination otherwise (see NotePageDestinations).
    bool IsRenamedLinkObject(const ST_OBJECT_INFO& object) const;
    // Merge: the names of NotePageDestinations changed in such an object's copy.
    void RenameLinkDestinations(std::string& bytes, int32_t number) const;
    // The open source's named destinations (see SourceDestsInfo).
    SourceDestsInfo& SourceDestinations();
    void ReadDestinationEntries();
    // Reads where the entry goes, once.
    void ReadDestinationPage(SourceDestination& entry);
    // The destination's key in the output: its own, or where the output has
    // the key for another place, the first of key_1, key_2 ... that is free
    // or names this place.
    DestinationKey OutputDestinationKey(const DestinationKey& key, OutputDestination entry);

    // --- Finishing steps of split parts, and the table helpers that both finishes use (PdfWriterFinish.cpp) ---
    // The finishes' check of their sources: false, with the text that names
    // the source and the writer reset, when one changed (ChangedSource).
    bool SourcesUnchanged();
    int WriteSplitXref();
    bool SortXrefEntries(std::vector<ST_OBJECT_INFO>& entries);
    static void PadOffset(std::u16string& offsetText);

    // --- Finishing steps of merged files (PdfWriterFinishMerge.cpp) ---
    int WriteMergedXref();
    // Orders the merged file's table by object number and gives every number
    // without an object (a linked page never written) a null object, placed
    // at `end`: returns those objects' text.
    std::string CompleteMergedTable(int64_t end);

    // --- The stream tail of both copies (PdfWriterStreamData.cpp) ---
    // The stream tail shared by the split and merge copies: builds the bytes
    // that follow "stream" in the output from where LocateStreamData put the
    // data: the line-end rule's CR (when it gives one), the data (where no
    // declared length fits, less one end-of-line marker before "endstream";
    // decrypted when the source's streams are), then CR "endstream" CR
    // "endobj" CR. The bytes are appended to tail (pass an empty string for
    // the tail alone). False for data of negative length (nothing set as last
    // error, tail unchanged).
    bool BuildStreamTail(const StreamData& data, std::string& tail);

public:
    int32_t m_nSourcePageCount = 0;  // set by the job from outside

private:
    int32_t m_nParentNumber = 0;
    bool m_bParentSkipped = false;
    std::u16string m_strJobSourcePath;
    std::u16string m_strOutputFile;
    std::u16string m_strTempOutputFile;
    std::u16string m_strOutputFolder;
    int32_t m_nCurrentSplitMode = SPLIT_BY_PAGE_COUNT;
    int32_t m_nNextObjectNumber = 0;
    // Ahead of m_nNextObjectNumber while linked pages hold numbers reserved
    // before their objects are written.
    int32_t m_nNextNewNumber = 0;
    int64_t m_nOutputLength = 0;
    std::vector<std::u16string> m_arrKids;
    std::vector<ST_OBJECT_INFO> m_lstClosure;
    std::vector<ST_OBJECT_INFO> m_lstWritten;
    std::vector<ST_CROSS_OBJECT_NUMBER> m_lstRenumber;
    std::vector<ST_OBJECT_INFO> m_lstXref;
    std::u16string m_strResourcesNumber;
    int32_t m_nDecryptObject = 0;
    int32_t m_nDecryptGeneration = 0;
    ST_ENCRYPT_PARAMS m_encryptParams;
    std::unique_ptr<PdfEncryptRC4> m_pEncrypt;
    PdfStringRewriter m_stringRewriter;
    static constexpr size_t kNoPosition = static_cast<size_t>(-1);
    size_t m_posClosure = kNoPosition;  // walk cursor of the closure list
    int32_t m_nXrefNumber = 3;
    std::u16string m_szTempFolder;  // the work folder, ending in a separator
    bool m_bWorkFolderMade = false;  // made (or found) by this job's first output

    int32_t m_nInfoObject = 0;
    bool m_bSourceChangedAtFinish = false;
    // See GetOutputWriteError; noted where the failure text is made.
    mutable int m_nOutputWriteError = 0;

    // The page being written and the attributes it inherits (see BeginInheritingPage).
    ST_OBJECT_INFO m_inheritingPage;
    std::string m_strInheritedText;
    std::u16string m_strRenumberSource;  // the source whose objects the merge's map holds
    SourceFormInfo m_sourceForm;         // the open source's form
    std::string* m_captureOutput = nullptr;  // where appends go instead of the work file (a deferred field's copy)
    OutputFormInfo m_outputForm;         // the form of the output being built
    SourceLayersInfo m_sourceLayers;     // the open source's layers
    OutputLayersInfo m_outputLayers;     // the layers of the output being built
    SourceDestsInfo m_sourceDests;       // the open source's named destinations
    OutputDestsInfo m_outputDests;       // the named destinations of the output being built
    // Numbers that a split part's objects refer to without the part holding
    // them (another page, a free or unreadable entry): the part's table gives
    // them free lines, which readers take as null.
    std::unordered_set<int32_t> m_unheldReferences;

protected:
    // Closes the work file when a finishing operation returns, however it ends.
    struct OutputCloser {
        explicit OutputCloser(CPdfWriter& writer) : m_writer(writer) {}
        ~OutputCloser() { m_writer.CloseOutput(); }
        OutputCloser(const OutputCloser&) = delete;
        OutputCloser& operator=(const OutputCloser&) = delete;
        CPdfWriter& m_writer;
    };

    // The current output's work file, open from OpenOutput to its finishing:
    // every append goes to it, and its length is counted, not asked for.
    platform::WorkFile m_workFile;

    // Lookup indexes that give the same answers as walking the lists.
    mutable ObjectListIndex m_closureIndex;  // m_lstClosure, by object number
    mutable ObjectListIndex m_writtenIndex;  // m_lstWritten, by object number and offset
    mutable ObjectListIndex m_pagesIndex;    // m_lstPages, by object number
    std::unordered_map<int32_t, int32_t> m_renumberIndex;  // nOldNumber -> nNewNumber of m_lstRenumber
    ReferenceMemo m_splitReferences;  // what the split's closure scan found, by object offset
    // The objects that the copies and the closure scans read, kept so that
    // their room serves the next object (a copy may run while a scan's
    // object is in use, never another copy or scan).
    SourceObject m_copyObject;
    SourceObject m_scanObject;
    // The merge page that failed last was stopped by an object that cannot
    // be read, before anything of it was written (see PageLeftOut).
    bool m_bPageUnreadable = false;
};
