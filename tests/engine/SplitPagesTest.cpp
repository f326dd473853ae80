// The split page loop: Kids, progress, the closure of each page, the written
// list per part, size parts, the inherited resources, and aborts.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "tests/support/TestPdf.h"
#include "tests/support/WriterProbe.h"

using testsupport::RecordingOwner;
using testsupport::CopyBench;

namespace {

std::string Stream(int number, const std::string& data) {
    return std::to_string(number) + " 0 obj\n" + testsupport::StreamObject(data) + "\nendobj\n";
}

// A source of ten pages (objects 20 to 29, page 1 is 4 and page 3 is 9): a
// root node with inherited /MediaBox and /Resources (3, naming font 5), font 8
// shared by pages 4 and 9, a link on page 9 that names page 4, and a content
// stream on page 4 whose operators read like a reference to object 1.
void AddTenPageDocument(testsupport::SourceBuilder& s) {
    s.Add(1, "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    std::string kids = "4 0 R 30 0 R 9 0 R";
    for (int n = 23; n <= 29; ++n) kids += " " + std::to_string(n) + " 0 R";
    s.Add(2, "2 0 obj\n<< /Type /Pages /MediaBox [0 0 200 200] /Resources 3 0 R /Kids [" + kids +
                 "] /Count 10 >>\nendobj\n");
    s.Add(3, "3 0 obj\n<< /Font << /F1 5 0 R >> >>\nendobj\n");
    s.Add(5, "5 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\nendobj\n");
    s.Add(8, "8 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>\nendobj\n");
    s.Add(4, "4 0 obj\n<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R /F2 8 0 R >> >> "
             "/Contents 6 0 R >>\nendobj\n");
    s.Add(6, Stream(6, "1 1 0 RG BT /F2 24 Tf 20 100 Td (One) Tj ET"));
    s.Add(9, "9 0 obj\n<< /Type /Page /Parent 2 0 R /Resources << /Font << /F2 8 0 R >> >> /Contents 10 0 R "
             "/Annots [11 0 R] >>\nendobj\n");
    s.Add(10, Stream(10, "BT /F2 24 Tf 20 100 Td (Three) Tj ET"));
    s.Add(11, "11 0 obj\n<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Dest [4 0 R /Fit] >>\nendobj\n");
    s.Add(30, "30 0 obj\n<< /Type /Page /Parent 2 0 R /Contents 31 0 R >>\nendobj\n");
    s.Add(31, Stream(31, "BT /F1 24 Tf 20 100 Td (Two) Tj ET"));
    for (int n = 23; n <= 29; ++n)
        s.Add(n, std::to_string(n) + " 0 obj\n<< /Type /Page /Parent 2 0 R /Contents 31 0 R >>\nendobj\n");
    s.Finish(1);
}

struct PagesBench : CopyBench {
    void StartDocument() {
        AddTenPageDocument(source);
        Start();
        WriterProbe(writer).Pages().clear();
        for (int n : {4, 30, 9, 23, 24, 25, 26, 27, 28, 29}) WriterProbe(writer).Pages().push_back(writer.Entry(n));
        WriterProbe(writer).PageInherited().assign(10, 1);
        WriterProbe(writer).InheritedTexts() = {"", "/MediaBox [0 0 200 200]/Resources 3 0 R"};
        writer.m_nSourcePageCount = 10;
    }
    bool Write(const PageIndexList& pages, SplitMode mode = SPLIT_BY_PAGE_COUNT) {
        return writer.WritePages(&pages, mode, false);
    }
    std::vector<int> Written() {
        std::vector<int> v;
        for (auto& e : WriterProbe(writer).Written()) v.push_back(e.nObjectNumber);
        return v;
    }
    std::string OutputPath() const { return platform::ToUtf8(writer.GetTempOutputFile()); }
};

}  // namespace

TEST(SplitPagesTest, PagesOfAPartWithTheirProgress) {
    PagesBench b;
    b.StartDocument();
    ASSERT_TRUE(b.Write({u"0", u"2"}));
    EXPECT_EQ(WriterProbe(b.writer).Kids(), (std::vector<std::u16string>{u"4", u"9"}));
    EXPECT_EQ(b.owner.fileLines, std::vector<std::u16string>{u"File: source.pdf"});
    EXPECT_EQ(b.owner.statusLines,
              (std::vector<std::u16string>{u"Splitting page 1 of 10 pages", u"Splitting page 3 of 10 pages"}));
    EXPECT_EQ(b.owner.currentPage, 2);
    EXPECT_EQ(b.owner.totalPages, 2);
    EXPECT_EQ(WriterProbe(b.writer).InfoObject(), 35);
    // Breadth first from page 4; its parent 2 is not followed, nor the
    // "1 1 0 RG" of its content stream; then the inherited resources 3; font
    // 8 is copied once; page 9 adds its content and link, whose page 4 is
    // already there.
    EXPECT_EQ(b.Written(), (std::vector<int>{4, 5, 8, 6, 3, 9, 10, 11}));

    ASSERT_TRUE(b.writer.FinishSplitFile());
    std::string message;
    // Pages with /Resources of their own get the root's too, in front of
    // theirs; readers take the last, the page's own.
    EXPECT_TRUE(testsupport::QpdfCheckOutput(b.OutputPath(), &message, {"dictionary has duplicated key /Resources"}))
        << message;
    EXPECT_EQ(testsupport::QpdfPageCount(b.OutputPath()), 2);
    EXPECT_TRUE(testsupport::PagesRenderAlike(b.OutputPath(), 1, b.dir.Path() + "/source.pdf", 1, "", "", &message))
        << message;
    EXPECT_TRUE(testsupport::PagesRenderAlike(b.OutputPath(), 2, b.dir.Path() + "/source.pdf", 3, "", "", &message))
        << message;
}

TEST(SplitPagesTest, EachPartCopiesWhatItNeedsOnce) {
    PagesBench b;
    b.StartDocument();
    ASSERT_TRUE(b.Write({u"1"}));  // page 30: the inherited resources bring font 5
    EXPECT_EQ(b.Written(), (std::vector<int>{30, 31, 3, 5}));
    ASSERT_TRUE(b.writer.FinishSplitFile());
    std::string message;
    EXPECT_TRUE(testsupport::QpdfCheckOutput(b.OutputPath(), &message)) << message;
    EXPECT_TRUE(testsupport::PagesRenderAlike(b.OutputPath(), 1, b.dir.Path() + "/source.pdf", 2, "", "", &message))
        << message;

    // The next part copies them again, into its own file.
    ASSERT_TRUE(b.writer.OpenOutput(b.dir.File("out 2.pdf")));
    ASSERT_TRUE(b.Write({u"3", u"4"}));
    EXPECT_EQ(b.Written(), (std::vector<int>{23, 31, 3, 5, 24}));
    EXPECT_EQ(WriterProbe(b.writer).Kids(), (std::vector<std::u16string>{u"23", u"24"}));
}

TEST(SplitPagesTest, SizePartsGrowOnePageCallAtATime) {
    PagesBench b;
    b.StartDocument();
    ASSERT_TRUE(b.Write({u"1"}, SPLIT_BY_SIZE));
    ASSERT_TRUE(b.Write({u"3"}, SPLIT_BY_SIZE));
    // Each call inserts /Resources into its page and copies nothing twice.
    EXPECT_EQ(WriterProbe(b.writer).Kids(), (std::vector<std::u16string>{u"30", u"23"}));
    EXPECT_EQ(b.Written(), (std::vector<int>{30, 31, 3, 5, 23}));
    std::string out = b.writer.Appended();
    EXPECT_NE(out.find("30 0 obj\n<< /Type /Page /Parent 33 0 R/MediaBox [0 0 200 200]/Resources 3 0 R /Contents"),
              std::string::npos);
    EXPECT_NE(out.find("23 0 obj\n<< /Type /Page /Parent 33 0 R/MediaBox [0 0 200 200]/Resources 3 0 R /Contents"),
              std::string::npos);
    ASSERT_TRUE(b.writer.FinishSplitFile());
    EXPECT_TRUE(WriterProbe(b.writer).Written().empty());
    std::string message;
    EXPECT_TRUE(testsupport::QpdfCheckOutput(b.OutputPath(), &message)) << message;
    EXPECT_EQ(testsupport::QpdfPageCount(b.OutputPath()), 2);
}

TEST(SplitPagesTest, EmptyPageListWritesNothing) {
    PagesBench b;
    b.StartDocument();
    WriterProbe(b.writer).InfoObject() = 77;
    EXPECT_TRUE(b.Write({}));
    EXPECT_EQ(b.owner.totalPages, 0);
    EXPECT_EQ(WriterProbe(b.writer).InfoObject(), 77);
    EXPECT_EQ(b.writer.Appended(), "");
}

// The call tells whether the part received a page: a part's page list
// starts anew with each call, so a call of fewer pages than the last still
// adds; a size part's list grows; a call without pages, or one that fails,
// adds none.
TEST(SplitPagesTest, WritePagesTellsWhetherAPageWasAdded) {
    PagesBench b;
    b.StartDocument();
    const PageIndexList two{u"0", u"2"}, one{u"1"}, none;
    struct Step {
        const PageIndexList& pages;
        SplitMode mode;
        bool keepGoing;
        bool written, added;
        size_t pagesAfter;
    };
    const Step steps[] = {
        {two, SPLIT_BY_PAGE_COUNT, true, true, true, 2},  {one, SPLIT_BY_PAGE_COUNT, true, true, true, 1},
        {none, SPLIT_BY_PAGE_COUNT, true, true, false, 0}, {one, SPLIT_BY_SIZE, true, true, true, 1},
        {two, SPLIT_BY_SIZE, true, true, true, 3},        {none, SPLIT_BY_SIZE, true, true, false, 3},
        {one, SPLIT_BY_SIZE, false, false, false, 0},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        const Step& step = steps[i];
        b.writer.m_bContinue = step.keepGoing;
        bool added = !step.added;
        EXPECT_EQ(b.writer.WritePages(&step.pages, step.mode, false, added), step.written);
        EXPECT_EQ(added, step.added);
        EXPECT_EQ(b.writer.GetOutputPageCount(), step.pagesAfter);
    }
}

// The kids of a node or a field are not followed, but the keys after them are.
TEST(SplitPagesTest, KidsAreNotFollowedButTheKeysAfterThemAre) {
    CopyBench b;
    b.source.Add(4, "4 0 obj<</Type/Page/Parent 2 0 R/X 5 0 R/Kids [6 0 R] /Y 7 0 R>>endobj\n");
    for (int n : {2, 5, 6, 7}) b.source.Add(n, std::to_string(n) + " 0 obj 1 endobj\n");
    b.Start();
    WriterProbe(b.writer).Pages() = {b.writer.Entry(4)};
    PageIndexList pages{u"0"};
    ASSERT_TRUE(b.writer.WritePages(&pages, SPLIT_BY_PAGE_COUNT, false));
    std::vector<int> written;
    for (auto& e : WriterProbe(b.writer).Written()) written.push_back(e.nObjectNumber);
    EXPECT_EQ(written, (std::vector<int>{4, 5, 7}));
}

namespace {
// Clears the keep-going flag when the status line of the given page is set.
struct AbortingOwner : RecordingOwner {
    std::atomic<bool>* flag = nullptr;
    size_t atStatus = 0;
    void SetProgressStatus(const std::u16string& t) override {
        RecordingOwner::SetProgressStatus(t);
        if (statusLines.size() == atStatus) *flag = false;
    }
};
}  // namespace

TEST(SplitPagesTest, KeepGoingFlagClearedInEachLoop) {
    // Between the objects of a page's walk: the text, no reset.
    {
        PagesBench b;
        WriterProbe probe(b.writer);
        b.StartDocument();
        AbortingOwner owner;
        owner.flag = &b.writer.m_bContinue;
        owner.atStatus = 1;
        b.writer.m_pOwner = &owner;
        EXPECT_FALSE(b.Write({u"0", u"2"}));
        EXPECT_EQ(b.writer.GetLastErrorText(), u"Operation aborted.");
        EXPECT_EQ(owner.statusLines.size(), 1u);
        EXPECT_EQ(probe.Kids(), std::vector<std::u16string>{u"4"});
        EXPECT_EQ(probe.Written().size(), 1u);
    }
    // Before a page: the text, and the lists reset.
    {
        PagesBench b;
        WriterProbe probe(b.writer);
        b.StartDocument();
        probe.Kids() = {u"9"};
        b.writer.m_bContinue = false;
        EXPECT_FALSE(b.Write({u"0"}, SPLIT_BY_SIZE));
        EXPECT_EQ(b.writer.GetLastErrorText(), u"Operation aborted.");
        EXPECT_TRUE(probe.Kids().empty());
        EXPECT_TRUE(b.owner.statusLines.empty());
    }
    // During a reference scan: the text, and the lists reset.
    {
        PagesBench b;
        WriterProbe probe(b.writer);
        b.StartDocument();
        probe.Written() = {b.writer.Entry(4)};
        b.writer.m_bContinue = false;
        EXPECT_FALSE(b.writer.ScanAndCopyReferences(b.writer.Entry(4)));
        EXPECT_EQ(b.writer.GetLastErrorText(), u"Operation aborted.");
        EXPECT_TRUE(probe.Written().empty());
    }
}

TEST(SplitPagesTest, ReferenceScanFailures) {
    CopyBench b;
    b.source.Add(4, "4 0 obj<</A 5 0 R");
    b.Start();
    WriterProbe(b.writer).Kids() = {u"4"};
    EXPECT_FALSE(b.writer.ScanAndCopyReferences(ST_OBJECT_INFO{4, 0, 99999}));
    EXPECT_EQ(b.writer.GetLastErrorText(), u"Memory allocation problem");
    EXPECT_TRUE(WriterProbe(b.writer).Kids().empty());
    // A dictionary that the file breaks off: no endless reading.
    EXPECT_FALSE(b.writer.ScanAndCopyReferences(b.writer.Entry(4)));
    EXPECT_EQ(b.writer.GetLastErrorText(), u"The PDF file is damaged: object 4 cannot be read.");
}

TEST(SplitPagesTest, SourceWithEncryptButNoIdIsNotCopiedAsStored) {
    // The set-up runs with an empty document ID; object 12 is no encryption
    // dictionary, so the source is refused and nothing is copied.
    PagesBench b;
    WriterProbe probe(b.writer);
    b.StartDocument();
    ST_TRAILER t;
    t.nEncrypt = 12;
    probe.Trailers() = {t};
    probe.NewDocument() = true;
    EXPECT_FALSE(b.Write({u"0"}));
    EXPECT_TRUE(probe.DecryptStreams());
    EXPECT_EQ(b.writer.GetLastErrorText(),
              u"The PDF document is protected with an encryption not supported by the software.");
    EXPECT_EQ(b.writer.Appended(), "");
}
