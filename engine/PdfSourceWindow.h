// A window of the source, used by the reader's scans: a view of the source's
// bytes when the source is mapped into memory, read on demand otherwise.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/core/Files.h"

// Up to a given number of bytes of the source from an offset, loaded in growing
// pieces as a scan moves on. A scan that calls Ensure(pos + lookahead) before
// testing at pos sees exactly what it would see in the whole window, but reads
// only the part it looked at: most scans stop within the first few hundred bytes.
// A view has all of its bytes loaded from the start.
class SourceWindow {
public:
    explicit SourceWindow(const platform::ReadOnlyFile& file) : m_file(file) {}

    // Starts a new window of at most length bytes from offset (fewer at the end
    // of a file of fileLength bytes).
    void Reset(int64_t offset, int64_t length, int64_t fileLength) {
        m_offset = offset;
        const int64_t available = offset < 0 ? 0 : std::max<int64_t>(fileLength - offset, 0);
        m_length = static_cast<int32_t>(std::clamp<int64_t>(std::min(length, available), 0, kMaxLength));
        m_loaded = 0;
        m_view = m_length > 0 && offset + m_length <= m_file.Length() ? m_file.View(offset) : nullptr;
        if (m_view) m_loaded = m_length;
    }

    // Loads at least the first count bytes (all of them when the window is
    // shorter); returns the number of bytes loaded.
    int32_t Ensure(int64_t count) {
        if (count <= m_loaded || m_loaded >= m_length) return m_loaded;
        int64_t target = std::max<int64_t>({count, int64_t{kFirstPiece}, int64_t{m_loaded} * 2});
        target = std::min<int64_t>(target, m_length);
        if (m_buffer.size() < static_cast<size_t>(target)) m_buffer.resize(static_cast<size_t>(m_length));
        m_loaded += static_cast<int32_t>(Read(m_offset + m_loaded, m_buffer.data() + m_loaded, target - m_loaded));
        if (m_loaded < target) m_length = m_loaded;  // the file ended early (it changed since it was opened)
        return m_loaded;
    }
    int32_t EnsureAll() { return Ensure(m_length); }

    // Makes position pos testable for keywords of up to kLookahead bytes.
    void EnsureAt(int32_t pos) {
        if (pos + kLookahead > m_loaded) Ensure(int64_t{pos} + kLookahead);
    }

    const char* Data() const { return m_view ? m_view : m_buffer.data(); }
    int32_t Loaded() const { return m_loaded; }
    int32_t Length() const { return m_length; }
    int64_t Offset() const { return m_offset; }

    static constexpr int32_t kLookahead = 16;  // longer than every keyword

private:
    // Reads through a read-ahead block: the nodes of a page tree usually lie
    // one after the other, and the sections of a /Prev chain one before the
    // other, so one read serves many small windows.
    size_t Read(int64_t at, char* out, int64_t count) {
        if (at < m_cacheStart || at + count > m_cacheEnd) {
            int64_t start = at;
            if (at < m_cacheStart) {
                // Going backwards: keep a little after the window too, for the
                // trailer that follows a section.
                const int64_t end = at + std::max<int64_t>(count, kFirstPiece) + 2 * kFirstPiece;
                start = std::max<int64_t>(0, end - kReadAhead);
            }
            const size_t size = static_cast<size_t>(std::max<int64_t>(count + (at - start), kReadAhead));
            if (m_cache.size() < size) m_cache.resize(size);
            m_cacheStart = start;
            m_cacheEnd = start + static_cast<int64_t>(m_file.ReadAt(start, m_cache.data(), size));
        }
        const int64_t got = std::max<int64_t>(std::min(count, m_cacheEnd - at), 0);
        std::copy_n(m_cache.data() + (at - m_cacheStart), got, out);
        return static_cast<size_t>(got);
    }

    static constexpr int32_t kMaxLength = 65535;
    static constexpr int64_t kReadAhead = 65536;
    static constexpr int32_t kFirstPiece = 4096;
    const platform::ReadOnlyFile& m_file;
    const char* m_view = nullptr;  // the mapped bytes of the window, when the source is mapped
    std::vector<char> m_buffer;
    std::vector<char> m_cache;
    int64_t m_cacheStart = 0;
    int64_t m_cacheEnd = 0;
    int64_t m_offset = 0;
    int32_t m_length = 0;
    int32_t m_loaded = 0;
};
