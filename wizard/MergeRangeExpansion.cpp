// ExpandMergeRange, ExpandMergeSpan, HasInvalidRangeChars: a Range text into merge entries.
#include "wizard/MergeRangeExpansion.h"

#include <algorithm>
#include <type_traits>
#include <string_view>

#include "platform/core/Text.h"
#include "wizard/PageTextRules.h"

namespace {

// A span part is read through its bytes (the low byte of each unit), as the
// page list readers of the job do.
int32_t LeadingNumberOfBytes(const std::u16string& part) {
    const std::string bytes = platform::NarrowToBytes(part);
    return platform::ReadInt32(std::string_view(bytes));
}

// The start of a span: an empty part and the text "0" stand for page 1.
int32_t SpanStart(const std::u16string& startPart) {
    if (startPart.empty() || startPart == u"0") return 1;
    return LeadingNumberOfBytes(startPart);
}

void Append(PdfDetailsList& entries, const std::u16string& fileName, const std::u16string& folder,
            std::u16string pageText) {
    entries.push_back(ST_PDF_DETAILS{fileName, folder, std::move(pageText)});
}

}  // namespace

bool HasInvalidRangeChars(const std::u16string& token) {
    return std::any_of(token.begin(), token.end(),
                       [](char16_t c) { return kPageCountForbiddenChars.find(c) != std::u16string_view::npos; });
}

std::u16string DefaultMergeRange(int32_t pageCount) {
    return pageCount == 1 ? std::u16string(u"1") : platform::FormatText(u"1-%d", {pageCount});
}

bool RangeMeansWholeFile(const std::u16string& rangeText, int32_t pageCount) {
    if (rangeText == DefaultMergeRange(pageCount)) return true;
    if (rangeText.find(u',') != std::u16string::npos) return false;
    const size_t hyphen = rangeText.find(u'-');
    if (hyphen == std::u16string::npos) return false;
    return SpanStart(rangeText.substr(0, hyphen)) == 1 && LeadingNumberOfBytes(rangeText.substr(hyphen + 1)) >= pageCount;
}

void ExpandMergeSpan(PdfDetailsList& entries, const std::u16string& fileName, const std::u16string& pagesText,
                     const std::u16string& folder, const std::u16string& token) {
    const int64_t pageCount = platform::ReadInt32(pagesText);
    const size_t hyphen = token.find(u'-');
    if (hyphen == std::u16string::npos) return;
    const int64_t start = SpanStart(token.substr(0, hyphen));
    // A span that starts past the file's end selects none of its pages: it
    // stays one entry, which the merge names as left out.
    if (start > pageCount) {
        Append(entries, fileName, folder, token);
        return;
    }
    // Pages above the count give nothing, so an end far beyond it costs no more.
    const int64_t end = std::min<int64_t>(LeadingNumberOfBytes(token.substr(hyphen + 1)), pageCount);
    for (int64_t page = start; page <= end; ++page) Append(entries, fileName, folder, platform::ToText(page));
}

void ExpandMergeRange(PdfDetailsList& entries, const std::u16string& fileName, const std::u16string& pagesText,
                      const std::u16string& folder, const std::u16string& rangeText) {
    if (rangeText.empty()) {
        Append(entries, fileName, folder, u"0");
        return;
    }
    const int32_t pageCount = platform::ReadInt32(pagesText);
    if (RangeMeansWholeFile(rangeText, pageCount)) {
        Append(entries, fileName, folder, kAllPagesEntryText);
        return;
    }
    size_t begin = 0;
    for (size_t comma = rangeText.find(u','); comma != std::u16string::npos; comma = rangeText.find(u',', begin)) {
        const std::u16string token = rangeText.substr(begin, comma - begin);
        begin = comma + 1;
        // A token past the file's end is kept as typed: the merge names it
        // as left out, where dropping it would say nothing of it.
        if (token.find(u'-') != std::u16string::npos)
            ExpandMergeSpan(entries, fileName, pagesText, folder, token);
        else
            Append(entries, fileName, folder, token);
    }
    const std::u16string last = rangeText.substr(begin);
    if (last.empty()) return;
    if (last.find(u'-') != std::u16string::npos)
        ExpandMergeSpan(entries, fileName, pagesText, folder, last);
    else if (HasInvalidRangeChars(last))
        Append(entries, fileName, folder, kAllPagesEntryText);
    else
        Append(entries, fileName, folder, last);
}
