// MakeAbsolutePath, PathAccessError, TestCreateFile, PathErrorMessage, FileSizeOf.
#include "wizard/PagePaths.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/core/Files.h"
#include "platform/core/Text.h"

std::u16string MakeAbsolutePath(const std::u16string& path) {
    if (path.empty()) return path;
    const std::filesystem::path p = platform::ToPath(path);
    if (p.is_absolute()) return path;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(p, error);
    return error ? path : platform::FromPath(absolute);
}

int PathAccessError(const std::u16string& path) {
    if (::access(platform::ToPath(path).c_str(), F_OK) == 0) return 0;
    return errno;
}

int TestCreateFile(const std::u16string& path) {
    const std::filesystem::path p = platform::ToPath(path);
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    ::close(fd);
    ::unlink(p.c_str());
    return 0;
}

std::u16string PathErrorMessage(const std::u16string& path, int errorNumber) {
    return path + u"\n\n" + platform::SystemErrorText(errorNumber);
}

int64_t FileSizeOf(const std::u16string& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(platform::ToPath(path), error);
    if (error) return -1;
    return static_cast<int64_t>(size);
}
