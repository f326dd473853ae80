// The job's parameters, its worker thread and the completion message.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <filesystem>
#include <memory>
#include <thread>

#include "tests/wizard/gtest/JobTestSupport.h"

using jobtest::CompletionReceiver;

namespace {

// A new job has no paths, no notify target, no merge list and no run. Each setter then stores its
// value as given.
TEST(SplitMergeJob, StartsEmptyAndKeepsWhatThePagesSet) {
    CSplitMergeJob job;
    EXPECT_TRUE(job.GetSplitSource().empty());
    EXPECT_TRUE(job.GetSplitDestination().empty());
    EXPECT_TRUE(job.GetMergeOutput().empty());
    EXPECT_EQ(job.m_nSplitMode, SPLIT_BY_PAGE_COUNT);
    EXPECT_EQ(job.m_nSizeLimit, 0);
    EXPECT_EQ(job.m_nPageCount, 0);
    EXPECT_EQ(job.m_pNotifyWnd, nullptr);
    EXPECT_EQ(job.m_pMergeList, nullptr);
    EXPECT_FALSE(job.IsRunning());

    job.SetSplitSource(u"/a/source.pdf");
    job.SetSplitDestination(u"/b/part.pdf");
    job.SetMergeOutput(u"/c/merged.pdf");
    // The 5 GiB limit is 5368709120, past the 32-bit range. The product is formed in int64_t so
    // that it cannot overflow int.
    job.SetSplitOptions(SPLIT_BY_SIZE, u"", u"", int64_t{5} * 1024 * 1024 * 1024);
    EXPECT_EQ(job.GetSplitSource(), u"/a/source.pdf");
    EXPECT_EQ(job.GetSplitDestination(), u"/b/part.pdf");
    EXPECT_EQ(job.GetMergeOutput(), u"/c/merged.pdf");
    EXPECT_EQ(job.m_nSplitMode, SPLIT_BY_SIZE);
    EXPECT_EQ(job.m_nSizeLimit, int64_t{5} * 1024 * 1024 * 1024);
}

TEST(SplitMergeJob, MessagesAreTheUserMessagesOfTheWizard) {
    EXPECT_EQ(WM_MERGE_DONE, 0x401u);
    EXPECT_EQ(WM_SPLIT_DONE, 0x402u);
}

TEST(SplitMergeJob, WorkerRunsOnItsOwnThreadAndWaitsForTheHandler) {
    testsupport::ScratchFolder scratch;
    testsupport::RecordingOwner owner;
    CSplitMergeJob job;
    CompletionReceiver receiver(job);
    job.m_pNotifyWnd = &receiver;
    job.m_writer.m_pOwner = &owner;
    // The source does not exist, so the run ends early with the read-error text. That is enough to
    // exercise the thread and message handling without any real PDF.
    job.SetSplitSource(scratch.File("missing.pdf"));
    job.SetSplitDestination(scratch.File("part.pdf"));
    job.m_writer.m_bContinue = true;

    bool secondStartRefused = false;
    receiver.onCompletion = [&] {
        // The run lasts until the handler returns: no second run meanwhile.
        secondStartRefused = !job.StartWorker(SplitWorkerThread);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    ASSERT_TRUE(job.StartWorker(SplitWorkerThread));
    job.WaitForWorker();

    EXPECT_EQ(receiver.calls, 1);
    EXPECT_EQ(receiver.message, WM_SPLIT_DONE);
    // The receiver starts at -1, so this check shows that the worker actually passed 0.
    EXPECT_EQ(receiver.secondParameter, 0);
    EXPECT_EQ(receiver.text, kFileReadErrorText);
    EXPECT_NE(receiver.handlerThread, std::this_thread::get_id());
    EXPECT_TRUE(receiver.runningDuringHandler);
    EXPECT_TRUE(secondStartRefused);
    EXPECT_FALSE(job.IsRunning());
    // The owner is told about the source even though it could not be read.
    EXPECT_EQ(owner.currentSource, scratch.File("missing.pdf"));

    // The next run starts once the previous one has completed.
    receiver.onCompletion = nullptr;
    ASSERT_TRUE(job.StartWorker(SplitWorkerThread));
    job.WaitForWorker();
    EXPECT_EQ(receiver.calls, 2);
}

TEST(SplitMergeJob, AbortFromAnotherThreadEndsTheRun) {
    // The user-interface thread clears the flag while the worker is busy with
    // the second part; the worker goes on only once the flag is clear.
    struct PausingOwner : testsupport::RecordingOwner {
        // The worker thread reports the second output name here, signals the test thread and then
        // blocks. This makes the flag clear at a known point, with the second part still
        // unfinished. If a second name never came, the test thread's wait would hang.
        std::promise<void> secondPart;
        std::shared_future<void> flagCleared;
        void AddOutputName(const std::u16string& name) override {
            RecordingOwner::AddOutputName(name);
            if (outputNames.size() == 2) {
                secondPart.set_value();
                flagCleared.wait();
            }
        }
    } owner;
    std::promise<void> cleared;
    owner.flagCleared = cleared.get_future().share();
    CSplitMergeJob job;
    CompletionReceiver receiver(job);
    job.m_pNotifyWnd = &receiver;
    job.m_writer.m_pOwner = &owner;
    testsupport::ScratchFolder scratch;
    job.SetSplitSource(testsupport::Fixture("pdftex-nested.pdf"));
    // A one-byte size limit makes the split go on past its first part, which this test needs.
    job.SetSplitOptions(SPLIT_BY_SIZE, u"", u"", 1);
    job.SetSplitDestination(scratch.File("part.pdf"));
    job.m_writer.m_bContinue = true;
    ASSERT_TRUE(job.StartWorker(SplitWorkerThread));
    // The order matters: wait for the second part, clear the flag, and only then release the
    // worker. This ensures the worker sees the cleared flag when it goes on.
    owner.secondPart.get_future().wait();
    job.m_writer.m_bContinue = false;
    cleared.set_value();
    job.WaitForWorker();

    EXPECT_EQ(receiver.calls, 1);
    EXPECT_EQ(receiver.text, kSplitAbortedText);
    // The second part was not finished: it is gone before the completion.
    EXPECT_EQ(receiver.workFiles, (std::vector<std::string>{"part 1.pdf"}));
}

// The handler sleeps before counting. A calls value of 1 after the block therefore shows that
// destroying the job waited for the worker and its handler.
TEST(SplitMergeJob, DestructionWaitsForARunningWorker) {
    testsupport::ScratchFolder scratch;
    testsupport::RecordingOwner owner;
    int calls = 0;
    {
        auto job = std::make_unique<CSplitMergeJob>();
        CompletionReceiver receiver(*job);
        receiver.onCompletion = [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ++calls;
        };
        job->m_pNotifyWnd = &receiver;
        job->m_writer.m_pOwner = &owner;
        job->SetSplitSource(scratch.File("missing.pdf"));
        job->m_writer.m_bContinue = true;
        ASSERT_TRUE(job->StartWorker(SplitWorkerThread));
        // The job is reset explicitly while the receiver still exists. Left to the end of the
        // block, the receiver, being declared later, would be destroyed first.
        job.reset();
    }
    EXPECT_EQ(calls, 1);
}

// Stale contents are planted before each worker runs, including a nested folder. Both workers are
// called directly on this thread, and each completion snapshot must show none of them.
TEST(SplitMergeJob, EveryRunStartsWithAnEmptyWorkFolder) {
    testsupport::ScratchFolder scratch;
    const std::u16string work = GetWorkFolderPath();
    ASSERT_FALSE(work.empty());
    ASSERT_TRUE(platform::CreateFolderPath(work + u"old sub/deeper/"));
    const std::string stale = "stale";
    ASSERT_TRUE(platform::WriteNewFile(work + u"left over 1.pdf", stale.data(), stale.size()));
    ASSERT_TRUE(platform::WriteNewFile(work + u"old sub/deeper/x.pdf", stale.data(), stale.size()));

    for (auto worker : {SplitWorkerThread, MergeWorkerThread}) {
        testsupport::RecordingOwner owner;
        CSplitMergeJob job;
        CompletionReceiver receiver(job);
        job.m_pNotifyWnd = &receiver;
        job.m_writer.m_pOwner = &owner;
        job.SetSplitSource(scratch.File("missing.pdf"));
        job.m_pMergeList = std::make_shared<const PdfDetailsList>();
        job.SetMergeOutput(scratch.File("merged.pdf"));
        job.m_writer.m_bContinue = true;
        worker(&job);
        EXPECT_EQ(receiver.calls, 1);
        // rfind with position 0 returns 0 only when the name starts with "left over".
        for (const auto& name : receiver.workFiles) EXPECT_NE(name.rfind("left over", 0), 0u) << name;
        for (const auto& name : receiver.workFiles) EXPECT_NE(name, "old sub");
        // The stale file is planted again so that the merge worker also starts with a non-empty
        // folder.
        ASSERT_TRUE(platform::CreateFolderPath(work));
        ASSERT_TRUE(platform::WriteNewFile(work + u"left over 1.pdf", stale.data(), stale.size()));
    }
    std::filesystem::remove_all(platform::ToPath(work));
}

TEST(SplitMergeJob, EmptyingTheWorkFolderNeverFollowsALink) {
    testsupport::ScratchFolder scratch;
    const std::u16string work = GetWorkFolderPath();
    std::filesystem::remove_all(platform::ToPath(work));
    const std::string kept = "kept";
    ASSERT_TRUE(platform::WriteNewFile(scratch.File("elsewhere.pdf"), kept.data(), kept.size()));
    // The work path ends in a separator, which is dropped so the folder itself becomes a symlink
    // into the scratch folder. Emptying the work folder must leave elsewhere.pdf in place.
    std::u16string link = work;
    link.pop_back();
    std::filesystem::create_directory_symlink(scratch.Path(), platform::ToPath(link));

    testsupport::RecordingOwner owner;
    CSplitMergeJob job;
    CompletionReceiver receiver(job);
    job.m_pNotifyWnd = &receiver;
    job.m_writer.m_pOwner = &owner;
    job.SetSplitSource(scratch.File("missing.pdf"));
    SplitWorkerThread(&job);
    EXPECT_EQ(receiver.calls, 1);
    EXPECT_TRUE(platform::FileExists(scratch.File("elsewhere.pdf")));
    // Only the link is removed, not the folder it points to.
    std::filesystem::remove(platform::ToPath(link));
}

TEST(SplitMergeJob, WorkFolderLivesInTheProgramsTemporaryFolder) {
    const std::u16string work = GetWorkFolderPath();
    // The work folder is a fixed subfolder of the temporary folder, ending in a separator.
    EXPECT_EQ(work, platform::GetTempFolderPath() + u"BrevantTemp/");
}

}  // namespace
