#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include <csignal>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

// A run that was killed leaves its private folder behind; the next run removes
// it when its owner process is gone (also when the owner's number now belongs
// to a later process), and leaves live runs' folders, other users' folders,
// links and other names alone.
TEST(FilesTest, RemovesTheFoldersOfKilledRunsOnly) {
    TempDir d;
    pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);  // reaped: its number is free
    const std::string dead = std::to_string(child), self = std::to_string(::getpid());

    auto makeRunFolder = [&](const std::string& name) {
        fs::create_directories(d.path / name / "BrevantTemp");
        Touch(d.path / name / "BrevantTemp" / "decrypted part.pdf", "secret");
        fs::permissions(d.path / name, fs::perms::owner_all);
    };
    const std::string killed = "ombrix-run-" + dead + "-4711-Ab3dEf";
    const std::string reused = "ombrix-run-" + self + "-1-Ab3dEf";  // this number, an earlier start
    const std::string unknownStart = "ombrix-run-" + self + "-0-Ab3dEf";
    const std::string otherName = "ombrix-" + dead + "-4711-Ab3dEf";
    const std::string otherUser = "ombrix-run-" + dead + "-4712-Ab3dEf";
    for (const std::string& name : {killed, reused, unknownStart, otherName}) makeRunFolder(name);
    const bool root = ::geteuid() == 0;  // only root can give a folder to another user
    if (root) {
        makeRunFolder(otherUser);
        ASSERT_EQ(::chown((d.path / otherUser).c_str(), 65534, 65534), 0);
    }
    fs::create_directories(d.path / "target");
    Touch(d.path / "target" / "keep.txt", "x");
    fs::create_directory_symlink(d.path / "target", d.path / ("ombrix-run-" + dead + "-4713-Ab3dEf"));
    Touch(d.path / ("ombrix-run-" + dead + "-4714-Ab3dEf"), "a file of that name");

    EXPECT_EQ(RemoveAbandonedTempFolders(d / ""), 2);
    EXPECT_FALSE(fs::exists(d.path / killed));
    EXPECT_FALSE(fs::exists(d.path / reused));
    EXPECT_TRUE(fs::exists(d.path / unknownStart / "BrevantTemp" / "decrypted part.pdf"));
    EXPECT_TRUE(fs::exists(d.path / otherName));
    if (root) {
        EXPECT_TRUE(fs::exists(d.path / otherUser / "BrevantTemp"));
    }
    EXPECT_TRUE(fs::is_symlink(d.path / ("ombrix-run-" + dead + "-4713-Ab3dEf")));
    EXPECT_TRUE(fs::exists(d.path / "target" / "keep.txt"));
    EXPECT_TRUE(fs::is_regular_file(d.path / ("ombrix-run-" + dead + "-4714-Ab3dEf")));

    // This process's own folder, named with its real start time, stays.
    std::u16string own = GetTempFolderPath();
    ASSERT_FALSE(own.empty());
    fs::path ownPath = ToUtf8(own);
    EXPECT_EQ(ownPath.parent_path().filename().string().rfind("ombrix-run-" + self + "-", 0), 0u);
    RemoveAbandonedTempFolders(FromUtf8(ownPath.parent_path().parent_path().string()));
    EXPECT_TRUE(fs::is_directory(ownPath));
}

// A work file counts what it writes, and tells when its path no longer names
// it: deleted, moved away, or replaced by another file.
TEST(FilesTest, WorkFileCountsItsLengthAndNoticesWhenItsPathChanges) {
    TempDir d;
    WorkFile w;
    EXPECT_EQ(w.Length(), -1);
    EXPECT_FALSE(w.Append("x", 1));
    ASSERT_TRUE(w.Create(d / "out.pdf", "head", 4));
    int64_t before = -1;
    EXPECT_TRUE(w.Append("body", 4, &before));
    EXPECT_EQ(before, 4);
    EXPECT_EQ(w.Length(), 8);
    EXPECT_EQ(FileSize(d / "out.pdf"), 8);  // written through, as others see it
    EXPECT_TRUE(w.StillAtItsPath());

    fs::rename(d.path / "out.pdf", d.path / "moved.pdf");
    EXPECT_FALSE(w.StillAtItsPath());
    Touch(d.path / "out.pdf", "another");
    EXPECT_FALSE(w.StillAtItsPath());
    ASSERT_TRUE(w.Create(d / "out.pdf", "new", 3));  // emptied and started again
    EXPECT_TRUE(w.StillAtItsPath());
    ASSERT_TRUE(DeleteOneFile(d / "out.pdf"));
    EXPECT_FALSE(w.StillAtItsPath());
    w.Close();
    EXPECT_FALSE(w.Append("x", 1));

    // Never through a link.
    fs::create_symlink(d.path / "moved.pdf", d.path / "link.pdf");
    EXPECT_FALSE(w.Create(d / "link.pdf", "x", 1));
    EXPECT_EQ(FileSize(d / "moved.pdf"), 8);
}

// Another program shortens a mapped source while it is read: the pages past
// its new end read as zeros, the file says it changed, and nothing dies.
// Without the map (the registry's fallback) a short read says the same.
TEST(FilesTest, FileShortenedWhileMappedReadsZerosAndSaysSo) {
    TempDir d;
    const long page = ::sysconf(_SC_PAGESIZE);
    // Long enough to be mapped rather than read whole.
    const std::string bytes(static_cast<size_t>(ReadOnlyFile::kReadWholeLimit + 3 * page), 'a');
    Touch(d.path / "source.pdf", bytes);
    ReadOnlyFile r;
    ASSERT_TRUE(r.Open(d / "source.pdf"));
    ASSERT_NE(r.View(0), nullptr);  // mapped
    const int64_t length = r.Length();
    std::string all(bytes.size(), '\0');
    ASSERT_EQ(r.ReadAt(0, &all[0], all.size()), bytes.size());  // every page read once before
    EXPECT_EQ(all, bytes);
    EXPECT_FALSE(r.ChangedWhileRead());

    const int fd = ::open((d.path / "source.pdf").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 100), 0);
    ::close(fd);

    EXPECT_EQ(r.Length(), length);  // as when opened
    std::string tail(static_cast<size_t>(page) + 10, 'x');
    ASSERT_EQ(r.ReadAt(page - 5, &tail[0], tail.size()), tail.size());
    EXPECT_EQ(tail, std::string(tail.size(), '\0'));
    EXPECT_TRUE(r.ChangedWhileRead());
    EXPECT_EQ(r.View(2 * page + 1)[0], '\0');  // a view reads on, on zeros
    EXPECT_EQ(std::string(r.View(0), 100), bytes.substr(0, 100));  // what is still there stays

    r.Close();
    EXPECT_FALSE(r.ChangedWhileRead());
    ASSERT_TRUE(r.Open(d / "source.pdf"));
    EXPECT_EQ(r.Length(), 100);
    char buf[200];
    EXPECT_EQ(r.ReadAt(0, buf, sizeof buf), 100u);  // reading past the end is no change
    EXPECT_FALSE(r.ChangedWhileRead());
}

// Many files open at once: those past the guard's registry are read without
// a map, and a short read of one says it changed as well. A small file, read
// whole, needs no map.
TEST(FilesTest, FilesBeyondTheGuardsRegistryAreReadWithoutAMap) {
    TempDir d;
    Touch(d.path / "f.bin", std::string(static_cast<size_t>(ReadOnlyFile::kReadWholeLimit) + 10000, 'b'));
    std::vector<std::unique_ptr<ReadOnlyFile>> files;
    ReadOnlyFile* unmapped = nullptr;
    for (int i = 0; i < 200 && !unmapped; ++i) {
        files.push_back(std::make_unique<ReadOnlyFile>());
        ASSERT_TRUE(files.back()->Open(d / "f.bin"));
        if (!files.back()->View(0)) unmapped = files.back().get();
    }
    ASSERT_NE(unmapped, nullptr);
    Touch(d.path / "small.bin", "small");
    ReadOnlyFile small;
    ASSERT_TRUE(small.Open(d / "small.bin"));
    ASSERT_NE(small.View(0), nullptr);
    EXPECT_EQ(std::string(small.View(0), 5), "small");
    ASSERT_EQ(::truncate((d.path / "f.bin").c_str(), 5000), 0);
    char buf[100];
    EXPECT_EQ(unmapped->ReadAt(4950, buf, sizeof buf), 50u);
    EXPECT_TRUE(unmapped->ChangedWhileRead());
    EXPECT_FALSE(files.front()->ChangedWhileRead());  // not read since
    files.clear();
    ReadOnlyFile again;  // the freed entries serve again
    ASSERT_TRUE(again.Open(d / "f.bin"));
    EXPECT_NE(again.View(0), nullptr);
}

// A small file is read whole when it is opened: what was read stays as it
// was when another program shortens the file, and the file says it changed
// as soon as it is shorter than it was; a file that is read whole no longer
// when it is reopened is no change.
TEST(FilesTest, SmallFileIsReadWholeAndSaysWhenItWasShortened) {
    TempDir d;
    std::string bytes(static_cast<size_t>(ReadOnlyFile::kReadWholeLimit), 's');
    bytes.back() = 'e';
    Touch(d.path / "small.pdf", bytes);
    ReadOnlyFile r;
    ASSERT_TRUE(r.Open(d / "small.pdf"));
    ASSERT_NE(r.View(0), nullptr);
    EXPECT_EQ(std::string(r.View(0), bytes.size()), bytes);
    EXPECT_FALSE(r.ChangedWhileRead());

    ASSERT_EQ(::truncate((d.path / "small.pdf").c_str(), 100), 0);
    EXPECT_EQ(r.Length(), ReadOnlyFile::kReadWholeLimit);
    std::string tail(10, 'x');
    EXPECT_EQ(r.ReadAt(r.Length() - 10, &tail[0], tail.size()), tail.size());
    EXPECT_EQ(tail, bytes.substr(bytes.size() - 10));
    EXPECT_TRUE(r.ChangedWhileRead());

    r.Close();
    EXPECT_FALSE(r.ChangedWhileRead());
    ASSERT_TRUE(r.Open(d / "small.pdf"));
    EXPECT_EQ(r.Length(), 100);
    EXPECT_FALSE(r.ChangedWhileRead());
}

// The guard takes only the faults of the maps it knows: any other SIGBUS
// still ends the program.
TEST(FilesDeathTest, OtherBusErrorsStillKill) {
    TempDir d;
    const long page = ::sysconf(_SC_PAGESIZE);
    Touch(d.path / "plain.bin", std::string(static_cast<size_t>(2 * page), 'c'));
    auto touchPastTheEnd = [&] {
        ReadOnlyFile guarded;  // installs the guard
        if (!guarded.Open(d / "plain.bin") || !guarded.View(0)) std::abort();
        const int fd = ::open((d.path / "plain.bin").c_str(), O_RDWR);
        void* map = ::mmap(nullptr, static_cast<size_t>(2 * page), PROT_READ, MAP_PRIVATE, fd, 0);
        if (fd < 0 || map == MAP_FAILED || ::ftruncate(fd, 0) != 0) std::abort();
        volatile char c = static_cast<const char*>(map)[page + 1];
        (void)c;
        std::_Exit(0);
    };
    EXPECT_DEATH(touchPastTheEnd(), "");
    Touch(d.path / "sent.bin", std::string(100, 'c'));
    auto sent = [&] {
        ReadOnlyFile guarded;
        if (!guarded.Open(d / "sent.bin") || !guarded.View(0)) std::abort();
        ::raise(SIGBUS);
        std::_Exit(0);
    };
    EXPECT_DEATH(sent(), "");
}
