// Helpers of the job tests.
#include "tests/wizard/gtest/JobTestSupport.h"

#include <algorithm>
#include <filesystem>

namespace jobtest {

std::vector<std::string> CompletionReceiver::FilesIn(const std::u16string& folder) {
    std::vector<std::string> names;
    if (folder.empty()) return names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(platform::ToPath(folder), error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> Utf8(const std::vector<std::u16string>& texts) {
    std::vector<std::string> out;
    for (const auto& t : texts) out.push_back(platform::ToUtf8(t));
    return out;
}

}  // namespace jobtest
