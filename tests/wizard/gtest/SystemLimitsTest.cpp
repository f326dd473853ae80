// Jobs that meet the system's limits: a file size limit (ulimit -f), which
// must end the run with its reason and the output's name, not the program;
// and a full temporary folder, which is named as the place that failed, not
// the destination. Each runs in a process of its own, under its own limit or
// over its own small file system.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/wizard/gtest/JobRun.h"

namespace fs = std::filesystem;

namespace {

const std::string kSixPages = jobtest::FixtureRow("gs-pages.pdf").Path();
const std::string kLongKids = jobtest::FixtureRow("qpdf-longkids.pdf").Path();  // 7,500 pages, 1.1 MB
const std::u16string kAllPages = u"All pages (Range not specified)";

// A job wired as the pages wire it, whose outputs go to a folder given (made
// before the temporary folder changes).
struct FolderRun {
    explicit FolderRun(std::string folder) : dest(std::move(folder)) {
        job.m_pNotifyWnd = &receiver;
        job.m_writer.m_pOwner = &owner;
        job.m_writer.m_bContinue = true;
        receiver.outputNames = &owner.outputNames;
    }
    void Split(const std::string& source, SplitMode mode, const std::u16string& perFile,
               const std::u16string& range) {
        job.SetSplitSource(platform::FromUtf8(source));
        job.SetSplitOptions(mode, perFile, range, 0);
        job.SetSplitDestination(platform::FromUtf8(dest + "/out.pdf"));
        SplitWorkerThread(&job);
    }
    void Merge(const std::string& source) {
        job.m_pMergeList = std::make_shared<const PdfDetailsList>(
            PdfDetailsList{jobtest::Entry(platform::FromUtf8(source), kAllPages)});
        job.SetMergeOutput(platform::FromUtf8(dest + "/merged.pdf"));
        MergeWorkerThread(&job);
    }
    std::vector<std::string> Delivered() const { return jobtest::CompletionReceiver::FilesIn(platform::FromUtf8(dest)); }

    std::string dest;
    jobtest::HookOwner owner;
    CSplitMergeJob job;
    jobtest::CompletionReceiver receiver{job};
};

// Collects what went wrong in a child process; "" when all held.
struct Problems {
    std::string text;
    void Check(bool ok, const std::string& what) {
        if (!ok) text += what + "\n";
    }
};

// Ends the child process with what it found, for EXPECT_EXIT to read.
[[noreturn]] void Report(const std::string& problems) {
    std::cerr << (problems.empty() ? "all held" : problems == "left out" ? "left out here" : problems);
    std::exit(problems.empty() || problems == "left out" ? 0 : 1);
}

// ---------------------------------------------------------- file size limit

// Under file size limits that a split's second part, and a merged file,
// reach while their pages are written or only when they are finished: each
// run ends with "File too large" and the output that reached the limit; the
// part finished before is delivered whole, and nothing partial is.
std::string FileSizeLimitInThisProcess() {
    // What the program does at start-up.
    platform::IgnoreFileSizeSignal();
    Problems p;
    testsupport::ScratchFolder scratch;
    // The outputs' sizes without a limit: a split into one page and then
    // all six, and the six pages merged.
    const std::string measured = scratch.Path() + "/measured";
    fs::create_directory(measured);
    {
        FolderRun run(measured);
        run.Split(kSixPages, SPLIT_BY_RANGE, u"", u"1;1-6;");
        p.Check(run.receiver.text == kSplitSucceededText, "unlimited split: " + run.receiver.text);
        FolderRun merge(measured);
        merge.Merge(kSixPages);
        p.Check(merge.receiver.text == kMergeSucceededText, "unlimited merge: " + merge.receiver.text);
    }
    const auto onePage = fs::file_size(measured + "/out 1.pdf");
    const auto sixPages = fs::file_size(measured + "/out 2.pdf");
    const auto merged = fs::file_size(measured + "/merged.pdf");
    p.Check(onePage < sixPages, "the parts do not differ in size");
    rlimit fileSize{};
    if (::getrlimit(RLIMIT_FSIZE, &fileSize) != 0) return "left out";

    auto tooLarge = [](const FolderRun& run, const std::string& output) {
        return "Cannot access file: " + run.dest + "/" + output + ": " + platform::ToUtf8(platform::SystemErrorText(EFBIG));
    };
    struct Case {
        const char* name;
        bool merge;
        const std::string& source;
        uintmax_t limit;
        std::vector<std::string> delivered;
        const char* failedOutput;
    };
    const std::vector<Case> cases{
        {"split", false, kSixPages, (onePage + sixPages) / 2, {"out 1.pdf"}, "out 2.pdf"},
        // Its last bytes, the trailer, reach the limit.
        {"merge when finished", true, kSixPages, merged - 1, {}, "merged.pdf"},
        {"merge while written", true, kLongKids, merged - 1, {}, "merged.pdf"},
    };
    for (const Case& c : cases) {
        const std::string dest = scratch.Path() + "/" + c.name;
        fs::create_directory(dest);
        fileSize.rlim_cur = static_cast<rlim_t>(c.limit);
        if (::setrlimit(RLIMIT_FSIZE, &fileSize) != 0) return "left out";
        FolderRun run(dest);
        if (c.merge)
            run.Merge(c.source);
        else
            run.Split(c.source, SPLIT_BY_RANGE, u"", u"1;1-6;");
        p.Check(run.receiver.text == tooLarge(run, c.failedOutput), std::string(c.name) + ": " + run.receiver.text);
        p.Check(run.receiver.workFiles.empty() || run.receiver.workFiles == c.delivered,
                std::string(c.name) + ": a partial output was left in the work folder");
        p.Check(run.Delivered() == c.delivered, std::string(c.name) + ": delivered otherwise");
        for (const std::string& name : c.delivered)
            p.Check(testsupport::ReadFileBytes(dest + "/" + name) == testsupport::ReadFileBytes(measured + "/" + name),
                    std::string(c.name) + ": " + name + " is not the whole part");
    }
    return p.text;
}

TEST(SystemLimitsDeathTest, FileSizeLimitEndsTheRunWithTheReasonAndTheOutputsName) {
    testing::GTEST_FLAG(death_test_style) = "threadsafe";
    EXPECT_EXIT(Report(FileSizeLimitInThisProcess()), testing::ExitedWithCode(0), "all held|left out here");
}

// ---------------------------------------------------- full temporary folder

void WriteSmallFile(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

// Mounts a tmpfs of `bytes` at folder, seen by this process only: in a mount
// namespace of its own, and, without the right to mount, in a user namespace
// of its own as well. False when the system allows neither.
bool MountSmallTmpfs(const std::string& folder, size_t bytes) {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWNS) != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        WriteSmallFile("/proc/self/setgroups", "deny");
        WriteSmallFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1");
        WriteSmallFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
    }
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    return ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

// Fills the file system of folder but for `freeBlocks` blocks of 4 KiB.
bool FillAllBut(const std::string& folder, int freeBlocks) {
    const std::string filler = folder + "/filler";
    fs::remove(filler);
    std::ofstream out(filler, std::ios::binary);
    const std::string block(4096, 'x');
    while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && out.flush()) {
    }
    out.close();
    const auto size = fs::file_size(filler);
    if (size < static_cast<uintmax_t>(freeBlocks) * 4096) return false;
    fs::resize_file(filler, size - static_cast<uintmax_t>(freeBlocks) * 4096);
    return true;
}

// Each job over a temporary folder on a small file system that fills before
// its output starts, when its pages are written, or when it is finished:
// every run ends naming the temporary folder and the system's reason, and
// delivers nothing. "left out" when no small file system can be made here.
std::string FullTemporaryFolderInThisProcess() {
    Problems p;
    testsupport::ScratchFolder scratch;  // made before $TMPDIR changes: the destinations
    const std::string root = scratch.Path() + "/temp";
    fs::create_directory(root);
    if (!MountSmallTmpfs(root, 1024 * 1024)) return "left out";
    ::setenv("TMPDIR", root.c_str(), 1);
    std::string temp = platform::ToUtf8(platform::GetTempFolderPath());
    if (temp.empty()) return "the program's temporary folder was not made";
    temp.pop_back();
    const std::string expected =
        "Cannot use the temporary folder \"" + temp + "\": " + platform::ToUtf8(platform::SystemErrorText(ENOSPC));

    struct Case {
        const char* name;
        int freeBlocks;
        const std::string& source;
    };
    const std::vector<Case> cases{
        {"full before the output starts", 0, kSixPages},
        {"full when the output is finished", 1, kSixPages},   // the header takes the one block
        {"full while pages are written", 16, kLongKids},       // 64 KiB, as much as one write
    };
    for (const Case& c : cases) {
        for (const bool merge : {false, true}) {
            const std::string name = std::string(c.name) + (merge ? ", merge" : ", split");
            if (!FillAllBut(root, c.freeBlocks)) return name + ": the file system could not be filled";
            const std::string dest = scratch.Path() + "/" + name;
            fs::create_directory(dest);
            FolderRun run(dest);
            if (merge)
                run.Merge(c.source);
            else
                run.Split(c.source, SPLIT_BY_PAGE_COUNT, u"7500", u"");
            p.Check(run.receiver.text == expected, name + ": " + run.receiver.text);
            p.Check(run.Delivered().empty(), name + ": something was delivered");
            p.Check(run.receiver.workFiles.empty(), name + ": a partial output was left in the work folder");
        }
    }
    return p.text;
}

TEST(SystemLimitsDeathTest, FullTemporaryFolderIsNamedAsTheFolderThatFailed) {
    testing::GTEST_FLAG(death_test_style) = "threadsafe";
    EXPECT_EXIT(Report(FullTemporaryFolderInThisProcess()), testing::ExitedWithCode(0), "all held|left out here");
}

}  // namespace
