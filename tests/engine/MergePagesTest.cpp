// The merge page loop: closure, renumbering map, Kids, progress texts, the
// inherited resources, the parent step and the failures of the loop.
#include <gtest/gtest.h>

#include "tests/support/TestPdf.h"
#include "tests/support/WriterProbe.h"

using testsupport::TestWriter;
using Map = std::vector<std::pair<int32_t, int32_t>>;

namespace {

// A page 4 with contents 5 and resources 6, whose font is 7; a second page 8
// with contents 9 that uses the same resources.
std::vector<std::pair<int32_t, std::string>> FourObjectSource() {
    return {
        {4, "4 0 obj\n<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Resources 6 0 R >>\nendobj\n"},
        {5, "5 0 obj\n<< /Length 3 >>\nstream\r\nq Q\r\nendstream\nendobj\n"},
        {6, "6 0 obj\n<< /Font << /F1 7 0 R >> >>\nendobj\n"},
        {7, "7 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\nendobj\n"},
        {8, "8 0 obj\n<< /Type /Page /Parent 2 0 R /Contents 9 0 R /Resources 6 0 R >>\nendobj\n"},
        {9, "9 0 obj\n<< /Length 3 >>\nstream\nq Q\nendstream\nendobj\n"},
    };
}

}  // namespace

TEST(MergePagesTest, FourObjectPageIsNumberedAndCopiedInClosureOrder) {
    testsupport::ScratchFolder scratch;
    TestWriter w(scratch);
    WriterProbe probe(w);
    w.LoadSource(FourObjectSource());
    w.SetPages({4, 8});
    ASSERT_TRUE(w.StartOutput());
    w.m_nSourceNumber = 2;
    w.m_nSourcePageCount = 2;
    w.owner.totalFiles = 3;

    ASSERT_TRUE(w.WritePage(0)) << platform::ToUtf8(w.GetLastErrorText());
    EXPECT_EQ(w.Map(), (Map{{4, 3}, {5, 4}, {6, 5}, {7, 6}}));
    EXPECT_EQ(probe.Kids(), (std::vector<std::u16string>{u"3"}));
    EXPECT_EQ(probe.NextObjectNumber(), 7);
    EXPECT_EQ(w.XrefNumbers(), (std::vector<int32_t>{3, 4, 5, 6}));
    EXPECT_EQ(probe.Xref()[0].nOffset, 16);
    const std::string page1 =
        "3 0 obj\n<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources 5 0 R >>\nendobj\r"
        "4 0 obj\n<< /Length 3 >>\nstream\r\nq Q\rendstream\rendobj\r"
        "5 0 obj\n<< /Font << /F1 6 0 R >> >>\nendobj\r"
        "6 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\nendobj\r";
    EXPECT_EQ(w.Appended(), page1);
    EXPECT_EQ(w.owner.currentFile, 2);
    EXPECT_EQ(w.owner.overallLines.back(), u"Overall Progress : 2 of 3 files");
    EXPECT_EQ(w.owner.statusLines.back(), u"Merging page 1 of 2 pages");
    EXPECT_EQ(w.owner.totalPages, 1);
    EXPECT_EQ(w.owner.currentPage, 1);

    // The next call of the same source refers to the shared resources and
    // font by the numbers they got: they are in the file once.
    ASSERT_TRUE(w.WritePage(1));
    EXPECT_EQ(w.Map(), (Map{{4, 3}, {5, 4}, {6, 5}, {7, 6}, {8, 7}, {9, 8}}));
    EXPECT_EQ(probe.Kids(), (std::vector<std::u16string>{u"3", u"7"}));
    EXPECT_EQ(probe.NextObjectNumber(), 9);
    EXPECT_EQ(w.XrefNumbers(), (std::vector<int32_t>{3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(w.Appended(), page1 +
                            "7 0 obj\n<< /Type /Page /Parent 2 0 R /Contents 8 0 R /Resources 5 0 R >>\nendobj\r"
                            "8 0 obj\n<< /Length 3 >>\nstream\r\nq Q\rendstream\rendobj\r");
    EXPECT_EQ(w.owner.statusLines.back(), u"Merging page 2 of 2 pages");

    // A page written again gets a copy of its own (with its closure).
    ASSERT_TRUE(w.WritePage(0));
    EXPECT_EQ(w.Map(), (Map{{4, 9}, {5, 10}, {6, 11}, {7, 12}}));
    EXPECT_EQ(probe.Kids(), (std::vector<std::u16string>{u"3", u"7", u"9"}));
}

TEST(MergePagesTest, SeveralPagesInOneCallShareTheirCopies) {
    testsupport::ScratchFolder scratch;
    TestWriter w(scratch);
    w.LoadSource(FourObjectSource());
    w.SetPages({4, 8});
    ASSERT_TRUE(w.StartOutput());
    ASSERT_TRUE(w.WriteMergedPages({u"0", u"1"}, true));
    EXPECT_EQ(w.Map(), (Map{{4, 3}, {5, 4}, {6, 5}, {7, 6}, {8, 7}, {9, 8}}));
    EXPECT_EQ(WriterProbe(w).Kids(), (std::vector<std::u16string>{u"3", u"7"}));
    EXPECT_EQ(w.XrefNumbers(), (std::vector<int32_t>{3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(w.owner.totalPages, 2);
    EXPECT_EQ(w.owner.currentPage, 2);
}

TEST(MergePagesTest, StatusTextAndPageChoice) {
    testsupport::ScratchFolder scratch;
    TestWriter w(scratch);
    w.LoadSource(FourObjectSource());
    w.SetPages({4, 8});
    w.m_nSourcePageCount = 2;
    ASSERT_TRUE(w.StartOutput());
    // An index outside the page list writes nothing and names the page; the
    // status shows the index.
    const std::string bytesBefore = w.WorkFileBytes();
    const std::pair<int, std::u16string> outside[] = {
        {6, u"Page 7 is not in the file."}, {2, u"Page 3 is not in the file."}, {-1, u"Page 0 is not in the file."}};
    for (const auto& [index, text] : outside) {
        EXPECT_FALSE(w.WritePage(index));
        EXPECT_EQ(w.GetLastErrorText(), text);
    }
    EXPECT_EQ(w.owner.statusLines.back(), u"Merging page 0 of 2 pages");
    EXPECT_EQ(w.WorkFileBytes(), bytesBefore);
    EXPECT_TRUE(WriterProbe(w).Kids().empty());
    ASSERT_TRUE(w.WritePage(1));
    EXPECT_EQ(w.Map().front(), (std::pair<int32_t, int32_t>{8, 3}));
    ASSERT_TRUE(w.WriteMergedPages({u"0"}, false));
    EXPECT_EQ(w.owner.statusLines.back(), u"Splitting page 1 of 2 pages");

    // An empty array sets only the overall line and empties the closure; the
    // source's map stays.
    size_t statusCount = w.owner.statusLines.size();
    Map before = w.Map();
    ASSERT_TRUE(w.WriteMergedPages({}, true));
    EXPECT_EQ(w.owner.statusLines.size(), statusCount);
    EXPECT_EQ(w.owner.overallLines.size(), 6u);  // one per call
    EXPECT_EQ(w.Map(), before);
    EXPECT_TRUE(WriterProbe(w).Closure().empty());
    EXPECT_EQ(w.owner.totalPages, 0);
}

TEST(MergePagesTest, InheritedResourcesGoIntoEveryPageOfTheSource) {
    testsupport::ScratchFolder scratch;
    TestWriter w(scratch);
    WriterProbe probe(w);
    w.LoadSource({
        {4, "4 0 obj\n<< /Type /Page /Parent 3 0 R /Contents 5 0 R >>\nendobj\n"},
        {5, "5 0 obj\n<< /Length 0 >>\nstream\r\n\r\nendstream\nendobj\n"},
        {9, "9 0 obj\n<< /Font << /F1 7 0 R >> >>\nendobj\n"},
        {7, "7 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>\nendobj\n"},
        {6, "6 0 obj\n<< /Type /Page /Parent 3 0 R /Contents 5 0 R >>\nendobj\n"},
    });
    w.SetPages({4, 6});
    probe.PageInherited() = {1, 1};
    probe.InheritedTexts() = {"", "/MediaBox [0 0 612 792]/Resources 9 0 R"};
    ASSERT_TRUE(w.StartOutput());

    ASSERT_TRUE(w.WritePage(0));
    EXPECT_EQ(w.Map(), (Map{{4, 3}, {5, 4}, {9, 5}, {7, 6}}));
    std::string body = w.Appended();
    EXPECT_EQ(body.substr(0, body.find("endobj")),
              "3 0 obj\n<< /Type /Page /Parent 2 0 R/MediaBox [0 0 612 792]/Resources 5 0 R /Contents 4 0 R >>\n");

    // The second page shares the contents, the resources and the font.
    ASSERT_TRUE(w.WritePage(1));
    EXPECT_EQ(w.Map(), (Map{{4, 3}, {5, 4}, {9, 5}, {7, 6}, {6, 7}}));
    body = w.Appended();
    EXPECT_NE(body.find("7 0 obj\n<< /Type /Page /Parent 2 0 R/MediaBox [0 0 612 792]/Resources 5 0 R /Contents 4 0 R >>\n"
                        "endobj\r"),
              std::string::npos);
    EXPECT_EQ(probe.NextObjectNumber(), 8);
}

TEST(MergePagesTest, UnlistedInheritedResourcesAreNotNumbered) {
    testsupport::ScratchFolder scratch;
    TestWriter w(scratch);
    WriterProbe probe(w);
    w.LoadSource(FourObjectSource());
    w.SetPages({4, 8});
    probe.PageInherited() = {1, 1};
    probe.InheritedTexts() = {"", "/Resources 99 0 R"};
    ASSERT_TRUE(w.StartOutput());
    ASSERT_TRUE(w.WritePage(0));
    EXPECT_EQ(w.Map(), (Map{{4, 3}, {5, 4}, {6, 5}, {7, 6}}));
    EXPECT_EQ(w.XrefNumbers(), (std::vector<int32_t>{3, 4, 5, 6}));
    EXPECT_EQ(probe.NextObjectNumber(), 7);
}

TEST(MergePagesTest, ParentStepPassesOverOneLaterReferenceOfANewDocument) {
    struct Case {
        const char* page;
        bool newDocument;
        std::vector<int32_t> closure;
    };
    const Case cases[] = {
        {"<< /Type /Page /Parent 3 0 R /A 3 0 R >>", true, {4}},
        {"<< /Type /Page /Parent 3 0 R /A 3 0 R /B 3 0 R >>", true, {4, 3}},
        {"<< /Type /Page /Parent 3 0 R /A 3 0 R >>", false, {4, 3}},
        {"<< /Type /Page /Parent 3 0 R >>", false, {4}},
        // Nothing after "Kids" is followed, and an unlisted number is not either.
        {"<< /Type /Page /Kids [5 0 R] >>", true, {4}},
        {"<< /Type /Page /A 77 0 R /B 5 0 R >>", true, {4, 5}},
        // A /Parent with no reference after it in the chunk is passed by.
        {"<< /Type /Page /B 5 0 R /Parent null >>", true, {4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        testsupport::ScratchFolder scratch;
        TestWriter w(scratch);
        w.LoadSource({
            {3, "3 0 obj\n<< /Type /Pages /Kids [4 0 R] /Count 1 >>\nendobj\n"},
            {4, std::string("4 0 obj\n") + c.page + "\nendobj\n"},
            {5, "5 0 obj\n<< >>\nendobj\n"},
        });
        w.SetPages({4});
        WriterProbe(w).NewDocument() = c.newDocument;
        ASSERT_TRUE(w.CollectPageObjects(w.Entry(4)));
        std::vector<int32_t> numbers;
        for (const auto& e : WriterProbe(w).Closure()) numbers.push_back(e.nObjectNumber);
        EXPECT_EQ(numbers, c.closure);
    }
}

TEST(MergePagesTest, EncryptedSourceIsSetUpAfterNumberingAndBeforeTheCopies) {
    testsupport::ScratchFolder scratch;
    TestWriter w(scratch);
    WriterProbe probe(w);
    w.LoadSource(FourObjectSource());
    w.SetPages({4, 8});
    ASSERT_TRUE(w.StartOutput());

    // No /Encrypt: no set-up, the streams are copied as stored.
    ST_TRAILER plain;
    probe.Trailers() = {plain};
    ASSERT_TRUE(w.WritePage(0));
    EXPECT_FALSE(probe.DecryptStreams());
    EXPECT_TRUE(probe.NewDocument());

    // With an /ID the set-up runs; it fails here (object 30 does not exist),
    // after the map was made and before the Kids entry and the copies.
    ST_TRAILER encrypted;
    encrypted.nEncrypt = 30;
    encrypted.strID = u"[<0123456789ABCDEF0123456789ABCDEF><0123456789ABCDEF0123456789ABCDEF>]";
    probe.Trailers() = {encrypted, plain};
    std::string before = w.WorkFileBytes();
    EXPECT_FALSE(w.WritePage(1));
    EXPECT_TRUE(probe.DecryptStreams());
    EXPECT_EQ(w.Map(), (Map{{4, 3}, {5, 4}, {6, 5}, {7, 6}, {8, 7}, {9, 8}}));
    EXPECT_EQ(probe.Kids(), (std::vector<std::u16string>{u"3"}));
    EXPECT_EQ(w.WorkFileBytes(), before);
}

TEST(MergePagesTest, SourceWithoutPagesFailsAndWritesNothing) {
    testsupport::ScratchFolder scratch;
    TestWriter w(scratch);
    w.LoadSource(FourObjectSource(), "empty.pdf");
    ASSERT_TRUE(w.StartOutput());
    EXPECT_FALSE(w.WritePage(0));
    EXPECT_EQ(w.GetLastErrorText(), u"The PDF document empty.pdf has no pages to merge.");
    EXPECT_EQ(w.WorkFileBytes().size(), 16u);
    EXPECT_TRUE(WriterProbe(w).Kids().empty());
}

// The merge form tells whether the merged file received a page: a call
// with a page does, one without pages or one that fails does not.
TEST(MergePagesTest, WritePagesTellsWhetherAPageWasAdded) {
    testsupport::ScratchFolder scratch;
    TestWriter w(scratch);
    w.LoadSource(FourObjectSource());
    w.SetPages({4, 8});
    ASSERT_TRUE(w.StartOutput());
    const PageIndexList first{u"0"}, second{u"1"}, none;
    bool added = false;
    ASSERT_TRUE(w.WritePages(&first, SPLIT_BY_PAGE_COUNT, true, added));
    EXPECT_TRUE(added);
    ASSERT_TRUE(w.WritePages(&none, SPLIT_BY_PAGE_COUNT, true, added));
    EXPECT_FALSE(added);
    ASSERT_TRUE(w.WritePages(&second, SPLIT_BY_PAGE_COUNT, true, added));
    EXPECT_TRUE(added);
    EXPECT_EQ(w.GetOutputPageCount(), 2u);

    w.m_bContinue = false;
    added = true;
    EXPECT_FALSE(w.WritePages(&first, SPLIT_BY_PAGE_COUNT, true, added));
    EXPECT_FALSE(added);
}

// An object that the file breaks off stops its page before anything of the
// page is written, so that the job may go on without it; a whole object
// without "endobj" is read, and its copy ends it.
TEST(MergePagesTest, ObjectsWithoutTheirEnd) {
    testsupport::ScratchFolder scratch;
    TestWriter w(scratch);
    w.LoadSource({
        {4, "4 0 obj\n<< /Type /Page /Contents 5 0 R >>\nendobj\n"},
        {6, "6 0 obj\n<< /Type /Page /Contents 7 0 R >>\nendobj\n"},
        {7, "7 0 obj\n<< /Length 3 /Filter [/A\nendobj\n"},
        {5, "5 0 obj\n<< /Length 3 >>\nstream\nq Q\nendstream\n"},
    });
    w.SetPages({4, 6});
    ASSERT_TRUE(w.StartOutput());
    WriterProbe(w).Kids() = {u"99"};
    EXPECT_FALSE(w.WritePage(1));
    EXPECT_EQ(w.GetLastErrorText(), u"The PDF file is damaged: object 7 cannot be read.");
    EXPECT_TRUE(w.PageLeftOut());
    EXPECT_EQ(WriterProbe(w).Kids(), std::vector<std::u16string>{u"99"});
    EXPECT_EQ(w.WorkFileBytes().size(), 16u);

    ASSERT_TRUE(w.WritePage(0));
    EXPECT_FALSE(w.PageLeftOut());
    EXPECT_NE(w.Appended().find("stream\r\nq Q\rendstream\rendobj\r"), std::string::npos);
}

TEST(MergePagesTest, ReadAndWriteFailures) {
    testsupport::ScratchFolder scratch;
    TestWriter w(scratch);
    WriterProbe probe(w);
    w.LoadSource(FourObjectSource());
    w.SetPages({4, 8});
    ASSERT_TRUE(w.StartOutput());

    // An offset past the end of the source.
    ST_OBJECT_INFO beyond;
    beyond.nObjectNumber = 4;
    beyond.nOffset = 100000;
    probe.Kids() = {u"1"};
    EXPECT_FALSE(w.ScanObjectReferences(beyond));
    EXPECT_EQ(w.GetLastErrorText(), u"Memory allocation problem");
    EXPECT_TRUE(probe.Kids().empty());
    probe.Kids() = {u"1"};
    EXPECT_FALSE(w.CopyRenumberedObject(beyond));
    EXPECT_EQ(w.GetLastErrorText(), u"Memory allocation problem");
    EXPECT_TRUE(probe.Kids().empty());

    // The work file gone before the copies: the merged file's end finds it gone.
    ASSERT_TRUE(platform::DeleteOneFile(w.GetTempOutputFile()));
    EXPECT_TRUE(w.WritePage(0));
    EXPECT_FALSE(w.FinishMergedFile());
    EXPECT_EQ(w.GetLastErrorText(), u"Error in accessing destination file");
    EXPECT_FALSE(platform::FileExists(w.GetTempOutputFile()));

    // No work file open: the page call says so.
    EXPECT_FALSE(w.WritePage(0));
    EXPECT_EQ(w.GetLastErrorText(), u"Cannot access file: " + probe.OutputFile());
}

TEST(MergePagesTest, ClearedKeepGoingFlagGivesEachLoopsText) {
    struct Case {
        const char* name;
        std::u16string text;
        bool reset;
    };
    const Case cases[] = {
        {"page loop", u"Operation aborted.", false},
        {"collection walk", u"Operation aborted.", false},
        {"reference scan", u"Operation aborted.", false},
        {"numbering", u"Operation aborted", true},
        {"Kids lookup", u"Operation aborted", true},
        {"header", u"Operation aborted", true},
        {"finishing", u"Operation aborted", true},
        {"table", u"Operation aborted", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScratchFolder scratch;
        TestWriter w(scratch);
        WriterProbe probe(w);
        w.LoadSource(FourObjectSource());
        w.SetPages({4, 8});
        ASSERT_TRUE(w.StartOutput());
        probe.AddToMergeClosure(w.Entry(4));
        w.SetMap({{4, 3}});
        probe.Xref() = {w.Entry(4)};
        probe.Kids() = {u"3"};
        w.m_bContinue = false;
        std::string name = c.name;
        int next = 3;
        bool result = true;
        if (name == "page loop") result = w.WritePage(0);
        if (name == "collection walk") result = w.CollectPageObjects(w.Entry(8));
        if (name == "reference scan") result = w.ScanObjectReferences(w.Entry(4));
        if (name == "numbering") result = w.AssignObjectNumbers(next);
        if (name == "Kids lookup") result = w.WriteCollectedObjects(4);
        if (name == "header") result = w.CopyRenumberedObject(w.Entry(4));
        if (name == "finishing") result = w.FinishMergedFile();
        if (name == "table") result = probe.WriteMergedXref() != 0;
        EXPECT_FALSE(result);
        EXPECT_EQ(w.GetLastErrorText(), c.text);
        EXPECT_EQ(probe.Kids().empty(), c.reset);
        if (name != "table") {
            EXPECT_EQ(w.WorkFileBytes().size(), 16u);
        }
    }
}
