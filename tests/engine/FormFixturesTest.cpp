// Filled forms split into single pages: every part lists the fields of its
// source page with the same names, types and values, its catalog carries the
// form, and it holds no widget or content of a page it did not take.
#include <gtest/gtest.h>

#include "engine/PdfWriter.h"
#include "platform/core/Text.h"
#include "tests/support/TestPdf.h"
#include "tests/support/TestSupport.h"

using testsupport::FixtureInfo;
using testsupport::PageForms;

namespace testsupport {
void PrintTo(const FixtureInfo& f, std::ostream* os);
}  // namespace testsupport

namespace {

std::vector<FixtureInfo> FormFixtures() {
    std::vector<FixtureInfo> rows;
    for (const FixtureInfo& f : testsupport::LoadManifest())
        if (f.Has("form")) rows.push_back(f);
    return rows;
}

class FormFixtureTest : public ::testing::TestWithParam<FixtureInfo> {};

TEST_P(FormFixtureTest, SinglePagesKeepTheirFieldsAndNothingOfOtherPages) {
    const FixtureInfo& f = GetParam();
    const PageForms source = testsupport::ReadPageForms(f.Path(), f.userPassword);
    ASSERT_TRUE(source.read);
    const std::vector<std::string> sourceSays = testsupport::ReaderComplaints(f.Path());
    testsupport::ScratchFolder dest;
    testsupport::WriterBench<> bench;
    CPdfWriter& writer = bench.writer;
    const int pages = bench.Open(platform::FromUtf8(f.Path()));  // -1 when the source cannot be read
    ASSERT_EQ(pages, f.pages);
    for (int p = 1; p <= pages; ++p) {
        SCOPED_TRACE("page " + std::to_string(p));
        const std::string name = "page " + std::to_string(p) + ".pdf";
        ASSERT_TRUE(writer.OpenOutput(dest.Path16() + u"/" + platform::FromUtf8(name)));
        PageIndexList list{platform::ToText(p - 1)};
        ASSERT_TRUE(writer.WritePages(&list, SPLIT_BY_PAGE_COUNT, false)) << platform::ToUtf8(writer.GetLastErrorText());
        ASSERT_TRUE(writer.FinishSplitFile()) << platform::ToUtf8(writer.GetLastErrorText());
        ASSERT_TRUE(MoveOutputFiles(dest.Path16() + u"/", writer.GetWorkFolder() + u"*.*"));
        const std::string path = dest.Path() + "/" + name;

        std::string message;
        EXPECT_TRUE(testsupport::QpdfCheckOutput(path, &message)) << message;
        EXPECT_TRUE(testsupport::PagesRenderAlike(path, 1, f.Path(), p, "", f.userPassword, &message)) << message;
        // A field's /Kids names no widget of another page: the part says
        // nothing that its source does not.
        EXPECT_TRUE(testsupport::ReadersQuiet(path, &message, sourceSays)) << message;
        const PageForms part = testsupport::ReadPageForms(path);
        ASSERT_TRUE(part.read);
        EXPECT_EQ(part.needAppearances, source.needAppearances);
        auto want = source.fields.find(p);
        auto got = part.fields.find(1);
        EXPECT_EQ(got == part.fields.end() ? std::vector<std::string>() : got->second,
                  want == source.fields.end() ? std::vector<std::string>() : want->second);
        // A part keeps the source's numbers: no widget or content of another
        // page is among its objects.
        const std::set<int> inUse = testsupport::ObjectsInUse(path);
        const std::set<int>& own = source.objects.count(p) ? source.objects.at(p) : std::set<int>();
        for (const auto& [page, objects] : source.objects) {
            if (page == p) continue;
            for (int n : objects) {
                if (!own.count(n)) {
                    EXPECT_FALSE(inUse.count(n)) << "object " << n << " of page " << page;
                }
            }
        }
    }
    writer.ClosePdfFile();
}

// One part of every page: a field taken in with an early page keeps the
// widgets that later pages of the part bring, so every page lists the
// source's fields.
TEST_P(FormFixtureTest, OnePartOfAllPagesKeepsEveryWidgetOfItsFields) {
    const FixtureInfo& f = GetParam();
    const PageForms source = testsupport::ReadPageForms(f.Path(), f.userPassword);
    ASSERT_TRUE(source.read);
    const std::vector<std::string> sourceSays = testsupport::ReaderComplaints(f.Path());
    testsupport::ScratchFolder dest;
    testsupport::WriterBench<> bench;
    CPdfWriter& writer = bench.writer;
    const int pages = bench.Open(platform::FromUtf8(f.Path()));  // -1 when the source cannot be read
    ASSERT_GT(pages, 0);
    PageIndexList all;
    for (int p = 0; p < pages; ++p) all.push_back(platform::ToText(p));
    ASSERT_TRUE(writer.OpenOutput(dest.Path16() + u"/all.pdf"));
    ASSERT_TRUE(writer.WritePages(&all, SPLIT_BY_PAGE_COUNT, false)) << platform::ToUtf8(writer.GetLastErrorText());
    ASSERT_TRUE(writer.FinishSplitFile()) << platform::ToUtf8(writer.GetLastErrorText());
    writer.ClosePdfFile();
    ASSERT_TRUE(MoveOutputFiles(dest.Path16() + u"/", writer.GetWorkFolder() + u"*.*"));
    const std::string path = dest.Path() + "/all.pdf";
    std::string message;
    EXPECT_TRUE(testsupport::QpdfCheckOutput(path, &message)) << message;
    EXPECT_TRUE(testsupport::ReadersQuiet(path, &message, sourceSays)) << message;
    const PageForms part = testsupport::ReadPageForms(path);
    ASSERT_TRUE(part.read);
    EXPECT_EQ(part.fields, source.fields);
}

// Merged files of the whole form and of each page alone: every field's /Kids
// lists only widgets that the merged file holds (no null, no other page's).
TEST_P(FormFixtureTest, MergesOfAllOrSomePagesReadQuietly) {
    const FixtureInfo& f = GetParam();
    std::vector<std::vector<int>> selections{{}};
    for (int p = 0; p < f.pages; ++p) {
        selections.front().push_back(p);
        selections.push_back({p});
    }
    const std::vector<std::string> sourceSays = testsupport::ReaderComplaints(f.Path());
    testsupport::ScratchFolder dest;
    for (size_t s = 0; s < selections.size(); ++s) {
        SCOPED_TRACE("merge " + std::to_string(s));
        testsupport::RecordingOwner owner;
        owner.passwordAnswers = {platform::FromUtf8(f.userPassword)};
        CPdfWriter writer;
        writer.m_pOwner = &owner;
        writer.m_bContinue = true;
        writer.PrepareForJob();
        const std::string name = "merged " + std::to_string(s) + ".pdf";
        ASSERT_TRUE(writer.OpenOutput(dest.Path16() + u"/" + platform::FromUtf8(name)));
        ASSERT_TRUE(writer.OpenPdfFile(platform::FromUtf8(f.Path())));
        ASSERT_TRUE(writer.ReadDocumentStructure());
        const int pages = writer.LoadPageList();
        for (int p : selections[s]) {
            PageIndexList one{platform::ToText(p)};
            writer.m_nSourceNumber = 1;
            writer.m_nSourcePageCount = pages;
            ASSERT_TRUE(writer.WritePages(&one, SPLIT_BY_PAGE_COUNT, true)) << platform::ToUtf8(writer.GetLastErrorText());
        }
        writer.ClosePdfFile();
        ASSERT_TRUE(writer.FinishMergedFile()) << platform::ToUtf8(writer.GetLastErrorText());
        ASSERT_TRUE(MoveOutputFiles(dest.Path16() + u"/", writer.GetWorkFolder() + u"*.*"));
        const std::string path = dest.Path() + "/" + name;
        std::string message;
        EXPECT_TRUE(testsupport::QpdfCheckOutput(path, &message)) << message;
        EXPECT_TRUE(testsupport::ReadersQuiet(path, &message, sourceSays)) << message;
        EXPECT_EQ(testsupport::QpdfPageCount(path), static_cast<int>(selections[s].size()));
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, FormFixtureTest, ::testing::ValuesIn(FormFixtures()),
                         [](const ::testing::TestParamInfo<FixtureInfo>& row) {
                             std::string name;
                             for (char c : row.param.file) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

}  // namespace
