// The source window: the bytes it shows are the file's, whether the source is
// mapped or read, at the file's end, across windows served from bytes read
// for earlier ones, going backwards, and when the file shrinks under it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/SourceWindow.h"
#include "platform/core/MapGuard.h"
#include "platform/core/Text.h"
#include "tests/support/TestSupport.h"

namespace {

std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('!' + (i * 7 + i / 251) % 90);
    return bytes;
}

// A source file, opened mapped or (every slot of the fault guard taken, so
// that no map may be made) read. A file short enough to be read whole at its
// opening is made longer than that, with blanks behind the given bytes.
class Source {
public:
    Source(const std::string& bytes, bool mapped) : m_path(m_dir.File("source.pdf")) {
        std::string written = bytes;
        if (static_cast<int64_t>(written.size()) <= platform::ReadOnlyFile::kReadWholeLimit)
            written.resize(static_cast<size_t>(platform::ReadOnlyFile::kReadWholeLimit) + 1, ' ');
        testsupport::WriteFileBytes(platform::ToUtf8(m_path), written);
        std::vector<int> taken;
        static char dummy[64];
        if (!mapped)
            for (int slot; (slot = platform::mapguard::Register(dummy + taken.size(), 1)) >= 0;) taken.push_back(slot);
        file.Open(m_path);
        for (int slot : taken) platform::mapguard::Unregister(slot);
    }
    void Shorten(off_t length) {
        const int fd = ::open(platform::ToUtf8(m_path).c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::ftruncate(fd, length), 0);
        ::close(fd);
    }
    platform::ReadOnlyFile file;

private:
    testsupport::ScratchFolder m_dir;
    std::u16string m_path;
};

std::string Shown(SourceWindow& window) {
    window.EnsureAll();
    return std::string(window.Data(), static_cast<size_t>(window.Loaded()));
}

class SourceWindowTest : public ::testing::TestWithParam<bool> {};

}  // namespace

TEST_P(SourceWindowTest, ShowsTheFilesBytes) {
    const std::string bytes = Pattern(300000);
    const int64_t size = static_cast<int64_t>(bytes.size());
    Source source(bytes, GetParam());
    ASSERT_EQ(source.file.View(0) != nullptr, GetParam());
    struct Window {
        int64_t offset, length;
        bool within;  // ResetWithin, else Reset
        std::string expected;
    };
    const Window windows[] = {
        {0, 100, true, bytes.substr(0, 100)},
        {40, 100, true, bytes.substr(40, 100)},                   // inside bytes read before
        {90, 70000, true, bytes.substr(90, 65535)},                // at most a window's length
        {size - 10, 100, true, bytes.substr(bytes.size() - 10)},   // the file's end ends it
        {size - 10, 14, false, bytes.substr(bytes.size() - 10) + std::string(4, '\0')},  // a chunk reads zeros on
        {200000, 65551, false, bytes.substr(200000, 65551)},       // a chunk with lookahead
        {265535, 100, false, bytes.substr(265535, 100)},           // the next chunk, over the seam
        {1000, 5000, true, bytes.substr(1000, 5000)},              // backwards
        {size, 10, true, ""},
        {-5, 10, true, ""},
        {size - 1, -3, false, ""},
    };
    SourceWindow chunks(source.file);
    SourceWindow windowsNear(source.file, SourceWindow::kWindowReadAhead);
    for (SourceWindow* window : {&chunks, &windowsNear}) {
        for (const Window& w : windows) {
            SCOPED_TRACE(std::to_string(w.offset) + "+" + std::to_string(w.length));
            if (w.within)
                window->ResetWithin(w.offset, w.length, size);
            else
                window->Reset(w.offset, static_cast<int32_t>(w.length));
            EXPECT_EQ(window->Length(), static_cast<int32_t>(w.expected.size()));
            EXPECT_EQ(Shown(*window), w.expected);
        }
    }
    // Sliding on by small steps through bytes read for earlier windows.
    SourceWindow sliding(source.file, 1 << 16);
    for (int64_t offset = 0; offset < size; offset += 4999) {
        sliding.ResetWithin(offset, 65535, size);
        ASSERT_EQ(Shown(sliding), bytes.substr(static_cast<size_t>(offset), 65535)) << offset;
    }
}

// A chunk is scanned byte by byte, loading as it goes.
TEST_P(SourceWindowTest, LoadsAsTheScanReachesTheBytes) {
    const std::string bytes = Pattern(20000) + "endobj";
    Source source(bytes, GetParam());
    SourceWindow chunk(source.file);
    chunk.Reset(3, 20003);
    EXPECT_EQ(chunk.At(0), bytes[3]);
    EXPECT_TRUE(chunk.Matches(19997, "endobj", 6));
    EXPECT_FALSE(chunk.Matches(19998, "ndobj", 6));  // not wholly in the chunk
    std::string all(chunk.All(), 20003);
    EXPECT_EQ(all, bytes.substr(3));
}

// The lost bytes read as zeros in a chunk; a window ends where the file
// ended when it is read, and shows zeros where it is mapped. Either way the
// file says it changed.
TEST_P(SourceWindowTest, AShrunkFileIsNoticed) {
    const std::string bytes = Pattern(10000);
    Source source(bytes, GetParam());
    source.Shorten(4000);
    SourceWindow chunk(source.file);
    chunk.Reset(3000, 2000);
    EXPECT_EQ(Shown(chunk), bytes.substr(3000, 1000) + std::string(1000, '\0'));
    SourceWindow window(source.file, SourceWindow::kWindowReadAhead);
    window.ResetWithin(3500, 1000, 10000);
    if (GetParam())
        EXPECT_EQ(Shown(window), bytes.substr(3500, 500) + std::string(500, '\0'));
    else
        EXPECT_EQ(Shown(window), bytes.substr(3500, 500));
    EXPECT_TRUE(source.file.ChangedWhileRead());
}

// A small source is read whole at its opening: its windows show the bytes
// as they were read, but the file says that it changed.
TEST(SourceWindowReadWholeTest, AShrunkFileIsNoticedAndItsBytesStayAsRead) {
    const std::string bytes = Pattern(10000);
    testsupport::ScratchFolder dir;
    const std::u16string path = dir.File("small.pdf");
    testsupport::WriteFileBytes(platform::ToUtf8(path), bytes);
    platform::ReadOnlyFile file;
    ASSERT_TRUE(file.Open(path));
    ASSERT_EQ(::truncate(platform::ToUtf8(path).c_str(), 4000), 0);
    SourceWindow chunk(file);
    chunk.Reset(3000, 2000);
    EXPECT_EQ(Shown(chunk), bytes.substr(3000, 2000));
    EXPECT_TRUE(file.ChangedWhileRead());
}

INSTANTIATE_TEST_SUITE_P(MappedAndRead, SourceWindowTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) { return param.param ? "Mapped" : "Read"; });
