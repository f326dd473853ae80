// CSplitMergeJob: the page texts of a split's parts and their expansion into page indexes.
#include <cstdint>

#include "platform/core/Text.h"
#include "wizard/SplitMergeJob.h"

namespace {

std::u16string PartText(int64_t first, int64_t last) {
    if (first < last) return platform::FormatText(u"%d-%d", {first, last});
    return platform::ToText(first);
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
        // Each group ends with ';'; text after the last one is not a group.
        size_t start = 0;
        for (size_t semicolon = m_strPageRange.find(u';'); semicolon != std::u16string::npos;
             semicolon = m_strPageRange.find(u';', start)) {
            std::u16string group = m_strPageRange.substr(start, semicolon - start);
            start = semicolon + 1;
            if (platform::ReadInt32(group) > pageCount) continue;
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

void CSplitMergeJob::ExpandPageSpec(const std::u16string& pageSpec, PageIndexList& pages) const {
    size_t start = 0;
    for (size_t comma = pageSpec.find(u','); comma != std::u16string::npos; comma = pageSpec.find(u',', start)) {
        ExpandPageToken(pageSpec.substr(start, comma - start), pages);
        start = comma + 1;
    }
    // The text after the last comma counts only when there is some; a text
    // without a comma is one token even when it is empty.
    if (start == 0 || start < pageSpec.size()) ExpandPageToken(pageSpec.substr(start), pages);
}

void CSplitMergeJob::ExpandPageToken(const std::u16string& token, PageIndexList& pages) const {
    const size_t hyphen = token.find(u'-');
    if (hyphen != std::u16string::npos) {
        int64_t first = platform::ReadInt32(std::u16string_view(token).substr(0, hyphen));
        int64_t last = platform::ReadInt32(std::u16string_view(token).substr(hyphen + 1));
        if (first < 1) first = 1;
        if (last > m_nPageCount) last = m_nPageCount;
        for (int64_t page = first; page <= last; ++page) pages.push_back(platform::ToText(page - 1));
        return;
    }
    int64_t page = platform::ReadInt32(token);
    if (page < 1) page = 1;
    if (page > m_nPageCount) page = m_nPageCount;
    pages.push_back(platform::ToText(page - 1));
}
