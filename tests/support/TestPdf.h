// Hand-made PDF sources for the engine tests, byte for byte as the tests
// assert them, and the reader and writer that the tests drive over them.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/PdfWriter.h"
#include "platform/core/Text.h"
#include "tests/support/TestSupport.h"

namespace testsupport {

// A source built object by object, with known offsets. Two ways to end it:
// Finish writes one classic table of every object added and its trailer;
// Section writes a table of the entries given since the last section (so
// that several make incremental updates), with a chosen line end.
class SourceBuilder {
public:
    // entryEnd: the two bytes that end each 18-byte entry of a Section ("\r\n", " \n", " \r").
    // eol: the line end after the header, in Object's text, after "xref",
    // subsection headers and in the Section's trailer.
    explicit SourceBuilder(std::string entryEnd = " \n", std::string eol = "\n");

    // Appends an object's text as it stands (it should hold its own header
    // and "endobj"), listed as object n; returns its offset.
    int64_t Add(int n, const std::string& text);
    // Appends object n (of the generation given) with the given text
    // between "obj" and "endobj".
    int64_t Object(int n, const std::string& body, int generation = 0);
    // Appends bytes that no table lists.
    void AddRaw(const std::string& text) { bytes += text; }
    // The next section lists n in use at the given offset.
    void Entry(int n, int64_t offset) { m_pending[n] = EntryInfo(offset, 'n'); }
    // The next section lists n as free, with the given next-free number.
    void Free(int n, int64_t nextFree = 0) { m_pending[n] = EntryInfo(nextFree, 'f'); }

    // Writes a section of the entries given since the last one (object 0 as
    // free in the first), then "trailer", the dictionary (with /Size and /Prev
    // when there was an earlier section) and startxref. Returns its offset.
    int64_t Section(const std::string& keys);
    // Appends a table of every object added ("\n" line ends, numbers without
    // an object free) and a trailer naming the root, so that a reader can open
    // the file as a whole.
    void Finish(int root, const std::string& extraTrailer = "");

    int64_t Offset(int n) const { return m_offsets.at(n); }
    const std::map<int, int64_t>& Offsets() const { return m_offsets; }

    std::string bytes;

private:
    struct EntryInfo {
        EntryInfo(int64_t v = 0, char k = 'n', int g = 0) : value(v), kind(k), generation(g) {}
        int64_t value;
        char kind;
        int generation;
    };
    std::string m_entryEnd, m_eol;
    std::map<int, int64_t> m_offsets;     // every object added, for Finish
    std::map<int, EntryInfo> m_pending;  // the entries of the next Section
    int m_size = 0;
    int64_t m_prev = -1;
};

// The text between "obj" and "endobj" of a stream object that holds data.
std::string StreamObject(const std::string& data);

// "a 0 R b 0 R ..." for the numbers given.
std::string References(const std::vector<int>& numbers);

// A catalog (1), a root node (2) with the given kids, and pages 3 ... 2 + count.
std::string FlatTree(int count);

// A source larger than a reader reads whole when it opens it (it is mapped or
// read as it goes): a catalog (1), a root node (2), and `count` pages, each
// drawing a grey square with a content stream padded to about 96 KB.
std::string LargeSource(int count);

// A reader over bytes written into a scratch folder.
class TestReader : public CPdfHandler {
public:
    // Writes the bytes as a file and opens it.
    bool OpenBytes(const ScratchFolder& dir, const std::string& bytes, const std::string& name = "t.pdf");
    std::string Error() const;
    std::vector<int> PageNumbers() const;

    // The lookups that the tests check one by one.
    using CPdfHandler::FindObjectEntry;
    using CPdfHandler::GetMediaBox;
    using CPdfHandler::GetObjectOffset;
};

// A writer for a whole job of the tests: an owner of the given kind, the
// keep-going flag set, and a scratch folder for outputs.
template <typename Owner = RecordingOwner>
struct WriterBench {
    ScratchFolder out;
    Owner owner;
    CPdfWriter writer;
    WriterBench() {
        writer.m_pOwner = &owner;
        writer.m_bContinue = true;
        writer.PrepareForJob();
    }
    // Opens a source, reads its structure and lists its pages: their count, -1 when one step fails.
    int32_t Open(const std::u16string& path) {
        if (!writer.OpenPdfFile(path) || !writer.ReadDocumentStructure()) return -1;
        writer.m_nSourcePageCount = writer.LoadPageList();
        return writer.m_nSourcePageCount;
    }
};

// Splits the pages (1-based, in the order given) of a source into one part
// named `name` in the folder, as the split job writes a part, and returns
// the part's path. A step that fails fails the test.
std::string SplitIntoPart(const std::string& source, const std::string& password, const std::vector<int>& pages,
                          const ScratchFolder& folder, const std::string& name);

// A writer over a hand-made source whose object offsets are known. Made on a
// scratch folder, it works in a work folder inside it, reports to its own
// owner and keeps going.
class TestWriter : public CPdfWriter {
public:
    TestWriter() = default;
    explicit TestWriter(const ScratchFolder& scratch);

    // Opens the source and lists its objects the way the reader would, without
    // the reader: newest entries first, the highest number as N.
    bool UseSource(const std::u16string& path, const SourceBuilder& source, int maxObject = -1);
    // Writes a source made of "%PDF-1.4\n" and the given object texts into the
    // scratch folder, opens it and lists each object at its offset. Returns
    // the offsets.
    std::vector<int64_t> LoadSource(const std::vector<std::pair<int32_t, std::string>>& objects,
                                    const std::string& name = "source.pdf");
    ST_OBJECT_INFO Entry(int32_t number) const;
    // Makes the source's page list the listed objects.
    void SetPages(const std::vector<int32_t>& numbers);

    // Opens an output of that name in the scratch folder's "dest" folder.
    bool StartOutput(const std::string& name = "merged.pdf");
    // Makes the work file that long, as if that many bytes had been written.
    bool GrowOutputTo(int64_t length);
    std::string WorkFileBytes() const;
    // What was appended to the work file after its 16-byte header.
    std::string Appended() const;

    // The merge's renumbering map, as (old, new) pairs.
    std::vector<std::pair<int32_t, int32_t>> Map();
    void SetMap(const std::vector<std::pair<int32_t, int32_t>>& entries);
    std::vector<int32_t> XrefNumbers();
    // Writes the page of that index into the merged output.
    bool WritePage(int index) { return WriteMergedPages({platform::ToText(index)}, true); }

    // The steps that the tests drive one by one.
    using CPdfWriter::CannotAccessText;
    using CPdfWriter::CloseOutput;
    using CPdfWriter::EndOutputWrite;
    using CPdfWriter::GetMediaBox;
    // Split pages and copies.
    using CPdfWriter::BeginInheritingPage;
    using CPdfWriter::CopyObject;
    using CPdfWriter::ScanAndCopyReferences;
    // Merge pages and copies.
    using CPdfWriter::AssignObjectNumbers;
    using CPdfWriter::CollectPageObjects;
    using CPdfWriter::CopyRenumberedObject;
    using CPdfWriter::ScanObjectReferences;
    using CPdfWriter::WriteCollectedObjects;
    using CPdfWriter::WriteMergedPages;
    // Decryption.
    using CPdfWriter::DecryptStreamData;
    using CPdfWriter::SetUpDecryption;
    using CPdfWriter::StartSourceDecryption;

    RecordingOwner owner;

private:
    const ScratchFolder* m_scratch = nullptr;
};

// A writer with a source of the given objects and an output opened, ready to copy.
struct CopyBench {
    ScratchFolder dir;
    RecordingOwner owner;
    TestWriter writer;
    SourceBuilder source;

    // Writes the source and opens the output; call after adding the objects.
    void Start(int maxObject = -1);
};

}  // namespace testsupport
