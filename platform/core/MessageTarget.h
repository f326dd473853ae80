// A window-like target of synchronous messages: what a worker thread sends its
// completion to. The wizard's pages implement it on the user-interface thread
// (platform/ui carries the call there); tests implement it directly.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr unsigned kWmUser = 0x0400;

class MessageTarget {
public:
    virtual ~MessageTarget() = default;

    // Runs the target's handler for the message and returns its result only
    // when the handler has returned, whatever thread calls it.
    virtual intptr_t SendMessage(unsigned message, uintptr_t wParam, intptr_t lParam) = 0;
};

}  // namespace platform
