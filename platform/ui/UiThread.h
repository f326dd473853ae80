// Calls carried to the user-interface thread. A worker thread that sets a
// control's text, runs a dialog or sends a message waits until the call has
// run on the user-interface thread; called on that thread, the call runs at
// once (no deadlock).
#pragma once

#include <functional>
#include <string>
#include <utility>

class QWidget;

namespace platform {

bool IsUiThread();

// Runs fn on the user-interface thread and returns when it has returned.
void RunOnUiThread(const std::function<void()>& fn);

// The same, returning fn's result.
template <class Fn>
auto CallOnUiThread(Fn&& fn) -> decltype(fn()) {
    using Result = decltype(fn());
    if constexpr (std::is_void_v<Result>) {
        RunOnUiThread(std::function<void()>(std::forward<Fn>(fn)));
    } else {
        Result result{};
        RunOnUiThread([&] { result = fn(); });
        return result;
    }
}

// Queues fn to run on the user-interface thread after the events already
// queued (the order of posting is kept); returns at once.
void PostToUiThread(QWidget* context, const std::function<void()>& fn);

// Sets the text of a control (static, edit, button, group box or window
// caption) from any thread, like a synchronous WM_SETTEXT. The control must
// outlive the call.
void SetWindowText(QWidget* control, const std::u16string& text);
std::u16string GetWindowText(QWidget* control);

}  // namespace platform
