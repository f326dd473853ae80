// The expansion of one merge row's Range text into merge entries: one entry
// per page that the text selects, or one entry that stands for the whole file.
// Standard C++ only; the merge files page runs it on Next.
#pragma once

#include <cstdint>
#include <string>

#include "wizard/PdfDetails.h"

// The page text of a whole-file entry as the expansion writes it and the
// merge order page shows it.
inline constexpr char16_t kAllPagesEntryText[] = u"All Pages (Range not specified)";

// Appends the entries of one row (file name, page count text, folder ending in
// a separator, Range text) to entries. A token past the file's end stays an
// entry as typed, which the merge leaves out and names; a span that reaches
// past the end is cut at the last page. Nothing is ever refused.
void ExpandMergeRange(PdfDetailsList& entries, const std::u16string& fileName, const std::u16string& pagesText,
                      const std::u16string& folder, const std::u16string& rangeText);

// Appends the pages of one token that holds a hyphen: from its start to its
// end, none above the page count; a token whose start lies past the page
// count is appended whole, as typed.
void ExpandMergeSpan(PdfDetailsList& entries, const std::u16string& fileName, const std::u16string& pagesText,
                     const std::u16string& folder, const std::u16string& token);

// True when a character of the token is a letter or one of the punctuation
// characters that no page list may hold.
bool HasInvalidRangeChars(const std::u16string& token);

// True when the Range text selects every page of a file of pageCount pages as
// one span from page 1 to the last page or beyond ("1-12", "-12", "0-99"),
// or is the single page of a one-page file ("1").
bool RangeMeansWholeFile(const std::u16string& rangeText, int32_t pageCount);

// The Range text that a new row of a readable file gets: "1-N", or "1" for a
// file of one page.
std::u16string DefaultMergeRange(int32_t pageCount);
