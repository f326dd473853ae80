// The page texts of a split's parts and their expansion into page indexes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Text.h"
#include "wizard/SplitMergeJob.h"

namespace {

std::vector<std::string> Utf8(const std::vector<std::u16string>& texts) {
    std::vector<std::string> out;
    for (const auto& t : texts) out.push_back(platform::ToUtf8(t));
    return out;
}

struct SpecsCase {
    SplitMode mode;
    int pageCount;
    const char16_t* parameter;
    std::vector<std::string> specs;
};

class BuildSplitSpecsTest : public testing::TestWithParam<SpecsCase> {};

// The parameter reaches the per-file argument only in page-count splits and the range argument
// only in range splits; the other argument gets an empty text, so the nullptr parameters of the
// other modes are never passed on.
TEST_P(BuildSplitSpecsTest, GivesThePartsOfTheMode) {
    const SpecsCase& c = GetParam();
    CSplitMergeJob job;
    job.SetSplitOptions(c.mode, c.mode == SPLIT_BY_PAGE_COUNT ? c.parameter : u"",
                        c.mode == SPLIT_BY_RANGE ? c.parameter : u"", 0);
    job.m_nPageCount = c.pageCount;
    std::vector<std::u16string> specs;
    job.BuildSplitSpecs(specs, c.pageCount);
    EXPECT_EQ(Utf8(specs), c.specs);
}

// With 10 pages and 3 per part the parts are 1-3, 4-6, 7-9 and 10, so the last part takes what
// remains. Range groups are kept as typed, spaces and empty groups included. A group is dropped
// when none of its pages falls inside the source, as "12-14" of 10 does. Text after the last
// semicolon is not taken, so "2;4" gives only "2". The empty group survives because an empty spec
// expands to index 0.
INSTANTIATE_TEST_SUITE_P(
    Modes, BuildSplitSpecsTest,
    testing::Values(
        SpecsCase{SPLIT_BY_PAGE_COUNT, 10, u"3", {"1-3", "4-6", "7-9", "10"}},
        SpecsCase{SPLIT_BY_PAGE_COUNT, 9, u"3", {"1-3", "4-6", "7-9"}},
        SpecsCase{SPLIT_BY_PAGE_COUNT, 2, u"5", {"1-2"}},
        SpecsCase{SPLIT_BY_PAGE_COUNT, 4, u"1", {"1", "2", "3", "4"}},
        SpecsCase{SPLIT_BY_PAGE_COUNT, 1, u"1", {"1"}},
        SpecsCase{SPLIT_BY_PAGE_COUNT, 5, u" 2x", {"1-2", "3-4", "5"}},
        // A count below 1 is refused by the options page; here it makes no part.
        SpecsCase{SPLIT_BY_PAGE_COUNT, 5, u"0", {}},
        SpecsCase{SPLIT_BY_PAGE_COUNT, 5, u"", {}},
        SpecsCase{SPLIT_BY_PAGE_COUNT, 5, u"-3", {}},
        // Numbers beyond 32 bits are held at the largest, never wrapped.
        SpecsCase{SPLIT_BY_PAGE_COUNT, 5, u"4294967297", {"1-5"}},
        SpecsCase{SPLIT_BY_RANGE, 10, u"4294967298;3;-4294967295;", {"3", "-4294967295"}},
        SpecsCase{SPLIT_BY_RANGE, 8, u"1-3;5;7,9;", {"1-3", "5", "7,9"}},
        SpecsCase{SPLIT_BY_RANGE, 10, u"12-14;2;", {"2"}},
        SpecsCase{SPLIT_BY_RANGE, 10, u"2;4", {"2"}},
        SpecsCase{SPLIT_BY_RANGE, 10, u"11;12-13;", {}},
        SpecsCase{SPLIT_BY_RANGE, 10, u" 3 - 5 ;;9-40;", {" 3 - 5 ", "", "9-40"}},
        SpecsCase{SPLIT_BY_RANGE, 10, u"10;", {"10"}},
        SpecsCase{SPLIT_BY_RANGE, 10, u"", {}},
        // Groups whose pages come to none are left out as well.
        SpecsCase{SPLIT_BY_RANGE, 10, u"5-3;2;-0;9-4,;", {"2"}},
        SpecsCase{SPLIT_BY_RANGE, 10, u"5-3,,;5-3,7;", {"5-3,,", "5-3,7"}},
        SpecsCase{SPLIT_EVEN_PAGES, 7, nullptr, {"2,4,6"}},
        // A source of one page has no even page, so no part.
        SpecsCase{SPLIT_EVEN_PAGES, 1, nullptr, {}},
        SpecsCase{SPLIT_EVEN_PAGES, 2, nullptr, {"2"}},
        SpecsCase{SPLIT_ODD_PAGES, 7, nullptr, {"1,3,5,7"}},
        SpecsCase{SPLIT_ODD_PAGES, 1, nullptr, {"1"}},
        SpecsCase{SPLIT_BY_SIZE, 7, nullptr, {}},
        SpecsCase{static_cast<SplitMode>(9), 7, nullptr, {}}));

// A page spec and the zero-based indexes it should add after the entry already in the list.
struct ExpandCase {
    const char16_t* pageSpec;
    std::vector<std::string> indexes;
};

class ExpandPageSpecTest : public testing::TestWithParam<ExpandCase> {};

TEST_P(ExpandPageSpecTest, GivesZeroBasedIndexesWithinTheSource) {
    CSplitMergeJob job;
    job.m_nPageCount = 10;
    // The list starts non-empty, so the test can show that the expansion appends and keeps the
    // earlier entry.
    PageIndexList pages{u"kept"};  // the expansion appends
    job.ExpandPageSpec(GetParam().pageSpec, pages);
    std::vector<std::string> expected{"kept"};
    expected.insert(expected.end(), GetParam().indexes.begin(), GetParam().indexes.end());
    EXPECT_EQ(Utf8(pages), expected);
}

// Each case runs against ten pages. Pages past the end are held at index 9, so "8-20" gives 7, 8,
// 9 and "15" gives 9. "0", "" and a bare "," each count as page 1. A reversed range such as "5-3"
// gives nothing. "1-3-5" reads only "1-3", and "7a" reads only the leading 7. "-" and "9-" give
// nothing, while "-2" runs from the first page.
INSTANTIATE_TEST_SUITE_P(
    TenPages, ExpandPageSpecTest,
    testing::Values(ExpandCase{u"3", {"2"}}, ExpandCase{u"2-4", {"1", "2", "3"}},
                    ExpandCase{u"2-4,7", {"1", "2", "3", "6"}}, ExpandCase{u"1,1", {"0", "0"}},
                    ExpandCase{u"0-2", {"0", "1"}}, ExpandCase{u"-2", {"0", "1"}}, ExpandCase{u"5-3", {}},
                    ExpandCase{u"8-20", {"7", "8", "9"}}, ExpandCase{u"15", {"9"}}, ExpandCase{u"0", {"0"}},
                    ExpandCase{u"", {"0"}}, ExpandCase{u"1,,3", {"0", "0", "2"}}, ExpandCase{u",3", {"0", "2"}},
                    ExpandCase{u"2,4,6,", {"1", "3", "5"}}, ExpandCase{u"1-3-5", {"0", "1", "2"}},
                    ExpandCase{u"7a", {"6"}}, ExpandCase{u" 7", {"6"}}, ExpandCase{u"-", {}},
                    ExpandCase{u"9-", {}}, ExpandCase{u"3-2147483647", {"2", "3", "4", "5", "6", "7", "8", "9"}},
                    ExpandCase{u"99999999999", {"9"}}, ExpandCase{u"4294967297", {"9"}},
                    ExpandCase{u"-4294967295", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
                    ExpandCase{u"4294967296-4294967298", {}},
                    ExpandCase{u",", {"0"}}));

// A single token is expanded with no splitting at commas, and each call appends to the same list.
// Here "4-5" adds indexes 3 and 4, and "12" is held at index 9.
TEST(SplitSpecs, ExpandPageTokenTakesOneTokenWhole) {
    CSplitMergeJob job;
    job.m_nPageCount = 10;
    PageIndexList pages;
    job.ExpandPageToken(u"4-5", pages);
    job.ExpandPageToken(u"12", pages);
    EXPECT_EQ(Utf8(pages), (std::vector<std::string>{"3", "4", "9"}));
}

}  // namespace
