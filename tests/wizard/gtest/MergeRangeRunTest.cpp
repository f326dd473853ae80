// Merge runs of page ranges: consecutive entries of one source share its
// opening, which changes nothing of what the merged file holds, of when a
// password is asked for, or of how a source that changes under the run ends.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/wizard/gtest/JobRun.h"
#include "wizard/MergeRangeExpansion.h"

using jobtest::Entry;
using jobtest::JobRun;

namespace {

std::u16string U(const std::string& s) { return platform::FromUtf8(s); }

// The entries that the merge pages make of rows of (file, Range text), the
// whole-file texts as the order page shows them.
PdfDetailsList Expand(const std::vector<std::pair<std::string, std::u16string>>& rows) {
    PdfDetailsList entries;
    for (const auto& [path, range] : rows) {
        const int pages = testsupport::QpdfPageCount(path);
        ExpandMergeRange(entries, platform::FileNameOf(U(path)), platform::ToText(pages), platform::FolderOf(U(path)),
                         range);
    }
    for (ST_PDF_DETAILS& entry : entries)
        if (entry.strPageText.empty() || entry.strPageText == u"0") entry.strPageText = kAllPagesEntryText;
    return entries;
}

// The merged file that the engine makes when every entry opens its source
// anew: opened, its structure read and its pages listed for the entry, and
// closed after it; one page per call, the entry ended by its first failure.
std::string MergedOpeningEveryEntry(const PdfDetailsList& entries, const std::vector<std::u16string>& answers,
                                    size_t& prompts) {
    testsupport::ScratchFolder scratch;
    testsupport::RecordingOwner owner;
    owner.passwordAnswers = answers;
    CPdfWriter writer;
    writer.m_pOwner = &owner;
    writer.m_bContinue = true;
    writer.PrepareForJob();
    if (!writer.OpenOutput(scratch.File("reference.pdf"))) return {};
    int number = 0;
    for (const ST_PDF_DETAILS& entry : entries) {
        ++number;
        if (!writer.OpenPdfFile(entry.strFolder + entry.strFileName)) continue;
        if (writer.ReadDocumentStructure()) {
            const int32_t count = writer.LoadPageList();
            std::vector<int32_t> indexes;
            if (platform::EqualsNoCase(entry.strPageText, kWholeFilePageText))
                for (int32_t k = 0; k < count; ++k) indexes.push_back(k);
            else
                indexes.push_back(platform::ReadInt32(entry.strPageText) - 1);
            for (int32_t index : indexes) {
                PageIndexList list{platform::ToText(index)};
                writer.m_nSourceNumber = number;
                writer.m_nSourcePageCount = count;
                if (!writer.WritePages(&list, SPLIT_BY_PAGE_COUNT, true)) break;
            }
        }
        writer.ClosePdfFile();
    }
    prompts = owner.passwordPrompts.size();
    if (!writer.FinishMergedFile()) return {};
    return testsupport::ReadFileBytes(platform::ToUtf8(writer.GetTempOutputFile()));
}

// Every readable fixture, in manifest order, as a range that runs over the
// seam of two page-tree nodes and back to the first page, then whole; the
// source of thousands of pages as a range near its end. Passwords are given
// as they are asked for.
TEST(MergeRangeRun, RangesGiveTheBytesOfOneOpeningPerEntry) {
    std::vector<std::pair<std::string, std::u16string>> rows;
    std::vector<std::u16string> answers;
    for (const auto& row : testsupport::LoadManifest()) {
        if (row.Has("refused") || row.pages < 1) continue;
        if (row.pages > 100) {
            rows.push_back({row.Path(), platform::FormatText(u"%d-%d,3,3", {row.pages - 40, row.pages})});
            continue;
        }
        if (!row.userPassword.empty()) answers.push_back(U(row.userPassword));
        rows.push_back({row.Path(), platform::FormatText(u"2-%d,1", {row.pages}) + (row.pages > 2 ? u",2" : u"")});
        rows.push_back({row.Path(), DefaultMergeRange(row.pages)});
    }
    const PdfDetailsList entries = Expand(rows);
    ASSERT_GT(entries.size(), 150u);

    size_t prompts = 0;
    const std::string expected = MergedOpeningEveryEntry(entries, answers, prompts);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(prompts, answers.size());

    JobRun run;
    run.owner.passwordAnswers = answers;
    EXPECT_EQ(run.Merge(entries), 1u);
    EXPECT_EQ(run.receiver.text, kMergeSucceededText);
    EXPECT_EQ(run.owner.passwordPrompts.size(), answers.size());
    EXPECT_EQ(run.owner.currentFile, static_cast<int>(entries.size()));
    const std::string merged = testsupport::ReadFileBytes(run.Out("merged.pdf"));
    EXPECT_TRUE(merged == expected) << "the merged file differs from the one made opening every entry";
    std::string message;
    EXPECT_TRUE(testsupport::QpdfCheckOutput(run.Out("merged.pdf"), &message)) << message;
}

// When a password is asked for: once for a run of entries of one file, again
// for every entry after one whose password was refused or whose prompt was
// cancelled, and again when the file comes back after another.
struct PromptCase {
    const char* name;
    std::vector<std::pair<std::string, std::u16string>> entries;  // file ("" for the locked one), page text
    std::vector<std::u16string> answers;
    size_t prompts;
    std::vector<std::pair<std::string, int>> written;  // the merged file's pages: file, page
};

void PrintTo(const PromptCase& c, std::ostream* os) { *os << c.name; }

class MergePromptTest : public testing::TestWithParam<PromptCase> {};

const testsupport::FixtureInfo& Locked() {
    static const testsupport::FixtureInfo row = jobtest::FixtureRow("gs-rc4-r3-user.pdf");
    return row;
}
const std::string kPlain = testsupport::FixtureUtf8("mupdf-pages.pdf");

TEST_P(MergePromptTest, AsksAsOftenAsWhenEveryEntryOpensItsSource) {
    const PromptCase& c = GetParam();
    PdfDetailsList entries;
    for (const auto& [file, page] : c.entries) entries.push_back(Entry(U(file.empty() ? Locked().Path() : file), page));

    size_t referencePrompts = 0;
    const std::string expected = MergedOpeningEveryEntry(entries, c.answers, referencePrompts);
    EXPECT_EQ(referencePrompts, c.prompts);

    JobRun run;
    run.owner.passwordAnswers = c.answers;
    run.Merge(entries);
    EXPECT_EQ(run.owner.passwordPrompts.size(), c.prompts);
    EXPECT_EQ(run.receiver.text, kMergeSucceededText);
    EXPECT_TRUE(testsupport::ReadFileBytes(run.Out("merged.pdf")) == expected);
    std::vector<jobtest::SourcePage> pages;
    for (const auto& [file, page] : c.written)
        pages.push_back(file.empty() ? jobtest::SourcePage{Locked().Path(), page, Locked().userPassword}
                                     : jobtest::SourcePage{file, page, ""});
    jobtest::ExpectOutput(run.Out("merged.pdf"), pages);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MergePromptTest,
    testing::Values(PromptCase{"OnceForARun",
                               {{"", u"1"}, {"", u"2"}, {"", u"3"}},
                               {u"gsuser3"},
                               1,
                               {{"", 1}, {"", 2}, {"", 3}}},
                    PromptCase{"AgainAfterAWrongPassword",
                               {{"", u"1"}, {"", u"2"}, {"", u"3"}},
                               {u"wrong", u"gsuser3"},
                               2,
                               {{"", 2}, {"", 3}}},
                    PromptCase{"AtEveryEntryWhileCancelled",
                               {{"", u"1"}, {"", u"2"}, {"", u"3"}, {kPlain, u"2"}},
                               {},
                               3,
                               {{kPlain, 2}}},
                    PromptCase{"AgainAfterAnotherFile",
                               {{"", u"3"}, {"", u"1"}, {kPlain, u"4"}, {"", u"2"}},
                               {u"gsuser3", u"gsuser3"},
                               2,
                               {{"", 3}, {"", 1}, {kPlain, 4}, {"", 2}}}),
    [](const testing::TestParamInfo<PromptCase>& param) { return std::string(param.param.name); });

// A source shortened by another program while the entries of its range are
// merged: the run does not end in success, and nothing is delivered.
TEST(MergeRangeRun, SourceShortenedDuringItsRangeIsNoSuccess) {
    for (const char* fixture : {"cairo-pages.pdf", "qpdf-longkids.pdf"}) {  // read whole, and mapped
        SCOPED_TRACE(fixture);
        JobRun run;
        const std::string source = run.scratch.Path() + "/source.pdf";
        testsupport::WriteFileBytes(source, testsupport::ReadFileBytes(testsupport::FixtureUtf8(fixture)));
        run.owner.onStatus = [&source](const std::u16string& status) {
            if (status != u"Merging page 3 of 5 pages" && status != u"Merging page 3 of 7500 pages") return;
            const int fd = ::open(source.c_str(), O_WRONLY);
            ASSERT_GE(fd, 0);
            EXPECT_EQ(::ftruncate(fd, 2000), 0);
            ::close(fd);
        };
        run.Merge({Entry(U(source), u"1"), Entry(U(source), u"2"), Entry(U(source), u"3"), Entry(U(source), u"4"),
                   Entry(U(source), u"5")});
        EXPECT_NE(run.receiver.text, kMergeSucceededText);
        EXPECT_FALSE(platform::FileExists(run.scratch.File("merged.pdf")));
    }
}

}  // namespace
