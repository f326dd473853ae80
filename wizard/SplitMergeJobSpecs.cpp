// CSplitMergeJob: the page texts of a split's parts and their expansion into page indexes.
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/core/Text.h"
#include "wizard/SplitMergeJob.h"

namespace {

std::u16string PartText(int64_t first, int64_t last) {
    if (first < last) return platform::FormatText(u"%d-%d", {first, last});
    return platform::ToText(first);
}

// The 1-based pages first to last that one token of a page text names in a
// source of pageCount pages: a range, or a single page; none when first is
// past last (a range written downwards, or one that starts past the end).
struct PageSpan {
    int64_t first;
    int64_t last;
};

PageSpan TokenPages(std::u16string_view token, int32_t pageCount) {
    const size_t hyphen = token.find(u'-');
    if (hyphen != std::u16string_view::npos) {
        int64_t first = platform::ReadInt32(token.substr(0, hyphen));
        int64_t last = platform::ReadInt32(token.substr(hyphen + 1));
        if (first < 1) first = 1;
        if (last > pageCount) last = pageCount;
        return {first, last};
    }
    int64_t page = platform::ReadInt32(token);
    if (page < 1) page = 1;
    if (page > pageCount) page = pageCount;
    return {page, page};
}

// Calls take(token) for each token of a page text, in order: the texts
// between commas; the text after the last comma counts only when there is
// some, and a text without a comma is one token even when it is empty.
template <typename Take>
void ForEachToken(std::u16string_view pageSpec, Take take) {
    size_t start = 0;
    for (size_t comma = pageSpec.find(u','); comma != std::u16string_view::npos; comma = pageSpec.find(u',', start)) {
        take(pageSpec.substr(start, comma - start));
        start = comma + 1;
    }
    if (start == 0 || start < pageSpec.size()) take(pageSpec.substr(start));
}

// True when the page text names at least one page of the source.
bool NamesAnyPage(std::u16string_view pageSpec, int32_t pageCount) {
    bool any = false;
    ForEachToken(pageSpec, [&](std::u16string_view token) {
        const PageSpan span = TokenPages(token, pageCount);
        if (span.first <= span.last) any = true;
    });
    return any;
}

// The page numbers from first to count in steps of two, joined by commas.
std::u16string EveryOtherPage(int32_t first, int32_t count) {
    std::u16string text;
    for (int64_t page = first; page <= count; page += 2) {
        if (!text.empty()) text += u',';
        text += platform::ToText(page);
    }
    return text;
}

}  // namespace

void CSplitMergeJob::BuildSplitSpecs(std::vector<std::u16string>& specs, int32_t pageCount) const {
    switch (m_nSplitMode) {
    case SPLIT_BY_PAGE_COUNT: {
        // The options page refuses a count below 1; should one arrive all the
        // same, it makes no part rather than a division by zero.
        const int32_t perPart = platform::ReadInt32(m_strPagesPerFile);
        if (perPart < 1 || pageCount < 1) return;
        const int64_t wholeParts = pageCount / perPart;
        const int64_t rest = pageCount % perPart;
        for (int64_t k = 0; k < wholeParts; ++k) {
            const int64_t first = k * perPart + 1;
            specs.push_back(PartText(first, first + perPart - 1));
        }
        if (rest > 0) specs.push_back(PartText(wholeParts * perPart + 1, pageCount));
        return;
    }
    case SPLIT_BY_RANGE: {
        // Each group ends with ';'; text after the last one is not a group. A
        // group that starts past the last page, or whose pages come to none
        // ("5-3"), is left out before the parts are numbered.
        size_t start = 0;
        for (size_t semicolon = m_strPageRange.find(u';'); semicolon != std::u16string::npos;
             semicolon = m_strPageRange.find(u';', start)) {
            std::u16string group = m_strPageRange.substr(start, semicolon - start);
            start = semicolon + 1;
            if (platform::ReadInt32(group) > pageCount || !NamesAnyPage(group, pageCount)) continue;
            specs.push_back(std::move(group));
        }
        return;
    }
    case SPLIT_EVEN_PAGES:
        // A source of one page has no even page: no part, rather than an
        // empty text that would read as page 1.
        if (pageCount >= 2) specs.push_back(EveryOtherPage(2, pageCount));
        return;
    case SPLIT_ODD_PAGES:
        specs.push_back(EveryOtherPage(1, pageCount));
        return;
    default:
        // A size split is built by the worker from one page per part.
        return;
    }
}

int64_t CSplitMergeJob::CountSplitParts(int32_t pageCount) const {
    if (pageCount < 1) return 0;
    // A size split makes at most one part per page.
    if (m_nSplitMode == SPLIT_BY_SIZE) return pageCount;
    std::vector<std::u16string> specs;
    BuildSplitSpecs(specs, pageCount);
    return static_cast<int64_t>(specs.size());
}

void CSplitMergeJob::ExpandPageSpec(const std::u16string& pageSpec, PageIndexList& pages) const {
    ForEachToken(pageSpec, [&](std::u16string_view token) { ExpandPageToken(std::u16string(token), pages); });
}

void CSplitMergeJob::ExpandPageToken(const std::u16string& token, PageIndexList& pages) const {
    const PageSpan span = TokenPages(token, m_nPageCount);
    for (int64_t page = span.first; page <= span.last; ++page) pages.push_back(platform::ToText(page - 1));
}
