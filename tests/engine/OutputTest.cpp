// The writer's outputs: the work file and its header, what the owner is told,
// the work folder's life, moving the outputs, appends and resets.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "tests/support/TestPdf.h"
#include "tests/support/WriterProbe.h"

namespace fs = std::filesystem;
using testsupport::ReadFileBytes;
using testsupport::RecordingOwner;
using testsupport::ScratchFolder;
using testsupport::TestWriter;

namespace {

std::string U8(const std::u16string& s) { return platform::ToUtf8(s); }

const std::string kHeader("%PDF-1.4\r%\xE2\xE3\xCF\xD3\r\n", 16);

}  // namespace

TEST(OutputTest, OpenOutputStartsTheWorkFileAndTellsTheOwner) {
    ScratchFolder dest;
    RecordingOwner owner;
    TestWriter w;
    WriterProbe probe(w);
    w.m_pOwner = &owner;
    probe.NextObjectNumber() = 17;
    probe.OutputLength() = 999;
    ASSERT_TRUE(w.OpenOutput(dest.File("part 1.pdf")));

    EXPECT_EQ(w.GetWorkFolder(), platform::GetTempFolderPath() + u"BrevantTemp/");
    EXPECT_EQ(w.GetTempOutputFile(), w.GetWorkFolder() + u"part 1.pdf");
    EXPECT_EQ(ReadFileBytes(U8(w.GetTempOutputFile())), kHeader);
    EXPECT_EQ(probe.NextObjectNumber(), 3);
    EXPECT_EQ(probe.OutputLength(), 16);
    EXPECT_EQ(owner.outputNames, std::vector<std::u16string>{u"part 1.pdf"});
    EXPECT_EQ(owner.resultFolder, dest.Path16() + u"/");
    EXPECT_EQ(w.GetDestinationFolder(), dest.Path16() + u"/");
    EXPECT_FALSE(fs::exists(dest.Path() + "/part 1.pdf"));  // nothing at the destination yet

    // Opening it again empties it and starts again.
    ASSERT_TRUE(platform::AppendToFile(w.GetTempOutputFile(), "junk", 4));
    ASSERT_TRUE(w.OpenOutput(dest.File("part 1.pdf")));
    EXPECT_EQ(ReadFileBytes(U8(w.GetTempOutputFile())), kHeader);

    // A path without a separator: the file name is all of it, the folder empty.
    ASSERT_TRUE(w.OpenOutput(u"plain.pdf"));
    EXPECT_EQ(owner.outputNames.back(), u"plain.pdf");
    EXPECT_EQ(owner.resultFolder, u"");
    EXPECT_EQ(w.GetTempOutputFile(), w.GetWorkFolder() + u"plain.pdf");
}

// A work file that cannot be made is reported with the system's reason: a
// name too long, a work folder that is gone or cannot be made or written, a
// full disk. Rows that this machine cannot stage say so and are left out.
TEST(OutputTest, OpenOutputFailureSaysWhy) {
    struct Case {
        const char* name;
        std::string workFolder;  // under the scratch folder; empty: the writer's own
        std::string output;      // the destination's file name
        int error;
        std::function<bool(const ScratchFolder&)> stage;  // false: cannot be staged here
    };
    auto none = [](const ScratchFolder&) { return true; };
    const Case cases[] = {
        {"name too long", "", std::string(300, 'n') + ".pdf", ENAMETOOLONG, none},
        {"a folder where the work file goes", "", "taken.pdf", EISDIR,
         [](const ScratchFolder&) { return platform::CreateFolderPath(platform::GetTempFolderPath() + u"BrevantTemp/taken.pdf"); }},
        {"temporary folder gone", "gone/BrevantTemp/", "a.pdf", ENOENT, none},
        {"temporary folder is a file", "file/BrevantTemp/", "a.pdf", ENOTDIR,
         [](const ScratchFolder& s) {
             testsupport::WriteFileBytes(s.Path() + "/file", "x");
             return true;
         }},
        {"work folder not writable", "locked/", "a.pdf", EACCES,
         [](const ScratchFolder& s) {
             // Whoever may write anywhere (root) is not stopped by the mode.
             return ::geteuid() != 0 && ::mkdir((s.Path() + "/locked").c_str(), 0500) == 0;
         }},
        {"disk full", "full/", "a.pdf", ENOSPC,
         [](const ScratchFolder& s) {
             // A device that refuses every write as a full disk does.
             return ::mkdir((s.Path() + "/full").c_str(), 0700) == 0 &&
                    ::mknod((s.Path() + "/full/a.pdf").c_str(), S_IFCHR | 0600, ::makedev(1, 7)) == 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        if (!c.stage(scratch)) {
            std::printf("OpenOutputFailureSaysWhy: \"%s\" left out, it cannot be staged here\n", c.name);
            continue;
        }
        RecordingOwner owner;
        TestWriter w;
        if (!c.workFolder.empty()) WriterProbe(w).WorkFolder() = platform::FromUtf8(scratch.Path() + "/" + c.workFolder);
        EXPECT_FALSE(w.OpenOutput(u"/somewhere/" + platform::FromUtf8(c.output)));
        // The output as the user would find it, never the work file.
        EXPECT_EQ(w.GetLastErrorText(), u"Cannot access file: /somewhere/" + platform::FromUtf8(c.output) + u": " +
                                            platform::SystemErrorText(c.error));
        EXPECT_FALSE(fs::exists(scratch.Path() + "/gone"));  // the folders above the work folder are never made
        w.m_pOwner = &owner;
        EXPECT_FALSE(w.OpenOutput(u"/somewhere/" + platform::FromUtf8(c.output)));
        EXPECT_EQ(owner.outputNames.back(), platform::FromUtf8(c.output));  // told before the failure
        EXPECT_EQ(owner.resultFolder, u"/somewhere/");
        if (std::string(c.name) == "a folder where the work file goes") platform::RemoveFolder(w.GetTempOutputFile());
    }
}

// A work file that would be the open source keeps the text of that case and
// leaves the source as it was.
TEST(OutputTest, WorkFileThatWouldBeTheSourceIsRefused) {
    ScratchFolder scratch;
    TestWriter w(scratch);
    ASSERT_TRUE(platform::CreateOneFolder(w.GetWorkFolder()) == 0);
    const std::string bytes = ReadFileBytes(testsupport::FixtureUtf8("cairo-pages.pdf"));
    testsupport::WriteFileBytes(U8(w.GetWorkFolder()) + "source.pdf", bytes);
    ASSERT_TRUE(w.OpenPdfFile(w.GetWorkFolder() + u"source.pdf"));
    EXPECT_FALSE(w.OpenOutput(u"/somewhere/source.pdf"));
    EXPECT_EQ(w.GetLastErrorText(), u"Source and destination file cannot have same path and name.");
    EXPECT_EQ(ReadFileBytes(U8(w.GetWorkFolder()) + "source.pdf"), bytes);
    EXPECT_TRUE(w.OpenOutput(u"/somewhere/other.pdf"));
}

// Writes that the system refuses, past the creation: each failing step's
// text carries the system's reason. A file-size limit makes the refusal (a
// full disk cannot be staged in a test), set when the step is about to write.
TEST(OutputTest, WritesThatFailSayWhy) {
    struct Case {
        const char* name;
        bool merge;
        bool atCopy;  // the limit comes before the page is copied, else before the finish
        const char16_t* text;  // followed by ": " and the reason; null: the work file's access text
    };
    const Case cases[] = {
        {"split page copy", false, true, nullptr},
        {"merge page copy", true, true, nullptr},
        {"split finish", false, false, u"Error in accessing destination file"},
        {"merge finish", true, false, u"Error in accessing destination file"},
    };
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        TestWriter w(scratch);
        ASSERT_TRUE(w.OpenPdfFile(testsupport::Fixture("cairo-pages.pdf")));
        ASSERT_TRUE(w.ReadDocumentStructure());
        w.m_nSourcePageCount = w.LoadPageList();
        ASSERT_TRUE(w.StartOutput());
        PageIndexList pages{u"0"};
        auto limit = [&] {
            struct rlimit small = before;
            small.rlim_cur = static_cast<rlim_t>(w.WorkFileBytes().size());
            ::setrlimit(RLIMIT_FSIZE, &small);
        };
        if (c.atCopy) limit();
        bool written = w.WritePages(&pages, SPLIT_BY_PAGE_COUNT, c.merge);
        if (!c.atCopy && written) {
            limit();
            written = c.merge ? w.FinishMergedFile() : w.FinishSplitFile();
        }
        ::setrlimit(RLIMIT_FSIZE, &before);
        EXPECT_FALSE(written);
        const std::u16string text =
            c.text ? std::u16string(c.text) : u"Cannot access file: " + WriterProbe(w).OutputFile();
        EXPECT_EQ(w.GetLastErrorText(), text + u": " + platform::SystemErrorText(EFBIG));
    }
    std::signal(SIGXFSZ, SIG_DFL);
}

TEST(OutputTest, DestructionEmptiesAndRemovesTheWorkFolderWithoutFollowingLinks) {
    ScratchFolder outside;
    testsupport::WriteFileBytes(outside.Path() + "/keep.txt", "keep");
    std::u16string folder;
    {
        TestWriter w;
        ASSERT_TRUE(w.OpenOutput(u"/x/a.pdf"));
        ASSERT_TRUE(w.OpenOutput(u"/x/b.pdf"));
        folder = w.GetWorkFolder();
        ASSERT_EQ(::symlink((outside.Path() + "/keep.txt").c_str(), (U8(folder) + "link.txt").c_str()), 0);
        // The folder lies in the program's private temporary folder.
        EXPECT_EQ(folder.rfind(platform::GetTempFolderPath(), 0), 0u);
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(U8(folder))));
    EXPECT_EQ(ReadFileBytes(outside.Path() + "/keep.txt"), "keep");
}

TEST(OutputTest, MoveOutputFilesMovesEveryFileAndReplacesSameNames) {
    ScratchFolder dest;
    TestWriter w;
    ASSERT_TRUE(w.OpenOutput(u"/x/a.pdf"));
    ASSERT_TRUE(w.OpenOutput(u"/x/b.pdf"));
    testsupport::WriteFileBytes(dest.Path() + "/a.pdf", "old");
    EXPECT_TRUE(MoveOutputFiles(dest.Path16() + u"/", w.GetWorkFolder() + u"*.*"));
    EXPECT_EQ(ReadFileBytes(dest.Path() + "/a.pdf"), kHeader);
    EXPECT_EQ(ReadFileBytes(dest.Path() + "/b.pdf"), kHeader);
    EXPECT_FALSE(fs::exists(U8(w.GetWorkFolder()) + "a.pdf"));

    // A missing destination folder is made.
    ASSERT_TRUE(w.OpenOutput(u"/x/c.pdf"));
    EXPECT_TRUE(MoveOutputFiles(dest.Path16() + u"/new/deeper/", w.GetWorkFolder() + u"*.*"));
    EXPECT_EQ(ReadFileBytes(dest.Path() + "/new/deeper/c.pdf"), kHeader);
}

TEST(OutputTest, AppendsAndTheirEnd) {
    TestWriter w;
    ASSERT_TRUE(w.OpenOutput(u"/x/a.pdf"));
    EXPECT_TRUE(w.EndOutputWrite());
    EXPECT_EQ(w.Appended(), "\r");
    EXPECT_EQ(w.CannotAccessText(), u"Cannot access file: /x/a.pdf");
}

TEST(OutputTest, ResetWriterEmptiesThePerOutputStateOnly) {
    ScratchFolder dir;
    testsupport::WriteFileBytes(dir.Path() + "/s.pdf", "%PDF-1.4\n");
    RecordingOwner owner;
    TestWriter w;
    WriterProbe probe(w);
    w.m_pOwner = &owner;
    ASSERT_TRUE(w.OpenPdfFile(dir.File("s.pdf")));
    probe.NewDocument() = false;
    ASSERT_TRUE(w.OpenOutput(dir.File("out.pdf")));
    probe.Xref() = {{4, 0, 16}};
    probe.Kids() = {u"4"};
    probe.Written() = {{4, 0, 9}};
    probe.Renumber() = {{4, 3}};
    probe.Closure() = {{4, 0, 9}};
    probe.MaxObjectNumber() = 9;
    probe.MediaBox() = u"[0 0 1 1]";
    probe.ResourcesNumber() = u"5";
    probe.NextObjectNumber() = 7;
    probe.EncryptParams().pU.reset(new unsigned char[4]());
    probe.EncryptParams().nULength = 2;

    w.PrepareForJob();
    EXPECT_TRUE(probe.Xref().empty());
    EXPECT_TRUE(probe.Kids().empty());
    EXPECT_TRUE(probe.Written().empty());
    EXPECT_TRUE(probe.Renumber().empty());
    EXPECT_EQ(probe.MaxObjectNumber(), 0);
    EXPECT_EQ(w.GetMediaBox(), u"");
    EXPECT_EQ(probe.EncryptParams().pU, nullptr);
    // Left as they were:
    EXPECT_EQ(probe.Closure().size(), 1u);
    EXPECT_EQ(probe.ResourcesNumber(), u"5");
    EXPECT_EQ(probe.NextObjectNumber(), 7);
    EXPECT_EQ(probe.OutputFile(), dir.File("out.pdf"));
    // The same source opened again counts as a new document.
    w.ClosePdfFile();
    ASSERT_TRUE(w.OpenPdfFile(dir.File("s.pdf")));
    EXPECT_TRUE(probe.NewDocument());
}

TEST(OutputTest, SetSourcePathTellsTheOwner) {
    RecordingOwner owner;
    TestWriter w;
    w.m_pOwner = &owner;
    w.SetSourcePath(u"/a/b.pdf");
    EXPECT_EQ(WriterProbe(w).JobSourcePath(), u"/a/b.pdf");
    EXPECT_EQ(owner.currentSource, u"/a/b.pdf");
}

// Offsets are signed 32-bit values: an output that reaches 2 GiB is refused
// with a clear text instead of getting offsets that do not fit.
TEST(OutputTest, OutputsOf2GiBAreRefused) {
    testsupport::CopyBench b;
    b.source.Add(4, "4 0 obj 1 endobj");
    b.Start();
    ASSERT_TRUE(b.writer.GrowOutputTo(0x80000000LL));  // sparse
    const std::u16string text =
        u"The output file would reach 2 GB, more than a file of this program may hold: out.pdf";
    EXPECT_FALSE(b.writer.CopyObject(b.writer.Entry(4)));
    EXPECT_EQ(b.writer.GetLastErrorText(), text);
    b.writer.SetLastErrorText(u"");
    EXPECT_FALSE(b.writer.FinishSplitFile());
    EXPECT_EQ(b.writer.GetLastErrorText(), text);
    EXPECT_EQ(platform::FileSize(b.writer.GetTempOutputFile()), 0x80000000LL);  // nothing appended

    // Just below the limit the catalog still fits, the objects after it not.
    ASSERT_TRUE(b.writer.OpenOutput(WriterProbe(b.writer).OutputFile()));
    ASSERT_TRUE(b.writer.GrowOutputTo(0x7FFFFFC0LL));
    b.writer.m_bContinue = true;
    b.writer.SetLastErrorText(u"");
    EXPECT_FALSE(b.writer.FinishSplitFile());
    EXPECT_EQ(b.writer.GetLastErrorText(), text);
    ::truncate(U8(b.writer.GetTempOutputFile()).c_str(), 0);
}
