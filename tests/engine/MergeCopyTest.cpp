// Copying one object into a merged file: headers, references, the /Parent
// rule with the inherited attributes, streams and objects over many chunks.
#include <gtest/gtest.h>

#include "tests/support/TestPdf.h"
#include "tests/support/WriterProbe.h"

using testsupport::TestWriter;

namespace {

// Copies object 20, whose text between its header and "endobj" is the given
// value, into the merged file as object 70, and returns what the copy wrote
// between its header and "endobj". inheritingPage: object 20 is the page
// being written; pageObject: it is a page.
std::string Renumber(testsupport::ScratchFolder& scratch, const std::vector<std::pair<int32_t, int32_t>>& map,
                     const std::string& value, bool inheritingPage = false, bool pageObject = false,
                     const std::string& inherited = "") {
    TestWriter w(scratch);
    w.LoadSource({{20, "20 0 obj\n" + value + "\nendobj\n"}});
    EXPECT_TRUE(w.StartOutput());
    std::vector<std::pair<int32_t, int32_t>> entries = map;
    entries.push_back({20, 70});
    w.SetMap(entries);
    if (pageObject) w.SetPages({20});
    WriterProbe(w).InheritedText() = inherited;
    if (inheritingPage) w.BeginInheritingPage(w.Entry(20), 0);
    WriterProbe(w).InheritedText() = inherited;
    EXPECT_TRUE(w.CopyRenumberedObject(w.Entry(20))) << platform::ToUtf8(w.GetLastErrorText());
    const std::string out = w.Appended();
    const std::string head = "70 0 obj\n", tail = "\nendobj\r";
    if (out.size() < head.size() + tail.size() || out.compare(0, head.size(), head) != 0 ||
        out.compare(out.size() - tail.size(), tail.size(), tail) != 0)
        return "unexpected copy: " + out;
    return out.substr(head.size(), out.size() - head.size() - tail.size());
}

}  // namespace

// A reference to an object that the merged file does not hold goes nowhere:
// written as it stands it would name the merged file's object of that number.
TEST(MergeCopyTest, ReferencesAreRewrittenForMappedDecimalNumbersAndOthersGoNowhere) {
    const std::pair<std::string, std::string> cases[] = {
        {"<< /A 9 0 R >>", "<< /A 40 0 R >>"},
        {"<< /A 9  0 R >>", "<< /A 40 0 R >>"},
        {"<< /A 9\r\n0 R >>", "<< /A 40 0 R >>"},
        {"[9 0 R 9 0 R]", "[40 0 R 40 0 R]"},
        {"<< /A 9 1 R >>", "<< /A null >>"},  // object 9 is copied with generation 0
        {"<< /A 09 0 R >>", "<< /A 40 0 R >>"},  // the integer 09 is 9
        {"<< /A 8 0 R >>", "<< /A null >>"},
        {"[0 R at the start]", "[0 R at the start]"},
        {"<< /A /X 0 R >>", "<< /A /X 0 R >>"},
        {"<< /A 19 0 R /B 99 0 R >>", "<< /A null /B null >>"},
        // Tokens, not bytes: a name or a string that holds a reference's bytes names nothing.
        {"<< /A 1 /B9 0 R >>", "<< /A 1 /B9 0 R >>"},
        {"<< /A (9 0 R) /B <39 30 52> >>", "<< /A (9 0 R) /B <39 30 52> >>"},
        {"<< /A 9 % a comment\n 0 R >>", "<< /A 40 0 R >>"},
    };
    testsupport::ScratchFolder scratch;
    for (const auto& c : cases) EXPECT_EQ(Renumber(scratch, {{9, 40}, {5, 6}}, c.first), c.second) << c.first;
}

TEST(MergeCopyTest, HeaderIsRenumberedAndRecorded) {
    testsupport::ScratchFolder scratch;
    TestWriter w(scratch);
    WriterProbe probe(w);
    w.LoadSource({{12, "12 0 obj\n<< /A 12 0 R >>\nendobj\n"},
                  {13, "13 1 obj << >> endobj\n"},
                  {14, "14 2 obj << /T (a 0 obj) /N /b1 >> endobj\n"},
                  {15, "15 0 obj << >> endobj\n"}});
    ASSERT_TRUE(w.StartOutput());
    w.SetMap({{12, 57}, {13, 58}, {14, 59}});
    probe.DecryptStreams() = true;

    ASSERT_TRUE(w.CopyRenumberedObject(w.Entry(12)));
    EXPECT_EQ(probe.Xref().back().nOffset, 16);
    EXPECT_EQ(probe.DecryptObject(), 12);
    // Any generation: renumbered to generation 0 and recorded; the stream
    // key stays the source's.
    ASSERT_TRUE(w.CopyRenumberedObject(w.Entry(13)));
    EXPECT_EQ(probe.DecryptObject(), 13);
    EXPECT_EQ(probe.DecryptGeneration(), 1);
    ASSERT_TRUE(w.CopyRenumberedObject(w.Entry(14)));
    EXPECT_EQ(probe.DecryptGeneration(), 2);
    // An unmapped header is kept as it stands, and recorded under its own number.
    ASSERT_TRUE(w.CopyRenumberedObject(w.Entry(15)));
    EXPECT_EQ(w.Appended(),
              "57 0 obj\n<< /A 57 0 R >>\nendobj\r58 0 obj << >> endobj\r"
              "59 0 obj << /T (a 0 obj) /N /b1 >> endobj\r15 0 obj << >> endobj\r");
    EXPECT_EQ(w.XrefNumbers(), (std::vector<int32_t>{57, 58, 59, 15}));
    EXPECT_EQ(probe.Xref()[1].nOffset, 16 + static_cast<int64_t>(std::string("57 0 obj\n<< /A 57 0 R >>\nendobj\r").size()));
}

// A source whose table points at another object's header: that entry names
// no object of its own, and nothing is written for it (copied, each such entry
// brought the other object's text along again under its own number).
TEST(MergeCopyTest, AnEntryThatPointsAtAnotherObjectsHeaderIsNotCopied) {
    testsupport::ScratchFolder scratch;
    TestWriter w(scratch);
    w.LoadSource({{12, "13 0 obj\n<< /A 13 0 R >>\nendobj\n"}, {13, "13 0 obj [1] endobj\n"}});
    ASSERT_TRUE(w.StartOutput());
    w.SetMap({{12, 57}, {13, 58}});
    WriterProbe(w).NextObjectNumber() = 57;
    ASSERT_TRUE(w.CopyRenumberedObject(w.Entry(13)));
    // The lookups never give such an entry; handed one, the copy ends with
    // the damaged-file text rather than write object 13's text as 57.
    EXPECT_FALSE(w.CopyRenumberedObject(w.Entry(12)));
    EXPECT_EQ(w.GetLastErrorText(), u"The PDF file is damaged: object 12 is neither where its cross reference table "
                                    u"puts it nor anywhere else in the file.");
    EXPECT_EQ(w.Appended(), "58 0 obj [1] endobj\r");
}

// The page being written gets what it inherits behind its /Parent, with the
// references in it renumbered; another page's /Parent is pointed at the tree
// alone; in any other object /Parent is renumbered like every reference.
TEST(MergeCopyTest, ParentRuleWithInheritedAttributes) {
    struct Case {
        bool page;
        std::string inherited, in, out;
        bool pageObject = true;
    };
    const Case cases[] = {
        {true, "/MediaBox [0 0 612 792]/Resources 6 0 R", "<< /Type /Page /Parent 5 0 R /Contents 7 0 R >>",
         "<< /Type /Page /Parent 2 0 R/MediaBox [0 0 612 792]/Resources 41 0 R /Contents 42 0 R >>"},
        // An inline dictionary, as written, its references renumbered; an
        // object the merged file does not hold goes nowhere.
        {true, "/Resources << /Font << /F1 6 0 R /F2 8 0 R >> >>/Rotate 90", "<< /Parent 5 0 R >>",
         "<< /Parent 2 0 R/Resources << /Font << /F1 41 0 R /F2 null >> >>/Rotate 90 >>"},
        {true, "", "<< /Parent\r\n5 0 R >>", "<< /Parent 2 0 R >>"},
        // Any generation.
        {true, "", "<< /Parent 5 1 R /Contents 7 0 R >>", "<< /Parent 2 0 R /Contents 42 0 R >>"},
        {false, "/MediaBox [0 0 1 1]", "<< /Type /Page /Parent 5 0 R >>", "<< /Type /Page /Parent 2 0 R >>"},
        // A widget keeps its field; a field not held goes nowhere.
        {false, "/MediaBox [0 0 1 1]", "<< /Type /Annot /Parent 7 0 R >>", "<< /Type /Annot /Parent 42 0 R >>", false},
        {false, "", "<< /Parent 5 0 R /Kids [6 0 R] >>", "<< /Parent null /Kids [41 0 R] >>", false},
        // Only the page's own /Parent: an annotation written inside the page keeps its own.
        {true, "/Rotate 90", "<< /Annots [<< /Parent 7 0 R >>] /Parent 5 0 R >>",
         "<< /Annots [<< /Parent 42 0 R >>] /Parent 2 0 R/Rotate 90 >>"},
        // A /Parent written again (a damaged file's) is left out.
        {true, "", "<< /Parent 5 0 R /Parent 5 0 R\n/Parent 6 0 R /Contents 7 0 R >>", "<< /Parent 2 0 R /Contents 42 0 R >>"},
        // A page without a /Parent of its own gets one, with what it inherits.
        {true, "/Rotate 90", "<< /Type /Page /Contents 7 0 R >>", "<</Parent 2 0 R/Rotate 90 /Type /Page /Contents 42 0 R >>"},
        // A /Parent that names no node is pointed at the tree all the same.
        {true, "/MediaBox [0 0 1 1]", "<< /Parent null >>", "<< /Parent 2 0 R/MediaBox [0 0 1 1] >>"},
    };
    testsupport::ScratchFolder scratch;
    for (const Case& c : cases)
        EXPECT_EQ(Renumber(scratch, {{6, 41}, {7, 42}}, c.in, c.page, c.pageObject, c.inherited), c.out) << c.in;
}

TEST(MergeCopyTest, ObjectsEndWithOneCrAndStreamsKeepTheirData) {
    testsupport::ScratchFolder scratch;
    TestWriter w(scratch);
    WriterProbe probe(w);
    std::string big(100000, 'x');
    big[0] = '1';
    big.replace(70000, 5, "9 0 R");  // a reference inside stream data stays
    const std::string padHead = "13 0 obj\n<< /Pad (", padTail = ") /X 9 0 R >>\n";
    std::string padded = padHead + std::string(65535 - padHead.size() - padTail.size(), '.') + padTail;
    ASSERT_EQ(padded.size(), 65535u);  // "stream" starts the second chunk
    w.LoadSource({
        {12, "12 0 obj\n<< /Length 10 /F 9 0 R >>\nstream\r\n9 0 R data\r\nendstream\r\nendobj\r\n%junk\n"},
        {9, "9 0 obj [1 2 3] endobj trailing"},
        {14, "14 0 obj\n<< /Length 100000 >>\nstream\n" + big + "\nendstream\nendobj\n"},
        {13, padded + "stream\r\ndata\r\nendstream\nendobj\n"},
        {15, "15 0 obj\n<< /A (" + std::string(70000, ' ') + ") /B 9 0 R >>\nendobj\n"},
    });
    ASSERT_TRUE(w.StartOutput());
    w.SetMap({{12, 57}, {9, 40}, {14, 58}, {13, 59}, {15, 60}});
    probe.NextObjectNumber() = 57;

    ASSERT_TRUE(w.CopyRenumberedObject(w.Entry(12)));
    ASSERT_TRUE(w.CopyRenumberedObject(w.Entry(9)));
    EXPECT_EQ(w.Appended(),
              "57 0 obj\n<< /Length 10 /F 40 0 R >>\nstream\r\n9 0 R data\rendstream\rendobj\r"
              "40 0 obj [1 2 3] endobj\r");
    EXPECT_EQ(probe.NextObjectNumber(), 59);

    size_t before = w.WorkFileBytes().size();
    ASSERT_TRUE(w.CopyRenumberedObject(w.Entry(14)));
    EXPECT_EQ(w.WorkFileBytes().substr(before),
              "58 0 obj\n<< /Length 100000 >>\nstream\r\n" + big + "\rendstream\rendobj\r");

    before = w.WorkFileBytes().size();
    ASSERT_TRUE(w.CopyRenumberedObject(w.Entry(13)));
    std::string expected = padded;
    expected.replace(0, 2, "59");
    expected.replace(expected.find("/X 9 0 R"), 8, "/X 40 0 R");
    EXPECT_EQ(w.WorkFileBytes().substr(before), expected + "stream\r\ndata\rendstream\rendobj\r");

    before = w.WorkFileBytes().size();
    ASSERT_TRUE(w.CopyRenumberedObject(w.Entry(15)));
    EXPECT_EQ(w.WorkFileBytes().substr(before),
              "60 0 obj\n<< /A (" + std::string(70000, ' ') + ") /B 40 0 R >>\nendobj\r");
    EXPECT_EQ(w.XrefNumbers(), (std::vector<int32_t>{57, 40, 58, 59, 60}));
    EXPECT_EQ(probe.NextObjectNumber(), 62);
}
