// One entry of a merge: a source file and the page (or the whole file) to
// take from it, as the merge pages build them and the merge worker reads them.
#pragma once

#include <string>
#include <vector>

struct ST_PDF_DETAILS {
    std::u16string strFileName;  // the file's name without its folder
    std::u16string strFolder;    // the file's folder, ending in a path separator
    std::u16string strPageText;  // one 1-based page number, or the whole-file text
};

// The merge entries in merge order.
using PdfDetailsList = std::vector<ST_PDF_DETAILS>;

// The page text that stands for every page of a file (compared without regard
// to case, so the merge order page's capitalised form matches too).
inline constexpr char16_t kWholeFilePageText[] = u"All pages (Range not specified)";
