// Files and folders on a POSIX system.
#include "platform/core/Files.h"

#include <algorithm>
#include <cerrno>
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
#include <signal.h>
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

// The private temporary folder is named "ombrix-run-<pid>-<start>-XXXXXX":
// the process that made it and that process's start time, so that a later run
// can tell a folder whose owner was killed (and could not remove it) from one
// whose owner still runs, also when the owner's process number has been given
// to another process since.
constexpr char kRunFolderPrefix[] = "ombrix-run-";

// The start time of a process, in clock ticks since boot (field 22 of
// /proc/<pid>/stat); -1 when there is no such process or /proc cannot tell.
long long ProcessStartTime(long long pid) {
    std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!f) return -1;
    char buffer[1024];
    size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    buffer[n] = '\0';
    // The command name, field 2, is in parentheses and may hold blanks and
    // parentheses of its own: the fields after it start after the last ')'.
    const char* p = std::strrchr(buffer, ')');
    if (!p) return -1;
    ++p;
    for (int field = 3; field < 22; ++field) {
        while (*p == ' ') ++p;
        while (*p && *p != ' ') ++p;
    }
    char* end = nullptr;
    long long start = std::strtoll(p, &end, 10);
    return end == p ? -1 : start;
}

bool ProcessRuns(long long pid, long long startTime) {
    if (pid <= 0 || pid > INT32_MAX) return false;
    long long now = ProcessStartTime(pid);
    if (now >= 0) return startTime < 0 || now == startTime;  // the same process, not a later one of that number
    // No /proc entry: ask the system whether the number is in use at all.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// Reads "<pid>-<start>-XXXXXX" after the prefix; false for any other name.
bool ParseRunFolderName(const std::string& name, long long& pid, long long& startTime) {
    const size_t prefix = sizeof kRunFolderPrefix - 1;
    if (name.compare(0, prefix, kRunFolderPrefix) != 0) return false;
    auto number = [&](size_t& pos, long long& value) {
        size_t begin = pos;
        value = 0;
        while (pos < name.size() && name[pos] >= '0' && name[pos] <= '9' && pos - begin < 18)
            value = value * 10 + (name[pos++] - '0');
        return pos > begin && pos < name.size() && name[pos++] == '-';
    };
    size_t pos = prefix;
    return number(pos, pid) && number(pos, startTime) && name.size() - pos == 6;
}

std::string TempRoot() {
    const char* base = std::getenv("TMPDIR");
    std::string root = (base && *base) ? base : "/tmp";
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

class PrivateTempFolder {
public:
    ~PrivateTempFolder() {
        if (!m_path.empty()) RemoveTree(m_path);
    }
    const std::string& Path() {
        std::call_once(m_once, [this] { Make(); });
        return m_path;
    }

private:
    void Make() {
        const std::string root = TempRoot();
        RemoveAbandonedTempFolders(FromUtf8(root));
        long long self = static_cast<long long>(::getpid());
        std::string templ = root + "/" + kRunFolderPrefix + std::to_string(self) + "-" +
                            std::to_string(std::max(ProcessStartTime(self), 0LL)) + "-XXXXXX";
        std::vector<char> buf(templ.begin(), templ.end());
        buf.push_back('\0');
        if (::mkdtemp(buf.data())) m_path = buf.data();  // mkdtemp makes it 0700
    }
    std::once_flag m_once;
    std::string m_path;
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

// The move of a file to another file system: the bytes go into a fresh file
// beside the target, which is renamed into place once it is complete; then
// the source goes. 0 or the errno of the failing step.
int CopyIntoPlace(const std::string& from, const std::string& to, mode_t mode) {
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
    if (error == 0 && ::rename(name.data(), to.c_str()) != 0) error = errno;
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
    int removed = 0;
    for (const std::string& name : names) {
        long long pid = 0, startTime = 0;
        if (!ParseRunFolderName(name, pid, startTime)) continue;
        const std::string path = folder + "/" + name;
        struct stat st;
        // Only a real folder of this user; a link of that name is never followed.
        if (!LStat(path, st) || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
        // A start time of 0 was written when /proc could not tell it: then the
        // process number alone says whether the owner runs.
        if (ProcessRuns(pid, startTime == 0 ? -1 : startTime)) continue;
        RemoveTree(path);
        if (!LStat(path, st)) ++removed;
    }
    return removed;
}

std::u16string GetTempFolderPath() {
    const std::string& p = TheTempFolder().Path();
    if (p.empty()) return {};
    return FromUtf8(p) + kPathSeparator;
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
    return CopyIntoPlace(source, target, st.st_mode);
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

std::u16string SystemErrorText(int errorNumber) { return FromUtf8(std::strerror(errorNumber)); }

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
    int fd = ::open(Native(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_length = static_cast<int64_t>(st.st_size);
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
    m_shortRead.store(false, std::memory_order_relaxed);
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
    if (fd < 0) return false;
    m_fd = fd;
    m_path = Native(path);
    m_length = 0;
    m_failed = false;
    if (!Append(data, size)) {
        Close();
        return false;
    }
    return true;
}

bool WorkFile::Append(const char* data, size_t size, int64_t* offsetBefore) {
    if (m_fd < 0 || m_failed) return false;
    if (offsetBefore) *offsetBefore = m_length;
    if (!WriteAll(m_fd, data, size)) {
        m_failed = true;  // part of the bytes may be out: the count no longer says where the file ends
        return false;
    }
    m_length += static_cast<int64_t>(size);
    return true;
}

bool WorkFile::ExtendTo(int64_t length) {
    if (m_fd < 0 || m_failed || length < m_length) return false;
    if (::ftruncate(m_fd, static_cast<off_t>(length)) != 0 || ::lseek(m_fd, 0, SEEK_END) != length) return false;
    m_length = length;
    return true;
}

void WorkFile::Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_length = 0;
    m_path.clear();
    m_failed = false;
}

bool WorkFile::StillAtItsPath() const {
    if (m_fd < 0) return false;
    struct stat open, named;
    return ::fstat(m_fd, &open) == 0 && LStat(m_path, named) && S_ISREG(named.st_mode) &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

}  // namespace platform
