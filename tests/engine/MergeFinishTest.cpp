// Finishing a merged file: catalog 1, page tree 2, the table in list order
// and the trailer.
#include <gtest/gtest.h>

#include "tests/support/TestPdf.h"
#include "tests/support/WriterProbe.h"

using testsupport::TestWriter;

namespace {

// Builds one cross-reference entry: the offset zero-padded to ten digits, generation 00000, in
// use, ended by CR. For example, offset 16 gives "0000000016 00000 n \r".
std::string Line(int64_t offset) {
    std::string digits = std::to_string(offset);
    return std::string(10 - digits.size(), '0') + digits + " 00000 n \r";
}

}  // namespace

TEST(MergeFinishTest, TwoPagesNumberedThreeToSeven) {
    testsupport::ScratchFolder scratch;
    TestWriter w(scratch);
    WriterProbe probe(w);
    w.LoadSource({});
    ASSERT_TRUE(w.StartOutput());
    std::string objects;
    std::vector<int64_t> offsets;
    // Objects 3 to 7 are recorded as if already copied. Each offset is 16, where the first object
    // starts in the work file, plus the bytes of the objects before it. Only 3 and 6 are pages.
    for (int n = 3; n <= 7; ++n) {
        ST_OBJECT_INFO e;
        e.nObjectNumber = n;
        e.nOffset = 16 + static_cast<int64_t>(objects.size());
        offsets.push_back(e.nOffset);
        probe.Xref().push_back(e);
        const char* body = (n == 3 || n == 6) ? "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>" : "null";
        objects += std::to_string(n) + " 0 obj " + body + " endobj\r";
    }
    ASSERT_TRUE(probe.AppendToOutput(objects));
    probe.Kids() = {u"3", u"6"};
    probe.NextObjectNumber() = 8;
    // These fields are filled only so the test can see that finishing empties them.
    w.SetMap({{4, 3}});
    probe.ResourcesNumber() = u"9";
    probe.FilePath() = u"/x.pdf";
    probe.PrevFilePath() = u"/x.pdf";

    ASSERT_TRUE(w.FinishMergedFile()) << platform::ToUtf8(w.GetLastErrorText());
    // The catalog follows the last appended object, and the page tree follows the catalog.
    const int64_t catalog = 16 + static_cast<int64_t>(objects.size());
    const std::string catalogText = "1 0 obj\r<< \r/Type /Catalog \r/Pages 2 0 R \r>> \rendobj\r";
    const std::string pagesText =
        "2 0 obj \r<< \r/Type /Pages \r/Count 2 \r/Kids [ 3 0 R 6 0 R ] \r>> \rendobj\r";
    const int64_t table = catalog + static_cast<int64_t>(catalogText.size() + pagesText.size());
    // The table has eight entries: free entry 0, catalog 1, tree 2, then 3 to 7 in list order.
    // /Size 8 matches NextObjectNumber.
    std::string expected = catalogText + pagesText + "xref\r0 8 \r0000000000 65535 f \r" + Line(catalog) +
                           Line(catalog + static_cast<int64_t>(catalogText.size()));
    for (int64_t offset : offsets) expected += Line(offset);
    expected += "trailer\r<<\r/Size 8\r/Root 1 0 R \r>>\rstartxref\r\n" + std::to_string(table) + "\r%%EOF\r";
    EXPECT_EQ(w.WorkFileBytes().substr(static_cast<size_t>(catalog)), expected);

    // Finishing clears the job's lists and map, but the next object number stays 8.
    EXPECT_TRUE(probe.Xref().empty());
    EXPECT_TRUE(probe.Kids().empty());
    EXPECT_TRUE(w.Map().empty());
    EXPECT_TRUE(probe.ResourcesNumber().empty());
    EXPECT_TRUE(probe.PrevFilePath().empty());
    EXPECT_EQ(probe.NextObjectNumber(), 8);

    std::string message;
    EXPECT_TRUE(testsupport::QpdfCheckOutput(platform::ToUtf8(w.GetTempOutputFile()), &message)) << message;
}

TEST(MergeFinishTest, EmptyKidsAndMissingWorkFile) {
    testsupport::ScratchFolder scratch;
    TestWriter w(scratch);
    WriterProbe probe(w);
    w.LoadSource({});
    ASSERT_TRUE(w.StartOutput());
    ASSERT_TRUE(w.FinishMergedFile());
    std::string bytes = w.WorkFileBytes();
    // With no Kids, the tree counts 0 and the table stops at object 2: three entries.
    EXPECT_NE(bytes.find("/Count 0 \r/Kids [ ] \r>> \rendobj\rxref\r0 3 \r"), std::string::npos);

    // Without the work file, finishing fails with the access text and still empties Kids.
    ASSERT_TRUE(platform::DeleteOneFile(w.GetTempOutputFile()));
    probe.Kids() = {u"3"};
    EXPECT_FALSE(w.FinishMergedFile());
    EXPECT_EQ(w.GetLastErrorText(), u"Error in accessing destination file");
    EXPECT_TRUE(probe.Kids().empty());

    probe.Kids() = {u"3"};
    // The table writer reports failure as 0 and gives a text of its own.
    EXPECT_EQ(probe.WriteMergedXref(), 0);
    EXPECT_EQ(w.GetLastErrorText(), u"Error in accessing in destination file while writing cross ref table");
    EXPECT_TRUE(probe.Kids().empty());
}
