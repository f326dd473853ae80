// Whole merge runs on real files: several sources, skipped entries, failures and aborts.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/NamedPipe.h"
#include "tests/wizard/gtest/JobRun.h"
#include "wizard/MergeRangeExpansion.h"

using jobtest::Entry;
using jobtest::ExpectOutput;
using jobtest::JobRun;
using jobtest::PagesOf;
using jobtest::SourcePage;

namespace {

const std::string kSix = testsupport::FixtureUtf8("gs-pages.pdf");
const std::string kFive = testsupport::FixtureUtf8("cairo-pages.pdf");
const std::string kFour = testsupport::FixtureUtf8("mupdf-pages.pdf");
const testsupport::FixtureInfo kLockedRow = jobtest::FixtureRow("qpdf-rc4-128-user.pdf");
const std::string kLocked = kLockedRow.Path();
const std::string kAes = testsupport::FixtureUtf8("qpdf-aes128.pdf");

std::u16string U(const std::string& s) { return platform::FromUtf8(s); }

std::vector<SourcePage> Concat(std::vector<std::vector<SourcePage>> parts) {
    std::vector<SourcePage> all;
    for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST(MergeRun, WholeFilesAndSinglePagesOfSeveralSources) {
    JobRun run;
    EXPECT_EQ(run.Merge({Entry(U(kFive), u"2"), Entry(U(kFour), u"All Pages (Range not specified)"),
                         Entry(U(kSix), u"6"), Entry(U(kFive), u"all pages (range not specified)"),
                         Entry(U(kFive), u"2")}),
              1u);
    EXPECT_EQ(run.receiver.message, WM_MERGE_DONE);
    EXPECT_EQ(run.receiver.secondParameter, 0);
    EXPECT_EQ(run.receiver.text, kMergeSucceededText);
    EXPECT_EQ(jobtest::Utf8(run.owner.outputNames), std::vector<std::string>{"merged.pdf"});
    EXPECT_EQ(run.owner.resultFolder, run.scratch.Path16() + u"/");
    EXPECT_EQ(run.receiver.workFiles, std::vector<std::string>{"merged.pdf"});
    EXPECT_EQ(run.owner.currentFile, 5);
    ExpectOutput(run.Out("merged.pdf"), Concat({PagesOf(kFive, {2}), PagesOf(kFour, {1, 2, 3, 4}),
                                                PagesOf(kSix, {6}), PagesOf(kFive, {1, 2, 3, 4, 5}),
                                                PagesOf(kFive, {2})}));
}

TEST(MergeRun, WholeFilesOfEveryProducer) {
    // Every readable, unencrypted fixture of a few pages, whole, in manifest
    // order. Left out are the sources whose root page node hands down what
    // the engine does not take: an inline /Resources dictionary (groff's) or
    // a /MediaBox behind /Resources.
    PdfDetailsList entries;
    std::vector<SourcePage> expected;
    for (const auto& row : testsupport::LoadManifest()) {
        if (row.Has("refused") || row.Has("encrypted") || row.pages < 1 || row.pages > 6) continue;
        if (row.producer == "groff" || row.Has("resources-first")) continue;
        // Forms of several producers in one file draw with the first one's
        // /DR and /DA (the engine's form tests cover them).
        if (row.Has("form")) continue;
        entries.push_back(Entry(platform::FromUtf8(row.Path()), u"All Pages (Range not specified)"));
        for (int page = 1; page <= row.pages; ++page) expected.push_back({row.Path(), page, ""});
    }
    ASSERT_GE(entries.size(), 5u);
    JobRun run;
    EXPECT_EQ(run.Merge(entries), 1u);
    EXPECT_EQ(run.receiver.text, kMergeSucceededText);
    ExpectOutput(run.Out("merged.pdf"), expected);
}

TEST(MergeRun, EntriesThatCannotBeOpenedOrReadAreSkipped) {
    JobRun run;
    EXPECT_EQ(run.Merge({Entry(run.scratch.File("gone.pdf"), u"1"), Entry(U(kSix), u"3"),
                         Entry(testsupport::Fixture("not-a-pdf.pdf"), u"All pages (Range not specified)"),
                         Entry(testsupport::Fixture("truncated.pdf"), u"1"), Entry(U(kFour), u"4")}),
              1u);
    EXPECT_EQ(run.receiver.text, kMergeSucceededText);
    ExpectOutput(run.Out("merged.pdf"), Concat({PagesOf(kSix, {3}), PagesOf(kFour, {4})}));
}

// A source whose trailer has no /Root is left out with the damaged-file text,
// also after a source whose catalog is object 1: no number of another file
// stands in for its catalog.
TEST(MergeRun, SourceWithoutRootIsSkippedAndNamed) {
    const std::string rooted = testsupport::FixtureUtf8("crafted-trailer-string.pdf");  // /Root 1 0 R
    JobRun run;
    EXPECT_EQ(run.Merge({Entry(U(rooted), u"All pages (Range not specified)"),
                         Entry(testsupport::Fixture("crafted-no-root.pdf"), u"All pages (Range not specified)"),
                         Entry(U(kFour), u"2")}),
              1u);
    EXPECT_EQ(run.receiver.text, kMergeSucceededText);
    ExpectOutput(run.Out("merged.pdf"), Concat({PagesOf(rooted, {1, 2, 3}), PagesOf(kFour, {2})}));
    ASSERT_EQ(run.job.m_lstSkippedEntries.size(), 1u);
    EXPECT_EQ(run.job.m_lstSkippedEntries[0].entry.strFileName, u"crafted-no-root.pdf");
    EXPECT_EQ(run.job.m_lstSkippedEntries[0].strReason,
              u"The PDF file is damaged: its trailer names no document catalog (/Root).");
}

TEST(MergeRun, NothingToOpenReportsWhyAndFinishesNothing) {
    JobRun run;
    EXPECT_EQ(run.Merge({Entry(run.scratch.File("gone.pdf"), u"1"),
                         Entry(run.scratch.File("gone too.pdf"), u"All pages (Range not specified)")}),
              1u);
    EXPECT_EQ(run.receiver.text, "unable to open file.");
    // The started output, a header only, is not delivered.
    EXPECT_TRUE(run.receiver.workFiles.empty());
    EXPECT_FALSE(platform::FileExists(run.scratch.File("merged.pdf")));
    EXPECT_EQ(jobtest::Utf8(run.receiver.namesReported), std::vector<std::string>{"merged.pdf"});
    EXPECT_TRUE(run.owner.outputNames.empty());
}

TEST(MergeRun, EveryEntrySkippedWithoutAReasonIsAFailure) {
    JobRun run;
    run.job.m_writer.SetLastErrorText(u"Wrong password");  // an earlier run's reason is none of this one's
    run.Merge({});
    EXPECT_EQ(run.receiver.text, kMergeFailedText);
    EXPECT_TRUE(run.owner.outputNames.empty());
    EXPECT_FALSE(platform::FileExists(run.scratch.File("merged.pdf")));
}

// Entries that the file no longer holds when the merge comes (it was replaced
// by a shorter one, or by one without pages, after it was listed) are left
// out and named with the reason; the others are merged, each page once.
TEST(MergeRun, EntriesThatTheFileNoLongerHoldsAreNamed) {
    JobRun run;
    const std::string shorter = run.Out("shorter.pdf");
    const std::string empty = run.Out("no pages.pdf");
    ASSERT_EQ(testsupport::RunCommand("qpdf --empty '" + empty + "'"), 0);
    testsupport::WriteFileBytes(shorter, testsupport::ReadFileBytes(kFour));
    const std::u16string all = u"All pages (Range not specified)";
    const PdfDetailsList entries{Entry(U(shorter), u"3"), Entry(U(shorter), u"5"), Entry(U(shorter), u"6"),
                                 Entry(U(empty), all),    Entry(U(empty), u"1"),   Entry(U(kSix), u"2"),
                                 Entry(U(shorter), u"4294967298")};
    EXPECT_EQ(run.Merge(entries), 1u);
    EXPECT_EQ(run.receiver.text, kMergeSucceededText);
    ExpectOutput(run.Out("merged.pdf"), Concat({PagesOf(kFour, {3}), PagesOf(kSix, {2})}));
    std::vector<std::pair<std::string, std::string>> skipped;
    for (const MergeSkip& skip : run.job.m_lstSkippedEntries)
        skipped.emplace_back(platform::ToUtf8(skip.entry.strPageText), platform::ToUtf8(skip.strReason));
    EXPECT_EQ(skipped, (std::vector<std::pair<std::string, std::string>>{
                           {"5", "Page 5 is not in the file."},
                           {"6", "Page 6 is not in the file."},
                           {platform::ToUtf8(all), "The file has no pages."},
                           {"1", "The file has no pages."},
                           {"4294967298", "Page 4294967298 is not in the file."}}));
    EXPECT_EQ(run.job.m_lstMergedPositions, (std::vector<uint32_t>{0, 5}));
    std::vector<uint32_t> positions;
    for (const MergeSkip& skip : run.job.m_lstSkippedEntries) positions.push_back(skip.nPosition);
    EXPECT_EQ(positions, (std::vector<uint32_t>{1, 2, 3, 4, 6}));
    // Each entry named with its pages and its own reason; five at most.
    EXPECT_EQ(platform::ToUtf8(MergeStatusText(platform::FromUtf8(kMergeSucceededText), run.job.m_lstSkippedEntries)),
              "Merging process is completed, but 5 entries were not merged:\n"
              "Page 5 of \"shorter.pdf\": Page 5 is not in the file.\n"
              "Page 6 of \"shorter.pdf\": Page 6 is not in the file.\n"
              "\"no pages.pdf\": The file has no pages.\n"
              "Page 1 of \"no pages.pdf\": The file has no pages.\n"
              "Page 4294967298 of \"shorter.pdf\": Page 4294967298 is not in the file.");
    // The summary's list: every entry in merge order, the merged ones only
    // when the merged file arrived.
    std::vector<std::pair<std::string, std::string>> outcomes;
    for (const MergeOutcome& o : run.job.MergeOutcomes(true))
        outcomes.emplace_back(platform::ToUtf8(o.entry.strPageText), platform::ToUtf8(o.strLeftOutReason));
    EXPECT_EQ(outcomes, (std::vector<std::pair<std::string, std::string>>{
                            {"3", ""},
                            {"5", "Page 5 is not in the file."},
                            {"6", "Page 6 is not in the file."},
                            {platform::ToUtf8(all), "The file has no pages."},
                            {"1", "The file has no pages."},
                            {"2", ""},
                            {"4294967298", "Page 4294967298 is not in the file."}}));
    EXPECT_EQ(run.job.MergeOutcomes(false).size(), 5u);

    // With nothing else to merge, the reason of the last entry left out is the result.
    JobRun none;
    EXPECT_EQ(none.Merge({Entry(U(shorter), u"5"), Entry(U(empty), all)}), 1u);
    EXPECT_EQ(none.receiver.text, "The file has no pages.");
    EXPECT_FALSE(platform::FileExists(none.scratch.File("merged.pdf")));
}

// A page whose objects the file breaks off is left out and named, before any
// of it is written; the file's other pages, and the other entries, are
// merged. Its entry, asked for alone, is left out the same way.
TEST(MergeRun, PagesThatTheirFileBreaksOffAreLeftOutAndNamed) {
    const std::string broken = testsupport::FixtureUtf8("crafted-broken-content.pdf");
    JobRun run;
    EXPECT_EQ(run.Merge({Entry(U(broken), u"All Pages (Range not specified)"), Entry(U(broken), u"2"),
                         Entry(U(kSix), u"2")}),
              1u);
    EXPECT_EQ(run.receiver.text, kMergeSucceededText);
    ExpectOutput(run.Out("merged.pdf"), Concat({PagesOf(broken, {1, 3}), PagesOf(kSix, {2})}));
    EXPECT_EQ(platform::ToUtf8(MergeStatusText(platform::FromUtf8(kMergeSucceededText), run.job.m_lstSkippedEntries)),
              "Merging process is completed, but 2 entries were not merged:\n"
              "Page 2 of \"crafted-broken-content.pdf\": The PDF file is damaged: object 7 cannot be read.\n"
              "Page 2 of \"crafted-broken-content.pdf\": The PDF file is damaged: object 7 cannot be read.");
    std::vector<std::pair<std::string, std::string>> outcomes;
    for (const MergeOutcome& o : run.job.MergeOutcomes(true))
        outcomes.emplace_back(platform::ToUtf8(o.entry.strPageText), platform::ToUtf8(o.strLeftOutReason));
    EXPECT_EQ(outcomes, (std::vector<std::pair<std::string, std::string>>{
                            {"All Pages (Range not specified)", ""},
                            {"2", "The PDF file is damaged: object 7 cannot be read."},
                            {"2", "The PDF file is damaged: object 7 cannot be read."},
                            {"2", ""}}));
}

// A Range token past the file's end reaches the merge as an entry of its
// own, which is left out and named; a span that only reaches past the end is
// cut at the last page.
TEST(MergeRun, TokensPastTheEndAreLeftOutAndNamed) {
    PdfDetailsList entries;
    ExpandMergeRange(entries, platform::FileNameOf(U(kFour)), u"4", platform::FolderOf(U(kFour)), u"9,3-9,5-7");
    JobRun run;
    EXPECT_EQ(run.Merge(entries), 1u);
    EXPECT_EQ(run.receiver.text, kMergeSucceededText);
    ExpectOutput(run.Out("merged.pdf"), PagesOf(kFour, {3, 4}));
    EXPECT_EQ(platform::ToUtf8(MergeStatusText(platform::FromUtf8(kMergeSucceededText), run.job.m_lstSkippedEntries)),
              "Merging process is completed, but 2 entries were not merged:\n"
              "Page 9 of \"mupdf-pages.pdf\": Page 9 is not in the file.\n"
              "Pages 5-7 of \"mupdf-pages.pdf\": Page 5 is not in the file.");
}

// The status names each entry left out with its pages (none for a whole
// file) and its own reason, five at most; the summary's list holds the rest.
TEST(MergeStatus, NamesEachEntryLeftOut) {
    const std::u16string done = platform::FromUtf8(kMergeSucceededText);
    auto skip = [](const std::u16string& page, const std::u16string& reason) {
        return MergeSkip{ST_PDF_DETAILS{u"b.pdf", u"/in/", page}, reason, 0};
    };
    EXPECT_EQ(MergeStatusText(done, {}), done);
    EXPECT_EQ(MergeStatusText(u"Operation aborted.", {skip(u"2", u"Wrong password")}), u"Operation aborted.");
    EXPECT_EQ(MergeStatusText(done, {skip(u"All Pages (Range not specified)", u"Wrong password")}),
              u"Merging process is completed, but \"b.pdf\" was not merged: Wrong password.");
    EXPECT_EQ(MergeStatusText(done, {skip(u" 7", u"Page 7 is not in the file.")}),
              u"Merging process is completed, but page 7 of \"b.pdf\" was not merged: Page 7 is not in the file.");
    std::vector<MergeSkip> seven;
    for (int page = 1; page <= 7; ++page) seven.push_back(skip(platform::ToText(page), u"unable to open file."));
    const std::u16string text = MergeStatusText(done, seven);
    EXPECT_EQ(text.substr(0, text.find(u'\n')), u"Merging process is completed, but 7 entries were not merged:");
    EXPECT_NE(text.find(u"\nPage 5 of \"b.pdf\": unable to open file.\nand 2 more, listed below."), std::u16string::npos)
        << platform::ToUtf8(text);
    EXPECT_EQ(text.find(u"Page 6"), std::u16string::npos);
}

// An entry whose file became a named pipe (or a folder) after it was listed
// is left out as a file that cannot be opened, with the system's reason; the
// merge never waits on it, and the pipe's watchdog fails the test when it
// would.
TEST(MergeRun, EntryThatIsNoLongerARegularFileIsSkippedWithoutWaiting) {
    JobRun run;
    testsupport::NamedPipe pipe(run.Out("pipe.pdf"));
    ASSERT_TRUE(pipe.Made());
    std::filesystem::create_directory(run.Out("folder.pdf"));
    EXPECT_EQ(run.Merge({Entry(U(pipe.Path()), u"1"), Entry(U(kSix), u"4"),
                         Entry(U(run.Out("folder.pdf")), u"All pages (Range not specified)")}),
              1u);
    EXPECT_EQ(run.receiver.text, kMergeSucceededText);
    ExpectOutput(run.Out("merged.pdf"), PagesOf(kSix, {4}));
    // Named with the system's reason, as the merge files page names them.
    ASSERT_EQ(run.job.m_lstSkippedEntries.size(), 2u);
    EXPECT_EQ(run.job.m_lstSkippedEntries[0].strReason, u"Operation not supported");
    EXPECT_EQ(run.job.m_lstSkippedEntries[1].strReason, u"Is a directory");
    EXPECT_FALSE(pipe.ReleasedAReader());
}

TEST(MergeRun, MergedFileNamedLikeASourceEndsTheRunBeforeAnythingIsWritten) {
    testsupport::ScratchFolder folder;
    const std::string source = folder.Path() + "/a.pdf";
    const std::string original = testsupport::ReadFileBytes(kSix);
    testsupport::WriteFileBytes(source, original);
    std::filesystem::create_directory_symlink(folder.Path(), folder.Path() + "/linked");
    for (const std::string output : {"/a.pdf", "/linked/a.pdf", "/./a.pdf"}) {
        JobRun run;
        run.mergeList = {Entry(U(kFour), u"1"), Entry(U(source), u"2")};
        run.job.m_pMergeList = std::make_shared<const PdfDetailsList>(run.mergeList);
        run.job.SetMergeOutput(U(folder.Path() + output));
        EXPECT_EQ(MergeWorkerThread(&run.job), 0u) << output;
        EXPECT_EQ(run.receiver.text, kOutputIsSourceText) << output;
        EXPECT_TRUE(run.receiver.workFiles.empty()) << output;
        EXPECT_TRUE(run.owner.outputNames.empty()) << output;
        EXPECT_EQ(testsupport::ReadFileBytes(source), original) << output;
    }
}

TEST(MergeRun, CancelledPromptSkipsTheEntryAndTheNextOneIsWritten) {
    JobRun run;  // no answers: the prompt is cancelled
    EXPECT_EQ(run.Merge({Entry(U(kLocked), u"1"), Entry(U(kSix), u"2")}), 1u);
    EXPECT_EQ(run.owner.passwordPrompts.size(), 1u);
    EXPECT_EQ(run.receiver.text, kMergeSucceededText);
    ExpectOutput(run.Out("merged.pdf"), PagesOf(kSix, {2}));
}

TEST(MergeRun, EncryptedSourcesWithTheirPasswords) {
    JobRun run;
    run.owner.passwordAnswers = {platform::FromUtf8(kLockedRow.userPassword), u"wrong"};
    // A wrong password skips the whole file of the second encrypted source;
    // a source with an empty user password asks nothing.
    EXPECT_EQ(run.Merge({Entry(U(kLocked), u"All pages (Range not specified)"), Entry(U(kSix), u"1"),
                         Entry(testsupport::Fixture("qpdf-rc4-40-user.pdf"), u"All pages (Range not specified)"),
                         Entry(testsupport::Fixture("qpdf-rc4-128-empty.pdf"), u"3")}),
              1u);
    EXPECT_EQ(run.receiver.text, kMergeSucceededText);
    ExpectOutput(run.Out("merged.pdf"),
                 Concat({PagesOf(kLocked, {1, 2, 3}, kLockedRow.userPassword), PagesOf(kSix, {1}),
                         PagesOf(testsupport::FixtureUtf8("qpdf-rc4-128-empty.pdf"), {3})}));
}

TEST(MergeRun, EverySkipReportsTheLastReason) {
    JobRun run;
    EXPECT_EQ(run.Merge({Entry(U(kLocked), u"2"), Entry(U(kAes), u"All pages (Range not specified)")}), 1u);
    EXPECT_EQ(run.receiver.text, platform::ToUtf8(kUnsupportedEncryptionText));
}

TEST(MergeRun, UnsupportedEncryptionOfAWholeFileIsSkipped) {
    JobRun run;
    EXPECT_EQ(run.Merge({Entry(U(kAes), u"All pages (Range not specified)"), Entry(U(kFour), u"1")}), 1u);
    EXPECT_EQ(run.receiver.text, kMergeSucceededText);
    ExpectOutput(run.Out("merged.pdf"), PagesOf(kFour, {1}));
}

TEST(MergeRun, UnsupportedEncryptionOfOnePageEndsTheRunAndMovesNothing) {
    JobRun run;
    EXPECT_EQ(run.Merge({Entry(U(kFour), u"1"), Entry(U(kAes), u"2"), Entry(U(kSix), u"1")}), 0u);
    EXPECT_EQ(run.receiver.text, platform::ToUtf8(kUnsupportedEncryptionText));
    EXPECT_FALSE(platform::FileExists(run.scratch.File("merged.pdf")));
    EXPECT_EQ(run.owner.currentFile, 2);
}

TEST(MergeRun, OutputThatCannotBeStartedEndsTheRun) {
    JobRun run;
    const std::string name = std::string(300, 'm') + ".pdf";
    EXPECT_EQ(run.Merge({Entry(U(kSix), u"1")}, name), 0u);
    // The text names the merged file where the user would find it.
    EXPECT_EQ(run.receiver.text, "Cannot access file: " + run.Out(name) + ": " +
                                     platform::ToUtf8(platform::SystemErrorText(ENAMETOOLONG)));
    EXPECT_EQ(run.owner.currentFile, 0);  // no entry was written
}

// A file of the merged file's name that appears while the merge runs (the
// page refused a name that existed before) stays as it was; the merged file
// is not delivered and the status names it.
TEST(MergeRun, MergedFileNameTakenDuringTheRunIsNotReplaced) {
    for (const bool link : {false, true}) {
        JobRun run;
        const std::string elsewhere = run.Out("elsewhere.pdf");
        testsupport::WriteFileBytes(elsewhere, "the user's file");
        run.owner.onStatus = [&](const std::u16string&) {
            if (std::filesystem::exists(std::filesystem::symlink_status(run.Out("merged.pdf")))) return;
            if (link)
                std::filesystem::create_symlink(elsewhere, run.Out("merged.pdf"));
            else
                testsupport::WriteFileBytes(run.Out("merged.pdf"), "the user's merged file");
        };
        run.Merge({Entry(U(kSix), u"2"), Entry(U(kFive), u"1")});
        EXPECT_EQ(run.receiver.text, kMergeSucceededText);
        EXPECT_EQ(platform::ToUtf8(run.receiver.delivery.strMoveFailure),
                  "Cannot move \"merged.pdf\" to the destination folder: File exists");
        EXPECT_TRUE(run.owner.outputNames.empty());
        EXPECT_EQ(std::filesystem::is_symlink(run.Out("merged.pdf")), link);
        EXPECT_EQ(testsupport::ReadFileBytes(elsewhere), "the user's file");
        if (!link) {
            EXPECT_EQ(testsupport::ReadFileBytes(run.Out("merged.pdf")), "the user's merged file");
        }
        EXPECT_FALSE(platform::FolderExists(GetWorkFolderPath()));
    }
}

// Where the user aborts a merge: the run ends with the abort text and leaves
// nothing behind, neither a delivered file nor an announced output.
struct MergeAbortCase {
    const char* name;
    std::vector<std::pair<std::string, std::u16string>> entries;  // source, page text
    std::function<void(JobRun&)> arm;
    int lastEntry;  // the last entry the run turned to
};

void PrintTo(const MergeAbortCase& c, std::ostream* os) { *os << c.name; }

class MergeAbortTest : public testing::TestWithParam<MergeAbortCase> {};

// The user cancels the password prompt of the locked source after clearing the flag.
void ClearFlagAtPassword(JobRun& run) {
    run.owner.onPassword = [&run] { run.job.m_writer.m_bContinue = false; };
}

TEST_P(MergeAbortTest, EndsWithTheAbortTextAndLeavesNothing) {
    const MergeAbortCase& c = GetParam();
    JobRun run;
    c.arm(run);
    PdfDetailsList entries;
    for (const auto& [source, pages] : c.entries) entries.push_back(Entry(U(source), pages));
    EXPECT_EQ(run.Merge(entries), 0u);
    EXPECT_EQ(run.receiver.text, kMergeAbortedText);
    EXPECT_EQ(run.owner.currentFile, c.lastEntry);  // no later entry was written
    EXPECT_TRUE(run.receiver.workFiles.empty());
    EXPECT_TRUE(run.owner.outputNames.empty());
    EXPECT_FALSE(platform::FileExists(run.scratch.File("merged.pdf")));
}

INSTANTIATE_TEST_SUITE_P(
    Points, MergeAbortTest,
    testing::Values(
        MergeAbortCase{"WhilePagesAreWritten",
                       {{kFour, u"All pages (Range not specified)"}, {kSix, u"1"}},
                       [](JobRun& run) {
                           run.owner.onStatus = [&run](const std::u16string& status) {
                               if (status == u"Merging page 3 of 4 pages") run.job.m_writer.m_bContinue = false;
                           };
                       },
                       1},
        // The last entry's prompt: the abort comes before the finish, which is no success.
        MergeAbortCase{"AtTheLastEntrysPasswordPrompt", {{kSix, u"1"}, {kLocked, u"1"}}, ClearFlagAtPassword, 2},
        // The abort is seen before the next entry is read, whatever its pages.
        MergeAbortCase{"BeforeTheNextEntryOfOnePage",
                       {{kSix, u"1"}, {kLocked, u"1"}, {kFour, u"2"}},
                       ClearFlagAtPassword,
                       2},
        MergeAbortCase{"BeforeTheNextEntryOfAllPages",
                       {{kSix, u"1"}, {kLocked, u"1"}, {kFour, u"All pages (Range not specified)"}},
                       ClearFlagAtPassword,
                       2}),
    [](const testing::TestParamInfo<MergeAbortCase>& param) { return std::string(param.param.name); });

TEST(MergeRun, TheRunWorksOnTheEntriesItStartedWith) {
    // The order page rebuilds its list while the run is on its first entry.
    JobRun run;
    run.owner.onStatus = [&run](const std::u16string&) {
        if (run.mergeList.size() != 2) return;
        run.mergeList[1] = Entry(U(kFour), u"4");
        run.mergeList.push_back(Entry(U(kFour), u"3"));
    };
    EXPECT_EQ(run.Merge({Entry(U(kSix), u"1"), Entry(U(kFive), u"3")}), 1u);
    EXPECT_EQ(run.receiver.text, kMergeSucceededText);
    ExpectOutput(run.Out("merged.pdf"), Concat({PagesOf(kSix, {1}), PagesOf(kFive, {3})}));
}


TEST(MergeRun, LongEngineTextArrivesWhole) {
    // The work file cannot grow (as on a full disk), and the engine names it
    // in its text.
    std::u16string name;
    for (int k = 0; k < 33; ++k) name += u"merged ";
    name += u"\u00e9.pdf";  // 237 bytes, below the longest file name
    JobRun run;
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
    run.owner.onTotalPages = [&](int) {
        struct rlimit small = before;
        small.rlim_cur = 64;
        ::setrlimit(RLIMIT_FSIZE, &small);
    };
    const unsigned result = run.Merge({Entry(U(kSix), u"1")}, platform::ToUtf8(name));
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(result, 0u);
    const std::u16string expected =
        u"Cannot access file: " + run.scratch.File(platform::ToUtf8(name)) + u": " + platform::SystemErrorText(EFBIG);
    ASSERT_GT(expected.size(), 263u);
    EXPECT_EQ(run.receiver.text, platform::NarrowToBytes(expected));
}

// A source read for an earlier entry is rewritten by another program while a
// later entry is merged, and read again by the entry after: the merged file
// would mix two versions of it, so the run ends with the text that names it
// and delivers nothing.
TEST(MergeRun, SourceChangedDuringTheRunEndsItAndDeliversNothing) {
    JobRun run;
    const std::string source = run.scratch.Path() + "/source.pdf";
    testsupport::WriteFileBytes(source, testsupport::ReadFileBytes(kFive));
    // Written long ago, as a user's file is: any rewrite shows in its times.
    std::filesystem::last_write_time(source, std::filesystem::file_time_type::clock::now() - std::chrono::hours(24));
    int entries = 0;
    run.owner.onTotalPages = [&](int) {
        if (++entries == 2) testsupport::WriteFileBytes(source, testsupport::ReadFileBytes(source));
    };
    EXPECT_EQ(run.Merge({Entry(U(source), u"1"), Entry(U(kSix), u"1"), Entry(U(source), u"2")}), 1u);
    EXPECT_EQ(run.receiver.text, "Cannot access file: " + source);
    EXPECT_FALSE(std::filesystem::exists(run.Out("merged.pdf")));
    EXPECT_TRUE(run.owner.outputNames.empty());
}

}  // namespace
