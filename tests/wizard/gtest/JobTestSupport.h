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
#include "wizard/SplitMergeJob.h"

namespace jobtest {

// Receives the completion message: records it, then moves the work folder's
// files to the destination folder and removes the work folder (unless the
// source's encryption is not supported), as the completion pages do.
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
        if (onCompletion) onCompletion();
        if (CompletionText(wParam) != kUnsupportedEncryptionText && !destinationFolder.empty()) {
            platform::MoveFilesIntoFolder(GetWorkFolderPath(), destinationFolder);
            platform::RemoveFolder(GetWorkFolderPath());
        }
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
    std::function<void(const std::u16string&)> onStatus;
    std::function<void(int)> onTotalPages;
};

// Every page of a PDF file rendered as the rendering checks do (pdftoppm at
// low resolution, grey), one image per page; empty when it cannot be rendered.
std::vector<std::string> RenderPages(const std::string& pdf, const std::string& password = "");
// The same for a source, rendered once per test program.
const std::vector<std::string>& SourceRendering(const std::string& pdf, const std::string& password = "");

std::vector<std::string> Utf8(const std::vector<std::u16string>& texts);

}  // namespace jobtest
