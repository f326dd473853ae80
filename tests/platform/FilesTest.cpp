#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/Files.h"
#include "platform/core/Text.h"
#include "tests/support/NamedPipe.h"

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

// The test that asks once about one path answers as IsSameFile does, for
// many paths in turn, whichever of them exist: paths in folders that exist
// or not, through links and "..", a dangling link, a name in a file.
TEST(FilesTest, SameFileTestAnswersAsIsSameFileForManyPaths) {
    TempDir d;
    fs::create_directories(d.path / "sub");
    Touch(d.path / "a.pdf", "a");
    Touch(d.path / "b.pdf", "b");
    fs::create_hard_link(d.path / "a.pdf", d.path / "hard.pdf");
    fs::create_directory_symlink(d.path, d.path / "sub" / "up");
    fs::create_symlink(d.path / "a.pdf", d.path / "link.pdf");
    fs::create_symlink(d.path / "nowhere.pdf", d.path / "dangling.pdf");
    const std::vector<std::string> paths = {
        "a.pdf", "b.pdf", "hard.pdf", "link.pdf", "dangling.pdf", "nowhere.pdf", "sub/up/a.pdf",
        "sub/up/nowhere.pdf", "sub/../a.pdf", "missing/../a.pdf", "missing/../nowhere.pdf", "missing/x.pdf",
        "a.pdf/x.pdf", "sub/up/sub/../a.pdf", "sub/", "."};
    for (const std::string& one : paths) {
        SameFileTest test(d / one);
        for (const std::string& other : paths)
            EXPECT_EQ(test.IsSameAs(d / other), IsSameFile(d / other, d / one)) << one << " / " << other;
    }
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
// it when no run holds the folder's lock file locked, whatever process ids
// say (they mean nothing across process-id namespaces). A live run's folder
// (its lock held, here by another process), a folder whose run is still
// making its lock, other users' folders, links and other names stay.
TEST(FilesTest, RemovesTheFoldersOfKilledRunsOnly) {
    TempDir d;
    auto makeRunFolder = [&](const std::string& name, bool withLock) {
        fs::create_directories(d.path / name / "BrevantTemp");
        Touch(d.path / name / "BrevantTemp" / "decrypted part.pdf", "secret");
        if (withLock) Touch(d.path / name / "run.lock", "");
        fs::permissions(d.path / name, fs::perms::owner_all);
    };
    const std::string killed = "ombrix-run-Ab3dEf", killedOld = "ombrix-run-1-4711-Ab3dEf";
    const std::string live = "ombrix-run-L1veXx", starting = "ombrix-run-St4rts";
    const std::string otherName = "ombrix-Ab3dEf", otherUser = "ombrix-run-0therU";
    for (const std::string& name : {killed, killedOld, live, otherName}) makeRunFolder(name, true);
    makeRunFolder(starting, false);
    const bool root = ::geteuid() == 0;  // only root can give a folder to another user
    if (root) {
        makeRunFolder(otherUser, true);
        ASSERT_EQ(::chown((d.path / otherUser).c_str(), 65534, 65534), 0);
    }
    fs::create_directories(d.path / "target");
    Touch(d.path / "target" / "keep.txt", "x");
    Touch(d.path / "target" / "run.lock", "");
    fs::create_directory_symlink(d.path / "target", d.path / "ombrix-run-L1nked");
    Touch(d.path / "ombrix-run-F1leXx", "a file of that name");

    // The live run is another process that holds its lock.
    int ready[2], finish[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(finish), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        const int fd = ::open((d.path / live / "run.lock").c_str(), O_RDWR);
        char c = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
        if (::write(ready[1], &c, 1) != 1 || ::read(finish[0], &c, 1) < 0) ::_exit(1);
        ::_exit(0);
    }
    ASSERT_GT(holder, 0);
    char answer = 0;
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ASSERT_EQ(answer, 'y');

    EXPECT_EQ(RemoveAbandonedTempFolders(d / ""), 2);
    EXPECT_FALSE(fs::exists(d.path / killed));
    EXPECT_FALSE(fs::exists(d.path / killedOld));
    EXPECT_TRUE(fs::exists(d.path / live / "BrevantTemp" / "decrypted part.pdf"));
    EXPECT_TRUE(fs::exists(d.path / starting / "BrevantTemp" / "decrypted part.pdf"));
    EXPECT_TRUE(fs::exists(d.path / otherName));
    if (root) {
        EXPECT_TRUE(fs::exists(d.path / otherUser / "BrevantTemp"));
    }
    EXPECT_TRUE(fs::is_symlink(d.path / "ombrix-run-L1nked"));
    EXPECT_TRUE(fs::exists(d.path / "target" / "keep.txt"));
    EXPECT_TRUE(fs::is_regular_file(d.path / "ombrix-run-F1leXx"));

    // Once the live run has ended, its folder is abandoned too.
    ASSERT_EQ(::write(finish[1], "x", 1), 1);
    ASSERT_EQ(::waitpid(holder, nullptr, 0), holder);
    for (int fd : {ready[0], ready[1], finish[0], finish[1]}) ::close(fd);
    EXPECT_EQ(RemoveAbandonedTempFolders(d / ""), 1);
    EXPECT_FALSE(fs::exists(d.path / live));

    // This process's own folder stays: it holds its lock.
    std::u16string own = GetTempFolderPath();
    ASSERT_FALSE(own.empty());
    fs::path ownPath = ToUtf8(own);
    EXPECT_EQ(ownPath.parent_path().filename().string().rfind("ombrix-run-", 0), 0u);
    EXPECT_TRUE(fs::is_regular_file(ownPath / "run.lock"));
    RemoveAbandonedTempFolders(FromUtf8(ownPath.parent_path().parent_path().string()));
    EXPECT_TRUE(fs::is_directory(ownPath));
    EXPECT_TRUE(TempFolderIsIntact());
}

// The work folder is made only inside the program's own temporary folder,
// closed to others; a held folder tells when its path names another.
TEST(FilesTest, WorkFolderIsMadeOnlyInTheIntactTemporaryFolder) {
    TempDir d;
    const std::u16string temp = GetTempFolderPath();
    ASSERT_FALSE(temp.empty());
    const std::u16string work = temp + u"work-test/";
    EXPECT_EQ(CreateWorkFolder(work), 0);
    EXPECT_EQ(CreateWorkFolder(work), 0);  // already there
    struct stat st;
    ASSERT_EQ(::lstat(ToUtf8(work).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(CreateWorkFolder(d / "elsewhere/"), EINVAL);
    EXPECT_EQ(CreateWorkFolder(temp + u"a/b/"), EINVAL);
    EXPECT_FALSE(fs::exists(d.path / "elsewhere"));

    HeldFolder held;
    ASSERT_TRUE(held.Hold(work));
    EXPECT_TRUE(held.Intact());
    // Replaced by another folder of the same name and mode: no longer it.
    fs::rename(ToUtf8(work), ToUtf8(temp + u"moved"));
    EXPECT_FALSE(held.Intact());
    ASSERT_EQ(CreateWorkFolder(work), 0);
    EXPECT_FALSE(held.Intact());
    ASSERT_TRUE(held.Hold(work));
    EXPECT_TRUE(held.Intact());
    ::chmod(ToUtf8(work).c_str(), 0755);
    EXPECT_FALSE(held.Intact());
    EXPECT_FALSE(held.Hold(work));  // open to others: not a private folder
    fs::remove_all(ToUtf8(work));
    fs::remove_all(ToUtf8(temp + u"moved"));
    fs::create_directory_symlink(d.path, ToUtf8(work).substr(0, ToUtf8(work).size() - 1));
    EXPECT_FALSE(held.Hold(work));
    EXPECT_EQ(CreateWorkFolder(work), EEXIST);  // a link is no folder of ours
    fs::remove(ToUtf8(work).substr(0, ToUtf8(work).size() - 1));
    EXPECT_TRUE(TempFolderIsIntact());
}

// A move that may replace nothing: the name is taken in one step, and a
// file, a folder or a link of that name stays as it was.
TEST(FilesTest, MoveToANewNameNeverReplaces) {
    TempDir d;
    fs::create_directories(d.path / "dst");
    Touch(d.path / "elsewhere.pdf", "elsewhere");
    Touch(d.path / "dst" / "file.pdf", "old");
    fs::create_directories(d.path / "dst" / "folder.pdf");
    fs::create_symlink(d.path / "elsewhere.pdf", d.path / "dst" / "link.pdf");
    fs::create_symlink(d.path / "nowhere.pdf", d.path / "dst" / "dangling.pdf");
    for (const std::string name : {"file.pdf", "folder.pdf", "link.pdf", "dangling.pdf"}) {
        Touch(d.path / "new.pdf", "new");
        EXPECT_EQ(MoveNewFile(d / "new.pdf", d / ("dst/" + name)), EEXIST) << name;
        EXPECT_TRUE(fs::exists(d.path / "new.pdf")) << name;
    }
    std::ifstream old(d.path / "dst" / "file.pdf");
    std::string s;
    old >> s;
    EXPECT_EQ(s, "old");
    EXPECT_TRUE(fs::is_symlink(d.path / "dst" / "dangling.pdf"));
    EXPECT_FALSE(fs::exists(d.path / "nowhere.pdf"));
    EXPECT_EQ(MoveNewFile(d / "new.pdf", d / "dst/fresh.pdf"), 0);
    EXPECT_FALSE(fs::exists(d.path / "new.pdf"));
    EXPECT_TRUE(fs::is_regular_file(d.path / "dst" / "fresh.pdf"));
    fs::create_symlink(d.path / "elsewhere.pdf", d.path / "link source.pdf");
    EXPECT_EQ(MoveNewFile(d / "link source.pdf", d / "dst/other.pdf"), EINVAL);
    EXPECT_EQ(MoveNewFile(d / "missing.pdf", d / "dst/other.pdf"), ENOENT);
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
    EXPECT_EQ(FileSize(d / "out.pdf"), 4);  // the first bytes are written at once, appends gathered
    EXPECT_TRUE(w.Flush());
    EXPECT_EQ(FileSize(d / "out.pdf"), 8);  // as others see it once flushed
    // An append larger than the buffer goes out with what was gathered before it, in order.
    const std::string big(WorkFile::kBufferSize + 5, 'b');
    EXPECT_TRUE(w.Append("c", 1));
    EXPECT_TRUE(w.Append(big.data(), big.size()));
    EXPECT_EQ(FileSize(d / "out.pdf"), static_cast<int64_t>(9 + big.size()));
    EXPECT_TRUE(w.Append("d", 1));
    w.Close();  // writes what was gathered
    std::ifstream in(d.path / "out.pdf", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, "headbodyc" + big + "d");
    ASSERT_TRUE(w.Create(d / "out.pdf", "headbody", 8));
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

// A file keeps the version it was opened in: its path naming the same file
// unchanged says so; a rewrite in place (even with its own bytes), a change
// of its times, a file renamed over it, a move or a deletion say otherwise.
TEST(FilesTest, ReadOnlyFileTellsWhetherItsPathStillNamesTheVersionOpened) {
    struct Case {
        const char* name;
        void (*change)(const TempDir&);
        bool still;     // the path names the file opened, in the version opened
        bool sameFile;  // the path names the file opened
    };
    const std::string bytes = "%PDF-1.4 some bytes";
    const Case cases[] = {
        {"only read", [](const TempDir&) {}, true, true},
        {"rewritten in place with its own bytes",
         [](const TempDir& d) { Touch(d.path / "source.pdf", "%PDF-1.4 some bytes"); }, false, true},
        {"times changed", [](const TempDir& d) { ::utimensat(AT_FDCWD, (d.path / "source.pdf").c_str(), nullptr, 0); },
         false, true},
        {"renamed over", [](const TempDir& d) {
             Touch(d.path / "new.pdf", "%PDF-1.4 some bytes");
             fs::rename(d.path / "new.pdf", d.path / "source.pdf");
         }, false, false},
        {"moved away", [](const TempDir& d) { fs::rename(d.path / "source.pdf", d.path / "moved.pdf"); }, false, false},
        {"deleted", [](const TempDir& d) { fs::remove(d.path / "source.pdf"); }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        Touch(d.path / "source.pdf", bytes);
        // Written long ago, as a user's file is: a change now shows in its times.
        const struct timespec old[2] = {{1000000000, 5}, {1000000000, 5}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (d.path / "source.pdf").c_str(), old, 0), 0);
        ReadOnlyFile r;
        ASSERT_TRUE(r.Open(d / "source.pdf"));
        EXPECT_EQ(r.Path(), d / "source.pdf");
        EXPECT_EQ(r.Version().size, static_cast<int64_t>(bytes.size()));
        EXPECT_EQ(r.Version().modifiedNanoseconds, 5);
        char buf[8];
        r.ReadAt(0, buf, sizeof buf);
        EXPECT_TRUE(r.StillAsOpened());
        c.change(d);
        EXPECT_EQ(r.StillAsOpened(), c.still);
        EXPECT_EQ(r.IsFileAt(d / "source.pdf"), c.sameFile);
        FileVersion now;
        EXPECT_EQ(ReadFileVersion(d / "source.pdf", now), fs::exists(d.path / "source.pdf"));
        r.Close();
        EXPECT_FALSE(r.StillAsOpened());
    }
}

// Why a work file could not be made or written: the system's error number,
// kept until the next create or close. A full disk is a device that refuses
// every write as a full disk does (where a test may make one).
TEST(FilesTest, WorkFileAndFolderSayWhyTheyFailed) {
    TempDir d;
    EXPECT_EQ(CreateOneFolder(d / "work/"), 0);
    EXPECT_TRUE(FolderExists(d / "work"));
    EXPECT_EQ(CreateOneFolder(d / "work"), 0);  // there already
    EXPECT_EQ(CreateOneFolder(d / "gone/work/"), ENOENT);  // the folders above are never made
    EXPECT_FALSE(FolderExists(d / "gone"));
    Touch(d.path / "file", "x");
    EXPECT_EQ(CreateOneFolder(d / "file"), EEXIST);
    EXPECT_EQ(CreateOneFolder(d / "file/work"), ENOTDIR);

    WorkFile w;
    EXPECT_FALSE(w.Create(d / (std::string(300, 'n') + ".pdf"), "x", 1));
    EXPECT_EQ(w.LastError(), ENAMETOOLONG);
    EXPECT_FALSE(w.Create(d / "gone/out.pdf", "x", 1));
    EXPECT_EQ(w.LastError(), ENOENT);
    EXPECT_FALSE(w.Append("x", 1));  // nothing open: no system call failed
    EXPECT_EQ(w.LastError(), ENOENT);
    ASSERT_TRUE(w.Create(d / "out.pdf", "x", 1));
    EXPECT_EQ(w.LastError(), 0);

    if (::mknod((d.path / "full.pdf").c_str(), S_IFCHR | 0600, ::makedev(1, 7)) == 0) {
        EXPECT_FALSE(w.Create(d / "full.pdf", "x", 1));
        EXPECT_EQ(w.LastError(), ENOSPC);
    } else {
        std::printf("the full-disk case is left out: no device node can be made here\n");
    }
    w.Close();
    EXPECT_EQ(w.LastError(), 0);
}

// Appends are gathered: a write that the system refuses (here past the
// file-size limit, as a full disk refuses it) fails at the flush that writes
// them, which says why; later appends fail and keep that reason.
TEST(FilesTest, GatheredAppendsThatCannotBeWrittenFailAtTheFlush) {
    TempDir d;
    WorkFile w;
    ASSERT_TRUE(w.Create(d / "out.pdf", "head", 4));
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    small.rlim_cur = 6;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool appended = w.Append("body", 4);
    const bool flushed = w.Flush();
    const bool appendedAfter = w.Append("more", 4);
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, SIG_DFL);
    EXPECT_TRUE(appended);
    EXPECT_FALSE(flushed);
    EXPECT_EQ(w.LastError(), EFBIG);
    EXPECT_FALSE(appendedAfter);
    EXPECT_FALSE(w.Flush());
    EXPECT_EQ(w.LastError(), EFBIG);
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

// Only a regular file is a source: what else an entry may be (a folder, a
// named pipe, a socket, a device), also behind a link, is told apart without
// opening it, and never opened as a file to read. A pipe with no writer would
// keep an open waiting for good: the pipe's watchdog fails the test then.
TEST(FilesTest, OnlyRegularFilesAreOpenedToRead) {
    TempDir d;
    Touch(d.path / "file.pdf", "12345");
    fs::create_directory(d.path / "folder.pdf");
    testsupport::NamedPipe pipe((d.path / "pipe.pdf").string());
    ASSERT_TRUE(pipe.Made());
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (d.path / "socket.pdf").string();
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    fs::create_symlink("/dev/null", d.path / "device.pdf");
    fs::create_symlink(d.path / "file.pdf", d.path / "link.pdf");
    fs::create_symlink(d.path / "pipe.pdf", d.path / "link to pipe.pdf");

    const struct {
        const char* name;
        int error;
    } cases[] = {
        {"file.pdf", 0},         {"link.pdf", 0},        {"folder.pdf", EISDIR}, {"pipe.pdf", ENOTSUP},
        {"link to pipe.pdf", ENOTSUP}, {"socket.pdf", ENOTSUP}, {"device.pdf", ENOTSUP}, {"missing.pdf", ENOENT},
        {"file.pdf/x.pdf", ENOTDIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int64_t size = -1;
        EXPECT_EQ(RegularFileError(d / c.name, &size), c.error);
        EXPECT_EQ(size, c.error == 0 ? 5 : -1);
        EXPECT_EQ(IsNotARegularFile(c.error), c.error == EISDIR || c.error == ENOTSUP);
        ReadOnlyFile r;
        EXPECT_EQ(r.Open(d / c.name), c.error == 0);
        EXPECT_EQ(r.Length(), c.error == 0 ? 5 : 0);
    }
    ::close(sock);
    EXPECT_FALSE(pipe.ReleasedAReader());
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
