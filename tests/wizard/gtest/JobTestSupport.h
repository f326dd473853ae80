// A completion receiver that finishes a job the way the wizard's pages do, and
// helpers that run a job and collect what a user would see.
#pragma once

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Files.h"
#include "platform/core/Text.h"
#include "tests/support/TestSupport.h"
#include "wizard/JobDelivery.h"
#include "wizard/SplitMergeJob.h"

namespace jobtest {

// Receives the completion message: records it, then delivers the outputs
// (DeliverJobOutputs, moving nothing when the source's encryption is not
// supported), as the completion pages do.
class CompletionReceiver : public platform::MessageTarget {
public:
    explicit CompletionReceiver(CSplitMergeJob& job) : m_job(job) {}

    intptr_t SendMessage(unsigned msg, uintptr_t wParam, intptr_t lParam) override {
        ++calls;
        message = msg;
        secondParameter = lParam;
        text = reinterpret_cast<const char*>(wParam);
        handlerThread = std::this_thread::get_id();
        runningDuringHandler = m_job.IsRunning();
        destinationFolder = m_job.m_writer.GetDestinationFolder();
        workFiles = FilesIn(GetWorkFolderPath());
        if (outputNames != nullptr) namesReported = *outputNames;
        if (onCompletion) onCompletion();
        delivery = DeliverJobOutputs(m_job.m_work, destinationFolder, outputNames,
                                     CompletionText(wParam) != kUnsupportedEncryptionText);
        return 1;
    }

    // File names directly inside a folder, sorted.
    static std::vector<std::string> FilesIn(const std::u16string& folder);

    int calls = 0;
    unsigned message = 0;
    intptr_t secondParameter = -1;
    std::string text;
    std::thread::id handlerThread;
    bool runningDuringHandler = false;
    std::u16string destinationFolder;
    std::vector<std::string> workFiles;  // the work folder when the message came
    // The sheet's list of output names, which the delivery keeps to what
    // arrived (none when not given), the list as the engine reported it, and
    // the delivery's report.
    std::vector<std::u16string>* outputNames = nullptr;
    std::vector<std::u16string> namesReported;
    JobDelivery delivery;
    std::function<void()> onCompletion;

private:
    CSplitMergeJob& m_job;
};

// An owner that can act at a chosen moment of the engine's reporting.
class HookOwner : public testsupport::RecordingOwner {
public:
    void SetProgressStatus(const std::u16string& t) override {
        RecordingOwner::SetProgressStatus(t);
        if (onStatus) onStatus(t);
    }
    void SetTotalPages(int t) override {
        RecordingOwner::SetTotalPages(t);
        if (onTotalPages) onTotalPages(t);
    }
    bool AskPassword(const std::u16string& name, std::u16string& password) override {
        if (onPassword) onPassword();
        return RecordingOwner::AskPassword(name, password);
    }
    std::function<void(const std::u16string&)> onStatus;
    std::function<void(int)> onTotalPages;
    std::function<void()> onPassword;
};

// Every page of a PDF file rendered as the rendering checks do (pdftoppm at
// low resolution, grey), one image per page; empty when it cannot be rendered.
std::vector<std::string> RenderPages(const std::string& pdf, const std::string& password = "");
// The same for a source, rendered once per test program.
const std::vector<std::string>& SourceRendering(const std::string& pdf, const std::string& password = "");

std::vector<std::string> Utf8(const std::vector<std::u16string>& texts);

}  // namespace jobtest
