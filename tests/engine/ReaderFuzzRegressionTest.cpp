// Inputs found by fuzz/fuzz_reader (tests/fixtures/fuzz): each one is read
// the way clients read a source, and ends cleanly with a consistent result.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "engine/PdfHandler.h"
#include "engine/PdfWriter.h"
#include "platform/core/Text.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WriterProbe.h"

TEST(ReaderFuzzRegressionTest, EveryFoundInputEndsCleanly) {
    const std::filesystem::path folder = testsupport::FixtureUtf8("fuzz");
    // The only texts that a failed ReadDocumentStructure may leave on these inputs; each must
    // match one of them exactly.
    const std::set<std::string> texts = {
        "The format of PDF file is not supported by the software.",
        "Invalid cross reference table address.",
        "Cannot read Cross Reference table.",
        "The PDF file is damaged: its trailer names no document catalog (/Root).",
    };
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // README.md lies among the inputs but is none; folders and other non-regular entries are
        // skipped as well.
        if (!entry.is_regular_file() || entry.path().filename() == "README.md") continue;
        SCOPED_TRACE(entry.path().filename().string());
        ++inputs;
        CPdfHandler reader;
        ASSERT_TRUE(reader.OpenPdfFile(platform::FromPath(entry.path())));
        // The flag must be set before reading: cleared, the walk ends with "Operation aborted."
        // instead of the input's own result.
        reader.m_bContinue = true;
        if (reader.ReadDocumentStructure()) {
            // Emptied so that any text found after LoadPageList comes from the walk alone.
            reader.SetLastErrorText(u"");
            const int32_t pages = reader.LoadPageList();
            EXPECT_EQ(static_cast<size_t>(pages), WriterProbe(reader).Pages().size());
            // A tree whose node the table sends elsewhere, and that is nowhere, lists no page.
            const std::u16string text = reader.GetLastErrorText();
            // A text from the walk means the tree was refused outright: no page is listed, and the
            // text names the damaged object.
            if (!text.empty()) {
                EXPECT_EQ(pages, 0);
                EXPECT_EQ(text.rfind(u"The PDF file is damaged: object ", 0), 0u) << platform::ToUtf8(text);
            }
            // Every listed page must point into the file, never at offset 0.
            for (const ST_OBJECT_INFO& page : WriterProbe(reader).Pages()) EXPECT_GT(page.nOffset, 0);
        } else {
            // count() is 1 only for a known text, so an empty or new text fails here.
            EXPECT_EQ(texts.count(platform::ToUtf8(reader.GetLastErrorText())), 1u);
        }
        EXPECT_TRUE(reader.ClosePdfFile());
    }
    // Keeps a missing or empty fuzz folder from passing with no input read.
    EXPECT_GT(inputs, 0);
}

// The same inputs split and merged as the jobs do it (fuzz/fuzz_split and
// fuzz/fuzz_merge take them as their seeds): every failure leaves a text.
TEST(ReaderFuzzRegressionTest, EveryFoundInputIsSplitAndMergedCleanly) {
    const std::filesystem::path folder = testsupport::FixtureUtf8("fuzz");
    testsupport::ScratchFolder dir;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.path().filename() == "README.md") continue;
        SCOPED_TRACE(entry.path().filename().string());
        for (bool merge : {false, true}) {
            CPdfWriter writer;
            writer.m_bContinue = true;
            // Prepared before each source is opened, in the order the jobs use.
            writer.PrepareForJob();
            ASSERT_TRUE(writer.OpenPdfFile(platform::FromPath(entry.path())));
            // Inputs that cannot be read or list no page are left to the test above.
            if (!writer.ReadDocumentStructure()) continue;
            const int32_t pages = writer.LoadPageList();
            if (pages <= 0 || WriterProbe(writer).MaxObjectNumber() > 1000000) continue;
            writer.m_nSourcePageCount = pages;
            ASSERT_TRUE(writer.OpenOutput(dir.File(merge ? "merged.pdf" : "part.pdf")));
            bool written = true;
            // At most the first three pages, each as a list of one page index; the loop stops at
            // the first failed write.
            for (int32_t p = 0; p < std::min(pages, 3) && written; ++p) {
                PageIndexList one{platform::ToText(p)};
                written = writer.WritePages(&one, SPLIT_BY_SIZE, merge);
            }
            // The file is finished only when every write succeeded.
            bool finished = written && (merge ? writer.FinishMergedFile() : writer.FinishSplitFile());
            if (!finished) {
                EXPECT_FALSE(writer.GetLastErrorText().empty());
            }
            writer.ClosePdfFile();
        }
    }
}
