// A source shortened by another program while the engine reads it: the lost
// bytes read as zeros, and no structure, page list, part or merged file built
// from them passes for sound. Nothing crashes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "engine/PdfWriter.h"
#include "platform/core/Files.h"
#include "platform/core/Text.h"
#include "tests/support/TestPdf.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WriterProbe.h"

using testsupport::RecordingOwner;
using testsupport::ScratchFolder;

namespace {

void Shorten(const std::u16string& path, off_t length) {
    const int fd = ::open(platform::ToUtf8(path).c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::ftruncate(fd, length), 0);
    ::close(fd);
}

// A copy of a committed fixture in a scratch folder, free to be shortened.
struct Source {
    ScratchFolder dir;
    std::u16string path;
    explicit Source(const std::string& fixture, const std::string& name = "source.pdf") : path(dir.File(name)) {
        testsupport::WriteFileBytes(platform::ToUtf8(path), testsupport::ReadFileBytes(testsupport::FixtureUtf8(fixture)));
    }
};

// Shortens the source as the first page of a run starts.
class ShorteningOwner : public RecordingOwner {
public:
    std::u16string victim;
    off_t length = 0;
    void SetCurrentPage(int page) override {
        RecordingOwner::SetCurrentPage(page);
        if (!victim.empty()) Shorten(victim, length);
        victim.clear();
    }
};

struct Bench : testsupport::WriterBench<ShorteningOwner> {
    bool Write(int32_t pages, bool merge) {
        PageIndexList list;
        for (int32_t p = 0; p < pages; ++p) list.push_back(platform::ToText(p));
        return writer.WritePages(&list, SPLIT_BY_PAGE_COUNT, merge);
    }
};

}  // namespace

// Shortened before the reader gets to its structure or its page tree.
TEST(ShortenedSourceTest, ReaderRefusesWhatItReadAsZeros) {
    Source s("cairo-pages.pdf");
    CPdfHandler reader;
    ASSERT_TRUE(reader.OpenPdfFile(s.path));
    Shorten(s.path, 0);
    EXPECT_FALSE(reader.ReadDocumentStructure());
    EXPECT_EQ(reader.GetLastErrorText(), u"Cannot access file: " + s.path);

    Source t("cairo-pages.pdf");
    ASSERT_TRUE(reader.OpenPdfFile(t.path));
    ASSERT_TRUE(reader.ReadDocumentStructure());
    Shorten(t.path, 100);
    EXPECT_EQ(reader.LoadPageList(), 0);
    EXPECT_TRUE(WriterProbe(reader).Pages().empty());
    EXPECT_EQ(reader.GetLastErrorText(), u"Cannot access file: " + t.path);
}

// A split or merge whose source is cut short as its first page starts ends
// in a failure with the changed-source text, which names the source,
// whichever step finds the loss: the page writing (a large source, mapped or
// read as the pages go, gives zeros where objects were) or the finish (a
// small one is read whole when it is opened).
TEST(ShortenedSourceTest, RunOfASourceCutShortEndsWithTheChangedSourceText) {
    const struct {
        const char* name;
        bool large;
        bool merge;
        off_t length;
    } cases[] = {
        {"small, split, emptied", false, false, 0},    {"small, split, cut", false, false, 4096},
        {"small, merge, cut", false, true, 4096},      {"large, split, emptied", true, false, 0},
        {"large, split, cut in a page", true, false, 150000}, {"large, merge, cut", true, true, 150000},
    };
    const std::string large = testsupport::LargeSource(5);
    ASSERT_GT(static_cast<int64_t>(large.size()), platform::ReadOnlyFile::kReadWholeLimit);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Source s("cairo-pages.pdf");
        if (c.large) testsupport::WriteFileBytes(platform::ToUtf8(s.path), large);
        Bench b;
        ASSERT_EQ(b.Open(s.path), 5);
        ASSERT_TRUE(b.writer.OpenOutput(b.out.File(c.merge ? "merged.pdf" : "part 1.pdf")));
        b.writer.m_nSourceNumber = 1;
        b.owner.victim = s.path;
        b.owner.length = c.length;
        const bool written =
            b.Write(5, c.merge) && (c.merge ? b.writer.FinishMergedFile() : b.writer.FinishSplitFile());
        EXPECT_FALSE(written);
        EXPECT_EQ(b.writer.GetLastErrorText(), u"Cannot access file: " + s.path);
        EXPECT_TRUE(WriterProbe(b.writer).File().ChangedWhileRead());
    }
}

// What the copies read of a shortened source holds zeros: finishing a part or
// a merged file refuses it and names the source, also one read and closed
// before the source the merge ends on.
TEST(ShortenedSourceTest, FinishingRefusesAnOutputBuiltFromLostBytes) {
    {
        Source s("cairo-pages.pdf");
        Bench b;
        WriterProbe probe(b.writer);
        ASSERT_EQ(b.Open(s.path), 5);
        ASSERT_TRUE(b.writer.OpenOutput(b.out.File("part 1.pdf")));
        ASSERT_TRUE(b.Write(1, false));
        Shorten(s.path, 0);
        char lost[16];
        probe.File().ReadAt(probe.FileLength() - 16, lost, sizeof lost);  // as a copy would
        EXPECT_FALSE(b.writer.FinishSplitFile());
        EXPECT_EQ(b.writer.GetLastErrorText(), u"Cannot access file: " + s.path);
    }
    {
        Source first("cairo-pages.pdf", "first.pdf");
        Source second("gs-pages.pdf", "second.pdf");
        Bench b;
        WriterProbe probe(b.writer);
        ASSERT_TRUE(b.writer.OpenOutput(b.out.File("merged.pdf")));
        ASSERT_EQ(b.Open(first.path), 5);
        b.writer.m_nSourceNumber = 1;
        ASSERT_TRUE(b.Write(1, true));
        Shorten(first.path, 0);
        char lost[16];
        probe.File().ReadAt(probe.FileLength() - 16, lost, sizeof lost);
        ASSERT_TRUE(b.writer.ClosePdfFile());
        ASSERT_EQ(b.Open(second.path), 6);  // sound
        b.writer.m_nSourceNumber = 2;
        ASSERT_TRUE(b.Write(1, true));
        EXPECT_FALSE(b.writer.FinishMergedFile());
        EXPECT_EQ(b.writer.GetLastErrorText(), u"Cannot access file: " + first.path);

        // The next output starts clean.
        ASSERT_TRUE(b.writer.OpenOutput(b.out.File("merged 2.pdf")));
        ASSERT_TRUE(b.Write(1, true));
        EXPECT_TRUE(b.writer.FinishMergedFile()) << platform::ToUtf8(b.writer.GetLastErrorText());
    }
}
