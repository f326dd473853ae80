// Scripted desktop services for the wizard's tests: message boxes, file and
// folder dialogs answer from a script, and every call is recorded (opening a
// target included, which never starts a program).
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/UiServices.h"

class ScriptedUiServices : public platform::UiServices {
public:
    struct Call {
        std::string kind;       // "message", "end" (of a message box), "open", "save", "folder", "launch"
        std::u16string text;    // message text, dialog title or target
        unsigned flags = 0;     // message flags or show command
        std::u16string caption; // the application name at the time of the call
    };

    ScriptedUiServices() { platform::SetServices(this); }
    ~ScriptedUiServices() override { platform::SetServices(nullptr); }

    // Answers of the next message boxes, in order; unscripted boxes answer
    // IDOK or defaultYesNo.
    std::deque<int> answers;
    int defaultYesNo = platform::IDYES;
    std::deque<std::vector<std::u16string>> openAnswers;  // empty list: Cancel
    std::deque<std::u16string> saveAnswers;                // empty: Cancel
    std::deque<std::u16string> folderAnswers;              // empty: Cancel
    bool launchSucceeds = true;
    std::u16string launchFailure = u"No program could open it.";  // the reason of a launch that fails
    std::vector<Call> calls;
    // Runs while the next message box is open, as events do in its own loop.
    std::function<void()> whileMessageOpen;

    int MessageBox(QWidget*, const std::u16string& text, unsigned flags) override {
        calls.push_back({"message", text, flags, platform::GetApplicationName()});
        const bool yesNo = (flags & platform::kMessageBoxButtonsMask) == platform::MB_YESNO;
        m_open.push_back({text, false});
        if (whileMessageOpen) std::exchange(whileMessageOpen, nullptr)();
        const bool ended = m_open.back().second;
        m_open.pop_back();
        // A box that the program ended was answered by nobody.
        if (ended) return yesNo ? platform::IDNO : platform::IDOK;
        int answer = yesNo ? defaultYesNo : platform::IDOK;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        return answer;
    }
    void EndMessageBox(const std::u16string& text) override {
        calls.push_back({"end", text, 0, platform::GetApplicationName()});
        for (auto& box : m_open)
            if (box.first == text) box.second = true;
    }
    bool GetOpenFileNames(QWidget*, const platform::FileDialogOptions& options,
                          std::vector<std::u16string>& paths) override {
        calls.push_back({"open", options.title, 0, platform::GetApplicationName()});
        paths.clear();
        if (!openAnswers.empty()) {
            paths = openAnswers.front();
            openAnswers.pop_front();
        }
        return !paths.empty();
    }
    bool GetSaveFileName(QWidget*, const platform::FileDialogOptions& options, std::u16string& path) override {
        calls.push_back({"save", options.title, 0, platform::GetApplicationName()});
        path.clear();
        if (!saveAnswers.empty()) {
            path = saveAnswers.front();
            saveAnswers.pop_front();
        }
        return !path.empty();
    }
    bool BrowseForFolder(QWidget*, const std::u16string& title, std::u16string& folder) override {
        calls.push_back({"folder", title, 0, platform::GetApplicationName()});
        folder.clear();
        if (!folderAnswers.empty()) {
            folder = folderAnswers.front();
            folderAnswers.pop_front();
        }
        return !folder.empty();
    }
    using platform::UiServices::OpenWithAssociatedProgram;
    bool OpenWithAssociatedProgram(const std::u16string& target, int showCommand,
                                   platform::OpenFailedHandler failed) override {
        calls.push_back({"launch", target, static_cast<unsigned>(showCommand), platform::GetApplicationName()});
        if (!launchSucceeds && failed) failed(launchFailure);
        return launchSucceeds;
    }

    std::vector<Call> Of(const std::string& kind) const {
        std::vector<Call> result;
        for (const Call& c : calls)
            if (c.kind == kind) result.push_back(c);
        return result;
    }

private:
    std::vector<std::pair<std::u16string, bool>> m_open;  // the boxes open now, and whether ended
};
