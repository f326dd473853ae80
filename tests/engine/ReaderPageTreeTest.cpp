// The page tree walk: page order, inherited attributes of the root node, long
// and unclosed /Kids arrays, damaged trees and aborting.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/support/TestPdf.h"
#include "tests/support/WriterProbe.h"

using testsupport::SourceBuilder;
using testsupport::TestReader;
using testsupport::References;
using testsupport::ScratchFolder;

namespace {

// Object texts by number; the catalog is 1 and names the root node 2 unless
// the test gives object 1 itself.
using Objects = std::vector<std::pair<int, std::string>>;

std::string Build(const Objects& objects, const std::string& trailerKeys = "/Root 1 0 R") {
    SourceBuilder pdf;
    for (const auto& [n, body] : objects) pdf.Object(n, body);
    pdf.Section(trailerKeys);
    return pdf.bytes;
}

const std::string kCatalog = "<< /Type /Catalog /Pages 2 0 R >>";
const std::string kPage = "<< /Type /Page /Parent 2 0 R >>";

std::string Node(const std::vector<int>& kids) { return "<< /Type /Pages /Kids [" + References(kids) + "] >>"; }

struct Walk {
    int32_t count;
    std::vector<int> pages;
    std::string error;
};

Walk WalkBytes(const std::string& bytes, TestReader* out = nullptr) {
    ScratchFolder dir;
    TestReader local;
    TestReader& reader = out ? *out : local;
    EXPECT_TRUE(reader.OpenBytes(dir, bytes));
    EXPECT_TRUE(reader.ReadDocumentStructure()) << reader.Error();
    reader.SetLastErrorText(u"before");
    Walk w;
    w.count = reader.LoadPageList();
    w.pages = reader.PageNumbers();
    w.error = reader.Error();
    EXPECT_EQ(static_cast<size_t>(w.count), w.pages.size());
    return w;
}

}  // namespace

TEST(ReaderPageTreeTest, PagesComeInTreeOrder) {
    struct Case {
        const char* name;
        Objects objects;
        std::vector<int> pages;
    } cases[] = {
        {"flat", {{1, kCatalog}, {2, Node({5, 3, 4})}, {3, kPage}, {4, kPage}, {5, kPage}}, {5, 3, 4}},
        {"two levels",
         {{1, kCatalog}, {2, Node({3, 4})}, {3, Node({5, 6})}, {4, Node({7, 8})}, {5, kPage}, {6, kPage}, {7, kPage}, {8, kPage}},
         {5, 6, 7, 8}},
        {"root [A, B], A [a1, a2], B a page",
         {{1, kCatalog}, {2, Node({3, 4})}, {3, Node({5, 6})}, {4, kPage}, {5, kPage}, {6, kPage}},
         {5, 6, 4}},
        {"deep and mixed",
         {{1, kCatalog}, {2, Node({3, 9, 4})}, {3, Node({5, 6})}, {4, Node({7})}, {5, Node({8})},
          {6, kPage}, {7, kPage}, {8, kPage}, {9, kPage}},
         {8, 6, 9, 7}},
        {"kids written without blanks between references",
         {{1, kCatalog}, {2, "<</Type/Pages/Kids[3 0 R\n4 0 R\r5 0 R]>>"}, {3, kPage}, {4, kPage}, {5, kPage}}, {3, 4, 5}},
        {"an intermediate node whose kids are written on separate lines",
         {{1, kCatalog}, {2, Node({3})}, {3, "<< /Type /Pages /Kids [\n4\n0\nR\n5 0 R] >>"}, {4, kPage}, {5, kPage}}, {4, 5}},
        {"the catalog's /Pages names the root, wherever other keys and strings hold \"Pages\"",
         {{1, "<< /Type /Catalog /OtherPages 9 0 R /Note (Pages 9 0 R) /Pages 2 0 R >>"}, {2, Node({3})}, {3, kPage}},
         {3}},
        {"runs of white space and comments between a key and its reference's tokens",
         {{1, "<< /Type /Catalog /Pages  \t2\f 0 % 9 0 R\r\nR >>"},
          {2, "<< /Type /Pages /Kids % [9 0 R]\n[3\n0\nR % 9 0 R ]\n4 0 % gen\nR\t5  0  R] >>"},
          {3, kPage}, {4, kPage}, {5, kPage}},
         {3, 4, 5}},
        {"an intermediate node's kids with comments between them",
         {{1, kCatalog}, {2, Node({3})}, {3, "<< /Type /Pages /Kids [4 0 R % 9 0 R ]\n5 0 R] >>"}, {4, kPage}, {5, kPage}},
         {4, 5}},
        // Tokens, not bytes: names that hold "Kids" or "endobj" make no node of a page.
        {"names that hold Kids and endobj",
         {{1, kCatalog}, {2, "<< /Type /Pages /FKids [9 0 R] /Xendobj 1 /Kids [3 0 R 4 0 R] >>"},
          {3, "<< /Type /Page /MyKids [9 0 R] /Parent 2 0 R >>"}, {4, kPage}},
         {3, 4}},
        // Keys after /Kids, and /Kids given as an array object.
        {"a node whose /Kids is an array object",
         {{1, kCatalog}, {2, "<< /Type /Pages /Kids 6 0 R /Count 3 >>"}, {3, kPage}, {4, kPage}, {5, kPage},
          {6, "[3 0 R\n4 0 R 5 0 R]"}},
         {3, 4, 5}},
        {"a page without endobj in its window is still a page",
         {{1, kCatalog}, {2, Node({3, 4})}, {3, kPage}, {4, kPage}}, {3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Walk w = WalkBytes(Build(c.objects));
        EXPECT_EQ(w.pages, c.pages);
        EXPECT_EQ(w.error, "before");
    }
}

// References of any generation name the object of that generation; one of
// another generation names none.
TEST(ReaderPageTreeTest, NodesAndPagesOfAnyGeneration) {
    SourceBuilder pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 1 R >>");
    pdf.Object(2, "<< /Type /Pages /Kids [3 1 R 4 0 R 5 2 R] >>", 1);
    pdf.Object(3, "<< /Type /Page /Parent 2 1 R >>", 1);
    pdf.Object(4, "<< /Type /Page /Parent 2 1 R >>", 1);  // named as generation 0: no such object
    pdf.Object(5, "<< /Type /Page /Parent 2 1 R >>", 2);
    pdf.Section("/Root 1 0 R");
    TestReader reader;
    EXPECT_EQ(WalkBytes(pdf.bytes, &reader).pages, (std::vector<int>{3, 5}));
    EXPECT_EQ(WriterProbe(reader).Pages()[1].nGeneration, 2);
}

// Every page is listed with its offset as GetObjectOffset gives it.
TEST(ReaderPageTreeTest, PageEntriesCarryTheirOffsets) {
    ScratchFolder dir;
    TestReader reader;
    Walk w = WalkBytes(testsupport::FlatTree(3), &reader);
    ASSERT_EQ(w.count, 3);
    for (const ST_OBJECT_INFO& page : WriterProbe(reader).Pages()) {
        EXPECT_EQ(page.nGeneration, 0);
        EXPECT_EQ(page.nOffset, reader.GetObjectOffset(page.nObjectNumber));
        EXPECT_GT(page.nOffset, 0);
    }
    EXPECT_EQ(WriterProbe(reader).RootObject(), 1);
}

TEST(ReaderPageTreeTest, RootNodeHandsDownMediaBoxAndResources) {
    struct Case {
        const char* name;
        std::string root;
        std::u16string mediaBox;
        int32_t resources;
    } cases[] = {
        {"media box before resources", "<< /Type /Pages /MediaBox [0 0 612 792] /Resources 9 0 R /Kids [3 0 R] >>",
         u" [0 0 612 792]", 9},
        {"resources before media box", "<< /Type /Pages /Resources 9 0 R /MediaBox [0 0 612 792] /Kids [3 0 R] >>", u"", 9},
        {"inline resources: the first reference in them",
         "<< /Type /Pages /Resources << /Font << /F1 7 0 R >> >> /Kids [3 0 R] >>", u"", 7},
        {"inline resources without a reference: the first reference after them",
         "<< /Type /Pages /Resources << /ProcSet [/PDF] >> /Kids [3 0 R] >>", u"", 3},
        {"media box alone, no blank", "<< /Type /Pages /MediaBox[0 0 300 400]/Kids [3 0 R] >>", u"[0 0 300 400]", 0},
        {"only the first media box",
         "<< /Type /Pages /MediaBox [0 0 1 1] /Kids [3 0 R] /MediaBox [0 0 2 2] /Resources 9 0 R >>", u" [0 0 1 1]", 9},
        {"nothing to inherit", "<< /Type /Pages /Kids [3 0 R] >>", u"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestReader reader;
        WriterProbe probe(reader);
        probe.MediaBox() = u"stale";
        probe.ResourcesObject() = 42;
        Walk w = WalkBytes(Build({{1, kCatalog}, {2, c.root}, {3, kPage}, {7, "<< >>"}, {9, "<< >>"}}), &reader);
        EXPECT_EQ(w.pages, std::vector<int>{3});
        EXPECT_EQ(probe.MediaBox(), c.mediaBox);
        EXPECT_EQ(reader.GetMediaBox(), c.mediaBox);
        EXPECT_EQ(probe.ResourcesObject(), c.resources);
    }
}

// A root /Kids array longer than a window is read on in continuation windows.
TEST(ReaderPageTreeTest, LongRootKidsAreReadInContinuationWindows) {
    std::vector<int> kids;
    for (int i = 0; i < 9000; ++i) kids.push_back(3 + i);
    Objects objects{{1, kCatalog}, {2, Node(kids)}};
    ASSERT_GT(objects[1].second.size(), 65535u);
    for (int k : kids) objects.push_back({k, kPage});
    EXPECT_EQ(WalkBytes(Build(objects)).pages, kids);

    // References far apart: the windows move on a few bytes at a time.
    Objects sparse{{1, kCatalog},
                   {2, "<< /Type /Pages /Kids [3 0 R" + std::string(150000, ' ') + "4 0 R" + std::string(70000, '\n') + "5 0 R] >>"},
                   {3, kPage},
                   {4, kPage},
                   {5, kPage}};
    EXPECT_EQ(WalkBytes(Build(sparse)).pages, (std::vector<int>{3, 4, 5}));

    // A root node that never ends: read up to the table, never into the trailer.
    SourceBuilder endless;
    endless.Object(1, kCatalog);
    endless.Object(3, kPage);
    endless.Add(2, "2 0 obj\n<< /Type /Pages /Kids [3 0 R" + std::string(300000, ' '));
    endless.Section("/Root 1 0  R");
    EXPECT_EQ(WalkBytes(endless.bytes).pages, (std::vector<int>{3}));
}

// A node is read whole, however long: its kids come in their place.
TEST(ReaderPageTreeTest, LongIntermediateNodesGiveTheirKids) {
    const std::string longNode = "<< /Type /Pages /Kids [5 0 R 6 0 R" + std::string(70000, ' ') + "] >>";
    Walk w = WalkBytes(Build({{1, kCatalog}, {2, Node({3, 4})}, {3, longNode}, {4, kPage}, {5, kPage}, {6, kPage}}));
    EXPECT_EQ(w.pages, (std::vector<int>{5, 6, 4}));
}

// A page written inside /Kids is no object that an output could name: the
// file is refused rather than read short.
TEST(ReaderPageTreeTest, APageWrittenInsideKidsRefusesTheFile) {
    Walk w = WalkBytes(Build({{1, kCatalog}, {2, "<< /Type /Pages /Kids [3 0 R << /Type /Page /MediaBox [0 0 9 9] >>] >>"},
                              {3, kPage}}));
    EXPECT_EQ(w.count, 0);
    EXPECT_EQ(w.error, "The PDF file is damaged: its page tree holds a page that is not an object of its own.");
}

// Trees that give no page end the walk without a text of their own.
TEST(ReaderPageTreeTest, NoPagesLeaveTheLastErrorAlone) {
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"root without /Kids", Build({{1, kCatalog}, {2, "<< /Type /Pages /Count 0 >>"}})},
        {"empty /Kids", Build({{1, kCatalog}, {2, "<< /Type /Pages /Kids [] >>"}})},
        {"catalog not listed", Build({{1, kCatalog}, {2, Node({3})}, {3, kPage}}, "/Root 8 0 R")},
        {"no listed number after Pages", Build({{1, "<< /Type /Catalog /Pages 12 0 R >>"}, {2, Node({3})}, {3, kPage}})},
        // Only the catalog's own /Pages key names the root.
        {"the catalog's /Pages is not listed",
         Build({{1, "<< /Type /Catalog /Pages 99 0 R /OtherPages 2 0 R >>"}, {2, Node({3})}, {3, kPage}})},
        {"kids that are not listed", Build({{1, kCatalog}, {2, Node({7, 8})}, {3, kPage}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Walk w = WalkBytes(c.bytes);
        EXPECT_EQ(w.count, 0);
        EXPECT_EQ(w.error, "before");
    }
}

// Damaged trees: every node is walked at most once and the walk ends.
TEST(ReaderPageTreeTest, DamagedTreesAreWalkedOnce) {
    struct Case {
        const char* name;
        Objects objects;
        std::vector<int> pages;
    } cases[] = {
        {"a node that is its own kid", {{1, kCatalog}, {2, Node({3})}, {3, Node({3, 4})}, {4, kPage}}, {4}},
        {"A -> B -> A", {{1, kCatalog}, {2, Node({3, 6})}, {3, Node({4, 5})}, {4, Node({3})}, {5, kPage}, {6, kPage}}, {5, 6}},
        {"the root among the kids", {{1, kCatalog}, {2, Node({2, 3, 2})}, {3, kPage}}, {3}},
        {"a kid that is not listed is skipped", {{1, kCatalog}, {2, Node({3, 40, 4})}, {3, kPage}, {4, kPage}}, {3, 4}},
        {"a kid listed at offset 0 (object 0) is skipped", {{1, kCatalog}, {2, Node({0, 3})}, {3, kPage}}, {3}},
        {"a page named twice is listed twice", {{1, kCatalog}, {2, Node({3, 4, 3})}, {3, kPage}, {4, kPage}}, {3, 4, 3}},
        {"a page named by two nodes is listed under each",
         {{1, kCatalog}, {2, Node({3, 4})}, {3, Node({5, 6})}, {4, Node({6})}, {5, kPage}, {6, kPage}}, {5, 6, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WalkBytes(Build(c.objects)).pages, c.pages);
    }

    // Every node names every node: each intermediate node is expanded once.
    std::vector<int> all;
    for (int n = 3; n < 103; ++n) all.push_back(n);
    Objects dense{{1, kCatalog}, {2, Node(all)}};
    for (int n : all) dense.push_back({n, n % 2 ? Node(all) : kPage});
    EXPECT_EQ(WalkBytes(Build(dense)).count, 50 + 50 * 50);

    // A number whose offset leads into another node, before its /Kids, and
    // which the file holds at its own header nowhere: the pages below it
    // cannot be listed, so none are (the array is never read twice).
    SourceBuilder shared;
    shared.Object(1, kCatalog);
    shared.Object(2, Node({3, 4}));
    const int64_t node = shared.Object(3, "<< /Type /Pages /Kids [5 0 R 5 0 R] >>");
    shared.Entry(4, node + 8);  // inside object 3, before its /Kids
    shared.Object(5, kPage);
    shared.Section("/Root 1 0 R");
    const Walk w = WalkBytes(shared.bytes);
    EXPECT_EQ(w.pages, std::vector<int>());
    EXPECT_EQ(w.error, "The PDF file is damaged: object 4 is neither where its cross reference table puts it nor "
                       "anywhere else in the file.");
}

TEST(ReaderPageTreeTest, AbortStopsTheWalk) {
    // Cleared before the walk: nothing is listed.
    {
        ScratchFolder dir;
        TestReader reader;
        WriterProbe probe(reader);
        ASSERT_TRUE(reader.OpenBytes(dir, testsupport::FlatTree(5)));
        ASSERT_TRUE(reader.ReadDocumentStructure());
        reader.m_bContinue = false;
        EXPECT_EQ(reader.LoadPageList(), 0);
        EXPECT_EQ(reader.Error(), "Operation aborted.");
    }

    // Cleared by another thread while the walk runs: the count of the pages
    // found so far, which are the first pages in order.
    ScratchFolder dir;
    // Root -> 2000 nodes -> one page each; every node is long before its
    // /Kids, so that the walk spends its time among the pages, not before them.
    const int total = 2000;
    {
        SourceBuilder pdf;
        std::vector<int> nodes;
        for (int i = 0; i < total; ++i) nodes.push_back(3 + 2 * i);
        pdf.Object(1, kCatalog);
        pdf.Object(2, Node(nodes));
        const std::string padding(5000, ' ');
        for (int n : nodes) {
            pdf.Object(n, "<< /Type /Pages" + padding + "/Kids [" + std::to_string(n + 1) + " 0 R] >>");
            pdf.Object(n + 1, kPage);
        }
        pdf.Section("/Root 1 0 R");
        testsupport::WriteFileBytes(dir.Path() + "/big.pdf", pdf.bytes);
    }
    // Clears the flag `delay` after the walk has started; returns the count.
    auto run = [&](std::chrono::steady_clock::duration delay, TestReader& reader) {
        EXPECT_TRUE(reader.OpenPdfFile(dir.File("big.pdf")));
        reader.m_bContinue = true;
        EXPECT_TRUE(reader.ReadDocumentStructure());
        std::atomic<bool> started{false};
        int32_t count = -1;
        std::thread walker([&] {
            started = true;
            count = reader.LoadPageList();
        });
        while (!started) std::this_thread::yield();
        const auto until = std::chrono::steady_clock::now() + delay;
        while (std::chrono::steady_clock::now() < until) std::this_thread::yield();
        reader.m_bContinue = false;
        walker.join();
        return count;
    };
    // How long a whole walk takes here (sanitizer builds are slower).
    TestReader timed;
    timed.OpenPdfFile(dir.File("big.pdf"));
    timed.m_bContinue = true;
    ASSERT_TRUE(timed.ReadDocumentStructure());
    const auto t1 = std::chrono::steady_clock::now();
    ASSERT_EQ(timed.LoadPageList(), total);
    const auto walkTime = std::chrono::steady_clock::now() - t1;

    // The moment of the abort depends on the machine's load: look for one
    // that falls in the middle of the walk by halving the interval.
    bool sawMidWalk = false;
    auto early = std::chrono::steady_clock::duration::zero();
    auto late = walkTime * 2;
    for (int attempt = 0; attempt < 20 && !sawMidWalk; ++attempt) {
        const auto delay = early + (late - early) / 2;
        TestReader reader;
        WriterProbe probe(reader);
        const int32_t count = run(delay, reader);
        ASSERT_EQ(static_cast<size_t>(count), probe.Pages().size());
        for (int i = 0; i < count; ++i) ASSERT_EQ(probe.Pages()[static_cast<size_t>(i)].nObjectNumber, 4 + 2 * i);
        if (count == total) {  // the walk ended before the flag was cleared
            late = delay;
            continue;
        }
        EXPECT_EQ(reader.Error(), "Operation aborted.");
        if (count == 0) {
            early = delay;
            late = std::max(late, delay * 2);
        }
        sawMidWalk = count > 0;
    }
    EXPECT_TRUE(sawMidWalk) << "no run was stopped in the middle of the walk";
}
