// Records and enumerations that the engine shares with the wizard.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// How a split job cuts the source into parts.
enum SplitMode : int32_t {
    SPLIT_BY_PAGE_COUNT = 0,
    SPLIT_BY_RANGE = 1,
    SPLIT_EVEN_PAGES = 2,
    SPLIT_ODD_PAGES = 3,
    SPLIT_BY_SIZE = 4,
};

// One trailer of a source.
struct ST_TRAILER {
    int64_t nSize = 0;
    int64_t nPrev = 0;
    int32_t nRoot = 0;
    int32_t nEncrypt = 0;
    int32_t nInfo = 0;
    std::u16string strID;  // the raw text that follows /ID
    int64_t nStartXref = 0;
    bool bEncryptInline = false;  // /Encrypt is a dictionary written in the trailer, not a reference

    bool operator==(const ST_TRAILER& o) const {
        return nSize == o.nSize && nPrev == o.nPrev && nRoot == o.nRoot && nEncrypt == o.nEncrypt &&
               nInfo == o.nInfo && strID == o.strID && nStartXref == o.nStartXref &&
               bEncryptInline == o.bEncryptInline;
    }
};

// One cross-reference entry, page, or output table entry.
struct ST_OBJECT_INFO {
    int32_t nObjectNumber = 0;
    int32_t nGeneration = 0;  // of an in-use entry; 0 for a free one
    int64_t nOffset = 0;      // for a free entry, its next-free field
    bool bFree = false;       // a free cross-reference entry: no object to read
};

// One entry of a merge's renumbering map.
struct ST_CROSS_OBJECT_NUMBER {
    int32_t nOldNumber = 0;
    int32_t nNewNumber = 0;
};

// One keyword of the engine's keyword table: its bytes and their count.
struct ST_KEYWORD {
    std::string pBytes;
    int32_t nLength = 0;
};

// Zero-based page indexes as decimal texts, handed from the jobs to the writer.
using PageIndexList = std::vector<std::u16string>;
