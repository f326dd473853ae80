// Reading the last trailer, the startxref value and the cross-reference
// sections along the /Prev chain, on small byte-exact sources.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/TestPdf.h"
#include "tests/support/WriterProbe.h"

using testsupport::SourceBuilder;
using testsupport::TestReader;
using testsupport::ScratchFolder;

namespace {

const char kFormat[] = "The format of PDF file is not supported by the software.";
const char kAddress[] = "Invalid cross reference table address.";
const char kXref[] = "Cannot read Cross Reference table.";

// A valid one-page source whose last trailer sits `fromTailStart` bytes after
// the start of the file's last 1024 bytes (padding follows %%EOF).
std::string TrailerAtTailPosition(int fromTailStart) {
    std::string bytes = testsupport::FlatTree(1);
    const size_t trailer = bytes.rfind("trailer");
    const size_t after = bytes.size() - trailer;
    bytes.append(1024 - fromTailStart - after, ' ');
    return bytes;
}

// A source that ends with "startxref", the given number and %%EOF.
std::string WithStartxref(const std::string& value) {
    return "%PDF-1.4\n1 0 obj\n<< >>\nendobj\ntrailer\n<< /Size 2 /Root 1 0 R >>\nstartxref\n" + value + "\n%%EOF\n";
}

// Four digits with leading zeros, so that a number put in place of "0000"
// keeps the file's length.
std::string Digits4(size_t n) {
    char text[16];
    std::snprintf(text, sizeof text, "%04zu", n);
    return text;
}

}  // namespace

TEST(ReaderStructureTest, FindsTheLastTrailerOrReportsWhyNot) {
    // An xref section after the trailer that runs to the end of the file without one of its own.
    std::string noTrailer = WithStartxref("0000");
    noTrailer.replace(noTrailer.find("0000"), 4, Digits4(noTrailer.size()));
    noTrailer += "xref\n0 2\n0000000000 65535 f \n0000000009 00000 n \n";
    // The trailer dictionary of the section named by startxref has no ">>" in its window.
    std::string openDict = "%PDF-1.4\nxref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 1\n%" + std::string(70000, '-') +
                           "\ntrailer\n<< /Size 1 >>\nstartxref\n9\n%%EOF\n";
    // A "line" longer than a whole window: no line end after the window's first byte.
    std::string longLine = "%PDF-1.4\n\n" + std::string(70000, '0') + "\ntrailer\n<< /Size 1 >>\nstartxref\n9\n%%EOF\n";
    const std::string valid = testsupport::FlatTree(1);
    // The end marker as qpdf, poppler and MuPDF do without: the last line is
    // "%EOF", or the file ends with the "startxref" value.
    std::string singlePercent = valid;
    singlePercent.replace(singlePercent.rfind("%%EOF"), 5, "%EOF");
    const std::string noMarker = valid.substr(0, valid.rfind("\n%%EOF"));
    // A table whose "xref" keyword is nowhere near where "startxref" points
    // (at a comment 3000 bytes long).
    std::string farTable = valid;
    farTable.insert(farTable.find("xref\n"), std::string(3000, '%') + "\n");

    struct Case {
        const char* name;
        std::string bytes;
        bool ok;
        const char* error;
    } cases[] = {
        {"empty file", "", false, kFormat},
        {"no trailer keyword (cross-reference stream)",
         "%PDF-1.5\n1 0 obj\n<< /Type /XRef >>\nstream\nendstream\nendobj\nstartxref\n9\n%%EOF\n", false, kFormat},
        {"no >> after the trailer", "%PDF-1.4\ntrailer\n<< /Size 1\nstartxref\n9\n%%EOF\n", false, kFormat},
        {"trailer at the first byte of a short file", "trailer\n<< /Size 1 >>\nstartxref\n1\n%%EOF\n", false, kFormat},
        {"trailer at the first byte of the 1024-byte tail", TrailerAtTailPosition(0), false, kFormat},
        {"trailer at the second byte of the tail", TrailerAtTailPosition(1), true, ""},
        {"a valid source", valid, true, ""},
        {"no startxref", "%PDF-1.4\ntrailer\n<< /Size 1 >>\n%%EOF\n", false, kAddress},
        {"startxref 0", WithStartxref("0"), false, kAddress},
        {"startxref negative", WithStartxref("-12"), false, kAddress},
        {"last line %EOF", singlePercent, true, ""},
        {"no end marker after the startxref value", noMarker, true, ""},
        {"startxref without a number before %%EOF", "%PDF-1.4\ntrailer\n<< /Size 1 >>\nstartxref\n%%EOF\n", false,
         kAddress},
        {"startxref whose value is no integer token", WithStartxref("12a"), false, kAddress},
        {"startxref that leads to no xref keyword", "%PDF-1.4\ntrailer\n<< /Size 1 >>\nstartxref\n9\n", false, kXref},
        {"startxref far from the xref keyword", farTable, false, kXref},
        {"startxref past the end of the file", WithStartxref("99999"), false, kXref},
        {"section without a trailer before the end", noTrailer, false, kXref},
        {"trailer << without >> in its window", openDict, false, kXref},
        {"line longer than a window", longLine, false, kXref},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder dir;
        TestReader reader;
        ASSERT_TRUE(reader.OpenBytes(dir, c.bytes));
        reader.SetLastErrorText(u"before");
        EXPECT_EQ(reader.ReadDocumentStructure(), c.ok);
        EXPECT_EQ(reader.Error(), c.ok ? "before" : c.error);
    }
}

TEST(ReaderStructureTest, StartxrefAtTheEndOfTheFileReadsNoSection) {
    ScratchFolder dir;
    TestReader reader;
    std::string bytes = WithStartxref("0000");
    bytes.replace(bytes.find("0000"), 4, Digits4(bytes.size()));
    ASSERT_TRUE(reader.OpenBytes(dir, bytes));
    ASSERT_EQ(WriterProbe(reader).FileLength(), static_cast<int64_t>(bytes.size()));
    EXPECT_TRUE(reader.ReadDocumentStructure());
    EXPECT_TRUE(WriterProbe(reader).Objects().empty());
    EXPECT_EQ(reader.LoadPageList(), 0);
}

TEST(ReaderStructureTest, TrailerDictionaryPieces) {
    struct Case {
        const char* text;
        int64_t size, prev;
        int32_t root, encrypt, info;
        const char16_t* id;
    } cases[] = {
        {"trailer\n<< /Size 5 ", 5, 0, 0, 0, 0, u""},
        {"<< /Size 22 /Root 12 0 R /Info 11 0 R /Prev 9876543210 ", 22, 9876543210, 12, 0, 11, u""},
        // Tokens parted by any run of white space or by comments.
        {"<< /Root  12 0 R ", 0, 0, 12, 0, 0, u""},
        {"<< /Root 12 0 R", 0, 0, 12, 0, 0, u""},
        {"<<\n/Root\n12\n0\nR\n/Size\r\n8\r\n>>", 8, 0, 12, 0, 0, u""},
        {"<< /Root\t12\f0\tR /Info % the information\n 11 % generation\r 0 R >>", 0, 0, 12, 0, 11, u""},
        {"<< /Root 12\n", 0, 0, 0, 0, 0, u""},  // not a reference
        {"<< /Encrypt 7 0 R /Size\r\n8\r\n", 8, 0, 0, 7, 0, u""},
        {"<< /Encrypt << /Filter /Standard >> ", 0, 0, 0, 0, 0, u""},
        {"<</Size 3/ID [<0a1b><2c3d>]\n", 3, 0, 0, 0, 0, u"[<0a1b><2c3d>]"},
        {"no slash at all", 0, 0, 0, 0, 0, u""},
        {"<< /Size -4 /Info 2 0 R", -4, 0, 0, 0, 2, u""},
        // A '/' inside a closed string belongs to the string, not to a new key.
        {"<</Size 3/ID [(a/b)(c/d)] /Root 1 0 R", 3, 0, 1, 0, 0, u"[(a/b)(c/d)]"},
        {"<</ID [(x\\)/y(/))]/Size 2", 2, 0, 0, 0, 0, u"[(x\\)/y(/))]"},
        // Keys of a dictionary inside the trailer are not the trailer's.
        {"<< /Size 4 /Info << /Root 9 0 R /Size 99 /A [1 << /Prev 5 >>] (>>) >> /Root 1 0 R >>", 4, 0, 1, 0, 0, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TestReader reader;
        ST_TRAILER t;
        WriterProbe(reader).ParseTrailerDictionary(c.text, static_cast<int32_t>(std::strlen(c.text)), t);
        EXPECT_EQ(t.nSize, c.size);
        EXPECT_EQ(t.nPrev, c.prev);
        EXPECT_EQ(t.nRoot, c.root);
        EXPECT_EQ(t.nEncrypt, c.encrypt);
        EXPECT_EQ(t.nInfo, c.info);
        EXPECT_EQ(t.strID, c.id);
        EXPECT_EQ(t.nStartXref, 0);
    }
}

TEST(ReaderStructureTest, StartxrefValue) {
    struct Case {
        const char* window;
        int32_t from;
        int64_t value;
    } cases[] = {
        {">>\nstartxref\n1234\n%%EOF\n", 0, 1234},
        {">>\r\nstartxref\r\n  56\r\n%%EOF", 2, 56},
        {">>startxref 77%%EOF", 0, 77},
        {">>\n%%EOF\nstartxref\n5\n%%EOF", 0, 0},         // "%%" before any startxref
        {">>\nstartxref\n5\n", 0, 5},                       // no "%%" after it: the window's end
        {">>\nstartxref\n5", 0, 5},
        {">>\nstartxref\n5\n%EOF\n", 0, 5},                // a comment is no end marker
        {">>\nstartxref % the table\n 5\n%%EOF", 0, 5},
        {">>\n% startxref 7\nstartxref\n5\n%%EOF", 0, 5},  // nor a keyword
        {">>\nstartxref\n12a\n%%EOF", 0, 0},              // not an integer token
        {">>\nstartxref\n+12\n%%EOF", 0, 12},
        {">>\n/Mystartxref 7\n%%EOF", 0, 0},              // not the keyword
        {">>\nstartxref\n5\n%%EOF", 40, 0},                 // from past the end
        {"startxref\n1\nstartxref\n2\n%%EOF", 0, 2},        // the last one before "%%"
        {"startxref\n5000000000\n%%EOF", 0, 5000000000},   // 64-bit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        TestReader reader;
        EXPECT_EQ(WriterProbe(reader).ReadStartXrefValue(c.window, static_cast<int32_t>(std::strlen(c.window)), c.from), c.value);
    }
}

// Tables longer than a window, with each kind of line end: every entry keeps
// its number across the seams and across subsection headers.
TEST(ReaderStructureTest, LongTablesWithEachLineEnd) {
    struct Style {
        const char* name;
        const char* entryEnd;
        const char* eol;
    } styles[] = {{"CR LF", "\r\n", "\r\n"}, {"blank LF", " \n", "\n"}, {"blank CR", " \r", "\r"}, {"LF LF", "\n\n", "\n"}};
    for (const Style& s : styles) {
        SCOPED_TRACE(s.name);
        SourceBuilder pdf(s.entryEnd, s.eol);
        std::map<int, int64_t> offsets;
        std::vector<int> kids;
        for (int n = 3; n <= 4000; ++n)
            if (n < 2000 || n >= 2010) kids.push_back(n);  // 2000-2009 missing: a second subsection
        offsets[1] = pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        offsets[2] = pdf.Object(2, "<< /Type /Pages /Kids [" + testsupport::References(kids) + "] >>");
        for (int k : kids) offsets[k] = pdf.Object(k, "<< /Type /Page /Parent 2 0 R >>");
        const int64_t xref = pdf.Section("/Root 1 0 R");
        ASSERT_GT(pdf.bytes.size() - static_cast<size_t>(xref), 65535u * 1);

        ScratchFolder dir;
        TestReader reader;
        WriterProbe probe(reader);
        ASSERT_TRUE(reader.OpenBytes(dir, pdf.bytes));
        ASSERT_TRUE(reader.ReadDocumentStructure()) << reader.Error();
        ASSERT_EQ(probe.Objects().size(), 1u + offsets.size());
        EXPECT_EQ(probe.Objects()[0].nObjectNumber, 0);
        EXPECT_EQ(probe.Objects()[0].nOffset, 0);
        size_t i = 1;
        for (const auto& [number, offset] : offsets) {
            ASSERT_EQ(probe.Objects()[i].nObjectNumber, number);
            ASSERT_EQ(probe.Objects()[i].nOffset, offset);
            EXPECT_EQ(probe.Objects()[i].nGeneration, 0);
            ++i;
        }
        EXPECT_EQ(probe.MaxObjectNumber(), 4000);
        EXPECT_EQ(reader.LoadPageList(), static_cast<int32_t>(kids.size()));
        EXPECT_EQ(reader.PageNumbers(), kids);
    }
}

TEST(ReaderStructureTest, IncrementalUpdateListsTheNewerSectionFirst) {
    SourceBuilder pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] >>");
    const int64_t oldPage = pdf.Object(3, "<< /Type /Page /Parent 2 0 R >>");
    const int64_t page4 = pdf.Object(4, "<< /Type /Page /Parent 2 0 R >>");
    pdf.Object(5, "<< /Producer (old) >>");
    const int64_t first = pdf.Section("/Root 1 0 R /Info 5 0 R");
    const int64_t newPage = pdf.Object(3, "<< /Type /Page /Parent 2 0 R /Rotate 90 >>");
    pdf.Free(5, 0);
    const int64_t second = pdf.Section("/Root 1 0 R");

    ScratchFolder dir;
    TestReader reader;
    ASSERT_TRUE(reader.OpenBytes(dir, pdf.bytes));
    ASSERT_TRUE(reader.ReadDocumentStructure()) << reader.Error();
    // Newer section (objects 3 and 5) first, then the older one (0 to 5).
    ASSERT_EQ(WriterProbe(reader).Objects().size(), 2u + 6u);
    EXPECT_EQ(WriterProbe(reader).Objects()[0].nObjectNumber, 3);
    EXPECT_EQ(WriterProbe(reader).Objects()[0].nOffset, newPage);
    EXPECT_EQ(WriterProbe(reader).Objects()[1].nObjectNumber, 5);
    EXPECT_EQ(reader.GetObjectOffset(3), newPage);
    EXPECT_EQ(reader.GetObjectOffset(4), page4);
    EXPECT_EQ(reader.GetObjectOffset(5), 0);  // the newer free entry hides the older in-use one
    EXPECT_NE(reader.GetObjectOffset(3), oldPage);
    // The last trailer, then the older one; the newer section's trailer is not listed twice.
    ASSERT_EQ(WriterProbe(reader).Trailers().size(), 2u);
    EXPECT_EQ(WriterProbe(reader).Trailers()[0].nPrev, first);
    EXPECT_EQ(WriterProbe(reader).Trailers()[0].nStartXref, second);
    EXPECT_EQ(WriterProbe(reader).Trailers()[0].nInfo, 0);
    EXPECT_EQ(WriterProbe(reader).Trailers()[1].nPrev, 0);
    EXPECT_EQ(WriterProbe(reader).Trailers()[1].nInfo, 5);
    EXPECT_EQ(WriterProbe(reader).Trailers()[1].nStartXref, first);
    // The maximum counts in-use entries of every section: 5 is in use in the older one.
    EXPECT_EQ(WriterProbe(reader).MaxObjectNumber(), 5);
    // A number that is not listed leaves the caller's record as it was.
    ST_OBJECT_INFO record{77, 7, 777};
    reader.FindObjectEntry(record, 6);
    EXPECT_EQ(record.nObjectNumber, 77);
    EXPECT_EQ(record.nOffset, 777);
    reader.FindObjectEntry(record, 3);
    EXPECT_EQ(record.nObjectNumber, 3);
    EXPECT_EQ(record.nOffset, newPage);
    EXPECT_EQ(reader.LoadPageList(), 2);

    // Reading another source starts from nothing: its own lists and maximum.
    ScratchFolder dir2;
    TestReader& again = reader;
    again.ClosePdfFile();
    ASSERT_TRUE(again.OpenBytes(dir2, testsupport::FlatTree(1)));
    ASSERT_TRUE(again.ReadDocumentStructure());
    EXPECT_EQ(WriterProbe(again).Objects().size(), 4u);
    EXPECT_TRUE(WriterProbe(again).Pages().empty());
    EXPECT_EQ(WriterProbe(again).Trailers().size(), 1u);
    EXPECT_EQ(WriterProbe(again).MaxObjectNumber(), 3);
}

// qpdf's linearized layout: startxref names the first-page table at the start
// of the file, whose trailer has /Root and a /Prev to the main table at the end,
// whose own trailer has neither.
TEST(ReaderStructureTest, LinearizedLayoutReadsBothTables) {
    std::string head = "%PDF-1.4\n";
    const std::string firstTable = "xref\n0 2\n0000000000 65535 f \nOOOOOOOOOO 00000 n \ntrailer\n<< /Size 4 /Root 1 0 R /Prev PPPPPPPPPP >>\nstartxref\n0\n%%EOF\n";
    std::string bytes = head + firstTable;
    const int64_t catalog = static_cast<int64_t>(bytes.size());
    bytes += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    const int64_t pages = static_cast<int64_t>(bytes.size());
    bytes += "2 0 obj\n<< /Type /Pages /Kids [3 0 R] >>\nendobj\n";
    const int64_t page = static_cast<int64_t>(bytes.size());
    bytes += "3 0 obj\n<< /Type /Page /Parent 2 0 R >>\nendobj\n";
    const int64_t mainTable = static_cast<int64_t>(bytes.size());
    char line[64];
    bytes += "xref\n2 2\n";
    std::snprintf(line, sizeof line, "%010lld 00000 n \n%010lld 00000 n \n", static_cast<long long>(pages), static_cast<long long>(page));
    bytes += line;
    bytes += "trailer\n<< /Size 4 >>\nstartxref\n9\n%%EOF\n";
    std::snprintf(line, sizeof line, "%010lld", static_cast<long long>(catalog));
    bytes.replace(bytes.find("OOOOOOOOOO"), 10, line);
    std::snprintf(line, sizeof line, "%010lld", static_cast<long long>(mainTable));
    bytes.replace(bytes.find("PPPPPPPPPP"), 10, line);

    ScratchFolder dir;
    TestReader reader;
    WriterProbe probe(reader);
    ASSERT_TRUE(reader.OpenBytes(dir, bytes));
    ASSERT_TRUE(reader.ReadDocumentStructure()) << reader.Error();
    ASSERT_EQ(probe.Trailers().size(), 2u);
    EXPECT_EQ(probe.Trailers()[0].nRoot, 0);  // the main trailer, listed first, lacks /Root
    EXPECT_EQ(probe.Trailers()[1].nRoot, 1);
    EXPECT_EQ(probe.Objects().size(), 4u);
    EXPECT_EQ(reader.GetObjectOffset(1), catalog);
    EXPECT_EQ(reader.GetObjectOffset(3), page);
    EXPECT_EQ(reader.LoadPageList(), 1);
    EXPECT_EQ(probe.RootObject(), 1);
}

// A /Prev chain that comes back to a section already read ends the reading
// with what was read.
TEST(ReaderStructureTest, PrevChainBackToASectionReadEndsTheReading) {
    {
        SCOPED_TRACE("/Prev to its own section");
        SourceBuilder pdf;
        pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.Object(2, "<< /Type /Pages /Kids [3 0 R] >>");
        pdf.Object(3, "<< /Type /Page >>");
        const int64_t self = static_cast<int64_t>(pdf.bytes.size());
        pdf.Section("/Root 1 0 R /Prev " + std::to_string(self));
        ScratchFolder dir;
        TestReader reader;
        WriterProbe probe(reader);
        ASSERT_TRUE(reader.OpenBytes(dir, pdf.bytes));
        EXPECT_TRUE(reader.ReadDocumentStructure());
        EXPECT_EQ(probe.Objects().size(), 4u);
        EXPECT_EQ(probe.Trailers().size(), 1u);
        EXPECT_EQ(reader.LoadPageList(), 1);
    }
    {
        SCOPED_TRACE("A -> B -> A");
        SourceBuilder pdf;
        pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.Object(2, "<< /Type /Pages /Kids [3 0 R] >>");
        pdf.Object(3, "<< /Type /Page >>");
        pdf.Section("/Root 1 0 R /Prev PPPPPPPPPP");
        pdf.Object(3, "<< /Type /Page /Rotate 90 >>");
        const int64_t b = pdf.Section("/Root 1 0 R");
        char value[16];
        std::snprintf(value, sizeof value, "%010lld", static_cast<long long>(b));
        pdf.bytes.replace(pdf.bytes.find("PPPPPPPPPP"), 10, value);
        ScratchFolder dir;
        TestReader reader;
        WriterProbe probe(reader);
        ASSERT_TRUE(reader.OpenBytes(dir, pdf.bytes));
        EXPECT_TRUE(reader.ReadDocumentStructure()) << reader.Error();
        EXPECT_EQ(probe.Objects().size(), 1u + 4u);
        EXPECT_EQ(probe.Trailers().size(), 2u);
        EXPECT_EQ(reader.LoadPageList(), 1);
    }
    {
        SCOPED_TRACE("a chain of 3000 updates");
        SourceBuilder pdf;
        pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.Object(2, "<< /Type /Pages /Kids [3 0 R] >>");
        pdf.Object(3, "<< /Type /Page >>");
        pdf.Section("/Root 1 0 R");
        for (int i = 0; i < 2999; ++i) {
            pdf.Object(3, "<< /Type /Page /Rotate 90 >>");
            pdf.Section("/Root 1 0 R");
        }
        ScratchFolder dir;
        TestReader reader;
        WriterProbe probe(reader);
        ASSERT_TRUE(reader.OpenBytes(dir, pdf.bytes));
        EXPECT_TRUE(reader.ReadDocumentStructure()) << reader.Error();
        EXPECT_EQ(probe.Trailers().size(), 3000u);
        EXPECT_EQ(probe.Objects().size(), 2999u + 4u);
        EXPECT_EQ(reader.LoadPageList(), 1);
    }
}

// Offsets are 32-bit signed values: a source of 2 GiB or more is refused.
TEST(ReaderStructureTest, SourceOfTwoGibibytesIsRefused) {
    ScratchFolder dir;
    const std::string path = dir.Path() + "/big.pdf";
    testsupport::WriteFileBytes(path, testsupport::FlatTree(1));
    std::error_code ec;
    std::filesystem::resize_file(path, INT64_C(0x80000000), ec);  // sparse: takes no space
    if (ec) GTEST_SKIP() << "cannot make a sparse file here: " << ec.message();
    TestReader reader;
    ASSERT_TRUE(reader.OpenPdfFile(dir.File("big.pdf")));
    EXPECT_FALSE(reader.ReadDocumentStructure());
    EXPECT_EQ(reader.Error(), kFormat);
}

// A trailer whose literal /ID strings hold ">>" ends at its own ">>": keys
// after the strings count (before, /Root after them was lost, in the last
// trailer and in a section's alike). One whose strings do not close ends at
// its first ">>", as a damaged file always did.
TEST(ReaderStructureTest, StringsInTheTrailerDoNotEndItsDictionary) {
    for (const std::string& id : {std::string("[(a>>b) (c\\) >> d)]"), std::string("[<3E3E> (>>)]")}) {
        SCOPED_TRACE(id);
        SourceBuilder pdf;
        pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        pdf.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
        const int64_t first = pdf.Section("/ID " + id + " /Root 1 0 R");
        pdf.Entry(4, pdf.Object(4, "<< /Producer (x) >>"));
        pdf.Section("/ID " + id + " /Info 4 0 R /Prev " + std::to_string(first));
        ScratchFolder dir;
        TestReader reader;
        ASSERT_TRUE(reader.OpenBytes(dir, pdf.bytes));
        ASSERT_TRUE(reader.ReadDocumentStructure()) << reader.Error();
        ASSERT_EQ(WriterProbe(reader).Trailers().size(), 2u);
        EXPECT_EQ(WriterProbe(reader).Trailers()[0].nInfo, 4);
        EXPECT_EQ(WriterProbe(reader).Trailers()[1].nRoot, 1);
        EXPECT_EQ(reader.LoadPageList(), 1);
    }
}

// Lines of a cross-reference section are read by their tokens: a subsection
// header is two integers, an entry "offset generation n|f"; bytes 'n' or 'f'
// elsewhere in a line make no entry.
TEST(ReaderStructureTest, TableLinesAreReadByTheirTokens) {
    struct Case {
        const char* line;
        XrefLine::Kind kind;
        int64_t first, second;
        bool inUse, trailer;
    } cases[] = {
        {"0000000015 00000 n ", XrefLine::Entry, 15, 0, true, false},
        {"0000000015 00000 n", XrefLine::Entry, 15, 0, true, false},
        {"0000000000 65535 f ", XrefLine::Entry, 0, 65535, false, false},
        {"15 2 n", XrefLine::Entry, 15, 2, true, false},
        {"\t0000000015\f00001 n\0", XrefLine::Entry, 15, 1, true, false},
        {"0 7", XrefLine::Subsection, 0, 7, false, false},
        {" 12 1 ", XrefLine::Subsection, 12, 1, false, false},
        {"3 2 % two entries", XrefLine::Subsection, 3, 2, false, false},
        {"", XrefLine::Empty, 0, 0, false, false},
        {"% a comment with n and f", XrefLine::Empty, 0, 0, false, false},
        {"trailer", XrefLine::Empty, 0, 0, false, true},
        {"trailer<< /Size 3 >>", XrefLine::Empty, 0, 0, false, true},
        {"0000000015 00000 n trailer", XrefLine::Entry, 15, 0, true, true},
        // Damaged: in use unless its last token says free.
        {"00000x0015 00000 n ", XrefLine::Damaged, 0, 0, true, false},
        {"0000000015 00000 x", XrefLine::Damaged, 0, 0, true, false},
        {"0000000015 00000 n n", XrefLine::Damaged, 0, 0, true, false},
        {"-000000015 00000 n", XrefLine::Damaged, 0, 0, true, false},
        {"0000000015 00000", XrefLine::Subsection, 15, 0, false, false},
        {"00000000x0 65535 f", XrefLine::Damaged, 0, 0, false, false},
        {"0000000015 00000 nf", XrefLine::Damaged, 0, 0, true, false},
        {"0000000015 (00000) n", XrefLine::Damaged, 0, 0, true, false},
        {"endobj", XrefLine::Damaged, 0, 0, true, false},
        {"/trailer 5", XrefLine::Damaged, 0, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string_view line(c.line, std::strlen(c.line) + (std::strchr(c.line, '\t') ? 1 : 0));
        const XrefLine read = ReadXrefLine(line);
        EXPECT_EQ(read.kind, c.kind);
        EXPECT_EQ(read.inUse, c.inUse);
        EXPECT_EQ(read.trailer, c.trailer);
        if (c.kind == XrefLine::Entry || c.kind == XrefLine::Subsection) {
            EXPECT_EQ(read.first, c.first);
            EXPECT_EQ(read.second, c.second);
        }
    }
}

namespace {

// A valid source of three pages (3, 5, 7), each with its content (4, 6, 8).
testsupport::SourceBuilder ThreePages() {
    SourceBuilder pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Object(2, "<< /Type /Pages /Kids [3 0 R 5 0 R 7 0 R] /Count 3 >>");
    for (int p = 0; p < 3; ++p) {
        pdf.Object(3 + 2 * p, "<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(4 + 2 * p) + " 0 R >>");
        pdf.Object(4 + 2 * p, testsupport::StreamObject("0 0 1 rg 10 10 20 20 re f"));
    }
    return pdf;
}

// The bytes with the last "startxref" value replaced.
std::string WithStartxrefValue(std::string bytes, int64_t value) {
    const size_t at = bytes.rfind("startxref\n") + 10;
    bytes.replace(at, bytes.find('\n', at) - at, std::to_string(value));
    return bytes;
}

}  // namespace

// A "startxref" that misses its table's "xref" keyword (it points at an entry
// line, at the line end before the keyword, or a few bytes into the object
// before it) reads the table from its keyword: every entry keeps its number.
TEST(ReaderStructureTest, StartxrefThatMissesTheXrefKeywordFindsItNearby) {
    SourceBuilder pdf = ThreePages();
    const int64_t xref = pdf.Section("/Root 1 0 R");
    const int64_t firstEntry = xref + 9;  // past "xref\n0 9\n"
    for (int64_t offset : {firstEntry, firstEntry + 20, firstEntry + 40, xref - 1, xref - 4, xref + 2}) {
        SCOPED_TRACE(offset - xref);
        ScratchFolder dir;
        TestReader reader;
        WriterProbe probe(reader);
        ASSERT_TRUE(reader.OpenBytes(dir, WithStartxrefValue(pdf.bytes, offset)));
        ASSERT_TRUE(reader.ReadDocumentStructure()) << reader.Error();
        EXPECT_EQ(probe.Objects().size(), 9u);
        EXPECT_EQ(probe.MaxObjectNumber(), 8);
        for (int n = 1; n <= 8; ++n) EXPECT_EQ(reader.GetObjectOffset(n), pdf.Offset(n));
        EXPECT_EQ(reader.LoadPageList(), 3);
    }
}

// A subsection whose entries each name the object a fixed step away from
// their own number is misnumbered: refused, never read as good. One entry
// that names another object is damage of its own, mended by the lookups.
TEST(ReaderStructureTest, MisnumberedSubsectionsAreRefused) {
    SourceBuilder pdf = ThreePages();
    pdf.Section("/Root 1 0 R");
    const std::string valid = pdf.bytes;
    struct Case {
        const char* name;
        std::string bytes;
        bool ok;
    } cases[] = {
        {"first subsection one up", [&] {
             std::string b = valid;
             b.replace(b.find("xref\n0 9\n"), 9, "xref\n1 9\n");
             return b;
         }(), false},
        {"first subsection one down, without its free head", [&] {
             std::string b = valid;
             b.replace(b.find("xref\n0 9\n0000000000 65535 f \n"), 29, "xref\n0 8\n");
             return b;
         }(), false},
        {"one entry sent to another object", [&] {
             std::string b = valid;
             char line[32];
             std::snprintf(line, sizeof line, "%010lld", static_cast<long long>(pdf.Offset(3)));
             b.replace(b.find("xref\n0 9\n") + 9 + 4 * 20, 10, line);
             return b;
         }(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder dir;
        TestReader reader;
        ASSERT_TRUE(reader.OpenBytes(dir, WithStartxrefValue(c.bytes, static_cast<int64_t>(c.bytes.rfind("\nxref\n") + 1))));
        EXPECT_EQ(reader.ReadDocumentStructure(), c.ok) << reader.Error();
        if (c.ok) {
            EXPECT_EQ(reader.LoadPageList(), 3);
        } else {
            EXPECT_EQ(reader.Error(), kXref);
        }
    }
    {
        SCOPED_TRACE("an update whose subsection is one up");
        SourceBuilder update = ThreePages();
        update.Section("/Root 1 0 R");
        update.Object(4, testsupport::StreamObject("1 0 0 rg 10 10 20 20 re f"));
        update.Object(6, testsupport::StreamObject("0 1 0 rg 10 10 20 20 re f"));
        update.Section("/Root 1 0 R");
        std::string b = update.bytes;
        b.replace(b.rfind("xref\n4 1\n"), 9, "xref\n5 1\n");
        b.replace(b.rfind("\n6 1\n"), 5, "\n7 1\n");
        ScratchFolder dir;
        TestReader reader;
        ASSERT_TRUE(reader.OpenBytes(dir, b));
        EXPECT_FALSE(reader.ReadDocumentStructure());
        EXPECT_EQ(reader.Error(), kXref);
    }
}

// An entry line that does not parse has no offset: its object is looked for
// at its own header, as the object of an entry that points elsewhere is. A
// page found nowhere ends the page list with the damaged-file text.
TEST(ReaderStructureTest, EntriesThatDoNotParseAreFoundAtTheirHeaders) {
    SourceBuilder pdf = ThreePages();
    const int64_t xref = pdf.Section("/Root 1 0 R");
    for (const char* line : {"00000x0123 00000 n ", "0000000123 0000z n ", "garbage of 19 bytes"}) {
        SCOPED_TRACE(line);
        std::string bytes = pdf.bytes;
        bytes.replace(static_cast<size_t>(xref) + 9 + 5 * 20, 19, line);  // page 2 (object 5)
        ScratchFolder dir;
        TestReader reader;
        WriterProbe probe(reader);
        ASSERT_TRUE(reader.OpenBytes(dir, bytes));
        ASSERT_TRUE(reader.ReadDocumentStructure()) << reader.Error();
        EXPECT_EQ(probe.Objects().size(), 9u);
        EXPECT_EQ(reader.GetObjectOffset(5), pdf.Offset(5));
        EXPECT_EQ(reader.GetObjectOffset(6), pdf.Offset(6));
        EXPECT_EQ(reader.LoadPageList(), 3);
        EXPECT_EQ(reader.PageNumbers(), (std::vector<int>{3, 5, 7}));

        // The same page written nowhere.
        std::string gone = bytes;
        const size_t header = gone.find("5 0 obj");
        gone.replace(header, 1, "X");
        ScratchFolder dir2;
        TestReader again;
        ASSERT_TRUE(again.OpenBytes(dir2, gone));
        ASSERT_TRUE(again.ReadDocumentStructure()) << again.Error();
        EXPECT_EQ(again.LoadPageList(), 0);
        EXPECT_EQ(again.Error(), platform::ToUtf8(u"The PDF file is damaged: object 5 is neither where its cross "
                                                  u"reference table puts it nor anywhere else in the file."));
    }
}

// Offsets shifted by the bytes before the "%PDF-" header saturate: a
// "startxref", /Prev or entry near the largest 64-bit value names no place
// in the file (the sanitizers saw the sums overflow).
TEST(ReaderStructureTest, OffsetsShiftedByTheHeaderPositionDoNotOverflow) {
    SourceBuilder pdf = ThreePages();
    const int64_t xref = pdf.Section("/Root 1 0 R");
    const std::string prefix = "13 bytes here";
    {
        SCOPED_TRACE("startxref");
        ScratchFolder dir;
        TestReader reader;
        ASSERT_TRUE(reader.OpenBytes(dir, prefix + WithStartxrefValue(pdf.bytes, INT64_MAX)));
        EXPECT_FALSE(reader.ReadDocumentStructure());
        EXPECT_EQ(reader.Error(), kXref);
    }
    {
        SCOPED_TRACE("entry and /Prev");
        std::string bytes = pdf.bytes;
        bytes.replace(static_cast<size_t>(xref) + 9 + 6 * 20, 10, "9223372036854775807");
        bytes.replace(bytes.rfind("/Root 1 0 R"), 11, "/Root 1 0 R /Prev 9223372036854775807");
        ScratchFolder dir;
        TestReader reader;
        ASSERT_TRUE(reader.OpenBytes(dir, prefix + bytes));
        ASSERT_TRUE(reader.ReadDocumentStructure()) << reader.Error();
        EXPECT_EQ(reader.LoadPageList(), 3);
        EXPECT_EQ(reader.GetObjectOffset(6), INT64_MAX);  // named nowhere: read as null
    }
}
