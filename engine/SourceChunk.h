// SourceChunk: one chunk of the source (at most kWindowSize bytes from an
// offset). When the source is mapped into memory the chunk is a view of the
// mapped bytes; otherwise its bytes are read as the scan reaches them, so that
// a small object costs a small read. Either way every caller sees exactly the
// bytes, and the length, that reading the whole chunk at once would give.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/core/Files.h"

class SourceChunk {
public:
    explicit SourceChunk(const platform::ReadOnlyFile& file) : m_file(file) {}

    // Starts the chunk of `length` bytes at `offset`; nothing is read yet.
    void Reset(int64_t offset, int32_t length) {
        m_offset = offset;
        m_length = std::max<int32_t>(length, 0);
        m_valid = 0;
        // A view needs the whole chunk inside the mapped file.
        m_view = m_length > 0 && offset + m_length <= m_file.Length() ? m_file.View(offset) : nullptr;
    }

    int32_t Length() const { return m_length; }

    // Makes the bytes before `end` readable (more may be read). Only positions
    // below Length() may be looked at.
    const char* Need(int32_t end) {
        if (m_view) return m_view;
        if (end > m_valid && m_valid < m_length) Fill(end);
        return m_buffer.data();
    }

    // The whole chunk.
    const char* All() { return Need(m_length); }

    // The chunk as far as it has been made readable; only positions made
    // readable by Need may be looked at.
    const char* Data() const { return m_view ? m_view : m_buffer.data(); }

    // The byte at a position, reading on when needed.
    char At(int32_t position) { return Need(position + 1)[position]; }

    // True when the keyword starts at `position` and lies wholly in the chunk.
    bool Matches(int32_t position, const char* keyword, int32_t keywordLength) {
        if (position < 0 || position > m_length - keywordLength) return false;
        const char* data = Need(position + keywordLength);
        return data[position] == keyword[0] &&
               std::memcmp(data + position, keyword, static_cast<size_t>(keywordLength)) == 0;
    }

private:
    void Fill(int32_t end) {
        constexpr int32_t kFirstRead = 4096;
        int32_t target = std::max(end, std::max(kFirstRead, m_valid * 2));
        target = std::min(target, m_length);
        if (m_buffer.size() < static_cast<size_t>(target) + 2) m_buffer.resize(static_cast<size_t>(target) + 2);
        size_t got = m_file.ReadAt(m_offset + m_valid, m_buffer.data() + m_valid, static_cast<size_t>(target - m_valid));
        // A short read (the file shrank) leaves zero bytes, as a buffer read whole would.
        std::memset(m_buffer.data() + m_valid + got, 0, m_buffer.size() - static_cast<size_t>(m_valid) - got);
        m_valid = target;
    }

    const platform::ReadOnlyFile& m_file;
    std::vector<char> m_buffer = std::vector<char>(2, '\0');
    const char* m_view = nullptr;  // the mapped bytes of the chunk, when the source is mapped
    int64_t m_offset = 0;
    int32_t m_length = 0;
    int32_t m_valid = 0;
};

// Where a keyword next starts, at or after a position and before an end, for
// positions that only move forward within one chunk: the last answer is kept
// while it still lies ahead, so each byte is tested once however many times
// the question is asked (many "/Parent" keys with no reference after them
// would otherwise search the rest of the chunk again each time).
class NextKeywordSearch {
public:
    // Forgets the last answer: call for each new chunk.
    void Reset() { m_from = -1; }

    // matchesAt(position) tells whether the keyword starts there.
    template <typename MatchesAt>
    int32_t Find(int32_t from, int32_t end, MatchesAt matchesAt) {
        if (m_from >= 0 && from >= m_from && end == m_end && (m_found < 0 || m_found >= from)) return m_found;
        m_from = from;
        m_end = end;
        m_found = -1;
        for (int32_t position = from; position < end; ++position) {
            if (matchesAt(position)) {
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
