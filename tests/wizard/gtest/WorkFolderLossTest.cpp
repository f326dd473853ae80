// A run whose work folder, or the program's temporary folder that holds it,
// is removed or replaced while it runs: it ends with a failure, delivers
// nothing, and never makes either folder anew.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "tests/wizard/gtest/JobRun.h"

using jobtest::JobRun;

namespace fs = std::filesystem;

namespace {

const std::string kSixPages = jobtest::FixtureRow("gs-pages.pdf").Path();
const std::u16string kLost = u"The program's work folder was removed or replaced.";

std::string WorkFolder() { return platform::ToUtf8(GetWorkFolderPath()); }
std::string TempFolder() {
    std::string temp = platform::ToUtf8(platform::GetTempFolderPath());
    return temp.substr(0, temp.size() - 1);
}

// Splits the six-page fixture into parts of two pages; `damage` runs when
// page `atPage` is about to be written.
void SplitWithDamage(JobRun& run, int atPage, const std::function<void()>& damage) {
    const std::u16string at = platform::FormatText(u"Splitting page %d of 6 pages", {atPage});
    run.owner.onStatus = [at, damage](const std::u16string& status) {
        if (status == at) damage();
    };
    run.Split(platform::FromUtf8(kSixPages), SPLIT_BY_PAGE_COUNT, u"2", u"", 0);
}

struct LossCase {
    const char* name;
    int atPage;
    std::function<void()> damage;
    bool plantedStays;  // a folder put in the work folder's place is left as it is
};

TEST(WorkFolderLoss, WorkFolderRemovedOrReplacedEndsTheRunAndDeliversNothing) {
    for (const LossCase& c : {
             LossCase{"removed before the second part", 3, [] { fs::remove_all(WorkFolder()); }, false},
             LossCase{"removed in the last part", 6, [] { fs::remove_all(WorkFolder()); }, false},
             LossCase{"replaced by a folder holding planted parts", 4,
                      [] {
                          fs::rename(WorkFolder(), TempFolder() + "/moved away");
                          fs::create_directory(WorkFolder());
                          fs::permissions(WorkFolder(), fs::perms::owner_all);
                          for (const std::string name : {"out 1.pdf", "out 2.pdf", "out 3.pdf"})
                              testsupport::WriteFileBytes(WorkFolder() + name, "planted");
                      },
                      true},
         }) {
        JobRun run;
        SplitWithDamage(run, c.atPage, c.damage);
        EXPECT_EQ(platform::WidenBytes(run.receiver.text), kLost) << c.name;
        // The parts finished before stay undelivered, whatever the
        // folder in the work folder's place holds.
        EXPECT_EQ(run.receiver.delivery.strMoveFailure, kLost) << c.name;
        EXPECT_TRUE(run.owner.outputNames.empty()) << c.name;
        EXPECT_TRUE(jobtest::CompletionReceiver::FilesIn(run.scratch.Path16()).empty()) << c.name;
        EXPECT_EQ(fs::exists(WorkFolder()), c.plantedStays) << c.name;
        if (c.plantedStays) {
            EXPECT_EQ(testsupport::ReadFileBytes(WorkFolder() + "out 1.pdf"), "planted") << c.name;
        }
        fs::remove_all(WorkFolder());
        fs::remove_all(TempFolder() + "/moved away");
    }
    // The next run makes its own work folder again and succeeds.
    JobRun run;
    run.Split(platform::FromUtf8(kSixPages), SPLIT_BY_PAGE_COUNT, u"2", u"", 0);
    EXPECT_EQ(run.receiver.text, kSplitSucceededText);
    EXPECT_EQ(run.owner.outputNames.size(), 3u);
}

// The program's temporary folder removed under a split, and a folder of its
// name made by someone else: the run fails, nothing is delivered, and the
// run never makes the folder again nor writes into the other one; the next
// job fails at once. The process's temporary folder is gone for good, so
// this runs in a process of its own.
std::string TemporaryFolderLossInThisProcess() {
    std::string problems;
    auto check = [&](bool ok, const std::string& what) {
        if (!ok) problems += what + "\n";
    };
    const std::string temp = TempFolder();
    JobRun run;
    SplitWithDamage(run, 3, [&] {
        fs::remove_all(temp);
        // Another user's folder (here: this user's, opened to all) takes the name.
        fs::create_directory(temp);
        fs::permissions(temp, fs::perms::all);
    });
    check(platform::WidenBytes(run.receiver.text) == kLost, "split text: " + run.receiver.text);
    check(run.receiver.delivery.strMoveFailure == kLost, "delivery: " + platform::ToUtf8(run.receiver.delivery.strMoveFailure));
    check(run.owner.outputNames.empty(), "names listed");
    check(jobtest::CompletionReceiver::FilesIn(run.scratch.Path16()).empty(), "parts delivered");
    check(fs::is_empty(temp), "something was made in the folder that took the name");
    fs::remove(temp);

    for (bool merge : {false, true}) {
        JobRun next;
        if (merge)
            next.Merge({jobtest::Entry(platform::FromUtf8(kSixPages), u"2")});
        else
            next.Split(platform::FromUtf8(kSixPages), SPLIT_BY_PAGE_COUNT, u"2", u"", 0);
        check(platform::WidenBytes(next.receiver.text) == kLost, "next job text: " + next.receiver.text);
        check(jobtest::CompletionReceiver::FilesIn(next.scratch.Path16()).empty(), "next job delivered");
    }
    check(!fs::exists(fs::symlink_status(temp)), "the temporary folder was made again");
    check(!platform::TempFolderIsIntact(), "the temporary folder counts as intact");
    return problems;
}

TEST(WorkFolderLossDeathTest, TemporaryFolderRemovedUnderARunIsNeverMadeAgain) {
    // A process of its own, started afresh, with a temporary folder of its own.
    testing::GTEST_FLAG(death_test_style) = "threadsafe";
    EXPECT_EXIT(
        {
            const std::string problems = TemporaryFolderLossInThisProcess();
            std::cerr << (problems.empty() ? "all held" : problems);
            std::exit(problems.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "all held");
}

// A temporary folder ($TMPDIR) that cannot hold the program's folder: every
// job ends with that folder's path and the system's reason, delivers nothing
// and makes nothing there. Runs in a fresh process whose $TMPDIR is staged
// as the case says; "" when all held, "left out" when the case cannot be
// staged here, else what went wrong.
struct UnusableTemp {
    const char* name;
    int error;
    // Stages the folder at root; false when it cannot be staged here.
    std::function<bool(const std::string& root)> stage;
};

bool MountReadOnly(const std::string& root) {
    // Only root may mount, and only in a mount namespace of this process.
    return fs::create_directory(root) && ::unshare(CLONE_NEWNS) == 0 &&
           ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount(root.c_str(), root.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
           ::mount(nullptr, root.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

const UnusableTemp kUnusableTemps[] = {
    {"missing", ENOENT, [](const std::string&) { return true; }},
    {"a file", ENOTDIR, [](const std::string& root) {
         testsupport::WriteFileBytes(root, "a file");
         return true;
     }},
    {"a read-only file system", EROFS, [](const std::string& root) { return ::geteuid() == 0 && MountReadOnly(root); }},
    {"not writable", EACCES, [](const std::string& root) {
         // Root writes into any folder: the case cannot be made for root.
         return ::geteuid() != 0 && fs::create_directory(root) && ::chmod(root.c_str(), 0500) == 0;
     }},
};

std::string UnusableTemporaryFolderInThisProcess(const UnusableTemp& c) {
    testsupport::ScratchFolder scratch;  // made before $TMPDIR changes
    const std::string root = scratch.Path() + "/temp";
    if (!c.stage(root)) return "left out";
    ::setenv("TMPDIR", root.c_str(), 1);
    std::string problems;
    auto check = [&](bool ok, const std::string& what) {
        if (!ok) problems += what + "\n";
    };
    const std::string expected =
        "Cannot use the temporary folder \"" + root + "\": " + platform::ToUtf8(platform::SystemErrorText(c.error));
    for (bool merge : {false, true}) {
        jobtest::HookOwner owner;
        CSplitMergeJob job;
        jobtest::CompletionReceiver receiver{job};
        job.m_pNotifyWnd = &receiver;
        job.m_writer.m_pOwner = &owner;
        job.m_writer.m_bContinue = true;
        receiver.outputNames = &owner.outputNames;
        PdfDetailsList entries{jobtest::Entry(platform::FromUtf8(kSixPages), u"2")};
        if (merge) {
            job.m_pMergeList = std::make_shared<const PdfDetailsList>(entries);
            job.SetMergeOutput(scratch.File("merged.pdf"));
            MergeWorkerThread(&job);
        } else {
            job.SetSplitSource(platform::FromUtf8(kSixPages));
            job.SetSplitOptions(SPLIT_BY_PAGE_COUNT, u"2", u"", 0);
            job.SetSplitDestination(scratch.File("out.pdf"));
            SplitWorkerThread(&job);
        }
        const std::string kind = merge ? "merge" : "split";
        check(receiver.calls == 1 && receiver.text == expected, kind + " text: " + receiver.text);
        check(receiver.delivery.strMoveFailure.empty(), kind + " delivery: " +
                                                            platform::ToUtf8(receiver.delivery.strMoveFailure));
        check(owner.outputNames.empty(), kind + ": names listed");
    }
    check(jobtest::CompletionReceiver::FilesIn(scratch.Path16()) == std::vector<std::string>{"temp"} ||
              (c.error == ENOENT && jobtest::CompletionReceiver::FilesIn(scratch.Path16()).empty()),
          "something was delivered");
    std::error_code error;
    check(c.error == ENOTDIR ? fs::is_regular_file(root) : fs::is_empty(root, error) || c.error == ENOENT,
          "something was made in the temporary folder");
    ::chmod(root.c_str(), 0700);
    return problems;
}

TEST(WorkFolderLossDeathTest, UnusableTemporaryFolderIsNamedWithItsReason) {
    testing::GTEST_FLAG(death_test_style) = "threadsafe";
    for (const UnusableTemp& c : kUnusableTemps) {
        EXPECT_EXIT(
            {
                const std::string problems = UnusableTemporaryFolderInThisProcess(c);
                std::cerr << (problems.empty() ? "all held" : problems == "left out" ? "left out here" : problems);
                std::exit(problems.empty() || problems == "left out" ? 0 : 1);
            },
            testing::ExitedWithCode(0), "all held|left out here")
            << c.name;
    }
}

}  // namespace
