// NextKeywordSearch: where a keyword next starts within one chunk of a scan.
#pragma once

#include <cstdint>

#include "engine/PdfTextSkipper.h"

// Where a keyword next starts, at or after a position and before an end, for
// positions that only move forward within one chunk: the last answer is kept
// while it still lies ahead, so each byte is tested once however many times
// the question is asked (many "/Parent" keys with no reference after them
// would otherwise search the rest of the chunk again each time). A keyword
// written inside a string or a comment is not found: the search starts in
// the syntax (just past a key) and passes over them as TextSkipper does.
class NextKeywordSearch {
public:
    // Forgets the last answer: call for each new chunk.
    void Reset() { m_from = -1; }

    // byteAt(position) gives the byte there; matchesAt(position) tells
    // whether the keyword, whose first byte is `first`, starts there.
    template <typename ByteAt, typename MatchesAt>
    int32_t Find(int32_t from, int32_t end, char first, ByteAt byteAt, MatchesAt matchesAt) {
        if (m_from >= 0 && from >= m_from && end == m_end && (m_found < 0 || m_found >= from)) return m_found;
        m_from = from;
        m_end = end;
        m_found = -1;
        TextSkipper text;
        for (int32_t position = from; position < end; ++position) {
            const char b = byteAt(position);
            if (text.Take(b) && b == first && matchesAt(position)) {
                m_found = position;
                break;
            }
        }
        return m_found;
    }

private:
    int32_t m_from = -1;  // where the last search started; -1 when there is none
    int32_t m_end = 0;
    int32_t m_found = -1;  // its answer: -1 for none before m_end
};
