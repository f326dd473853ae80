#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/Files.h"
#include "platform/core/Text.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {
struct TempDir {
    fs::path path;
    TempDir() {
        char t[] = "/tmp/ombrix-files-XXXXXX";
        path = mkdtemp(t);
    }
    ~TempDir() { fs::remove_all(path); }
    std::u16string operator/(const std::string& name) const { return FromUtf8((path / name).string()); }
};
void Touch(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }
}  // namespace

TEST(FilesTest, PrivateTempFolderIsOwnerOnly) {
    std::u16string t = GetTempFolderPath();
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t.back(), kPathSeparator);
    struct stat st;
    ASSERT_EQ(::stat(ToUtf8(t).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(GetTempFolderPath(), t);
}

TEST(FilesTest, CreatesNestedFoldersAndAppends) {
    TempDir d;
    std::u16string folder = d / "a/b/c/";
    EXPECT_TRUE(CreateFolderPath(folder));
    EXPECT_TRUE(FolderExists(folder));
    std::u16string f = folder + u"x.bin";
    EXPECT_FALSE(AppendToFile(f, "ab", 2));  // missing file: no append
    EXPECT_TRUE(WriteNewFile(f, "ab", 2));
    int64_t before = -1;
    EXPECT_TRUE(AppendToFile(f, "cd", 2, &before));
    EXPECT_EQ(before, 2);
    EXPECT_EQ(FileSize(f), 4);
    ReadOnlyFile r;
    ASSERT_TRUE(r.Open(f));
    char buf[8] = {};
    EXPECT_EQ(r.ReadAt(1, buf, 8), 3u);
    EXPECT_EQ(std::string(buf, 3), "bcd");
    EXPECT_EQ(r.ReadAt(9, buf, 8), 0u);
}

TEST(FilesTest, DeletingNeverFollowsLinks) {
    TempDir d;
    fs::create_directories(d.path / "work");
    fs::create_directories(d.path / "keep");
    Touch(d.path / "keep" / "precious.txt", "x");
    Touch(d.path / "work" / "a.pdf", "a");
    fs::create_symlink(d.path / "keep" / "precious.txt", d.path / "work" / "link.pdf");
    fs::create_directory_symlink(d.path / "keep", d.path / "work" / "dirlink");
    EXPECT_TRUE(DeleteFilesInFolder(d / "work/"));
    EXPECT_TRUE(fs::exists(d.path / "keep" / "precious.txt"));
    EXPECT_FALSE(fs::exists(d.path / "work" / "a.pdf"));
    EXPECT_FALSE(fs::is_symlink(d.path / "work" / "link.pdf"));
    EXPECT_FALSE(fs::is_symlink(d.path / "work" / "dirlink"));
}

TEST(FilesTest, MovesFilesReplacingAndCreatingTheDestination) {
    TempDir d;
    fs::create_directories(d.path / "src");
    Touch(d.path / "src" / "one.pdf", "new");
    Touch(d.path / "src" / "two.pdf", "2");
    fs::create_directories(d.path / "dst");
    Touch(d.path / "dst" / "one.pdf", "old");
    EXPECT_TRUE(MoveFilesIntoFolder(d / "src/", d / "dst/"));
    std::ifstream in(d.path / "dst" / "one.pdf");
    std::string s;
    in >> s;
    EXPECT_EQ(s, "new");
    EXPECT_TRUE(fs::exists(d.path / "dst" / "two.pdf"));
    EXPECT_TRUE(fs::is_empty(d.path / "src"));

    Touch(d.path / "src" / "three.pdf", "3");
    EXPECT_TRUE(MoveFilesIntoFolder(d / "src/", d / "made/here/"));
    EXPECT_TRUE(fs::exists(d.path / "made" / "here" / "three.pdf"));
}

TEST(FilesTest, SameFileAsTheFileSystemSeesIt) {
    TempDir d;
    fs::create_directories(d.path / "sub");
    Touch(d.path / "a.pdf", "a");
    Touch(d.path / "b.pdf", "b");
    fs::create_hard_link(d.path / "a.pdf", d.path / "hard.pdf");
    fs::create_directory_symlink(d.path, d.path / "sub" / "up");
    struct Case {
        std::string other;  // compared with a.pdf
        bool same;
    };
    for (const Case& c : {Case{"a.pdf", true}, Case{"sub/../a.pdf", true}, Case{"sub/up/a.pdf", true},
                          Case{"./sub/up//a.pdf", true}, Case{"hard.pdf", true}, Case{"b.pdf", false},
                          Case{"A.pdf", false}, Case{"missing.pdf", false}})
        EXPECT_EQ(IsSameFile(d / "a.pdf", d / c.other), c.same) << c.other;
    // Neither exists: the paths decide.
    EXPECT_TRUE(IsSameFile(d / "gone.pdf", d / "sub/up/sub/../gone.pdf"));
    EXPECT_FALSE(IsSameFile(d / "gone.pdf", d / "gone 2.pdf"));
}

TEST(FilesTest, UserFolderThroughALinkAndMovesOfPlainFilesOnly) {
    TempDir d;
    fs::create_directories(d.path / "real");
    fs::create_directory_symlink(d.path / "real", d.path / "linked");
    EXPECT_EQ(CreateUserFolder(d / "linked/"), 0);
    EXPECT_EQ(CreateUserFolder(d / "linked/new/deeper"), 0);
    EXPECT_TRUE(fs::is_directory(d.path / "real" / "new" / "deeper"));
    Touch(d.path / "file", "x");
    EXPECT_EQ(CreateUserFolder(d / "file/below/"), ENOTDIR);
    EXPECT_EQ(CreateUserFolder(d / "file"), ENOTDIR);

    Touch(d.path / "one.pdf", "1");
    fs::create_symlink(d.path / "one.pdf", d.path / "link.pdf");
    EXPECT_EQ(MoveOneFile(d / "link.pdf", d / "linked/link.pdf"), EINVAL);
    EXPECT_EQ(MoveOneFile(d / "missing.pdf", d / "linked/missing.pdf"), ENOENT);
    EXPECT_EQ(MoveOneFile(d / "one.pdf", d / "linked/one.pdf"), 0);
    EXPECT_TRUE(fs::exists(d.path / "real" / "one.pdf"));
    EXPECT_TRUE(MoveFilesIntoFolder(d / "real/", d / "linked/new/"));
    EXPECT_TRUE(fs::exists(d.path / "real" / "new" / "one.pdf"));
}
