// Range texts of a merge row into merge entries, for a file of ten pages and a few other counts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Text.h"
#include "wizard/MergeRangeExpansion.h"

namespace {

const std::u16string kAll = kAllPagesEntryText;

std::vector<std::u16string> Expand(const std::u16string& range, const std::u16string& pages = u"10") {
    PdfDetailsList entries;
    ExpandMergeRange(entries, u"a.pdf", pages, u"/in/", range);
    std::vector<std::u16string> texts;
    for (const ST_PDF_DETAILS& e : entries) {
        EXPECT_EQ(e.strFileName, u"a.pdf");
        EXPECT_EQ(e.strFolder, u"/in/");
        texts.push_back(e.strPageText);
    }
    return texts;
}

std::vector<std::u16string> Numbers(int from, int to) {
    std::vector<std::u16string> texts;
    for (int p = from; p <= to; ++p) texts.push_back(platform::ToText(p));
    return texts;
}

struct Case {
    std::u16string range;
    std::vector<std::u16string> expected;
};

TEST(MergeRangeExpansion, TableForTenPages) {
    const std::vector<Case> cases = {
        {u"", {u"0"}},
        {u"1-10", {kAll}},
        {u"2", {u"2"}},
        {u"2, 7", {u"2", u" 7"}},
        {u"1-3,5", {u"1", u"2", u"3", u"5"}},
        {u"-4", {u"1", u"2", u"3", u"4"}},
        {u"0-2", {u"1", u"2"}},
        {u"00-2", {u"0", u"1", u"2"}},
        {u"5-20", Numbers(5, 10)},
        {u"2-2147483647", Numbers(2, 10)},
        {u"2-99999999999999999999", Numbers(2, 10)},
        {u"3-", {}},
        {u"3-5-7", {u"3", u"4", u"5"}},
        // A token wholly past the end stays as typed: the merge names it as
        // left out. A span that only reaches past the end is cut.
        {u"11", {u"11"}},
        {u"15,2", {u"15", u"2"}},
        {u"15-20,2", {u"15-20", u"2"}},
        {u"2,20-15", {u"2", u"20-15"}},
        {u"abc", {kAll}},
        {u"2.5", {kAll}},
        {u"abc,2", {u"abc", u"2"}},
        {u"12abc,2", {u"12abc", u"2"}},
        {u"0,3", {u"0", u"3"}},
        {u"1,,3", {u"1", u"", u"3"}},
        {u",3", {u"", u"3"}},
        {u"2,3,", {u"2", u"3"}},
        {u"3,1,3", {u"3", u"1", u"3"}},
        {u"7-3", {}},
        {u"2-4,3-5", {u"2", u"3", u"4", u"3", u"4", u"5"}},
        // A last token of digits and characters outside the set is taken as typed.
        {u"4\\", {u"4\\"}},
        {u"-0", {}},
        // Texts that select every page are the whole file.
        {u"-10", {kAll}},
        {u"0-10", {kAll}},
        {u"1-12", {kAll}},
        {u" 1-2147483647", {kAll}},
        {u"01-10", {kAll}},
        // ... but not with a comma, a later start, or a start that reads 0.
        {u"1-10,", Numbers(1, 10)},
        {u"2-10", Numbers(2, 10)},
        {u"00-10", [] {
             auto t = Numbers(1, 10);
             t.insert(t.begin(), u"0");
             return t;
         }()},
        {u"1-9", Numbers(1, 9)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Expand(c.range), c.expected) << platform::ToUtf8(c.range);
}

TEST(MergeRangeExpansion, DefaultTextsStandForTheWholeFile) {
    EXPECT_EQ(DefaultMergeRange(1), u"1");
    EXPECT_EQ(DefaultMergeRange(12), u"1-12");
    EXPECT_EQ(Expand(u"1", u"1"), std::vector<std::u16string>{kAll});
    EXPECT_EQ(Expand(u"1-12", u"12"), std::vector<std::u16string>{kAll});
    // "1" of a longer file is page 1 alone.
    EXPECT_EQ(Expand(u"1", u"12"), std::vector<std::u16string>{u"1"});
}

TEST(MergeRangeExpansion, SpanPartOfAnyLengthIsReadWhole) {
    // A part longer than any fixed buffer: leading blanks, then the number.
    const std::u16string longStart = std::u16string(70000, u' ') + u"3";
    EXPECT_EQ(Expand(longStart + u"-4"), (std::vector<std::u16string>{u"3", u"4"}));
    const std::u16string longEnd = u"8-" + std::u16string(70000, u'0') + u"9";
    EXPECT_EQ(Expand(longEnd), (std::vector<std::u16string>{u"8", u"9"}));
}

TEST(MergeRangeExpansion, ForbiddenCharacterSet) {
    const std::u16string forbidden =
        u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ!@#$%^&*()_+|=-~`/?><,.'\";:";
    ASSERT_EQ(forbidden.size(), 79u);
    for (char16_t c : forbidden) EXPECT_TRUE(HasInvalidRangeChars(std::u16string(1, c))) << char(c);
    for (char16_t c = 0; c < 0x80; ++c) {
        if (forbidden.find(c) == std::u16string::npos) {
            EXPECT_FALSE(HasInvalidRangeChars(std::u16string(1, c))) << int(c);
        }
    }
    EXPECT_FALSE(HasInvalidRangeChars(u"12 3\\{}[]\u00e9\u4e2d"));
    EXPECT_TRUE(HasInvalidRangeChars(u"12x"));
}

}  // namespace
