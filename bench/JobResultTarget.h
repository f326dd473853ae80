// The window that a benchmarked job completes to: it keeps the result text.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/MessageTarget.h"
#include "platform/core/Text.h"
#include "wizard/SplitMergeJob.h"

class ResultTarget : public platform::MessageTarget {
public:
    intptr_t SendMessage(unsigned, uintptr_t wParam, intptr_t) override {
        text = platform::ToUtf8(CompletionText(wParam));
        return 1;
    }
    std::string text;
};
