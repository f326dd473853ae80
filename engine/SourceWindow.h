// SourceWindow: the one way the engine reads the source, a window of its bytes
// at an offset. When the source is mapped into memory a window is a view of
// the mapped bytes and nothing is copied. Otherwise the window's bytes are read
// as a scan reaches them (a small object costs a small read) into a store
// that outlives the window: the next window that lies in bytes already read
// (the next node of a page tree, a scan sliding on by a few bytes) is served
// from there without reading or copying again.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/core/Files.h"

class SourceWindow {
public:
    // readAhead: the least that one read of the file asks for, when the
    // window's owner expects more windows near this one.
    explicit SourceWindow(const platform::ReadOnlyFile& file, int64_t readAhead = 0)
        : m_file(file), m_readAhead(readAhead) {}

    // A window of exactly `length` bytes at offset, as the caller counted them
    // (none for a negative length). Bytes that the file no longer holds (it
    // shrank since it was opened) read as zeros.
    void Reset(int64_t offset, int32_t length) { Start(offset, std::max<int32_t>(length, 0), true); }

    // A window of at most `length` bytes at offset: fewer at the end of a file
    // of fileLength bytes, and never more than kMaxLength. A file that ends
    // earlier than that (it shrank) ends the window there.
    void ResetWithin(int64_t offset, int64_t length, int64_t fileLength) {
        const int64_t available = offset < 0 ? 0 : std::max<int64_t>(fileLength - offset, 0);
        Start(offset, static_cast<int32_t>(std::clamp<int64_t>(std::min(length, available), 0, kMaxLength)), false);
    }

    // Loads at least the first count bytes (all of them when the window is
    // shorter); returns the number of bytes loaded. Only loaded bytes may be
    // looked at.
    int32_t Ensure(int64_t count) {
        if (count > m_loaded && m_loaded < m_length) Load(count);
        return m_loaded;
    }
    int32_t EnsureAll() { return Ensure(m_length); }
    // Makes position pos testable for keywords of up to kLookahead bytes.
    void EnsureAt(int32_t pos) { Ensure(int64_t{pos} + kLookahead); }

    // The bytes before end made readable (more may be); only positions below
    // Length() may be looked at.
    const char* Need(int32_t end) {
        Ensure(end);
        return m_data;
    }
    // The whole window.
    const char* All() { return Need(m_length); }
    // The byte at a position below Length(), loading on when needed.
    char At(int32_t position) {
        if (position >= m_loaded) Ensure(int64_t{position} + 1);
        return m_data[position];
    }
    // True when the keyword starts at position and lies wholly in the window.
    bool Matches(int32_t position, const char* keyword, int32_t keywordLength) {
        if (position < 0 || position > m_length - keywordLength) return false;
        Ensure(int64_t{position} + keywordLength);
        return m_data[position] == keyword[0] &&
               std::memcmp(m_data + position, keyword, static_cast<size_t>(keywordLength)) == 0;
    }

    // The window's bytes as far as they are loaded.
    const char* Data() const { return m_data; }
    int32_t Loaded() const { return m_loaded; }
    int32_t Length() const { return m_length; }
    int64_t Offset() const { return m_offset; }

    static constexpr int32_t kLookahead = 16;      // longer than every keyword
    static constexpr int32_t kMaxLength = 65535;   // the longest window ResetWithin gives
    static constexpr int64_t kWindowReadAhead = 65536;  // for windows that come near one another

private:
    void Start(int64_t offset, int32_t length, bool zeroFill) {
        m_offset = offset;
        m_length = length;
        m_zeroFill = zeroFill;
        m_loaded = 0;
        // A view needs the whole window inside the mapped file.
        const char* view = m_length > 0 && offset + m_length <= m_file.Length() ? m_file.View(offset) : nullptr;
        if (view) {
            m_data = view;
            m_loaded = m_length;
        } else {
            m_data = kZeros;
        }
    }

    // Loads the window's first count bytes (or more), from the store where it
    // holds them already.
    void Load(int64_t count) {
        constexpr int64_t kFirstPiece = 4096;
        const int64_t target = std::min<int64_t>(std::max<int64_t>({count, kFirstPiece, int64_t{m_loaded} * 2}), m_length);
        Store(m_offset + target);
        m_data = m_store.data() + (m_offset - m_storeStart);
        const int64_t got = std::clamp<int64_t>(m_storeFilled - m_offset, 0, target);
        if (got < target && !m_zeroFill) m_length = static_cast<int32_t>(got);  // the file ended early
        m_loaded = static_cast<int32_t>(m_zeroFill ? target : got);
    }

    // Makes the store hold the file's bytes from the window's offset up to end
    // (as far as the file gives them), zeros after them.
    void Store(int64_t end) {
        if (m_offset >= m_storeStart && end <= m_storeFilled) return;
        const bool continues = m_offset >= m_storeStart && m_offset <= m_storeFilled;
        if (!continues) {
            int64_t start = m_offset;
            if (m_offset < m_storeStart && m_readAhead > 0) {
                // Going backwards (the sections of a /Prev chain lie one before
                // the other): the read ends a little after the window, for the
                // trailer that follows a section, and takes in what lies before.
                start = std::max<int64_t>(0, std::max(end, m_offset + kLookahead) + 2 * 4096 - m_readAhead);
                start = std::min(start, m_offset);
            }
            m_storeStart = m_storeFilled = start;
        } else if (m_offset - m_storeStart > std::max<int64_t>(m_readAhead, kMaxLength)) {
            // Bytes far behind the window are dropped rather than kept forever.
            const size_t drop = static_cast<size_t>(m_offset - m_storeStart);
            m_store.erase(m_store.begin(), m_store.begin() + static_cast<std::ptrdiff_t>(drop));
            m_storeStart = m_offset;
        }
        const int64_t readEnd = std::max(end, m_storeFilled + m_readAhead);
        const size_t size = static_cast<size_t>(readEnd - m_storeStart) + 2;
        if (m_store.size() < size) m_store.resize(size);
        const size_t filled = static_cast<size_t>(m_storeFilled - m_storeStart);
        const size_t got =
            m_file.ReadAt(m_storeFilled, m_store.data() + filled, static_cast<size_t>(readEnd - m_storeFilled));
        m_storeFilled += static_cast<int64_t>(got);
        // What the file did not give reads as zeros.
        std::memset(m_store.data() + filled + got, 0, size - filled - got);
    }

    static constexpr char kZeros[2] = {0, 0};
    const platform::ReadOnlyFile& m_file;
    const int64_t m_readAhead;
    const char* m_data = kZeros;  // the window's bytes: a view, or in the store
    int64_t m_offset = 0;
    int32_t m_length = 0;
    int32_t m_loaded = 0;
    bool m_zeroFill = true;  // lost bytes read as zeros (else the window ends early)
    // Bytes of the file from m_storeStart, read up to m_storeFilled, zeros after.
    std::vector<char> m_store;
    int64_t m_storeStart = 0;
    int64_t m_storeFilled = 0;
};
