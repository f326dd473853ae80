// Finding objects by their own headers in one pass over the source: what the
// reader falls back on when a cross-reference entry sends an object to a
// place where its header is not.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>

#include "platform/core/Files.h"

// Where an object's header "N G obj" stands in the source, and its generation.
struct FoundObjectHeader {
    int64_t offset = 0;
    int32_t generation = 0;
};

// The headers of the first `length` bytes of the file, by object number, of
// the numbers that isWanted accepts (those the tables list: what the scan keeps
// is bounded by them, not by the file). A header counts where it begins a
// line (white space before it at most). Stream data, from a "stream" keyword
// up to the next "endstream", are passed over, so that an embedded file's
// bytes name nothing; so are strings and comments up to the next line that
// begins with a header. "stream" counts as a whole token only: a name such as
// /stream or /stream1 opens no data. The last header of a number wins, as
// the newest section of an incremental update does. keepGoing is asked
// between blocks of the file: when it says no, the scan ends and returns false.
bool ScanObjectHeaders(const platform::ReadOnlyFile& file, int64_t length, const std::function<bool()>& keepGoing,
                       const std::function<bool(int32_t)>& isWanted,
                       std::unordered_map<int32_t, FoundObjectHeader>& headers);
