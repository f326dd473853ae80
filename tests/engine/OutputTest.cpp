// The writer's outputs: the work file and its header, what the owner is told,
// the work folder's life, moving the outputs, appends and resets.
#include <gtest/gtest.h>

#include <filesystem>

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

TEST(OutputTest, OpenOutputFailsWhenTheWorkFileCannotBeCreated) {
    RecordingOwner owner;
    TestWriter w;
    w.m_pOwner = &owner;
    ASSERT_TRUE(platform::CreateFolderPath(w.GetWorkFolder() + u"taken.pdf"));
    EXPECT_FALSE(w.OpenOutput(u"/somewhere/taken.pdf"));
    EXPECT_EQ(w.GetLastErrorText(), u"Source and destination file cannot have same path and name.");
    EXPECT_EQ(owner.outputNames.back(), u"taken.pdf");  // told before the failure
    EXPECT_EQ(owner.resultFolder, u"/somewhere/");
    platform::RemoveFolder(w.GetWorkFolder() + u"taken.pdf");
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
    EXPECT_EQ(w.CannotAccessText(), u"Cannot access file: " + w.GetWorkFolder() + u"a.pdf");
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
