// Helpers of the job tests.
#include "tests/wizard/gtest/JobTestSupport.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <utility>

namespace jobtest {

// An empty folder text gives an empty list. Because the error_code form of the iterator is used, a
// missing or unreadable folder ends the listing instead of throwing. Subfolder names are listed as
// well as file names. Sorting makes the result independent of the order the directory hands back.
std::vector<std::string> CompletionReceiver::FilesIn(const std::u16string& folder) {
    std::vector<std::string> names;
    if (folder.empty()) return names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(platform::ToPath(folder), error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

// Wraps a text in single quotes for the shell. Each embedded quote becomes '\'' (close, escaped
// quote, reopen), so it's turns into 'it'\''s'.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

}  // namespace

// Images are written into a fresh scratch folder under the prefix "p". The -upw option is added
// only for a non-empty password. A nonzero exit gives an empty list, which the page-count check in
// ExpectOutput then reports.
std::vector<std::string> RenderPages(const std::string& pdf, const std::string& password) {
    testsupport::ScratchFolder folder;
    const std::string pw = password.empty() ? "" : " -upw " + Quote(password);
    std::vector<std::string> pages;
    if (testsupport::RunCommand("pdftoppm -r 30 -gray" + pw + " " + Quote(pdf) + " " + Quote(folder.Path() + "/p")) != 0)
        return pages;
    // pdftoppm pads the page numbers to one width, so the names sort in page order.
    for (const auto& name : CompletionReceiver::FilesIn(folder.Path16()))
        pages.push_back(testsupport::ReadFileBytes(folder.Path() + "/" + name));
    return pages;
}

// The static map lives for the whole test program, and a failed rendering is kept as an empty list
// too. The returned reference stays valid because later emplace calls on a std::map do not move
// existing nodes.
const std::vector<std::string>& SourceRendering(const std::string& pdf, const std::string& password) {
    static std::map<std::pair<std::string, std::string>, std::vector<std::string>> cache;
    auto key = std::make_pair(pdf, password);
    auto found = cache.find(key);
    if (found == cache.end()) found = cache.emplace(key, RenderPages(pdf, password)).first;
    return found->second;
}

std::vector<std::string> Utf8(const std::vector<std::u16string>& texts) {
    std::vector<std::string> out;
    for (const auto& t : texts) out.push_back(platform::ToUtf8(t));
    return out;
}

}  // namespace jobtest
