// The scan that finds objects at their own headers when a table points elsewhere.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/ObjectHeaderScan.h"
#include "platform/core/Text.h"
#include "tests/support/TestSupport.h"

namespace {

std::unordered_map<int32_t, FoundObjectHeader> Scan(const std::string& bytes, bool keepGoing = true,
                                                    const std::function<bool(int32_t)>& wanted = [](int32_t) {
                                                        return true;
                                                    }) {
    testsupport::ScratchFolder dir;
    testsupport::WriteFileBytes(dir.Path() + "/f.pdf", bytes);
    platform::ReadOnlyFile file;
    EXPECT_TRUE(file.Open(dir.File("f.pdf")));
    std::unordered_map<int32_t, FoundObjectHeader> headers;
    EXPECT_EQ(ScanObjectHeaders(file, file.Length(), [&] { return keepGoing; }, wanted, headers), keepGoing);
    return headers;
}

}  // namespace

TEST(ObjectHeaderScanTest, HeadersAtLineStartsCountAndStreamDataAndTextInsideObjectsDoNot) {
    const std::string streamed = "5 0 obj\n<< /Length 40 >>\nstream\n7 0 obj\n(8 0 obj\n9 0 obj\nendstream\nendobj\n";
    const std::string text = "%PDF-1.4\n1 0 obj\n<< /A (x\n) /B 3 0 obj >>\nendobj\n  \t2 1 obj [1]\nendobj\n" +
                             streamed + "4 0 obj\n(open\n6 0 obj\n(x)\nendobj\n1 0 obj\n[2]\nendobj\n";
    const auto headers = Scan(text);
    // 1 twice (the last wins), 2 after blanks with its generation, 5, 4, and 6
    // after a string that does not close; none in the stream data, none in
    // the middle of a line.
    ASSERT_EQ(headers.size(), 5u);
    EXPECT_EQ(headers.at(1).offset, static_cast<int64_t>(text.rfind("1 0 obj")));
    EXPECT_EQ(headers.at(2).offset, static_cast<int64_t>(text.find("2 1 obj")));
    EXPECT_EQ(headers.at(2).generation, 1);
    EXPECT_EQ(headers.at(5).offset, static_cast<int64_t>(text.find("5 0 obj")));
    EXPECT_EQ(headers.at(4).offset, static_cast<int64_t>(text.find("4 0 obj")));
    EXPECT_EQ(headers.at(6).offset, static_cast<int64_t>(text.find("6 0 obj")));
}

TEST(ObjectHeaderScanTest, HeadersAcrossTheSeamOfTwoBlocksAndAnAbort) {
    // A header that begins a few bytes before the end of the scan's first block (1 MiB).
    for (size_t before : {size_t{1}, size_t{4}, size_t{40}}) {
        SCOPED_TRACE(before);
        std::string text = "1 0 obj\n(" + std::string((size_t{1} << 20) - before - 10, 'x') + ")\n";
        const size_t at = text.size();
        text += "12345 0 obj\n[1]\nendobj\n";
        const auto headers = Scan(text);
        ASSERT_EQ(headers.count(12345), 1u);
        EXPECT_EQ(headers.at(12345).offset, static_cast<int64_t>(at));
    }
    EXPECT_TRUE(Scan("1 0 obj\n[1]\nendobj\n", false).empty());
}

// "stream" opens data only as a token of its own: a name that holds it (or
// is it) at the end of a line hides no header after it.
TEST(ObjectHeaderScanTest, StreamNamesOpenNoData) {
    for (const char* name : {"/stream", "/stream1", "/Upstream"}) {
        SCOPED_TRACE(name);
        const std::string text = std::string("1 0 obj\n<< /A ") + name + "\n>>\nendobj\n2 0 obj\n[1]\nendobj\n";
        const auto headers = Scan(text);
        ASSERT_EQ(headers.count(2), 1u);
        EXPECT_EQ(headers.at(2).offset, static_cast<int64_t>(text.find("2 0 obj")));
    }
}

// Only the numbers asked for are kept: many headers of others cost no memory.
TEST(ObjectHeaderScanTest, OnlyWantedNumbersAreKept) {
    std::string text;
    for (int n = 1; n <= 1000; ++n) text += std::to_string(n) + " 0 obj\n[1]\nendobj\n";
    const auto headers = Scan(text, true, [](int32_t n) { return n == 7 || n == 900; });
    EXPECT_EQ(headers.size(), 2u);
    EXPECT_EQ(headers.count(900), 1u);
}
