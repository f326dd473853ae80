// The writer's outputs: the work file and its header, what the owner is told,
// the work folder's life, moving the outputs, appends and resets.
#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

#include "tests/engine/WriterTestKit.h"

namespace fs = std::filesystem;
using testsupport::ReadFileBytes;
using testsupport::RecordingOwner;
using testsupport::ScratchFolder;
using writertest::TestWriter;

namespace {

std::string U8(const std::u16string& s) { return platform::ToUtf8(s); }

const std::string kHeader("%PDF-1.4\r%\xE2\xE3\xCF\xD3\r\n", 16);

}  // namespace

TEST(OutputTest, OpenOutputStartsTheWorkFileAndTellsTheOwner) {
    ScratchFolder dest;
    RecordingOwner owner;
    TestWriter w;
    w.m_pOwner = &owner;
    w.m_nNextObjectNumber = 17;
    w.m_nOutputLength = 999;
    ASSERT_TRUE(w.OpenOutput(dest.File("part 1.pdf")));

    EXPECT_EQ(w.m_szTempFolder, platform::GetTempFolderPath() + u"BrevantTemp/");
    EXPECT_EQ(w.m_strTempOutputFile, w.m_szTempFolder + u"part 1.pdf");
    EXPECT_EQ(ReadFileBytes(U8(w.m_strTempOutputFile)), kHeader);
    EXPECT_EQ(w.m_nNextObjectNumber, 3);
    EXPECT_EQ(w.m_nOutputLength, 16);
    EXPECT_EQ(owner.outputNames, std::vector<std::u16string>{u"part 1.pdf"});
    EXPECT_EQ(owner.resultFolder, dest.Path16() + u"/");
    EXPECT_EQ(w.GetDestinationFolder(), dest.Path16() + u"/");
    EXPECT_FALSE(fs::exists(dest.Path() + "/part 1.pdf"));  // nothing at the destination yet

    // Opening it again empties it and starts again.
    ASSERT_TRUE(platform::AppendToFile(w.m_strTempOutputFile, "junk", 4));
    ASSERT_TRUE(w.OpenOutput(dest.File("part 1.pdf")));
    EXPECT_EQ(ReadFileBytes(U8(w.m_strTempOutputFile)), kHeader);

    // A path without a separator: the file name is all of it, the folder empty.
    ASSERT_TRUE(w.OpenOutput(u"plain.pdf"));
    EXPECT_EQ(owner.outputNames.back(), u"plain.pdf");
    EXPECT_EQ(owner.resultFolder, u"");
    EXPECT_EQ(w.m_strTempOutputFile, w.m_szTempFolder + u"plain.pdf");
}

TEST(OutputTest, OpenOutputFailsWhenTheWorkFileCannotBeCreated) {
    RecordingOwner owner;
    TestWriter w;
    w.m_pOwner = &owner;
    ASSERT_TRUE(platform::CreateFolderPath(w.m_szTempFolder + u"taken.pdf"));
    EXPECT_FALSE(w.OpenOutput(u"/somewhere/taken.pdf"));
    EXPECT_EQ(w.GetLastErrorText(), u"Source and destination file cannot have same path and name.");
    EXPECT_EQ(owner.outputNames.back(), u"taken.pdf");  // told before the failure
    EXPECT_EQ(owner.resultFolder, u"/somewhere/");
    platform::RemoveFolder(w.m_szTempFolder + u"taken.pdf");
}

TEST(OutputTest, DestructionEmptiesAndRemovesTheWorkFolderWithoutFollowingLinks) {
    ScratchFolder outside;
    testsupport::WriteFileBytes(outside.Path() + "/keep.txt", "keep");
    std::u16string folder;
    {
        TestWriter w;
        ASSERT_TRUE(w.OpenOutput(u"/x/a.pdf"));
        ASSERT_TRUE(w.OpenOutput(u"/x/b.pdf"));
        folder = w.m_szTempFolder;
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
    EXPECT_TRUE(MoveOutputFiles(dest.Path16() + u"/", w.m_szTempFolder + u"*.*"));
    EXPECT_EQ(ReadFileBytes(dest.Path() + "/a.pdf"), kHeader);
    EXPECT_EQ(ReadFileBytes(dest.Path() + "/b.pdf"), kHeader);
    EXPECT_FALSE(fs::exists(U8(w.m_szTempFolder) + "a.pdf"));

    // A missing destination folder is made.
    ASSERT_TRUE(w.OpenOutput(u"/x/c.pdf"));
    EXPECT_TRUE(MoveOutputFiles(dest.Path16() + u"/new/deeper/", w.m_szTempFolder + u"*.*"));
    EXPECT_EQ(ReadFileBytes(dest.Path() + "/new/deeper/c.pdf"), kHeader);
}

TEST(OutputTest, AppendsAndTheirEnd) {
    TestWriter w;
    ASSERT_TRUE(w.OpenOutput(u"/x/a.pdf"));
    EXPECT_TRUE(w.EndOutputWrite());
    EXPECT_EQ(w.Appended(), "\r");
    w.ReportCannotAccess();
    EXPECT_EQ(w.GetLastErrorText(), u"Cannot access file: " + w.m_szTempFolder + u"a.pdf");
}

TEST(OutputTest, ResetWriterEmptiesThePerOutputStateOnly) {
    ScratchFolder dir;
    testsupport::WriteFileBytes(dir.Path() + "/s.pdf", "%PDF-1.4\n");
    RecordingOwner owner;
    TestWriter w;
    w.m_pOwner = &owner;
    ASSERT_TRUE(w.OpenPdfFile(dir.File("s.pdf")));
    w.m_bNewDocument = false;
    ASSERT_TRUE(w.OpenOutput(dir.File("out.pdf")));
    w.m_lstXref = {{4, 0, 16}};
    w.m_arrKids = {u"4"};
    w.m_lstWritten = {{4, 0, 9}};
    w.m_lstRenumber = {{4, 3}};
    w.m_lstClosure = {{4, 0, 9}};
    w.m_nMaxObjectNumber = 9;
    w.m_strMediaBox = u"[0 0 1 1]";
    w.m_strResourcesNumber = u"5";
    w.m_nNextObjectNumber = 7;
    w.m_encryptParams.pU.reset(new unsigned char[4]());
    w.m_encryptParams.nULength = 2;

    w.PrepareForJob();
    EXPECT_TRUE(w.m_lstXref.empty());
    EXPECT_TRUE(w.m_arrKids.empty());
    EXPECT_TRUE(w.m_lstWritten.empty());
    EXPECT_TRUE(w.m_lstRenumber.empty());
    EXPECT_EQ(w.m_nMaxObjectNumber, 0);
    EXPECT_EQ(w.GetMediaBox(), u"");
    EXPECT_EQ(w.m_encryptParams.pU, nullptr);
    // Left as they were:
    EXPECT_EQ(w.m_lstClosure.size(), 1u);
    EXPECT_EQ(w.m_strResourcesNumber, u"5");
    EXPECT_EQ(w.m_nNextObjectNumber, 7);
    EXPECT_EQ(w.m_strOutputFile, dir.File("out.pdf"));
    // The same source opened again counts as a new document.
    w.ClosePdfFile();
    ASSERT_TRUE(w.OpenPdfFile(dir.File("s.pdf")));
    EXPECT_TRUE(w.m_bNewDocument);
}

TEST(OutputTest, SetSourcePathTellsTheOwner) {
    RecordingOwner owner;
    TestWriter w;
    w.m_pOwner = &owner;
    w.SetSourcePath(u"/a/b.pdf");
    EXPECT_EQ(w.m_strJobSourcePath, u"/a/b.pdf");
    EXPECT_EQ(owner.currentSource, u"/a/b.pdf");
}

// Offsets are signed 32-bit values: an output that reaches 2 GiB is refused
// with a clear text instead of getting offsets that do not fit.
TEST(OutputTest, OutputsOf2GiBAreRefused) {
    writertest::CopyBench b;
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
    EXPECT_EQ(platform::FileSize(b.writer.m_strTempOutputFile), 0x80000000LL);  // nothing appended

    // Just below the limit the catalog still fits, the objects after it not.
    ASSERT_TRUE(b.writer.OpenOutput(b.writer.m_strOutputFile));
    ASSERT_TRUE(b.writer.GrowOutputTo(0x7FFFFFC0LL));
    b.writer.m_bContinue = true;
    b.writer.SetLastErrorText(u"");
    EXPECT_FALSE(b.writer.FinishSplitFile());
    EXPECT_EQ(b.writer.GetLastErrorText(), text);
    ::truncate(U8(b.writer.m_strTempOutputFile).c_str(), 0);
}
