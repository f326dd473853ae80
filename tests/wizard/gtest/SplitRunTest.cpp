// Whole split runs on real files: every mode, the failures and the aborts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/NamedPipe.h"
#include "tests/support/TestPdf.h"
#include "tests/wizard/gtest/JobRun.h"

using jobtest::ExpectOutput;
using jobtest::JobRun;
using jobtest::PagesOf;

namespace {

// The six-page source every split test cuts, taken from its manifest row so that its path is
// spelled exactly as run.owner.currentSource is compared with below.
const std::string kSixPages = jobtest::FixtureRow("gs-pages.pdf").Path();

// Builds the part names expected for the default base, numbered from 1 with a space before the
// number: PartNames(3) gives "out 1.pdf", "out 2.pdf", "out 3.pdf". Callers take
// PartNames(k).back() when they want the k-th name alone.
std::vector<std::string> PartNames(size_t count) {
    std::vector<std::string> names;
    for (size_t k = 1; k <= count; ++k) names.push_back("out " + std::to_string(k) + ".pdf");
    return names;
}

// One row of the mode table: the split inputs and, for each part in order, the source pages it
// must hold. An empty parts list means the run writes no part, and the row's text is then the
// failure text.
struct SplitCase {
    const char* name;
    SplitMode mode;
    const char16_t* pagesPerFile;
    const char16_t* pageRange;
    int64_t sizeLimit;
    std::vector<std::vector<int>> parts;  // source pages of each part
    const char* text;
};

// Lets gtest print a failing row by its name rather than as raw bytes.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class SplitRunTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitRunTest, WritesEveryPartAndReportsTheEnd) {
    const SplitCase& c = GetParam();
    JobRun run;
    // Every row expects exit code 1, including rows whose text is the failure text: a split that
    // makes no part still returns 1 here.
    const unsigned exitCode =
        run.Split(platform::FromUtf8(kSixPages), c.mode, c.pagesPerFile, c.pageRange, c.sizeLimit);

    EXPECT_EQ(exitCode, 1u);
    // Exactly one completion message reaches the receiver per run, whatever the outcome.
    EXPECT_EQ(run.receiver.calls, 1);
    EXPECT_EQ(run.receiver.message, WM_SPLIT_DONE);
    EXPECT_EQ(run.receiver.text, c.text);
    // The names reach the sheet in part order, with the destination folder.
    EXPECT_EQ(jobtest::Utf8(run.owner.outputNames), PartNames(c.parts.size()));
    // The work files are compared with the names sorted as strings, while outputNames keeps part
    // order. The two orders part once there are ten parts: "out 10.pdf" sorts between "out 1.pdf"
    // and "out 2.pdf", because '.' comes before '0'.
    EXPECT_EQ(run.receiver.workFiles, [&] {
        auto names = PartNames(c.parts.size());
        std::sort(names.begin(), names.end());
        return names;
    }());
    // The folders are checked only when some part exists; rows that write nothing are not held to
    // any folder value.
    if (!c.parts.empty()) {
        EXPECT_EQ(run.owner.resultFolder, run.scratch.Path16() + u"/");
        EXPECT_EQ(run.receiver.destinationFolder, run.scratch.Path16() + u"/");
    }
    EXPECT_EQ(platform::ToUtf8(run.owner.currentSource), kSixPages);
    // PartNames(k + 1).back() is the name of part k + 1, which pairs it with c.parts[k].
    for (size_t k = 0; k < c.parts.size(); ++k) ExpectOutput(run.Out(PartNames(k + 1).back()), PagesOf(kSixPages, c.parts[k]));
}

// The rows are worked against six pages. In PageGroups, "2-3" gives {2,3}, "9" is above the source
// and dropped, "6,1,4" keeps its written order, "0-1" keeps only page 1, "5-20" is cut to {5,6},
// "12-14" is dropped and the trailing ";" adds nothing. Parts are numbered over the kept groups
// only, which gives four parts. A size limit of 0 or 1 byte makes one page per part, and zero
// pages per part makes no part.
INSTANTIATE_TEST_SUITE_P(
    Modes, SplitRunTest,
    testing::Values(
        SplitCase{"PagesPerPart", SPLIT_BY_PAGE_COUNT, u"4", u"", 0, {{1, 2, 3, 4}, {5, 6}}, kSplitSucceededText},
        SplitCase{"OnePagePerPart", SPLIT_BY_PAGE_COUNT, u"1", u"", 0, {{1}, {2}, {3}, {4}, {5}, {6}},
                  kSplitSucceededText},
        SplitCase{"MorePerPartThanPages", SPLIT_BY_PAGE_COUNT, u"10", u"", 0, {{1, 2, 3, 4, 5, 6}},
                  kSplitSucceededText},
        SplitCase{"PageGroups", SPLIT_BY_RANGE, u"", u"2-3;9;6,1,4;0-1;5-20;12-14;", 0,
                  {{2, 3}, {6, 1, 4}, {1}, {5, 6}}, kSplitSucceededText},
        SplitCase{"GroupsAllAboveTheSource", SPLIT_BY_RANGE, u"", u"7;8-9;", 0, {}, kSplitFailedText},
        // Groups that name no page are left out like those above the source,
        // before the parts are numbered; the text after a group's last comma
        // counts only when there is some.
        SplitCase{"GroupWrittenDownwards", SPLIT_BY_RANGE, u"", u"5-3;", 0, {}, kSplitFailedText},
        SplitCase{"GroupsThatNameNoPage", SPLIT_BY_RANGE, u"", u"4-2;6-1,;-0;3-2,5-4;", 0, {}, kSplitFailedText},
        SplitCase{"GroupsThatNameNoPageAmongOthers", SPLIT_BY_RANGE, u"", u"5-3;1-2;-0;6-1,;4,6;7-9;", 0,
                  {{1, 2}, {4, 6}}, kSplitSucceededText},
        SplitCase{"EmptyTokenBesideADownwardRangeNamesPageOne", SPLIT_BY_RANGE, u"", u"5-3,,;", 0, {{1}},
                  kSplitSucceededText},
        SplitCase{"EvenPages", SPLIT_EVEN_PAGES, u"", u"", 0, {{2, 4, 6}}, kSplitSucceededText},
        SplitCase{"OddPages", SPLIT_ODD_PAGES, u"", u"", 0, {{1, 3, 5}}, kSplitSucceededText},
        SplitCase{"SizeBelowOnePage", SPLIT_BY_SIZE, u"", u"", 1, {{1}, {2}, {3}, {4}, {5}, {6}},
                  kSplitSucceededText},
        SplitCase{"SizeAboveTheWholeFile", SPLIT_BY_SIZE, u"", u"", 10 * 1024 * 1024, {{1, 2, 3, 4, 5, 6}},
                  kSplitSucceededText},
        SplitCase{"SizeOfZeroSplitsPageByPage", SPLIT_BY_SIZE, u"", u"", 0, {{1}, {2}, {3}, {4}, {5}, {6}},
                  kSplitSucceededText},
        SplitCase{"ZeroPagesPerPartMakesNoPart", SPLIT_BY_PAGE_COUNT, u"0", u"", 0, {}, kSplitFailedText}),
    [](const testing::TestParamInfo<SplitCase>& param) { return std::string(param.param.name); });

// Duplicates within a group are kept, so "2,2,5;" gives a three-page part. The message qpdf prints
// about the repeated page object is handed to ExpectOutput along with the pages.
TEST(SplitRun, RepeatedPagesOfAGroupAreWrittenAgain) {
    JobRun run;
    run.Split(platform::FromUtf8(kSixPages), SPLIT_BY_RANGE, u"", u"2,2,5;", 0);
    EXPECT_EQ(run.receiver.text, kSplitSucceededText);
    // The page object is listed twice in the part's page tree, which qpdf
    // reads as two pages after telling so.
    ExpectOutput(run.Out("out 1.pdf"), PagesOf(kSixPages, {2, 2, 5}),
                 {"appears more than once in the pages tree; creating a new page object as a copy"});
}

// A probe run first learns the work file's length after pages 1 and 2; its limit is too large to
// end a part. Then a limit equal to that length ends part 1 after page 2, while one byte more lets
// page 3 in. For example, if two pages take 5000 bytes, a limit of 5000 gives a first part of
// {1,2}, and a limit of 5001 gives {1,2,3}.
TEST(SplitRun, SizePartEndsWithThePageThatReachesTheLimit) {
    // The work file's length once pages 1 and 2 are in it.
    int64_t twoPages = -1;
    {
        JobRun probe;
        probe.owner.onStatus = [&](const std::u16string& status) {
            // The status for page 3 is read before page 3 is written, so the length taken here is
            // that of the first two pages. The part is still in the work folder at that point, not
            // in the destination.
            if (status == u"Splitting page 3 of 6 pages") twoPages = platform::FileSize(GetWorkFolderPath() + u"out 1.pdf");
        };
        probe.Split(platform::FromUtf8(kSixPages), SPLIT_BY_SIZE, u"", u"", 10 * 1024 * 1024);
        // twoPages stays -1 if the status never came, so this also proves that the probe's hook
        // fired.
        ASSERT_GT(twoPages, 16);
    }
    for (const auto& [limit, firstPart] : {std::make_pair(twoPages, std::vector<int>{1, 2}),
                                           std::make_pair(twoPages + 1, std::vector<int>{1, 2, 3})}) {
        JobRun run;
        run.Split(platform::FromUtf8(kSixPages), SPLIT_BY_SIZE, u"", u"", limit);
        EXPECT_EQ(run.receiver.text, kSplitSucceededText);
        ASSERT_GE(run.owner.outputNames.size(), 2u);
        EXPECT_EQ(jobtest::Utf8(run.owner.outputNames), PartNames(run.owner.outputNames.size()));
        // The parts hold every page once, in order.
        EXPECT_EQ(testsupport::QpdfPageCount(run.Out("out 1.pdf")), static_cast<int>(firstPart.size()));
        // pagesSeen is a running total, so each part must hold the next run of source pages. Parts
        // of 3, 2 and 1 pages must be {1,2,3}, {4,5} and {6}.
        int pagesSeen = 0;
        for (size_t k = 1; k <= run.owner.outputNames.size(); ++k) {
            const int count = testsupport::QpdfPageCount(run.Out(PartNames(k).back()));
            ASSERT_GT(count, 0);
            std::vector<int> numbers;
            for (int n = 1; n <= count; ++n) numbers.push_back(pagesSeen + n);
            ExpectOutput(run.Out(PartNames(k).back()), PagesOf(kSixPages, numbers));
            pagesSeen += count;
        }
        EXPECT_EQ(pagesSeen, 6);
    }
}

// After a size split with a 1-byte limit, the job reports one page per file and six pages, while
// its mode stays SPLIT_BY_SIZE.
TEST(SplitRun, SizeSplitLeavesTheJobAsAPageByPageSplit) {
    JobRun run;
    run.Split(platform::FromUtf8(kSixPages), SPLIT_BY_SIZE, u"", u"", 1);
    EXPECT_EQ(run.job.m_strPagesPerFile, u"1");
    EXPECT_EQ(run.job.m_nSplitMode, SPLIT_BY_SIZE);
    EXPECT_EQ(run.job.m_nPageCount, 6);
}

// Only the file name's last extension is removed, whatever its letters or case: "parts.PDF" gives
// "parts", "notes.txt" gives "notes", and "report.final.pdf" gives "report.final". A dot in the
// folder name, as in "my.folder/report", is left alone. Three pages per part turns the six pages
// into two parts, and part 2 must hold pages 4 to 6.
TEST(SplitRun, PartsAreNamedFromTheBaseFileLessItsExtension) {
    struct NameCase {
        const char* base;
        const char* folder;  // inside the scratch folder
        const char* stem;    // of the part names
    };
    for (const NameCase& c : {NameCase{"parts.PDF", "", "parts"}, NameCase{"notes.txt", "", "notes"},
                              NameCase{"report", "", "report"}, NameCase{"my.folder/report", "my.folder/", "report"},
                              NameCase{"my.folder/report.final.pdf", "my.folder/", "report.final"}}) {
        JobRun run;
        // Each JobRun has its own scratch folder, so "my.folder" is made again on every pass.
        ASSERT_TRUE(platform::CreateFolderPath(run.scratch.File("my.folder")));
        run.job.SetSplitSource(platform::FromUtf8(kSixPages));
        run.job.SetSplitOptions(SPLIT_BY_PAGE_COUNT, u"3", u"", 0);
        run.job.SetSplitDestination(run.scratch.File(c.base));
        SplitWorkerThread(&run.job);
        const std::string stem = c.stem;
        EXPECT_EQ(jobtest::Utf8(run.owner.outputNames), (std::vector<std::string>{stem + " 1.pdf", stem + " 2.pdf"}))
            << c.base;
        EXPECT_EQ(run.owner.resultFolder, run.scratch.File(c.folder)) << c.base;
        ExpectOutput(run.Out(c.folder + stem + " 2.pdf"), PagesOf(kSixPages, {4, 5, 6}));
    }
}

// A source that is gone, or that became a folder, a named pipe or a device
// after it was chosen: the run ends with the file-read text and never waits
// on it (the pipe's watchdog fails the test when it would).
TEST(SplitRun, SourceThatCannotBeOpened) {
    // All four obstacles are built on every pass, but only `name` is handed over as the source.
    // "missing.pdf" is never created, and "device.pdf" links to /dev/zero, which a plain read
    // would never finish.
    for (const char* name : {"missing.pdf", "folder.pdf", "pipe.pdf", "device.pdf"}) {
        SCOPED_TRACE(name);
        JobRun run;
        const std::string source = run.Out(name);
        // The pipe exists on every pass, so ReleasedAReader also proves that nothing opened it
        // when another name was the source.
        testsupport::NamedPipe pipe(run.Out("pipe.pdf"));
        std::filesystem::create_directory(run.Out("folder.pdf"));
        std::filesystem::create_symlink("/dev/zero", run.Out("device.pdf"));
        EXPECT_EQ(run.Split(platform::FromUtf8(source), SPLIT_BY_PAGE_COUNT, u"1", u"", 0), 0u);
        EXPECT_EQ(run.receiver.text, kFileReadErrorText);
        EXPECT_TRUE(run.owner.outputNames.empty());
        EXPECT_FALSE(pipe.ReleasedAReader());
    }
}

// The engine's own text for a source whose structure cannot be read.
std::string StructureError(const std::string& fixture) {
    // Asks the engine itself for its structure error, so the test compares against the engine's
    // own wording rather than a copy of it. The parenthesised returns mark the cases with no
    // engine text, and the caller refuses them by checking for '('.
    CPdfWriter reader;
    if (!reader.OpenPdfFile(testsupport::Fixture(fixture))) return "(cannot open)";
    if (reader.ReadDocumentStructure()) return "(structure read)";
    return platform::ToUtf8(reader.GetLastErrorText());
}

TEST(SplitRun, SourceWhoseStructureCannotBeRead) {
    for (const char* fixture : {"not-a-pdf.pdf", "empty.pdf"}) {
        const std::string expected = StructureError(fixture);
        ASSERT_NE(expected.front(), '(') << fixture << " " << expected;
        JobRun run;
        EXPECT_EQ(run.Split(testsupport::Fixture(fixture), SPLIT_BY_PAGE_COUNT, u"1", u"", 0), 0u);
        EXPECT_EQ(run.receiver.text, expected) << fixture;
        EXPECT_TRUE(run.owner.outputNames.empty());
    }
}

// The same pageless file ends with different texts by mode: the size split gives kCannotSplitText,
// and the even-pages split gives kFileReadErrorText.
TEST(SplitRun, SourceWithoutPages) {
    JobRun run;
    const std::string empty = run.scratch.Path() + "/no pages.pdf";
    ASSERT_EQ(testsupport::RunCommand("qpdf --empty '" + empty + "'"), 0);
    EXPECT_EQ(run.Split(platform::FromUtf8(empty), SPLIT_BY_SIZE, u"", u"", 1024), 0u);
    EXPECT_EQ(run.receiver.text, kCannotSplitText);
    JobRun other;
    EXPECT_EQ(other.Split(platform::FromUtf8(empty), SPLIT_EVEN_PAGES, u"", u"", 0), 0u);
    EXPECT_EQ(other.receiver.text, kFileReadErrorText);
    EXPECT_TRUE(other.owner.outputNames.empty());
}

TEST(SplitRun, OutputThatCannotBeCreatedEndsTheRunWithTheEnginesText) {
    JobRun run;
    run.job.SetSplitSource(platform::FromUtf8(kSixPages));
    run.job.SetSplitOptions(SPLIT_BY_PAGE_COUNT, u"2", u"", 0);
    // The base name is 300 characters long, so creating the first part fails with ENAMETOOLONG.
    // The text names that part with its " 1" suffix and with the destination path.
    const std::string name = std::string(300, 'n') + " 1.pdf";  // no such file name
    run.job.SetSplitDestination(run.scratch.File(std::string(300, 'n') + ".pdf"));
    EXPECT_EQ(SplitWorkerThread(&run.job), 0u);
    EXPECT_EQ(run.receiver.text, "Cannot access file: " + run.Out(name) + ": " +
                                     platform::ToUtf8(platform::SystemErrorText(ENAMETOOLONG)));
    // The first part's name was announced once before the failure, but it never reached the
    // owner's output list.
    EXPECT_EQ(run.receiver.namesReported.size(), 1u);
    EXPECT_TRUE(run.owner.outputNames.empty());
}

TEST(SplitRun, EncryptedSourcesWithTheirPasswords) {
    // Each fixture has three pages, so two pages per part gives {1,2} and {3}. The fixture whose
    // user password is empty opens without a prompt, which is why the expected prompt count is 0
    // for it.
    for (const char* file : {"qpdf-rc4-128-user.pdf", "gs-rc4-r2-user.pdf", "qpdf-rc4-40-empty.pdf"}) {
        const testsupport::FixtureInfo row = jobtest::FixtureRow(file);
        ASSERT_EQ(row.pages, 3) << file;
        JobRun run;
        run.owner.passwordAnswers = {platform::FromUtf8(row.userPassword)};
        run.Split(platform::FromUtf8(row.Path()), SPLIT_BY_PAGE_COUNT, u"2", u"", 0);
        EXPECT_EQ(run.receiver.text, kSplitSucceededText) << file;
        EXPECT_EQ(run.owner.passwordPrompts.size(), row.userPassword.empty() ? 0u : 1u) << file;
        ExpectOutput(run.Out("out 1.pdf"), PagesOf(row.Path(), {1, 2}, row.userPassword));
        ExpectOutput(run.Out("out 2.pdf"), PagesOf(row.Path(), {3}, row.userPassword));
    }
}

// A cancelled prompt and a wrong answer both return 0, each with its own text.
TEST(SplitRun, CancelledPasswordPromptIsAnAbort) {
    JobRun run;  // no answers: the prompt is cancelled
    EXPECT_EQ(run.Split(testsupport::Fixture("qpdf-rc4-128-user.pdf"), SPLIT_BY_PAGE_COUNT, u"2", u"", 0), 0u);
    EXPECT_EQ(run.receiver.text, "Operation aborted");
    JobRun wrong;
    wrong.owner.passwordAnswers = {u"not it"};
    EXPECT_EQ(wrong.Split(testsupport::Fixture("qpdf-rc4-128-user.pdf"), SPLIT_BY_PAGE_COUNT, u"2", u"", 0), 0u);
    EXPECT_EQ(wrong.receiver.text, "Wrong password");
}

// The AES-encrypted source is refused before any part reaches the destination.
TEST(SplitRun, UnsupportedEncryptionMovesNothing) {
    JobRun run;
    EXPECT_EQ(run.Split(testsupport::Fixture("qpdf-aes128.pdf"), SPLIT_BY_PAGE_COUNT, u"1", u"", 0), 0u);
    EXPECT_EQ(run.receiver.text, platform::ToUtf8(kUnsupportedEncryptionText));
    EXPECT_FALSE(platform::FileExists(run.scratch.File("out 1.pdf")));
}

// Where the user's abort meets the run, and the parts finished before it.
struct AbortCase {
    // Same shape as SplitCase, with a hook that clears the continue flag. `finished` lists the
    // source pages of each part that must still be delivered.
    const char* name;
    const char* source;  // fixture
    SplitMode mode;
    const char16_t* pagesPerFile;
    const char16_t* pageRange;
    int64_t sizeLimit;
    std::function<void(JobRun&)> arm;  // clears the flag at the chosen point
    std::vector<std::vector<int>> finished;
};

void PrintTo(const AbortCase& c, std::ostream* os) { *os << c.name; }

class SplitAbortTest : public testing::TestWithParam<AbortCase> {};

// The status is captured by value because the lambda outlives this call, and the argument may be a
// temporary built from a literal.
void ClearFlagAtStatus(JobRun& run, const std::u16string& status) {
    run.owner.onStatus = [&run, status](const std::u16string& s) {
        if (s == status) run.job.m_writer.m_bContinue = false;
    };
}

// The flag cleared when the writer is given the pages of part `part`, before
// it writes any of them.
void ClearFlagAtPart(JobRun& run, int part) {
    // `seen` lives inside the mutable lambda and counts calls of onTotalPages, one per part handed
    // to the writer. With part == 2, the flag is cleared on the second call.
    run.owner.onTotalPages = [&run, part, seen = 0](int) mutable {
        if (++seen == part) run.job.m_writer.m_bContinue = false;
    };
}

TEST_P(SplitAbortTest, EndsWithTheAbortTextAndDeliversOnlyFinishedParts) {
    const AbortCase& c = GetParam();
    const testsupport::FixtureInfo row = jobtest::FixtureRow(c.source);
    JobRun run;
    // The answer is set for every fixture; rows with no password simply never use it.
    run.owner.passwordAnswers = {platform::FromUtf8(row.userPassword)};
    c.arm(run);
    run.Split(platform::FromUtf8(row.Path()), c.mode, c.pagesPerFile, c.pageRange, c.sizeLimit);

    EXPECT_EQ(run.receiver.calls, 1);
    EXPECT_EQ(run.receiver.text, kSplitAbortedText);
    EXPECT_EQ(run.receiver.delivery.strMoveFailure, u"");
    // The part being written when the abort came is gone, not delivered.
    EXPECT_EQ(run.receiver.workFiles, PartNames(c.finished.size()));
    EXPECT_EQ(jobtest::Utf8(run.owner.outputNames), PartNames(c.finished.size()));
    // The destination must hold the finished parts and nothing else: no trace of the interrupted
    // part.
    EXPECT_EQ(jobtest::CompletionReceiver::FilesIn(run.scratch.Path16()), PartNames(c.finished.size()));
    for (size_t k = 0; k < c.finished.size(); ++k)
        ExpectOutput(run.Out(PartNames(k + 1).back()), PagesOf(row.Path(), c.finished[k], row.userPassword));
    EXPECT_FALSE(platform::FolderExists(GetWorkFolderPath()));
}

// With 2 pages per part and the abort at the page 4 status, part 1 {1,2} is kept and part 2 is
// dropped. A 1-byte size limit makes one page per part, so an abort at page 3 keeps {1} and {2}.
// With a 10 MiB limit everything is one part, so nothing is finished. The password rows abort
// before any page is read.
INSTANTIATE_TEST_SUITE_P(
    Points, SplitAbortTest,
    testing::Values(
        AbortCase{"BeforeThePageTreeIsWalked", "gs-pages.pdf", SPLIT_BY_PAGE_COUNT, u"2", u"", 0,
                  [](JobRun& run) { run.job.m_writer.m_bContinue = false; }, {}},
        AbortCase{"BeforeThePageTreeIsWalkedForASizeSplit", "gs-pages.pdf", SPLIT_BY_SIZE, u"", u"", 1,
                  [](JobRun& run) { run.job.m_writer.m_bContinue = false; }, {}},
        AbortCase{"WhilePagesAreWritten", "gs-pages.pdf", SPLIT_BY_PAGE_COUNT, u"2", u"", 0,
                  [](JobRun& run) { ClearFlagAtStatus(run, u"Splitting page 4 of 6 pages"); }, {{1, 2}}},
        AbortCase{"WhileTheFirstPageIsWritten", "gs-pages.pdf", SPLIT_ODD_PAGES, u"", u"", 0,
                  [](JobRun& run) { ClearFlagAtStatus(run, u"Splitting page 1 of 6 pages"); }, {}},
        AbortCase{"WhileASizePartGrows", "gs-pages.pdf", SPLIT_BY_SIZE, u"", u"", 10 * 1024 * 1024,
                  [](JobRun& run) { ClearFlagAtStatus(run, u"Splitting page 3 of 6 pages"); }, {}},
        AbortCase{"WhileTheThirdSizePartIsWritten", "gs-pages.pdf", SPLIT_BY_SIZE, u"", u"", 1,
                  [](JobRun& run) { ClearFlagAtStatus(run, u"Splitting page 3 of 6 pages"); }, {{1}, {2}}},
        AbortCase{"AtTheStartOfAPart", "gs-pages.pdf", SPLIT_BY_RANGE, u"", u"1-2;3;4;", 0,
                  [](JobRun& run) { ClearFlagAtPart(run, 2); }, {{1, 2}}},
        AbortCase{"WhileTheLastPartIsFinished", "gs-pages.pdf", SPLIT_BY_RANGE, u"", u"1-2;3;", 0,
                  [](JobRun& run) { ClearFlagAtStatus(run, u"Splitting page 3 of 6 pages"); }, {{1, 2}}},
        AbortCase{"AtThePasswordPrompt", "qpdf-rc4-128-user.pdf", SPLIT_BY_PAGE_COUNT, u"1", u"", 0,
                  [](JobRun& run) { run.owner.onPassword = [&run] { run.job.m_writer.m_bContinue = false; }; }, {}},
        AbortCase{"AtThePasswordPromptThenCancelled", "qpdf-rc4-128-user.pdf", SPLIT_BY_PAGE_COUNT, u"1", u"", 0,
                  [](JobRun& run) {
                      // With no answers, the prompt is also cancelled after the flag is cleared.
                      // The abort text must still win over the cancel text.
                      run.owner.passwordAnswers.clear();
                      run.owner.onPassword = [&run] { run.job.m_writer.m_bContinue = false; };
                  },
                  {}}),
    [](const testing::TestParamInfo<AbortCase>& param) { return std::string(param.param.name); });

TEST(SplitRun, PartThatFailsToFinishIsNoSuccess) {
    // The work file of the second part goes away before that part is
    // finished; the later parts would finish well.
    JobRun run;
    // The second part's work file is deleted when that part is handed to the writer, before it is
    // finished.
    run.owner.onTotalPages = [&, seen = 0](int) mutable {
        if (++seen == 2) platform::DeleteOneFile(GetWorkFolderPath() + u"out 2.pdf");
    };
    // The run still returns 1 with the failure text. Only parts 1 and 2 were announced, so the run
    // stops at the failed part and part 3 of "1-2;4;3;" is never started.
    EXPECT_EQ(run.Split(platform::FromUtf8(kSixPages), SPLIT_BY_RANGE, u"", u"1-2;4;3;", 0), 1u);
    EXPECT_EQ(run.receiver.text, kSplitFailedText);
    EXPECT_EQ(jobtest::Utf8(run.receiver.namesReported), PartNames(2));
    EXPECT_EQ(jobtest::Utf8(run.owner.outputNames), PartNames(1));
    ExpectOutput(run.Out("out 1.pdf"), PagesOf(kSixPages, {1, 2}));
}

// Another program changes the source while the split runs, as part 2's
// pages are about to be read (the owner's report of them is the hook): the
// run fails with the text that names the source, whichever step found the
// change (the page writing, or part 2's finish when the copies stayed
// readable), part 1 arrives as it was finished, and no part built after the
// change arrives.
TEST(SplitRun, SourceChangedBetweenPartsEndsTheRunWithEarlierPartsOnly) {
    struct ChangeCase {
        const char* name;
        std::function<void(const std::string& source, const std::string& folder)> change;
    };
    const std::string other = testsupport::FixtureUtf8("cairo-pages.pdf");
    // Four ways the source can change: the same bytes rewritten, another file renamed over it,
    // another file's bytes written into it, and the file cut short.
    const ChangeCase cases[] = {
        {"rewritten in place with its own bytes",
         [](const std::string& source, const std::string&) {
             testsupport::WriteFileBytes(source, testsupport::ReadFileBytes(source));
         }},
        {"replaced by another file renamed over it",
         [&other](const std::string& source, const std::string& folder) {
             testsupport::WriteFileBytes(folder + "/new.pdf", testsupport::ReadFileBytes(other));
             ASSERT_EQ(std::rename((folder + "/new.pdf").c_str(), source.c_str()), 0);
         }},
        {"rewritten in place with another file",
         [&other](const std::string& source, const std::string&) {
             testsupport::WriteFileBytes(source, testsupport::ReadFileBytes(other));
         }},
        {"rewritten in place shorter",
         [](const std::string& source, const std::string&) {
             testsupport::WriteFileBytes(source, testsupport::ReadFileBytes(source).substr(0, 1000));
         }},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        JobRun run;
        // The source lives in its own folder, outside the run's destination.
        testsupport::ScratchFolder folder;
        const std::string source = folder.Path() + "/source.pdf";
        testsupport::WriteFileBytes(source, testsupport::ReadFileBytes(kSixPages));
        // Written long ago, as a user's file is: any rewrite shows in its times.
        std::filesystem::last_write_time(source, std::filesystem::file_time_type::clock::now() - std::chrono::hours(24));
        int parts = 0;
        // The change comes at the second part, after part 1 {1} has finished, since there is one
        // page per part.
        run.owner.onTotalPages = [&](int) {
            if (++parts == 2) c.change(source, folder.Path());
        };
        EXPECT_EQ(run.Split(platform::FromUtf8(source), SPLIT_BY_PAGE_COUNT, u"1", u"", 0), 0u);
        EXPECT_EQ(run.receiver.text, "Cannot access file: " + source);
        EXPECT_EQ(jobtest::Utf8(run.owner.outputNames), PartNames(1));
        ExpectOutput(run.Out("out 1.pdf"), PagesOf(kSixPages, {1}));
        EXPECT_FALSE(std::filesystem::exists(run.Out("out 2.pdf")));
        EXPECT_TRUE(run.receiver.delivery.strMoveFailure.empty());
    }
}

// A large source (read as its pages go, not whole when it is opened) cut short
// while its second part is written: its pages read as zeros from there, and
// the run ends with the changed-source text, not with what the zeros look
// like (an object without its end).
TEST(SplitRun, LargeSourceCutShortEndsWithTheChangedSourceText) {
    JobRun run;
    testsupport::ScratchFolder folder;
    const std::string source = folder.Path() + "/large.pdf";
    // This source is built rather than taken from a fixture, so that it is large enough to be read
    // as its pages go.
    const std::string bytes = testsupport::LargeSource(4);
    testsupport::WriteFileBytes(source, bytes);
    int parts = 0;
    run.owner.onTotalPages = [&](int) {
        // Cut to a third of its length as part 2 starts, so the later reads run past the new end.
        if (++parts == 2) std::filesystem::resize_file(source, bytes.size() / 3);
    };
    EXPECT_EQ(run.Split(platform::FromUtf8(source), SPLIT_BY_PAGE_COUNT, u"1", u"", 0), 0u);
    EXPECT_EQ(run.receiver.text, "Cannot access file: " + source);
    EXPECT_EQ(jobtest::Utf8(run.owner.outputNames), PartNames(1));
    EXPECT_FALSE(std::filesystem::exists(run.Out("out 2.pdf")));
}

// An "out 2.pdf" already in the destination must survive each failure. The abort comes during part
// 2 and keeps only part 1; both password failures deliver nothing.
TEST(SplitRun, FailedRunKeepsTheGoodFileOfItsPartName) {
    struct FailCase {
        const char* name;
        const char* source;
        std::vector<std::u16string> passwords;
        const char16_t* abortAt;  // status line at which the user aborts, or null
        const char* text;
        std::vector<std::vector<int>> finished;
    };
    for (const FailCase& c :
         {FailCase{"abort in part 2", "gs-pages.pdf", {}, u"Splitting page 2 of 6 pages", kSplitAbortedText, {{1}}},
          FailCase{"wrong password", "qpdf-rc4-128-user.pdf", {u"not it"}, nullptr, "Wrong password", {}},
          FailCase{"cancelled password", "qpdf-rc4-128-user.pdf", {}, nullptr, "Operation aborted", {}}}) {
        JobRun run;
        // With one page per part, part 2 would take exactly this name.
        testsupport::WriteFileBytes(run.Out("out 2.pdf"), "good");
        run.owner.passwordAnswers = c.passwords;
        if (c.abortAt != nullptr) {
            const std::u16string at = c.abortAt;
            run.owner.onStatus = [&run, at](const std::u16string& status) {
                if (status == at) run.job.m_writer.m_bContinue = false;
            };
        }
        run.Split(testsupport::Fixture(c.source), SPLIT_BY_PAGE_COUNT, u"1", u"", 0);
        EXPECT_EQ(run.receiver.text, c.text) << c.name;
        EXPECT_EQ(jobtest::Utf8(run.owner.outputNames), PartNames(c.finished.size())) << c.name;
        for (size_t k = 0; k < c.finished.size(); ++k)
            ExpectOutput(run.Out(PartNames(k + 1).back()), PagesOf(testsupport::FixtureUtf8(c.source), c.finished[k]));
        EXPECT_EQ(testsupport::ReadFileBytes(run.Out("out 2.pdf")), "good") << c.name;
    }
}

// Two pages per part would make report 1 to report 3, and report 2 is the source itself. The
// linked folder, "sub/..", the doubled slash and the upper-case extension are each a different
// spelling of that same path, and each must be caught before report 1 is written.
TEST(SplitRun, PartNamedLikeTheSourceEndsTheRunBeforeAnythingIsWritten) {
    // The source "report 2.pdf" split with the base "report.pdf" beside it:
    // part 2 would replace it. Also when the folder is named another way.
    testsupport::ScratchFolder folder;
    const std::string source = folder.Path() + "/report 2.pdf";
    const std::string original = testsupport::ReadFileBytes(kSixPages);
    testsupport::WriteFileBytes(source, original);
    std::filesystem::create_directory_symlink(folder.Path(), folder.Path() + "/linked");
    std::filesystem::create_directories(folder.Path() + "/sub");
    for (const std::string base : {"/report.pdf", "/linked/report.pdf", "/sub/../report.pdf", "//report.PDF"}) {
        JobRun run;
        run.job.SetSplitSource(platform::FromUtf8(source));
        run.job.SetSplitOptions(SPLIT_BY_PAGE_COUNT, u"2", u"", 0);
        run.job.SetSplitDestination(platform::FromUtf8(folder.Path() + base));
        EXPECT_EQ(SplitWorkerThread(&run.job), 0u) << base;
        EXPECT_EQ(run.receiver.text, kOutputIsSourceText) << base;
        EXPECT_TRUE(run.receiver.workFiles.empty()) << base;
        EXPECT_TRUE(run.owner.outputNames.empty()) << base;
        EXPECT_EQ(testsupport::ReadFileBytes(source), original) << base;
        EXPECT_FALSE(platform::FileExists(platform::FromUtf8(folder.Path() + "/report 1.pdf"))) << base;
    }
    // One part fewer, and no part has the source's name.
    JobRun run;
    run.job.SetSplitSource(platform::FromUtf8(source));
    // Six pages per part gives only "report 1.pdf", so no part collides with the source.
    run.job.SetSplitOptions(SPLIT_BY_PAGE_COUNT, u"6", u"", 0);
    run.job.SetSplitDestination(platform::FromUtf8(folder.Path() + "/report.pdf"));
    SplitWorkerThread(&run.job);
    EXPECT_EQ(run.receiver.text, kSplitSucceededText);
    EXPECT_EQ(testsupport::ReadFileBytes(source), original);
}

// The parts are delivered through a folder link and must land in the real folder behind it.
TEST(SplitRun, LinkedDestinationFolderReceivesTheParts) {
    JobRun run;
    std::filesystem::create_directories(run.scratch.Path() + "/real/Documents");
    std::filesystem::create_directory_symlink(run.scratch.Path() + "/real/Documents", run.scratch.Path() + "/Documents");
    run.job.SetSplitSource(platform::FromUtf8(kSixPages));
    run.job.SetSplitOptions(SPLIT_BY_PAGE_COUNT, u"3", u"", 0);
    run.job.SetSplitDestination(run.scratch.File("Documents/out.pdf"));
    SplitWorkerThread(&run.job);
    EXPECT_EQ(run.receiver.text, kSplitSucceededText);
    EXPECT_EQ(run.receiver.delivery.strMoveFailure, u"");
    EXPECT_EQ(jobtest::Utf8(run.owner.outputNames), PartNames(2));
    ExpectOutput(run.Out("real/Documents/out 1.pdf"), PagesOf(kSixPages, {1, 2, 3}));
    ExpectOutput(run.Out("real/Documents/out 2.pdf"), PagesOf(kSixPages, {4, 5, 6}));
}

// At the page 4 status part 2 is being written, since there are 3 pages per part, so the user's
// file appears before part 2 is delivered. In both cases part 1 still arrives.
TEST(SplitRun, PartWhoseNameIsTakenIsNotDeliveredAndTheFileThereStays) {
    // A folder of a part's name stands in the destination from the start, or
    // a file of the user's takes a part's name while the split runs.
    for (const bool duringTheRun : {false, true}) {
        JobRun run;
        if (duringTheRun) {
            run.owner.onStatus = [&run](const std::u16string& status) {
                if (status == u"Splitting page 4 of 6 pages") testsupport::WriteFileBytes(run.Out("out 2.pdf"), "mine");
            };
        } else {
            std::filesystem::create_directories(run.Out("out 2.pdf"));
        }
        run.Split(platform::FromUtf8(kSixPages), SPLIT_BY_PAGE_COUNT, u"3", u"", 0);
        EXPECT_EQ(run.receiver.text, kSplitSucceededText);
        EXPECT_EQ(run.receiver.delivery.strMoveFailure,
                  u"Cannot move \"out 2.pdf\" to the destination folder: File exists");
        EXPECT_EQ(jobtest::Utf8(run.owner.outputNames), PartNames(1));
        ExpectOutput(run.Out("out 1.pdf"), PagesOf(kSixPages, {1, 2, 3}));
        if (duringTheRun) {
            EXPECT_EQ(testsupport::ReadFileBytes(run.Out("out 2.pdf")), "mine");
        } else {
            // The folder that was there from the start is left exactly as it was, still empty.
            EXPECT_TRUE(std::filesystem::is_empty(run.Out("out 2.pdf")));
        }
        EXPECT_FALSE(platform::FolderExists(GetWorkFolderPath()));
    }
}

TEST(SplitRun, EvenPagesOfAOnePageSourceMakeNoPart) {
    JobRun run;
    const std::string one = run.scratch.Path() + "/one page.pdf";
    // qpdf makes a one-page copy of the six-page source, so the even-pages split has nothing to
    // take.
    ASSERT_EQ(testsupport::RunCommand("qpdf '" + kSixPages + "' --pages . 1 -- '" + one + "'"), 0);
    run.Split(platform::FromUtf8(one), SPLIT_EVEN_PAGES, u"", u"", 0);
    EXPECT_EQ(run.receiver.text, kSplitFailedText);
    EXPECT_TRUE(run.receiver.namesReported.empty());
    EXPECT_FALSE(platform::FileExists(run.scratch.File("out 1.pdf")));
}

// 4294967297 is 2^32 + 1, which truncates to 1 in 32 bits. Read whole, it lies above the source
// and makes no part. "5-4294967298" is cut to pages 5 and 6, and the huge per-part count puts all
// six pages in a single part.
TEST(SplitRun, PageNumbersBeyondThe32BitRangeDoNotWrap) {
    JobRun beyond;  // 4294967297 once read as 1
    beyond.Split(platform::FromUtf8(kSixPages), SPLIT_BY_RANGE, u"", u"4294967297;", 0);
    EXPECT_EQ(beyond.receiver.text, kSplitFailedText);
    EXPECT_TRUE(beyond.receiver.namesReported.empty());

    JobRun upTo;  // 4294967298 once read as 2
    upTo.Split(platform::FromUtf8(kSixPages), SPLIT_BY_RANGE, u"", u"5-4294967298;", 0);
    EXPECT_EQ(upTo.receiver.text, kSplitSucceededText);
    ExpectOutput(upTo.Out("out 1.pdf"), PagesOf(kSixPages, {5, 6}));

    JobRun perPart;  // 4294967297 pages per part once read as 1
    perPart.Split(platform::FromUtf8(kSixPages), SPLIT_BY_PAGE_COUNT, u"4294967297", u"", 0);
    EXPECT_EQ(jobtest::Utf8(perPart.owner.outputNames), PartNames(1));
    ExpectOutput(perPart.Out("out 1.pdf"), PagesOf(kSixPages, {1, 2, 3, 4, 5, 6}));
}

}  // namespace
