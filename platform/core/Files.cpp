// Files and folders on a POSIX system.
#include "platform/core/Files.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/MapGuard.h"
#include "platform/core/Text.h"

namespace platform {

namespace {

std::string Native(std::u16string_view path) { return ToUtf8(path); }

bool LStat(const std::string& path, struct stat& st) { return ::lstat(path.c_str(), &st) == 0; }

// The names in a folder, without "." and "..".
bool ListNames(const std::string& folder, std::vector<std::string>& names) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return false;
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return true;
}

// Removes a folder tree without following links; used for the private folder.
void RemoveTree(const std::string& path) {
    struct stat st;
    if (!LStat(path, st)) return;
    if (S_ISDIR(st.st_mode)) {
        std::vector<std::string> names;
        if (ListNames(path, names))
            for (const auto& name : names) RemoveTree(path + "/" + name);
        ::rmdir(path.c_str());
    } else {
        ::unlink(path.c_str());
    }
}

// The private temporary folders of this program are named
// "ombrix-run-XXXXXX". Each holds the lock file of its run: a run keeps it
// locked while it lives, so a folder whose lock can be taken is abandoned.
constexpr char kRunFolderPrefix[] = "ombrix-run-";
constexpr char kLockFileName[] = "run.lock";
// The lock file is made and locked under this name first, then renamed: no
// other run can find it under its real name before it is locked.
constexpr char kNewLockFileName[] = "run.lock.new";

std::string TempRoot() {
    const char* base = std::getenv("TMPDIR");
    std::string root = (base && *base) ? base : "/tmp";
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

bool IsPrivateFolder(const struct stat& st) {
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0700;
}

class PrivateTempFolder {
public:
    ~PrivateTempFolder() {
        // Only the folder that this run made goes, never one that took its
        // name meanwhile; the lock is let go after it.
        if (!m_path.empty() && m_folder.Intact()) RemoveTree(m_path);
        m_folder.Release();
        if (m_lockFd >= 0) ::close(m_lockFd);
    }
    const std::string& Path() {
        std::call_once(m_once, [this] { Make(); });
        return m_path;
    }
    bool Intact() { return !Path().empty() && m_folder.Intact(); }
    // The folder it was to be made in and why that failed (0: it was made).
    const std::string& Root() {
        Path();
        return m_root;
    }
    int Error() {
        Path();
        return m_path.empty() ? m_error : 0;
    }

private:
    void Make() {
        const std::string root = TempRoot();
        RemoveAbandonedTempFolders(FromUtf8(root));
        std::string templ = root + "/" + kRunFolderPrefix + "XXXXXX";
        std::vector<char> buf(templ.begin(), templ.end());
        buf.push_back('\0');
        m_root = root;
        if (!::mkdtemp(buf.data())) {
            m_error = errno;
            return;
        }
        const std::string path = buf.data();
        const std::string pending = path + "/" + kNewLockFileName;
        // mkdtemp asks for 0700, which a umask could narrow further.
        errno = 0;
        int fd = ::chmod(path.c_str(), 0700) == 0
                     ? ::open(pending.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)
                     : -1;
        if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
            ::rename(pending.c_str(), (path + "/" + kLockFileName).c_str()) != 0 || !m_folder.Hold(FromUtf8(path))) {
            m_error = errno != 0 ? errno : EACCES;
            if (fd >= 0) ::close(fd);
            RemoveTree(path);
            return;
        }
        m_lockFd = fd;
        m_path = path;
    }
    std::once_flag m_once;
    std::string m_path;
    std::string m_root;
    int m_error = 0;
    HeldFolder m_folder;
    int m_lockFd = -1;
};

PrivateTempFolder& TheTempFolder() {
    static PrivateTempFolder folder;
    return folder;
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Copies the bytes of one open file into another. 0 or the errno of the
// failing read or write.
int CopyBytes(int in, int out) {
    std::vector<char> buf(1 << 16);
    for (;;) {
        ssize_t n = ::read(in, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return 0;
        if (!WriteAll(out, buf.data(), static_cast<size_t>(n))) return errno;
    }
}

// Gives a file a new name that must be free: a rename that refuses to
// replace, or where the file system takes no flags, a new link (which fails
// on a taken name) and the removal of the old name. 0, EEXIST when the name
// is taken, or the errno of the failing step.
int RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

// The move of a file to another file system: the bytes go into a fresh file
// beside the target, which takes the target's name once it is complete
// (replacing a file there, or only where the name is free); then the source
// goes. 0 or the errno of the failing step.
int CopyIntoPlace(const std::string& from, const std::string& to, mode_t mode, bool replace) {
    const size_t slash = to.rfind('/');
    std::string temp = (slash == std::string::npos ? std::string() : to.substr(0, slash + 1)) + ".ombrix-move-XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) return errno;
    int out = ::mkostemp(name.data(), O_CLOEXEC);
    if (out < 0) {
        int error = errno;
        ::close(in);
        return error;
    }
    int error = CopyBytes(in, out);
    if (error == 0 && ::fchmod(out, mode & 07777) != 0) error = errno;
    if (error == 0 && ::fsync(out) != 0) error = errno;
    if (::close(out) != 0 && error == 0) error = errno;
    ::close(in);
    if (error == 0) {
        if (replace)
            error = ::rename(name.data(), to.c_str()) == 0 ? 0 : errno;
        else
            error = RenameNoReplace(name.data(), to);
    }
    if (error != 0) {
        ::unlink(name.data());
        return error;
    }
    ::unlink(from.c_str());
    return 0;
}

std::string WithoutTrailingSeparator(std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

}  // namespace

int RemoveAbandonedTempFolders(std::u16string_view root) {
    const std::string folder = WithoutTrailingSeparator(Native(root));
    std::vector<std::string> names;
    if (folder.empty() || !ListNames(folder, names)) return 0;
    const size_t prefix = sizeof kRunFolderPrefix - 1;
    int removed = 0;
    for (const std::string& name : names) {
        if (name.size() <= prefix || name.compare(0, prefix, kRunFolderPrefix) != 0) continue;
        const std::string path = folder + "/" + name;
        struct stat st, opened;
        // Only a real folder of this user; a link of that name is never followed.
        if (!LStat(path, st) || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
        const int dir = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (dir < 0) continue;
        int lock = -1;
        if (::fstat(dir, &opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino)
            lock = ::openat(dir, kLockFileName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        ::close(dir);
        // No lock file: a run that is still making it, or no folder of ours.
        if (lock < 0) continue;
        // A lock that can be taken is held by no run: the folder is abandoned.
        // It is held while the folder goes, so that no other sweep meets it.
        if (::fstat(lock, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(lock, LOCK_EX | LOCK_NB) == 0) {
            RemoveTree(path);
            if (!LStat(path, st)) ++removed;
        }
        ::close(lock);
    }
    return removed;
}

std::u16string GetTempFolderPath() {
    const std::string& p = TheTempFolder().Path();
    if (p.empty()) return {};
    return FromUtf8(p) + kPathSeparator;
}

bool TempFolderIsIntact() { return TheTempFolder().Intact(); }

TempFolderFailure GetTempFolderFailure() {
    PrivateTempFolder& folder = TheTempFolder();
    TempFolderFailure failure;
    failure.error = folder.Error();
    if (failure.error != 0) failure.root = FromUtf8(folder.Root());
    return failure;
}

int CreateWorkFolder(std::u16string_view folder) {
    const std::string path = WithoutTrailingSeparator(Native(folder));
    const std::string& temp = TheTempFolder().Path();
    if (temp.empty() || !TheTempFolder().Intact()) return ENOENT;
    if (path.size() <= temp.size() + 1 || path.compare(0, temp.size(), temp) != 0 || path[temp.size()] != '/' ||
        path.find('/', temp.size() + 1) != std::string::npos)
        return EINVAL;
    if (::mkdir(path.c_str(), 0700) == 0) return 0;
    if (errno != EEXIST) return errno;
    struct stat st;
    if (!LStat(path, st)) return errno;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() ? 0 : EEXIST;
}

HeldFolder::~HeldFolder() { Release(); }

bool HeldFolder::Hold(std::u16string_view path) {
    Release();
    const std::string native = WithoutTrailingSeparator(Native(path));
    const int fd = ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !IsPrivateFolder(st)) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_path = native;
    m_device = static_cast<uint64_t>(st.st_dev);
    m_inode = static_cast<uint64_t>(st.st_ino);
    return true;
}

void HeldFolder::Release() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_path.clear();
}

bool HeldFolder::Intact() const {
    if (m_fd < 0) return false;
    // The open folder keeps the device and inode it had when it was held.
    struct stat named;
    return LStat(m_path, named) && IsPrivateFolder(named) && static_cast<uint64_t>(named.st_dev) == m_device &&
           static_cast<uint64_t>(named.st_ino) == m_inode;
}

namespace {

int KindError(const struct stat& st) {
    if (S_ISREG(st.st_mode)) return 0;
    return S_ISDIR(st.st_mode) ? EISDIR : ENOTSUP;
}

}  // namespace

int RegularFileError(std::u16string_view path, int64_t* size) {
    struct stat st;
    if (::stat(Native(path).c_str(), &st) != 0) return errno;
    const int error = KindError(st);
    if (error == 0 && size) *size = static_cast<int64_t>(st.st_size);
    return error;
}

bool FileExists(std::u16string_view path) {
    struct stat st;
    return LStat(Native(path), st) && S_ISREG(st.st_mode);
}

bool FolderExists(std::u16string_view path) {
    struct stat st;
    return LStat(WithoutTrailingSeparator(Native(path)), st) && S_ISDIR(st.st_mode);
}

int64_t FileSize(std::u16string_view path) {
    struct stat st;
    if (!LStat(Native(path), st) || !S_ISREG(st.st_mode)) return -1;
    return static_cast<int64_t>(st.st_size);
}

bool CreateFolderPath(std::u16string_view folder) {
    std::string path = WithoutTrailingSeparator(Native(folder));
    if (path.empty()) return false;
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '/') continue;
        std::string prefix = path.substr(0, pos);
        struct stat st;
        if (LStat(prefix, st)) continue;
        if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    return FolderExists(folder);
}

int CreateOneFolder(std::u16string_view folder) {
    const std::string path = WithoutTrailingSeparator(Native(folder));
    if (path.empty()) return ENOENT;
    if (::mkdir(path.c_str(), 0777) == 0) return 0;
    const int error = errno;
    struct stat st;
    if (error != EEXIST) return error;
    return LStat(path, st) && S_ISDIR(st.st_mode) ? 0 : EEXIST;
}

namespace {

FileVersion VersionOf(const struct stat& st) {
    FileVersion v;
    v.device = static_cast<uint64_t>(st.st_dev);
    v.inode = static_cast<uint64_t>(st.st_ino);
    v.size = static_cast<int64_t>(st.st_size);
    v.modifiedSeconds = static_cast<int64_t>(st.st_mtim.tv_sec);
    v.modifiedNanoseconds = static_cast<int64_t>(st.st_mtim.tv_nsec);
    v.changedSeconds = static_cast<int64_t>(st.st_ctim.tv_sec);
    v.changedNanoseconds = static_cast<int64_t>(st.st_ctim.tv_nsec);
    return v;
}

}  // namespace

bool ReadFileVersion(std::u16string_view path, FileVersion& version) {
    struct stat st;
    if (::stat(Native(path).c_str(), &st) != 0) return false;
    version = VersionOf(st);
    return true;
}

bool DeleteFilesInFolder(std::u16string_view folder) {
    std::string path = WithoutTrailingSeparator(Native(folder));
    struct stat st;
    if (!LStat(path, st) || !S_ISDIR(st.st_mode)) return false;
    std::vector<std::string> names;
    if (!ListNames(path, names)) return false;
    bool ok = true;
    for (const auto& name : names) {
        std::string entry = path + "/" + name;
        if (LStat(entry, st) && !S_ISDIR(st.st_mode) && ::unlink(entry.c_str()) != 0) ok = false;
    }
    return ok;
}

bool RemoveFolder(std::u16string_view folder) {
    std::string path = WithoutTrailingSeparator(Native(folder));
    struct stat st;
    if (!LStat(path, st) || !S_ISDIR(st.st_mode)) return false;
    return ::rmdir(path.c_str()) == 0;
}

bool DeleteOneFile(std::u16string_view path) {
    std::string p = Native(path);
    struct stat st;
    if (!LStat(p, st) || S_ISDIR(st.st_mode)) return false;
    return ::unlink(p.c_str()) == 0;
}

bool RemoveFolderTree(std::u16string_view folder) {
    const std::string path = WithoutTrailingSeparator(Native(folder));
    if (path.empty()) return false;
    RemoveTree(path);
    struct stat st;
    return !LStat(path, st);
}

bool ListFolderNames(std::u16string_view folder, std::vector<std::u16string>& names) {
    std::vector<std::string> native;
    if (!ListNames(Native(folder), native)) return false;
    for (const auto& name : native) names.push_back(FromUtf8(name));
    return true;
}

int CreateUserFolder(std::u16string_view folder) {
    const std::string path = WithoutTrailingSeparator(Native(folder));
    if (path.empty()) return ENOENT;
    // stat, not lstat: a link to a folder is a folder to the user.
    auto folderState = [](const std::string& p) {
        struct stat st;
        if (::stat(p.c_str(), &st) != 0) return errno;
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    };
    int state = folderState(path);
    if (state != ENOENT) return state;
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '/') continue;
        const std::string prefix = path.substr(0, pos);
        state = folderState(prefix);
        if (state == 0) continue;
        if (state != ENOENT) return state;
        if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return errno;
    }
    return folderState(path);
}

int MoveOneFile(std::u16string_view from, std::u16string_view to) {
    const std::string source = Native(from);
    const std::string target = Native(to);
    struct stat st;
    if (!LStat(source, st)) return errno;
    if (!S_ISREG(st.st_mode)) return EINVAL;
    if (::rename(source.c_str(), target.c_str()) == 0) return 0;
    if (errno != EXDEV) return errno;
    return CopyIntoPlace(source, target, st.st_mode, true);
}

int MoveNewFile(std::u16string_view from, std::u16string_view to) {
    const std::string source = Native(from);
    const std::string target = Native(to);
    struct stat st;
    if (!LStat(source, st)) return errno;
    if (!S_ISREG(st.st_mode)) return EINVAL;
    const int error = RenameNoReplace(source, target);
    if (error != EXDEV) return error;
    return CopyIntoPlace(source, target, st.st_mode, false);
}

bool MoveFilesIntoFolder(std::u16string_view sourceFolder, std::u16string_view destFolder) {
    std::string src = WithoutTrailingSeparator(Native(sourceFolder));
    std::u16string dst = FromUtf8(WithoutTrailingSeparator(Native(destFolder))) + kPathSeparator;
    struct stat st;
    if (!LStat(src, st) || !S_ISDIR(st.st_mode)) return false;
    if (CreateUserFolder(destFolder) != 0) return false;
    std::vector<std::string> names;
    if (!ListNames(src, names)) return false;
    bool ok = true;
    for (const auto& name : names) {
        const std::string from = src + "/" + name;
        if (!LStat(from, st) || !S_ISREG(st.st_mode)) continue;  // only plain files move
        if (MoveOneFile(FromUtf8(from), dst + FromUtf8(name)) != 0) ok = false;
    }
    return ok;
}

bool IsSameFile(std::u16string_view a, std::u16string_view b) {
    const std::string first = Native(a);
    const std::string second = Native(b);
    struct stat stA, stB;
    if (::stat(first.c_str(), &stA) == 0 && ::stat(second.c_str(), &stB) == 0)
        return stA.st_dev == stB.st_dev && stA.st_ino == stB.st_ino;
    std::error_code error;
    const std::filesystem::path normalA = std::filesystem::weakly_canonical(std::filesystem::absolute(first, error), error);
    if (error) return false;
    const std::filesystem::path normalB = std::filesystem::weakly_canonical(std::filesystem::absolute(second, error), error);
    if (error) return false;
    return normalA == normalB;
}

namespace {

// IsSameFile's form of a path: absolute, with "." and "..", repeated
// separators and the links of its existing part resolved.
bool WeaklyCanonical(const std::string& path, std::filesystem::path& normal) {
    std::error_code error;
    normal = std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
    return !error;
}

}  // namespace

SameFileTest::SameFileTest(std::u16string_view path) : m_path(Native(path)), m_identity(IdentityOf(m_path)) {}

SameFileTest::Identity SameFileTest::IdentityOf(const std::string& path) {
    Identity identity;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return identity;
    identity.exists = true;
    identity.device = static_cast<uint64_t>(st.st_dev);
    identity.inode = static_cast<uint64_t>(st.st_ino);
    return identity;
}

const SameFileTest::Canonical& SameFileTest::Own() {
    if (!m_canonical.made) {
        m_canonical.made = true;
        std::filesystem::path normal;
        m_canonical.valid = WeaklyCanonical(m_path, normal);
        m_canonical.path = normal.string();
        if (m_canonical.valid) m_canonicalIdentity = IdentityOf(m_canonical.path);
    }
    return m_canonical;
}

bool SameFileTest::IsSameAs(std::u16string_view otherPath) {
    const std::string other = Native(otherPath);
    struct stat st;
    const bool otherExists = ::stat(other.c_str(), &st) == 0;
    const int statError = otherExists ? 0 : errno;
    if (otherExists && m_identity.exists) return st.st_dev == m_identity.device && st.st_ino == m_identity.inode;

    // Otherwise the two canonical forms are compared, as IsSameFile does.
    const Canonical& own = Own();
    if (!own.valid) return false;
    if (otherExists) {
        // The canonical form of a file that exists names it: the two forms
        // can only be one where the own form names this very file.
        if (!m_canonicalIdentity.exists || m_canonicalIdentity.device != static_cast<uint64_t>(st.st_dev) ||
            m_canonicalIdentity.inode != static_cast<uint64_t>(st.st_ino))
            return false;
    } else if (statError == ENOENT || statError == ENOTDIR) {
        // A name that its folder does not hold: its canonical form is the
        // folder's with the name after it, and the folder is asked once.
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(other, error);
        const std::filesystem::path name = absolute.filename();
        if (!error && !name.empty() && name != "." && name != "..") {
            const std::string folder = absolute.parent_path().string();
            if (!m_folderCanonical.made || folder != m_folder) {
                m_folder = folder;
                m_folderCanonical.made = true;
                std::filesystem::path normal;
                m_folderCanonical.valid = WeaklyCanonical(folder, normal);
                m_folderCanonical.path = normal.string();
            }
            if (!m_folderCanonical.valid) return false;
            return (std::filesystem::path(m_folderCanonical.path) / name).lexically_normal() ==
                   std::filesystem::path(own.path);
        }
    }
    std::filesystem::path normal;
    return WeaklyCanonical(other, normal) && normal == std::filesystem::path(own.path);
}

std::u16string SystemErrorText(int errorNumber) { return FromUtf8(std::strerror(errorNumber)); }

void IgnoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

bool WriteNewFile(std::u16string_view path, const char* data, size_t size) {
    int fd = ::open(Native(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, data, size);
    if (::close(fd) != 0) ok = false;
    return ok;
}

bool AppendToFile(std::u16string_view path, const char* data, size_t size, int64_t* offsetBefore) {
    int fd = ::open(Native(path).c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    off_t end = ::lseek(fd, 0, SEEK_END);
    if (end < 0) {
        ::close(fd);
        return false;
    }
    if (offsetBefore) *offsetBefore = static_cast<int64_t>(end);
    bool ok = WriteAll(fd, data, size);
    if (::close(fd) != 0) ok = false;
    return ok;
}

ReadOnlyFile::~ReadOnlyFile() { Close(); }

namespace {

// Reads up to size bytes from offset; returns the count read (short at the
// file's end or on an error).
size_t ReadFully(int fd, int64_t offset, char* buffer, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::pread(fd, buffer + done, size - done, static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

}  // namespace

bool ReadOnlyFile::Open(std::u16string_view path) {
    Close();
    // Asked first, so that a device is never opened at all (opening some has
    // effects of its own); the open cannot wait on what took the entry's place
    // meanwhile, and what it opened is asked again.
    if (RegularFileError(path) != 0) return false;
    int fd = ::open(Native(path).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || KindError(st) != 0) {
        ::close(fd);
        return false;
    }
    // Reads of a regular file never wait anyway; the flag goes so that the
    // file is read as any other.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    m_fd = fd;
    m_length = static_cast<int64_t>(st.st_size);
    m_path = std::u16string(path);
    m_version = VersionOf(st);
    if (m_length > 0 && m_length <= kReadWholeLimit) {
        // What the file no longer holds by now reads as zeros, as through a map.
        const size_t length = static_cast<size_t>(m_length);
        m_copy.reset(new char[length]);
        const size_t got = ReadFully(fd, 0, m_copy.get(), length);
        std::memset(m_copy.get() + got, 0, length - got);
        if (got < length) m_shortRead.store(true, std::memory_order_relaxed);
        m_map = m_copy.get();
        return true;
    }
    // A map is used only under the fault guard; otherwise every read is a pread.
    if (m_length > 0 && static_cast<uint64_t>(m_length) <= SIZE_MAX) {
        const size_t length = static_cast<size_t>(m_length);
        void* map = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
        if (map != MAP_FAILED) {
            m_guardSlot = mapguard::Register(map, length);
            if (m_guardSlot >= 0)
                m_map = static_cast<const char*>(map);
            else
                ::munmap(map, length);
        }
    }
    return true;
}

void ReadOnlyFile::Close() {
    mapguard::Unregister(m_guardSlot);
    m_guardSlot = -1;
    if (m_map && !m_copy) ::munmap(const_cast<char*>(m_map), static_cast<size_t>(m_length));
    m_map = nullptr;
    m_copy.reset();
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_length = 0;
    m_path.clear();
    m_version = FileVersion();
    m_shortRead.store(false, std::memory_order_relaxed);
}

bool ReadOnlyFile::StillAsOpened() const {
    FileVersion now;
    return m_fd >= 0 && ReadFileVersion(m_path, now) && now == m_version;
}

bool ReadOnlyFile::IsFileAt(std::u16string_view path) const {
    FileVersion there;
    return m_fd >= 0 && ReadFileVersion(path, there) && there.device == m_version.device &&
           there.inode == m_version.inode;
}

bool ReadOnlyFile::ChangedWhileRead() const {
    if (mapguard::Damaged(m_guardSlot) || m_shortRead.load(std::memory_order_relaxed)) return true;
    // A copy read at open keeps the file's bytes, but a file that is shorter
    // now than it was then is no longer the file that was read.
    struct stat st;
    return m_copy && m_fd >= 0 && ::fstat(m_fd, &st) == 0 && static_cast<int64_t>(st.st_size) < m_length;
}

size_t ReadOnlyFile::ReadAt(int64_t offset, char* buffer, size_t size) const {
    if (m_fd < 0 || offset < 0 || size == 0) return 0;
    if (m_map) {
        if (offset >= m_length) return 0;
        size_t count = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(size), m_length - offset));
        std::memcpy(buffer, m_map + offset, count);
        return count;
    }
    const size_t done = ReadFully(m_fd, offset, buffer, size);
    if (done < size && offset + static_cast<int64_t>(done) < m_length) m_shortRead.store(true, std::memory_order_relaxed);
    return done;
}

WorkFile::~WorkFile() { Close(); }

bool WorkFile::Create(std::u16string_view path, const char* data, size_t size) {
    Close();
    int fd = ::open(Native(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        m_error = errno;
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        m_error = errno;
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_path = Native(path);
    m_device = static_cast<uint64_t>(st.st_dev);
    m_inode = static_cast<uint64_t>(st.st_ino);
    m_length = 0;
    m_failed = false;
    if (!Append(data, size) || !Flush()) {
        const int error = m_error;
        Close();
        m_error = error;
        return false;
    }
    return true;
}

bool WorkFile::WriteOut(const char* data, size_t size) {
    if (WriteAll(m_fd, data, size)) return true;
    m_error = errno;
    m_failed = true;  // part of the bytes may be out: the count no longer says where the file ends
    m_pending.clear();
    return false;
}

bool WorkFile::Append(const char* data, size_t size, int64_t* offsetBefore) {
    if (m_fd < 0 || m_failed) return false;  // an earlier failure keeps its reason
    if (offsetBefore) *offsetBefore = m_length;
    if (m_pending.size() + size > kBufferSize && !Flush()) return false;
    if (size >= kBufferSize) {
        if (!WriteOut(data, size)) return false;
    } else {
        if (m_pending.capacity() < kBufferSize) m_pending.reserve(kBufferSize);
        m_pending.append(data, size);
    }
    m_length += static_cast<int64_t>(size);
    return true;
}

bool WorkFile::Flush() {
    if (m_failed) return false;
    if (m_pending.empty()) return true;
    if (!WriteOut(m_pending.data(), m_pending.size())) return false;
    m_pending.clear();
    return true;
}

bool WorkFile::ExtendTo(int64_t length) {
    if (m_fd < 0 || m_failed || length < m_length || !Flush()) return false;
    if (::ftruncate(m_fd, static_cast<off_t>(length)) != 0 || ::lseek(m_fd, 0, SEEK_END) != length) {
        m_error = errno;
        return false;
    }
    m_length = length;
    return true;
}

void WorkFile::Close() {
    if (m_fd >= 0) {
        Flush();
        ::close(m_fd);
    }
    m_fd = -1;
    m_length = 0;
    m_path.clear();
    m_pending.clear();
    m_failed = false;
    m_error = 0;
}

bool WorkFile::StillAtItsPath() const {
    if (m_fd < 0) return false;
    // The open file keeps the device and inode it had when it was created.
    struct stat named;
    return LStat(m_path, named) && S_ISREG(named.st_mode) && static_cast<uint64_t>(named.st_dev) == m_device &&
           static_cast<uint64_t>(named.st_ino) == m_inode;
}

}  // namespace platform
