// Inputs found by fuzz/fuzz_reader (tests/fixtures/fuzz): each one is read
// the way clients read a source, and ends cleanly with a consistent result.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "engine/PdfHandler.h"
#include "platform/core/Text.h"
#include "tests/support/TestSupport.h"

TEST(ReaderFuzzRegressionTest, EveryFoundInputEndsCleanly) {
    const std::filesystem::path folder = testsupport::FixtureUtf8("fuzz");
    const std::set<std::string> texts = {
        "The format of PDF file is not supported by the software.",
        "Invalid cross reference table address.",
        "Cannot read Cross Reference table.",
    };
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.path().filename() == "README.md") continue;
        SCOPED_TRACE(entry.path().filename().string());
        ++inputs;
        CPdfHandler reader;
        ASSERT_TRUE(reader.OpenPdfFile(platform::FromPath(entry.path())));
        reader.m_bContinue = true;
        if (reader.ReadDocumentStructure()) {
            reader.SetLastErrorText(u"");
            const int32_t pages = reader.LoadPageList();
            EXPECT_EQ(static_cast<size_t>(pages), reader.m_lstPages.size());
            EXPECT_EQ(reader.GetLastErrorText(), u"");
            for (const ST_OBJECT_INFO& page : reader.m_lstPages) EXPECT_GT(page.nOffset, 0);
        } else {
            EXPECT_EQ(texts.count(platform::ToUtf8(reader.GetLastErrorText())), 1u);
        }
        EXPECT_TRUE(reader.ClosePdfFile());
    }
    EXPECT_GT(inputs, 0);
}
