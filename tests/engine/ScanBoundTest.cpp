// The reference search behind "/Parent" keys tests each byte of a chunk a
// bounded number of times, however many keys there are: a page with
// thousands of "/Parent" keys and no reference after them cost minutes.
#include <gtest/gtest.h>

#include <string>

#include "engine/NextKeywordSearch.h"

namespace {

// Runs the questions a scan asks: the next "0 R" after each "/Parent" of the
// text, in order; returns the answers and counts the positions tested.
std::vector<int32_t> AskAfterEachParent(const std::string& text, long long& tests) {
    NextKeywordSearch search;
    search.Reset();
    std::vector<int32_t> answers;
    const int32_t end = static_cast<int32_t>(text.size()) - 2;
    for (size_t p = text.find("/Parent"); p != std::string::npos; p = text.find("/Parent", p + 1)) {
        auto byteAt = [&](int32_t q) { return text[static_cast<size_t>(q)]; };
        answers.push_back(search.Find(static_cast<int32_t>(p) + 7, end, '0', byteAt, [&](int32_t q) {
            ++tests;
            return text.compare(static_cast<size_t>(q), 3, "0 R") == 0;
        }));
    }
    return answers;
}

}  // namespace

TEST(ScanBoundTest, EachByteIsTestedOnceForAnyNumberOfParentKeys) {
    std::string keys;
    for (int i = 0; i < 8000; ++i) keys += "/Parent ";
    for (const std::string& tail : {std::string(">> endobj"), std::string("/Parent 2 0 R /Contents 3 0 R >> endobj")}) {
        SCOPED_TRACE(tail);
        const std::string text = "<< /Type /Page " + keys + tail;
        long long tests = 0;
        std::vector<int32_t> answers = AskAfterEachParent(text, tests);
        EXPECT_LE(tests, static_cast<long long>(text.size()));
        const size_t ref = text.find("0 R");
        for (int32_t answer : answers) {
            if (ref == std::string::npos) EXPECT_EQ(answer, -1);
            else EXPECT_EQ(answer, static_cast<int32_t>(ref));
        }
    }
}

// The answers are those of a search from each position: one that lies behind
// the position is not given again, a new end starts afresh, and Reset forgets.
TEST(ScanBoundTest, AnswersAreThoseOfAFreshSearch) {
    const std::string text = "/Parent 1 0 R /Parent /Parent 5 0 R /Parent";
    auto matches = [&](int32_t q) { return text.compare(static_cast<size_t>(q), 3, "0 R") == 0; };
    auto byteAt = [&](int32_t q) { return text[static_cast<size_t>(q)]; };
    const int32_t end = static_cast<int32_t>(text.size()) - 2;
    NextKeywordSearch search;
    search.Reset();
    EXPECT_EQ(search.Find(7, end, '0', byteAt, matches), 10);
    EXPECT_EQ(search.Find(10, end, '0', byteAt, matches), 10);
    EXPECT_EQ(search.Find(21, end, '0', byteAt, matches), 32);
    EXPECT_EQ(search.Find(29, end, '0', byteAt, matches), 32);
    EXPECT_EQ(search.Find(43, end, '0', byteAt, matches), -1);
    EXPECT_EQ(search.Find(29, 30, '0', byteAt, matches), -1);  // another end
    search.Reset();
    EXPECT_EQ(search.Find(0, end, '0', byteAt, matches), 10);
}

// A reference written inside a string or a comment is not the one that
// follows a key: "(1 0 R)", "<1 0 R>" hold none, nor does a comment.
TEST(ScanBoundTest, ReferencesInsideStringsAndCommentsAreNotFound) {
    const std::string text = "/Parent (a \\) (1 0 R)) <2 0 R> % 3 0 R\n 4 0 R";
    auto matches = [&](int32_t q) { return text.compare(static_cast<size_t>(q), 3, "0 R") == 0; };
    auto byteAt = [&](int32_t q) { return text[static_cast<size_t>(q)]; };
    NextKeywordSearch search;
    search.Reset();
    EXPECT_EQ(search.Find(7, static_cast<int32_t>(text.size()) - 2, '0', byteAt, matches),
              static_cast<int32_t>(text.find("4 0 R") + 2));
}
