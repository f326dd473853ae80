// A source rewritten, replaced or moved away by another program while the
// engine builds outputs from it: the finishing of the output being built
// refuses it and names the source, also a source read and closed before the
// finish, or read again in another version; outputs finished before the
// change stand, and an unchanged source is never refused.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "engine/PdfWriter.h"
#include "platform/core/Files.h"
#include "platform/core/Text.h"
#include "tests/support/TestPdf.h"
#include "tests/support/TestSupport.h"

using testsupport::RecordingOwner;
using testsupport::ScratchFolder;

namespace {

std::string U8(const std::u16string& s) { return platform::ToUtf8(s); }
std::string FixtureBytes(const std::string& name) {
    return testsupport::ReadFileBytes(testsupport::FixtureUtf8(name));
}

// Writes the bytes into the file that the path names, in place: the inode
// stays, as with `cp other.pdf source.pdf`.
void RewriteInPlace(const std::u16string& path, const std::string& bytes) {
    const int fd = ::open(U8(path).c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

// A copy of a fixture whose times are those of a file written long ago, as a
// user's source is: a rewrite now changes them whatever the clock's grain.
std::u16string OldCopy(const ScratchFolder& dir, const std::string& fixture, const std::string& name) {
    const std::u16string path = dir.File(name);
    testsupport::WriteFileBytes(U8(path), FixtureBytes(fixture));
    const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    EXPECT_EQ(::utimensat(AT_FDCWD, U8(path).c_str(), old, 0), 0);
    return path;
}

// The ways another program changes a source, each on the source's path.
struct Change {
    const char* name;
    std::function<void(const ScratchFolder&, const std::u16string&)> apply;
};

const Change kChanges[] = {
    {"rewritten in place with its own bytes",
     [](const ScratchFolder&, const std::u16string& p) { RewriteInPlace(p, testsupport::ReadFileBytes(U8(p))); }},
    {"rewritten in place with another file",
     [](const ScratchFolder&, const std::u16string& p) { RewriteInPlace(p, FixtureBytes("gs-pages.pdf")); }},
    {"replaced by a file renamed over it",
     [](const ScratchFolder& dir, const std::u16string& p) {
         const std::string other = dir.Path() + "/other.tmp";
         testsupport::WriteFileBytes(other, testsupport::ReadFileBytes(U8(p)));
         ASSERT_EQ(::rename(other.c_str(), U8(p).c_str()), 0);
     }},
    {"moved away",
     [](const ScratchFolder& dir, const std::u16string& p) {
         ASSERT_EQ(::rename(U8(p).c_str(), (dir.Path() + "/moved.pdf").c_str()), 0);
     }},
};

struct Bench : testsupport::WriterBench<RecordingOwner> {
    bool Write(int32_t page, bool merge) {
        PageIndexList list{platform::ToText(page)};
        return writer.WritePages(&list, SPLIT_BY_PAGE_COUNT, merge);
    }
    bool SplitPart(int32_t page) {
        return writer.OpenOutput(out.File("part " + std::to_string(page + 1) + ".pdf")) && Write(page, false) &&
               writer.FinishSplitFile();
    }
};

}  // namespace

// The source changes after part 1 was finished and part 2's page was copied:
// part 2's finishing fails with the text that names the source, part 1 stays
// as it was finished.
TEST(ChangedSourceTest, SplitPartFinishedAfterTheSourceChangedFails) {
    for (const Change& change : kChanges) {
        SCOPED_TRACE(change.name);
        ScratchFolder dir;
        const std::u16string source = OldCopy(dir, "cairo-pages.pdf", "source.pdf");
        Bench b;
        ASSERT_EQ(b.Open(source), 5);
        ASSERT_TRUE(b.SplitPart(0)) << U8(b.writer.GetLastErrorText());
        const std::string part1 = testsupport::ReadFileBytes(U8(b.writer.GetTempOutputFile()));
        EXPECT_FALSE(b.writer.SourceChangedAtFinish());

        ASSERT_TRUE(b.writer.OpenOutput(b.out.File("part 2.pdf")));
        ASSERT_TRUE(b.Write(1, false));
        change.apply(dir, source);
        EXPECT_FALSE(b.writer.FinishSplitFile());
        EXPECT_EQ(b.writer.GetLastErrorText(), u"Cannot access file: " + source);
        EXPECT_TRUE(b.writer.SourceChangedAtFinish());
        // Part 1's work file is untouched; part 2's is never completed.
        EXPECT_EQ(testsupport::ReadFileBytes(U8(b.writer.GetWorkFolder()) + "part 1.pdf"), part1);
        EXPECT_EQ(testsupport::ReadFileBytes(U8(b.writer.GetTempOutputFile())).find("%%EOF"), std::string::npos);
    }
}

// An unchanged source finishes every part, also when it is only read (its
// access time may change) and when it is opened through a link.
TEST(ChangedSourceTest, UnchangedSourceFinishesEveryPart) {
    ScratchFolder dir;
    const std::u16string source = OldCopy(dir, "cairo-pages.pdf", "source.pdf");
    const std::string link = dir.Path() + "/link.pdf";
    ASSERT_EQ(::symlink(U8(source).c_str(), link.c_str()), 0);
    for (const std::u16string& path : {source, platform::FromUtf8(link)}) {
        Bench b;
        ASSERT_EQ(b.Open(path), 5);
        for (int32_t page = 0; page < 5; ++page) {
            EXPECT_TRUE(b.SplitPart(page)) << U8(b.writer.GetLastErrorText());
            EXPECT_FALSE(b.writer.SourceChangedAtFinish());
        }
    }
}

// A merge reads each source and closes it: a source that changes after its
// pages were read, or that is read again in another version, fails the merged
// file's finishing by name; the next output starts clean.
TEST(ChangedSourceTest, MergedFileOfASourceChangedSinceItWasReadFails) {
    struct Case {
        const char* name;
        bool readAgain;  // the changed source's pages are read once more after the change
    };
    for (const Case& c : {Case{"changed after it was closed", false}, Case{"read again in another version", true}}) {
        SCOPED_TRACE(c.name);
        ScratchFolder dir;
        const std::u16string first = OldCopy(dir, "cairo-pages.pdf", "first.pdf");
        const std::u16string second = OldCopy(dir, "gs-pages.pdf", "second.pdf");
        Bench b;
        ASSERT_TRUE(b.writer.OpenOutput(b.out.File("merged.pdf")));
        ASSERT_EQ(b.Open(first), 5);
        b.writer.m_nSourceNumber = 1;
        ASSERT_TRUE(b.Write(0, true));
        ASSERT_TRUE(b.writer.ClosePdfFile());
        RewriteInPlace(first, testsupport::ReadFileBytes(U8(first)));
        ASSERT_EQ(b.Open(second), 6);
        b.writer.m_nSourceNumber = 2;
        ASSERT_TRUE(b.Write(0, true));
        ASSERT_TRUE(b.writer.ClosePdfFile());
        if (c.readAgain) {
            ASSERT_EQ(b.Open(first), 5);
            b.writer.m_nSourceNumber = 3;
            ASSERT_TRUE(b.Write(1, true));
        }
        EXPECT_FALSE(b.writer.FinishMergedFile());
        EXPECT_EQ(b.writer.GetLastErrorText(), u"Cannot access file: " + first);
        EXPECT_TRUE(b.writer.SourceChangedAtFinish());

        // A new output counts only the sources read for it.
        b.writer.ClosePdfFile();
        ASSERT_TRUE(b.writer.OpenOutput(b.out.File("merged 2.pdf")));
        ASSERT_EQ(b.Open(first), 5);
        ASSERT_TRUE(b.Write(0, true));
        EXPECT_TRUE(b.writer.FinishMergedFile()) << U8(b.writer.GetLastErrorText());
        EXPECT_FALSE(b.writer.SourceChangedAtFinish());
    }
}

// A source that stays open across the merge's entries is compared at the
// merged file's end, in every way it can change.
TEST(ChangedSourceTest, MergedFileOfASourceKeptOpenFailsWhenItChanged) {
    for (const Change& change : kChanges) {
        SCOPED_TRACE(change.name);
        ScratchFolder dir;
        const std::u16string source = OldCopy(dir, "cairo-pages.pdf", "source.pdf");
        Bench b;
        ASSERT_TRUE(b.writer.OpenOutput(b.out.File("merged.pdf")));
        ASSERT_EQ(b.Open(source), 5);
        b.writer.m_nSourceNumber = 1;
        ASSERT_TRUE(b.Write(0, true));
        ASSERT_TRUE(b.Write(1, true));
        change.apply(dir, source);
        EXPECT_FALSE(b.writer.FinishMergedFile());
        EXPECT_EQ(b.writer.GetLastErrorText(), u"Cannot access file: " + source);
    }
}
