// Finishing a split part: catalog, page tree, information dictionary, the
// gap-filled table and the trailer, byte for byte; the sort; failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/TestPdf.h"
#include "tests/support/WriterProbe.h"

using testsupport::RecordingOwner;
using testsupport::ScratchFolder;
using testsupport::TestWriter;

namespace {

struct FinishBench {
    ScratchFolder dir;
    RecordingOwner owner;
    TestWriter w;
    FinishBench() {
        w.m_pOwner = &owner;
        w.m_bContinue = true;
        EXPECT_TRUE(w.OpenOutput(dir.File("part 1.pdf")));
    }
};

std::string Line(long long offset) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%010lld 00000 n \r", offset);
    return buf;
}
const std::string kFree = "0000000000 65535 f \r";

}  // namespace

TEST(SplitFinishTest, PartOfASourceWithNineObjects) {
    FinishBench b;
    WriterProbe probe(b.w);
    ASSERT_TRUE(probe.AppendToOutput(std::string(100, 'x')));
    probe.MaxObjectNumber() = 9;
    // Listed out of order: written in ascending order.
    probe.Xref() = {{7, 0, 90}, {4, 0, 16}, {5, 0, 40}, {6, 0, 70}};
    probe.Kids() = {u"12", u"15"};
    probe.NextObjectNumber() = 3;
    ASSERT_TRUE(b.w.FinishSplitFile());

    const std::string catalog = "10 0 obj\r<< \r/Type /Catalog \r/Pages 11 0 R \r>> \rendobj\r";
    const std::string tree = "11 0 obj \r<< \r/Type /Pages \r/Count 2 \r/Kids [ 12 0 R 15 0 R ] \r>> \rendobj\r";
    const std::string info =
        "13 0 obj\r<<\r/Title (Ombrix for PDF Split and Merge)\r/Author (Brevant Pvt. Ltd)\r"
        "/Creator (Ombrix for PDF Split And Merge)>>endobj\r";
    const long long cat = 116, pages = cat + catalog.size(), inf = pages + tree.size(), xref = inf + info.size();
    // The free head, the copied objects 4 to 7, and the part's own 10 to 13
    // with 12 free: three subsections, no line for what the part lacks.
    std::string expected = std::string(100, 'x') + catalog + tree + info + "xref\r0 1\r" + kFree + "4 4\r" +
                           Line(16) + Line(40) + Line(70) + Line(90) + "10 4\r" + Line(cat) + Line(pages) + kFree +
                           Line(inf) + "trailer\r<<\r/Size 14\r/Root 10 0 R\r/Info 13 0 R>>\r" + "startxref\r\n" +
                           std::to_string(xref) + "\r%%EOF\r";
    EXPECT_EQ(b.w.Appended(), expected);
    EXPECT_EQ(probe.InfoObject(), 13);  // N + 4 also without a page call
    EXPECT_EQ(probe.NextObjectNumber(), 6);
    EXPECT_TRUE(probe.Xref().empty());
    EXPECT_TRUE(probe.Kids().empty());
}

TEST(SplitFinishTest, EmptyPartAndTheFirstObjectsLine) {
    FinishBench b;
    WriterProbe(b.w).MaxObjectNumber() = 1;
    WriterProbe(b.w).Xref() = {{1, 0, 16}};
    ASSERT_TRUE(b.w.FinishSplitFile());
    std::string out = b.w.Appended();
    EXPECT_NE(out.find("3 0 obj \r<< \r/Type /Pages \r/Count 0 \r/Kids [ ] \r>> \rendobj\r"), std::string::npos);
    // Object 1 follows the free head directly: one subsection of six lines.
    EXPECT_NE(out.find("xref\r0 6\r0000000000 65535 f \r0000000016 00000 n \r"), std::string::npos);
}

// The generation of each entry is its line's; one line per number (the first
// entry of a number that is listed twice, as a damaged source can give).
TEST(SplitFinishTest, GenerationsAndRepeatedNumbers) {
    FinishBench b;
    WriterProbe(b.w).MaxObjectNumber() = 7;
    WriterProbe(b.w).Xref() = {{3, 2, 16}, {5, 0, 30}, {3, 0, 50}, {6, 0, 70}};
    ASSERT_TRUE(b.w.FinishSplitFile());
    std::string out = b.w.Appended();
    size_t xref = out.find("xref\r");
    ASSERT_NE(xref, std::string::npos);
    const std::string head =
        "xref\r0 1\r" + kFree + "3 1\r0000000016 00002 n \r5 2\r" + Line(30) + Line(70) + "8 4\r";
    EXPECT_EQ(out.substr(xref, head.size()), head);
    EXPECT_NE(out.find("/Size 12\r"), std::string::npos);
}

TEST(SplitFinishTest, FinishingEmptiesThePerOutputState) {
    for (SplitMode mode : {SPLIT_BY_PAGE_COUNT, SPLIT_BY_SIZE}) {
        FinishBench b;
        WriterProbe probe(b.w);
        probe.CurrentSplitMode() = mode;
        probe.MaxObjectNumber() = 4;
        probe.Xref() = {{4, 0, 16}};
        probe.Written() = {{4, 0, 9}};
        probe.Closure() = {{4, 0, 9}};
        probe.Renumber() = {{4, 3}};
        probe.ResourcesNumber() = u"2";
        probe.FilePath() = probe.PrevFilePath() = u"/s.pdf";
        ASSERT_TRUE(b.w.FinishSplitFile());
        EXPECT_TRUE(probe.Closure().empty());
        EXPECT_TRUE(probe.Renumber().empty());
        EXPECT_EQ(probe.ResourcesNumber(), u"");
        EXPECT_EQ(probe.PrevFilePath(), u"");
        EXPECT_EQ(probe.Written().size(), mode == SPLIT_BY_SIZE ? 0u : 1u);
    }
}

TEST(SplitFinishTest, EveryFinishingStepEndsOnTheClearedFlag) {
    // The abort text, the table's entries dropped with the writer's other
    // lists, and nothing appended but what the step wrote before it looked.
    struct Case {
        const char* name;
        std::vector<ST_OBJECT_INFO> xref;
        std::function<bool(TestWriter&, WriterProbe&)> step;  // true when the step succeeded
        std::string appended;
    };
    const Case cases[] = {
        {"the finish, on entry", {{1, 0, 16}}, [](TestWriter& w, WriterProbe&) { return w.FinishSplitFile(); }, ""},
        // The table's sort meets the flag; the table's start is written as far as it came.
        {"the table", {{2, 0, 16}, {1, 0, 20}}, [](TestWriter&, WriterProbe& p) { return p.WriteSplitXref() != 0; },
         "xref\r"},
        {"the sort", {{1, 0, 1}},
         [](TestWriter&, WriterProbe& p) {
             std::vector<ST_OBJECT_INFO> v = {{5, 0, 1}, {-1, 0, 2}, {3, 0, 3}};
             return p.SortXrefEntries(v);
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FinishBench b;
        WriterProbe probe(b.w);
        probe.Xref() = c.xref;
        b.w.m_bContinue = false;
        EXPECT_FALSE(c.step(b.w, probe));
        EXPECT_EQ(b.w.GetLastErrorText(), u"Operation aborted");
        EXPECT_TRUE(probe.Xref().empty());
        EXPECT_EQ(b.w.Appended(), c.appended);
    }
}

TEST(SplitFinishTest, WorkFileGoneIsReportedByTheFinishAndTheTable) {
    FinishBench b;
    WriterProbe probe(b.w);
    probe.Kids() = {u"3"};
    ASSERT_TRUE(platform::DeleteOneFile(b.w.GetTempOutputFile()));
    EXPECT_FALSE(b.w.FinishSplitFile());
    EXPECT_EQ(b.w.GetLastErrorText(), u"Error in accessing destination file");
    EXPECT_TRUE(probe.Kids().empty());
    probe.Xref() = {{1, 0, 16}};
    EXPECT_EQ(probe.WriteSplitXref(), 0);
    EXPECT_EQ(b.w.GetLastErrorText(), u"Error in accessing in destination file while writing cross ref table");
    EXPECT_TRUE(probe.Xref().empty());
}

TEST(SplitFinishTest, SortKeepsEqualNumbersInOrderAndComparesUnsigned) {
    TestWriter w;
    WriterProbe probe(w);
    w.m_bContinue = true;
    std::vector<ST_OBJECT_INFO> v = {{5, 0, 1}, {-1, 0, 2}, {3, 0, 3}, {5, 0, 4}, {3, 0, 5}};
    ASSERT_TRUE(probe.SortXrefEntries(v));
    std::vector<int64_t> offsets;
    for (auto& e : v) offsets.push_back(e.nOffset);
    EXPECT_EQ(offsets, (std::vector<int64_t>{3, 5, 1, 4, 2}));
    // An empty list is sorted whatever the flag says.
    std::vector<ST_OBJECT_INFO> empty;
    w.m_bContinue = false;
    EXPECT_TRUE(probe.SortXrefEntries(empty));
}

TEST(SplitFinishTest, PadOffset) {
    std::u16string a = u"16", b = u"2147483647", c = u"0";
    WriterProbe::PadOffset(a);
    WriterProbe::PadOffset(b);
    WriterProbe::PadOffset(c);
    EXPECT_EQ(a, u"0000000016");
    EXPECT_EQ(b, u"2147483647");
    EXPECT_EQ(c, u"0000000000");
}

// A source that claims object numbers near 2^31 gives a part whose table is
// as small as the part; numbers beyond what the part's own objects can take
// are refused.
TEST(SplitFinishTest, HugeObjectNumbers) {
    {
        FinishBench b;
        WriterProbe probe(b.w);
        probe.MaxObjectNumber() = 2000000000;
        probe.Xref() = {{4, 0, 16}};
        ASSERT_TRUE(b.w.FinishSplitFile());
        std::string out = b.w.Appended();
        EXPECT_LT(out.size(), 1000u);
        EXPECT_NE(out.find("xref\r0 1\r" + kFree + "4 1\r" + Line(16) + "2000000001 4\r"), std::string::npos);
        EXPECT_NE(out.find("/Size 2000000005\r"), std::string::npos);
    }
    {
        FinishBench b;
        WriterProbe probe(b.w);
        probe.MaxObjectNumber() = INT32_MAX - 4;
        probe.Xref() = {{4, 0, 16}};
        EXPECT_FALSE(b.w.FinishSplitFile());
        EXPECT_EQ(b.w.GetLastErrorText(), u"The PDF file numbers its objects up to 2147483643, more than this "
                                          u"program can number the objects of a part.");
        EXPECT_EQ(b.w.Appended(), "");
    }
}

// An object whose header gives a number above N + 4 (a damaged source) would
// need table lines the table does not announce: a clear failure instead.
TEST(SplitFinishTest, ObjectNumberedAboveTheTableIsRefused) {
    FinishBench b;
    WriterProbe probe(b.w);
    probe.MaxObjectNumber() = 9;
    probe.Xref() = {{4, 0, 16}, {2000000000, 0, 30}};
    EXPECT_FALSE(b.w.FinishSplitFile());
    EXPECT_EQ(b.w.GetLastErrorText(), u"The PDF file is damaged: object 2000000000 is numbered above the highest "
                                      u"number of its cross reference table.");
    EXPECT_TRUE(probe.Xref().empty());
}

// A small source whose table declares object 1,000,000: each single-page
// part lists only what it holds, stays a few kilobytes, and passes qpdf's
// check; its pages render like the source's.
TEST(SplitFinishTest, PartsOfASourceWithAHugeHighestNumberStaySmall) {
    const int kHigh = 1000000;  // a table line for each would be 20 MB a part
    testsupport::SourceBuilder pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 200 200] >>");
    pdf.Object(3, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Resources << /Font << /F1 7 0 R >> >> >>");
    pdf.Object(4, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R /Resources << /Font << /F1 7 0 R >> >> >>");
    pdf.Object(5, testsupport::StreamObject("BT /F1 40 Tf 20 100 Td (One) Tj ET"));
    pdf.Object(6, testsupport::StreamObject("BT /F1 40 Tf 20 100 Td (Two) Tj ET"));
    pdf.Object(7, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    pdf.Object(kHigh, "(far away)");
    pdf.Section("/Root 1 0 R");

    testsupport::WriterBench<> bench;
    const ScratchFolder& dir = bench.out;
    CPdfWriter& w = bench.writer;
    const std::string source = dir.Path() + "/source.pdf";
    testsupport::WriteFileBytes(source, pdf.bytes);
    std::string message;
    ASSERT_TRUE(testsupport::QpdfCheck(source, &message)) << message;

    ASSERT_EQ(bench.Open(platform::FromUtf8(source)), 2);
    ASSERT_EQ(WriterProbe(w).MaxObjectNumber(), kHigh);
    for (int page = 1; page <= 2; ++page) {
        SCOPED_TRACE(page);
        const std::u16string name = u"part " + platform::ToText(page) + u".pdf";
        ASSERT_TRUE(w.OpenOutput(dir.Path16() + u"/" + name));
        PageIndexList list{platform::ToText(page - 1)};
        ASSERT_TRUE(w.WritePages(&list, SPLIT_BY_PAGE_COUNT, false)) << platform::ToUtf8(w.GetLastErrorText());
        ASSERT_TRUE(w.FinishSplitFile()) << platform::ToUtf8(w.GetLastErrorText());
        const std::string part = platform::ToUtf8(w.GetTempOutputFile());
        EXPECT_LT(platform::FileSize(w.GetTempOutputFile()), 2000);
        EXPECT_NE(testsupport::ReadFileBytes(part).find("/Size 1000005\r"), std::string::npos);
        EXPECT_TRUE(testsupport::QpdfCheckOutput(part, &message)) << message;
        EXPECT_TRUE(testsupport::PagesRenderAlike(source, page, part, 1, "", "", &message)) << message;
    }
    w.ClosePdfFile();
}

// A part numbers its catalog, page tree and information dictionary after N,
// the highest number that the source's table lists in use or its trailer's
// /Size counts. A page that names an object the table does not list (read
// as null) keeps that meaning: the part's own objects never take its number,
// and when they would have to (the trailer counts too few), the part is refused.
TEST(SplitFinishTest, ThePartsOwnObjectsNeverTakeANumberThatItsPageNames) {
    testsupport::SourceBuilder pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 200] >>");
    pdf.Object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Crafted 5 0 R >>");
    pdf.Object(4, testsupport::StreamObject("0 0 1 rg 20 20 100 100 re f"));
    pdf.Section("/Root 1 0 R");
    ASSERT_NE(pdf.bytes.find("/Size 5 "), std::string::npos);
    for (const char* size : {"/Size 7 ", "/Size 5 "}) {
        SCOPED_TRACE(size);
        std::string bytes = pdf.bytes;
        bytes.replace(bytes.find("/Size 5 "), 8, size);
        testsupport::WriterBench<> bench;
        const ScratchFolder& dir = bench.out;
        CPdfWriter& w = bench.writer;
        const std::string source = dir.Path() + "/source.pdf";
        testsupport::WriteFileBytes(source, bytes);
        ASSERT_EQ(bench.Open(platform::FromUtf8(source)), 1);
        ASSERT_TRUE(w.OpenOutput(dir.Path16() + u"/part.pdf"));
        PageIndexList list{u"0"};
        ASSERT_TRUE(w.WritePages(&list, SPLIT_BY_PAGE_COUNT, false)) << platform::ToUtf8(w.GetLastErrorText());
        const bool finished = w.FinishSplitFile();
        if (std::string(size) == "/Size 7 ") {
            ASSERT_TRUE(finished) << platform::ToUtf8(w.GetLastErrorText());
            const std::string part = platform::ToUtf8(w.GetTempOutputFile());
            EXPECT_NE(testsupport::ReadFileBytes(part).find("/Root 7 0 R"), std::string::npos);
            std::string message;
            EXPECT_TRUE(testsupport::QpdfCheckOutput(part, &message)) << message;
            EXPECT_TRUE(testsupport::PagesRenderAlike(source, 1, part, 1, "", "", &message)) << message;
        } else {
            EXPECT_FALSE(finished);
            EXPECT_EQ(w.GetLastErrorText(), u"The PDF file is damaged: its pages name object 5, which its cross "
                                            u"reference table does not list.");
        }
        w.ClosePdfFile();
    }
}
