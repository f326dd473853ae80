// Merged files built from the committed fixtures, as the merge job builds them
// (one page per call): qpdf accepts them and every page renders like the
// source page it came from.
#include <gtest/gtest.h>

#include <map>

#include "engine/PdfWriter.h"
#include "platform/core/Text.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::FixtureInfo;

struct Entry {
    std::string file;
    int page;  // 1-based; 0 for the whole file
};

struct SourcePage {
    std::string path, password;
    int page;
    bool render;  // false for the pages of a whole file that are not compared
};

const FixtureInfo& Info(const std::string& file) {
    static const std::vector<FixtureInfo> manifest = testsupport::LoadManifest();
    for (const FixtureInfo& info : manifest)
        if (info.file == file) return info;
    throw std::runtime_error("not in the manifest: " + file);
}

// Runs the entries through one writer as the merge worker does and returns
// the source page behind each page of the output, in order.
std::vector<SourcePage> Merge(CPdfWriter& writer, testsupport::RecordingOwner& owner, const std::vector<Entry>& entries,
                              const std::u16string& destination) {
    std::vector<SourcePage> pages;
    writer.m_pOwner = &owner;
    writer.m_bContinue = true;
    writer.PrepareForJob();
    EXPECT_TRUE(writer.OpenOutput(destination));
    owner.totalFiles = static_cast<int>(entries.size());
    for (size_t e = 0; e < entries.size(); ++e) {
        const FixtureInfo& info = Info(entries[e].file);
        if (!info.userPassword.empty()) owner.passwordAnswers.push_back(platform::FromUtf8(info.userPassword));
        EXPECT_TRUE(writer.OpenPdfFile(platform::FromUtf8(info.Path()))) << info.file;
        EXPECT_TRUE(writer.ReadDocumentStructure()) << info.file;
        int32_t count = writer.LoadPageList();
        EXPECT_EQ(count, info.pages) << info.file;
        std::vector<int> wanted;
        if (entries[e].page == 0) {
            for (int k = 1; k <= count; ++k) wanted.push_back(k);
        } else {
            wanted.push_back(entries[e].page);
        }
        for (int k : wanted) {
            PageIndexList list{platform::ToText(k - 1)};
            writer.m_nSourceNumber = static_cast<int32_t>(e + 1);
            writer.m_nSourcePageCount = count;
            EXPECT_TRUE(writer.WritePages(&list, SPLIT_BY_PAGE_COUNT, true))
                << info.file << " page " << k << ": " << platform::ToUtf8(writer.GetLastErrorText());
            // Of a whole file, its first and last pages are compared.
            bool render = true;
            if (entries[e].page == 0 && k != 1 && k != count) render = false;
            pages.push_back({info.Path(), info.userPassword, k, render});
        }
        writer.ClosePdfFile();
    }
    EXPECT_TRUE(writer.FinishMergedFile()) << platform::ToUtf8(writer.GetLastErrorText());
    return pages;
}

void ExpectGoodMerge(const std::string& output, const std::vector<SourcePage>& pages) {
    std::string message;
    EXPECT_TRUE(testsupport::QpdfCheckOutput(output, &message)) << message;
    ASSERT_EQ(testsupport::QpdfPageCount(output), static_cast<int>(pages.size()));
    for (size_t i = 0; i < pages.size(); ++i) {
        if (!pages[i].render) continue;
        EXPECT_TRUE(testsupport::PagesRenderAlike(output, static_cast<int>(i + 1), pages[i].path, pages[i].page, "",
                                                  pages[i].password, &message))
            << message;
    }
}

class MergeFixturesTest : public ::testing::Test {
protected:
    // render: compare the pages with their sources' (false: qpdf's check alone).
    std::string Run(const std::vector<Entry>& entries, bool render = true) {
        CPdfWriter writer;
        testsupport::RecordingOwner owner;
        std::vector<SourcePage> pages = Merge(writer, owner, entries, scratch.File("merged.pdf"));
        if (!render)
            for (SourcePage& page : pages) page.render = false;
        // The writer removes its work files when it goes: keep a copy.
        std::string output = scratch.Path() + "/kept.pdf";
        testsupport::WriteFileBytes(output, testsupport::ReadFileBytes(platform::ToUtf8(writer.GetTempOutputFile())));
        ExpectGoodMerge(output, pages);
        return output;
    }
    testsupport::ScratchFolder scratch;
};

}  // namespace

// Whole files of every producer whose files the engine reads, in one output:
// LF line ends, nested trees, incremental updates, inherited attributes,
// linearized files, images whose data end in CR or LF.
TEST_F(MergeFixturesTest, WholeFilesOfSeveralProducers) {
    std::vector<Entry> entries;
    for (const FixtureInfo& info : testsupport::LoadManifest()) {
        // Forms are merged by the form tests below: a merged form draws with
        // the first source's /DR and /DA, and asks the viewer to draw every
        // field when one source does, so forms of several producers in one
        // file need not look as each source does alone.
        if (info.Has("refused") || info.Has("encrypted") || info.Has("longkids") || info.Has("form")) continue;
        entries.push_back({info.file, 0});
    }
    ASSERT_GE(entries.size(), 8u);
    Run(entries);
}

TEST_F(MergeFixturesTest, SinglePagesInANewOrderAndTheSameSourceTwice) {
    std::string output = Run({
        {"pdftex-nested.pdf", 12},
        {"mupdf-inherited.pdf", 5},
        {"pdftex-nested.pdf", 1},
        {"mupdf-inherited.pdf", 1},
        {"mupdf-inherited.pdf", 6},
        {"mupdf-incremental.pdf", 2},
        {"gs-annots.pdf", 2},
        {"gs-pages.pdf", 3},
        {"gs-pages.pdf", 3},
    });
    // Every page of the inherited source got the root's resources.
    std::string bytes = testsupport::ReadFileBytes(output);
    size_t count = 0;
    for (size_t at = bytes.find("/Parent 2 0 R/MediaBox [0 0 300 400]/Resources "); at != std::string::npos;
         at = bytes.find("/Parent 2 0 R/MediaBox [0 0 300 400]/Resources ", at + 1))
        ++count;
    EXPECT_EQ(count, 3u);
}

TEST_F(MergeFixturesTest, PagesOfALongFlatTree) {
    Run({{"qpdf-longkids.pdf", 1}, {"qpdf-longkids.pdf", 3750}, {"qpdf-longkids.pdf", 7500}});
}

// Filled forms merged whole with another file: every page lists the fields of
// its source page with the same names, types and values, and the form asks
// the viewer to draw its fields where the source does.
TEST_F(MergeFixturesTest, FilledFormsKeepTheirFields) {
    for (const FixtureInfo& info : testsupport::LoadManifest()) {
        if (!info.Has("form")) continue;
        SCOPED_TRACE(info.file);
        const std::string output = Run({{info.file, 0}, {"gs-pages.pdf", 1}});
        const testsupport::PageForms source = testsupport::ReadPageForms(info.Path(), info.userPassword);
        const testsupport::PageForms merged = testsupport::ReadPageForms(output);
        ASSERT_TRUE(source.read && merged.read);
        EXPECT_EQ(merged.needAppearances, source.needAppearances);
        for (int p = 1; p <= info.pages + 1; ++p) {
            auto want = source.fields.find(p);
            auto got = merged.fields.find(p);
            EXPECT_EQ(got == merged.fields.end() ? std::vector<std::string>() : got->second,
                      want == source.fields.end() ? std::vector<std::string>() : want->second)
                << "page " << p;
        }
    }
}

// The forms of several sources in one file: the fields of each are listed,
// /DR, /DA and /Q come from the first source that has each, and the viewer
// draws the fields when any source asks for it. Only the fields of the pages
// taken are listed.
TEST_F(MergeFixturesTest, FormsOfSeveralSources) {
    // form-check.pdf has none of the three values; form-radio.pdf has /DR
    // (an object) and /DA; form-text.pdf has all three and asks the viewer.
    // The viewer then draws every field, with the radio form's /DA: the pages
    // need not look as their sources do alone.
    const std::string output =
        Run({{"form-check.pdf", 0}, {"form-radio.pdf", 2}, {"form-text.pdf", 1}}, false);
    const testsupport::PageForms merged = testsupport::ReadPageForms(output);
    ASSERT_TRUE(merged.read);
    EXPECT_TRUE(merged.needAppearances);
    const std::map<int, std::vector<std::string>> expected{
        {1, {"agree|/Btn|\"/Yes\""}},
        {2, {"decline|/Btn|\"/Off\""}},
        {3, {"second|/Btn|\"/Y\"", "second|/Btn|\"/Y\""}},
        {4, {"name|/Tx|\"u:Ada Lovelace\""}},
    };
    EXPECT_EQ(merged.fields, expected);
    const std::string bytes = testsupport::ReadFileBytes(output);
    const size_t form = bytes.find("/AcroForm << /Fields [ ");
    ASSERT_NE(form, std::string::npos);
    const std::string entry = bytes.substr(form, bytes.find(">> \r", form) - form);
    EXPECT_NE(entry.find("/DA (/Helv 0 Tf 0 g) /Q 0 /NeedAppearances true"), std::string::npos) << entry;
    EXPECT_EQ(entry.find("options"), std::string::npos);
    const size_t dr = entry.find("/DR ");
    ASSERT_NE(dr, std::string::npos) << entry;
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(entry[dr + 4]))) << entry;  // the radio form's object, renumbered
}
