// Copying single objects into a split part: the /Parent rewrite, headers and
// cross-reference entries, chunks, the stream line-end rule, and failures.
#include <gtest/gtest.h>

#include "tests/support/TestPdf.h"
#include "tests/support/WriterProbe.h"

using testsupport::CopyBench;

namespace {

const char kPage[] = "12 0 obj\r<< /Type /Page /Parent 3 0 R /Contents 13 0 R >>\rendobj";

}  // namespace

TEST(SplitCopyTest, PageParentIsPointedAtThePartTreeWithInheritedKeysBehindIt) {
    struct Case {
        const char* name;
        std::string source;
        bool inherited;
        std::string expected;
    };
    const Case cases[] = {
        {"inherited media box and resources", std::string(kPage) + "\r\n", true,
         "12 0 obj\r<< /Type /Page /Parent 42 0 R/MediaBox [0 0 612 792]/Resources 5 0 R /Contents 13 0 R >>\r"
         "endobj\r"},
        {"nothing inherited", std::string(kPage) + "\r\n", false,
         "12 0 obj\r<< /Type /Page /Parent 42 0 R /Contents 13 0 R >>\rendobj\r"},
        {"own keys stay where they stand",
         "12 0 obj\n<< /Type /Page /MediaBox [0 0 10 10] /Parent 3 0 R /Resources 8 0 R >>\nendobj\n", true,
         "12 0 obj\n<< /Type /Page /MediaBox [0 0 10 10] /Parent 42 0 R/MediaBox [0 0 612 792]/Resources 5 0 R "
         "/Resources 8 0 R >>\nendobj\r"},
        // Another object's /Parent (a widget's field) is a reference like every other.
        {"an annotation keeps its /Parent", "12 0 obj<</Type/Annot/Parent 7 0 R/T(x)>>endobj", false,
         "12 0 obj<</Type/Annot/Parent 7 0 R/T(x)>>endobj\r"},
        {"a line end after /Parent", "12 0 obj<</Parent\n3 0 R>>endobj", false,
         "12 0 obj<</Parent\n42 0 R>>endobj\r"},
        // No reference ends in the text: written unchanged, not broken.
        // A /Parent that names no node is pointed at the part's tree all the same.
        {"/Parent without a reference", "12 0 obj<</Parent null>>endobj 14 0 obj<</A 1 0 R>>endobj", true,
         "12 0 obj<</Parent 42 0 R/MediaBox [0 0 612 792]/Resources 5 0 R>>endobj\r"},
        // Any generation; only the page's own /Parent.
        {"a parent of generation 1", "12 0 obj<</Parent 3 1 R/Annots[<</Parent 9 0 R>>]>>endobj", false,
         "12 0 obj<</Parent 42 0 R/Annots[<</Parent 9 0 R>>]>>endobj\r"},
        // A /Parent written again (a damaged file's) is left out.
        {"a /Parent written twice", "12 0 obj<</Parent 3 0 R /Parent 3 0 R/A 1>>endobj", false,
         "12 0 obj<</Parent 42 0 R/A 1>>endobj\r"},
        // A page reached through its node's /Kids alone gets a /Parent, and what it inherits.
        {"a page without /Parent", "12 0 obj<</Type/Page/Contents 13 0 R>>endobj", true,
         "12 0 obj<</Parent 42 0 R/MediaBox [0 0 612 792]/Resources 5 0 R/Type/Page/Contents 13 0 R>>endobj\r"},
        {"whatever follows endobj is left", "12 0 obj 7 endobj garbage\n", false, "12 0 obj 7 endobj\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CopyBench b;
        WriterProbe probe(b.writer);
        b.source.Add(5, "5 0 obj<</Font<<>>>>endobj\n");
        b.source.Add(12, c.source);
        b.Start(40);
        // Object 12 is a page, but for the annotation.
        if (std::string(c.name).find("annotation") == std::string::npos) probe.Pages() = {b.writer.Entry(12)};
        if (c.inherited) {
            probe.PageInherited() = {1};
            probe.InheritedTexts() = {"", "/MediaBox [0 0 612 792]/Resources 5 0 R"};
        }
        b.writer.BeginInheritingPage(b.writer.Entry(12), 0);
        ASSERT_TRUE(b.writer.CopyObject(b.writer.Entry(12)));
        EXPECT_EQ(b.writer.Appended(), c.expected);
        ASSERT_EQ(probe.Xref().size(), 1u);
        EXPECT_EQ(probe.Xref()[0].nObjectNumber, 12);
        EXPECT_EQ(probe.Xref()[0].nOffset, 16);
    }
}

TEST(SplitCopyTest, HeaderGivesTheEntryAndTheDecryptionKeyOfItsGeneration) {
    CopyBench b;
    WriterProbe probe(b.writer);
    b.source.Add(7, "7 1 obj<</A 1>>endobj\n");
    b.source.Add(8, "8 2 obj<</B 2>>endobj\n");
    b.Start();
    probe.DecryptStreams() = true;
    ASSERT_TRUE(b.writer.CopyObject(b.writer.Entry(7)));
    ASSERT_EQ(probe.Xref().size(), 1u);
    EXPECT_EQ(probe.Xref()[0].nObjectNumber, 7);
    EXPECT_EQ(probe.DecryptObject(), 7);
    EXPECT_EQ(probe.DecryptGeneration(), 1);
    EXPECT_EQ(probe.Xref()[0].nGeneration, 1);
    // Any generation: the part keeps it in the header and its table line.
    ASSERT_TRUE(b.writer.CopyObject(b.writer.Entry(8)));
    ASSERT_EQ(probe.Xref().size(), 2u);
    EXPECT_EQ(probe.Xref()[1].nObjectNumber, 8);
    EXPECT_EQ(probe.Xref()[1].nGeneration, 2);
    EXPECT_EQ(probe.DecryptObject(), 8);
    EXPECT_EQ(probe.DecryptGeneration(), 2);
    EXPECT_EQ(b.writer.Appended(), "7 1 obj<</A 1>>endobj\r8 2 obj<</B 2>>endobj\r");
}

TEST(SplitCopyTest, ObjectAtOffsetZeroIsNotCopied) {
    CopyBench b;
    b.source.Add(1, "1 0 obj 1 endobj");
    b.Start();
    EXPECT_TRUE(b.writer.CopyObject(ST_OBJECT_INFO{9, 0, 0}));
    EXPECT_EQ(b.writer.Appended(), "");
    EXPECT_TRUE(WriterProbe(b.writer).Xref().empty());
}

// What the output holds after "stream" for each line-end style of the source
// when the stream has no usable /Length: the line end after "stream" becomes
// CR LF and the one end-of-line marker before "endstream" is dropped.
TEST(SplitCopyTest, StreamLineEnds) {
    struct Case {
        const char* afterStream;  // source bytes from just after "stream" to "endstream"
        const char* output;       // output bytes from just after "stream" to "endstream"
    };
    const Case cases[] = {
        {"\r\nDATA\r\n", "\r\nDATA\r"},
        {"\nDATA\n", "\r\nDATA\r"},
        {"\rDATA\r", "\r\nDATA\r"},
        {"\n\rDATA\n", "\r\nDATA\r"},
        {"\r\rDATA\r", "\r\n\rDATA\r"},    // the second CR is data
        {"\n\nDATA\n", "\r\n\nDATA\r"},    // the second LF is data
        {"XDATA\n", "XDATA\r"},            // no line end in the two bytes
        {"X\nDATA\n", "\r\n\nDATA\r"},     // X is dropped, the LF is data
        {"DATA", "DATA\r"},                // no line end before "endstream"
        {"\nDATA\n\n", "\r\nDATA\n\r"},    // data ending in LF keep it
        {"\nDATA\r\r\n", "\r\nDATA\r\r"},  // data ending in CR keep it
        {"\nDATA\n\r\n", "\r\nDATA\n\r"},
        {"\n\n", "\r\n\r"},                // empty data
    };
    for (const char* dict : {"<<>>", "<</Length 99>>", "<</Length 9 0 R>>"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::PrintToString(std::string(dict) + c.afterStream));
            CopyBench b;
            b.source.Add(4, std::string("4 0 obj") + dict + "stream" + c.afterStream + "endstream\nendobj\n");
            b.Start();
            ASSERT_TRUE(b.writer.CopyObject(b.writer.Entry(4)));
            EXPECT_EQ(b.writer.Appended(),
                      std::string("4 0 obj") + dict + "stream" + c.output + "endstream\rendobj\r");
        }
    }
}

// Where /Length (direct, or held by another object) fits between "stream" and
// "endstream", it says where binary data begin and end, line-end bytes included.
TEST(SplitCopyTest, StreamDataTakenFromTheirLength) {
    struct Case {
        const char* dict;
        const char* afterStream;
        const char* output;
    };
    const Case cases[] = {
        {"<</Length 4>>", "\n\nBIN\n", "\r\n\nBIN\r"},          // data begin with LF
        {"<</Length 4>>", "\r\n\rBIN\r\n", "\r\n\rBIN\r"},      // data begin with CR
        {"<</Length 4>>", "\nBIN\r\n", "\r\nBIN\r\r"},           // data end with CR
        {"<</Length 4>>", "\nBIN\n", "\r\nBIN\n\r"},             // no line end before "endstream"
        {"<</Length 5 0 R>>", "\r\nBINA\n", "\r\nBINA\n\r"},     // indirect length
        {"<</Length 0>>", "\n\n", "\r\n\r"},                    // empty data
        {"<</Length 4>>", "DATA", "DATA\r"},                      // no line end after "stream"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.dict) + c.afterStream));
        CopyBench b;
        b.source.Add(4, std::string("4 0 obj") + c.dict + "stream" + c.afterStream + "endstream\nendobj\n");
        b.source.Add(5, "5 0 obj\n5\nendobj\n");
        b.Start();
        ASSERT_TRUE(b.writer.CopyObject(b.writer.Entry(4)));
        EXPECT_EQ(b.writer.Appended(),
                  std::string("4 0 obj") + c.dict + "stream" + c.output + "endstream\rendobj\r");
    }
}

TEST(SplitCopyTest, StreamTailOnItsOwn) {
    CopyBench b;
    b.source.Add(4, "4 0 obj<<>>stream\r\nab\r\nendstream endobj");
    b.Start();
    int64_t dataPos = b.source.Offset(4) + 17;
    std::string tail = "head";
    WriterProbe probe(b.writer);
    ASSERT_TRUE(probe.BuildStreamTail(probe.StreamDataByLineEnds(dataPos, dataPos + 6), tail));
    EXPECT_EQ(tail, "head\r\nab\rendstream\rendobj\r");
    // "endstream" before the data start: nothing built.
    std::string none = "x";
    EXPECT_FALSE(probe.BuildStreamTail(probe.StreamDataByLineEnds(dataPos, dataPos + 1), none));
    EXPECT_EQ(none, "x");
}

TEST(SplitCopyTest, ObjectsLargerThanAChunk) {
    // A page dictionary over two chunks with /Parent in the second: written
    // chunk by chunk, the rewrite made in the chunk that holds it.
    {
        CopyBench b;
        std::string pad(70000, ' ');
        b.source.Add(6, "6 0 obj<</A 1" + pad + "/Parent 2 0 R>>endobj");
        b.Start(40);
        WriterProbe(b.writer).Pages() = {b.writer.Entry(6)};
        ASSERT_TRUE(b.writer.CopyObject(b.writer.Entry(6)));
        EXPECT_EQ(b.writer.Appended(), "6 0 obj<</A 1" + pad + "/Parent 42 0 R>>endobj\r");
    }
    // A stream over three chunks: head once, the data read again in one piece.
    {
        CopyBench b;
        std::string data;
        for (int i = 0; i < 150000; ++i) data += static_cast<char>('a' + i % 26);
        b.source.Add(6, "6 0 obj<</Length 150000>>stream\r\n" + data + "\r\nendstream\r\nendobj\r\n");
        b.Start();
        ASSERT_TRUE(b.writer.CopyObject(b.writer.Entry(6)));
        EXPECT_EQ(b.writer.Appended(), "6 0 obj<</Length 150000>>stream\r\n" + data + "\rendstream\rendobj\r");
    }
    // "stream" at the first byte of the second chunk counts as found.
    {
        CopyBench b;
        std::string head = "6 0 obj<</Length 3 /P (";
        std::string pad(65535 - 3 - head.size(), 'x');
        b.source.Add(6, head + pad + ")>>stream\nabc\nendstream\nendobj\n");
        b.Start();
        ASSERT_TRUE(b.writer.CopyObject(b.writer.Entry(6)));
        EXPECT_EQ(b.writer.Appended(), head + pad + ")>>stream\r\nabc\rendstream\rendobj\r");
    }
}

TEST(SplitCopyTest, KeywordsThatMisleadTheByteScan) {
    // Keywords inside strings, comments and stream data end nothing: the
    // data are passed over by a direct /Length that "endstream" follows, else
    // up to "endstream" (before, "endobj" in any of them cut the object there).
    const std::string held = "xx endstream\nendobj (yy";
    const struct {
        const char* name;
        std::string in, out;
    } cases[] = {
        {"no /Length", "4 0 obj<<>>stream\nxx endobj yy\nendstream\nendobj\n",
         "4 0 obj<<>>stream\r\nxx endobj yy\rendstream\rendobj\r"},
        {"a direct /Length",
         "4 0 obj<</Length " + std::to_string(held.size()) + ">>stream\n" + held + "\nendstream\nendobj\n",
         "4 0 obj<</Length " + std::to_string(held.size()) + ">>stream\r\n" + held + "\rendstream\rendobj\r"},
        {"an indirect /Length", "4 0 obj<</Length 5 0 R>>stream\nxx endobj yy\nendstream\nendobj\n",
         "4 0 obj<</Length 5 0 R>>stream\r\nxx endobj yy\rendstream\rendobj\r"},
        {"a /Length that does not hold", "4 0 obj<</Length 3>>stream\nxx endobj yy\nendstream\nendobj\n",
         "4 0 obj<</Length 3>>stream\r\nxx endobj yy\rendstream\rendobj\r"},
        {"strings and a comment",
         "4 0 obj<</T (the endobj \\) (stream\\)) keyword) /H <656e646f626a> % endobj\n/A 1>>endobj\n",
         "4 0 obj<</T (the endobj \\) (stream\\)) keyword) /H <656e646f626a> % endobj\n/A 1>>endobj\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CopyBench b;
        b.source.Add(4, c.in);
        b.source.Add(5, "5 0 obj 22 endobj\n");
        b.Start();
        ASSERT_TRUE(b.writer.CopyObject(b.writer.Entry(4)));
        EXPECT_EQ(b.writer.Appended(), c.out);
    }
    // "endstream" split by the chunk seam is found all the same.
    {
        CopyBench b;
        std::string head = "6 0 obj<<>>stream\n";
        std::string data(65535 - head.size() - 4, 'd');
        b.source.Add(6, head + data + "endstream\nendobj\n");
        b.Start();
        ASSERT_TRUE(b.writer.CopyObject(b.writer.Entry(6)));
        EXPECT_EQ(b.writer.Appended(), "6 0 obj<<>>stream\r\n" + data + "\rendstream\rendobj\r");
    }
}

TEST(SplitCopyTest, FailuresLeaveAClearText) {
    // A value that the file breaks off: a failure naming the object.
    for (const char* text : {"4 0 obj<</A 1", "4 0 obj<</A (1>> endobj", "4 0 obj<</A [1>> endobj 5 0 obj 1 endobj"}) {
        SCOPED_TRACE(text);
        CopyBench b;
        WriterProbe probe(b.writer);
        b.source.Add(4, text);
        b.Start();
        probe.Kids() = {u"4"};
        EXPECT_FALSE(b.writer.CopyObject(b.writer.Entry(4)));
        EXPECT_EQ(b.writer.GetLastErrorText(), u"The PDF file is damaged: object 4 cannot be read.");
        EXPECT_TRUE(probe.Kids().empty());
    }
    // A whole value without "endobj" (the file's end, or the next object,
    // comes first): the copy ends it.
    for (const char* text : {"4 0 obj<</A 1>> and no end", "4 0 obj<</A 1>>\n5 0 obj 1 endobj"}) {
        SCOPED_TRACE(text);
        CopyBench b;
        b.source.Add(4, text);
        b.Start();
        ASSERT_TRUE(b.writer.CopyObject(b.writer.Entry(4)));
        EXPECT_EQ(b.writer.Appended(), "4 0 obj<</A 1>>\rendobj\r");
    }
    // An offset past the end of the source.
    {
        CopyBench b;
        WriterProbe probe(b.writer);
        b.source.Add(4, "4 0 obj 1 endobj");
        b.Start();
        probe.Xref().push_back(ST_OBJECT_INFO{1, 0, 16});
        EXPECT_FALSE(b.writer.CopyObject(ST_OBJECT_INFO{4, 0, 100000}));
        EXPECT_EQ(b.writer.GetLastErrorText(), u"Memory allocation problem");
        EXPECT_TRUE(probe.Xref().empty());
        EXPECT_EQ(probe.MaxObjectNumber(), 0);
    }
    // The work file deleted between two appends: the part's end finds it gone.
    {
        CopyBench b;
        WriterProbe probe(b.writer);
        b.source.Add(4, "4 0 obj 1 endobj");
        b.source.Add(5, "5 0 obj 2 endobj");
        b.Start();
        ASSERT_TRUE(b.writer.CopyObject(b.writer.Entry(4)));
        ASSERT_TRUE(platform::DeleteOneFile(b.writer.GetTempOutputFile()));
        EXPECT_TRUE(b.writer.CopyObject(b.writer.Entry(5)));
        EXPECT_FALSE(b.writer.FinishSplitFile());
        EXPECT_EQ(b.writer.GetLastErrorText(), u"Error in accessing destination file");
        EXPECT_FALSE(platform::FileExists(b.writer.GetTempOutputFile()));
    }
    // No work file open (its output was finished): the copy says so.
    {
        CopyBench b;
        WriterProbe probe(b.writer);
        b.source.Add(4, "4 0 obj 1 endobj");
        b.Start();
        b.writer.CloseOutput();
        EXPECT_FALSE(b.writer.CopyObject(b.writer.Entry(4)));
        EXPECT_EQ(b.writer.GetLastErrorText(), u"Cannot access file: " + probe.OutputFile());
    }
}
