// MakeAbsolutePath, the split part names, PathAccessError, NameIsTaken, NameTooLong, TestCreateFile,
// PathErrorMessage, FileSizeOf.
#include "wizard/PagePaths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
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
    // If the absolute form cannot be worked out, the typed relative path is returned unchanged.
    return error ? path : platform::FromPath(absolute);
}

bool HasPdfExtension(const std::u16string& name) {
    const size_t dot = name.rfind(u'.');
    // A name without a dot is compared whole, so a file named just pdf counts as having the
    // extension.
    return platform::EqualsNoCase(dot == std::u16string::npos ? name : name.substr(dot + 1), u"pdf");
}

std::u16string SplitPartStem(const std::u16string& basePath) {
    const size_t dot = basePath.rfind(u'.');
    const size_t separator = basePath.rfind(platform::kPathSeparator);
    // Example: /x/out.pdf gives /x/out, while /x.d/out, whose last dot lies in a folder name, is
    // returned whole.
    if (dot != std::u16string::npos && (separator == std::u16string::npos || dot > separator))
        return basePath.substr(0, dot);
    return basePath;
}

std::u16string SplitPartPath(const std::u16string& basePath, int64_t part) {
    return SplitPartStem(basePath) + platform::FormatText(u" %d.pdf", {part});
}

std::u16string WithPdfExtension(const std::u16string& path) {
    if (path.empty()) return path;
    const size_t dot = path.rfind(u'.');
    // Without a dot the whole path is compared, so report becomes report.pdf; a.PDF stays as it is
    // and a.txt becomes a.txt.pdf.
    const std::u16string extension = dot == std::u16string::npos ? path : path.substr(dot);
    return platform::EqualsNoCase(extension, u".pdf") ? path : path + u".pdf";
}

int PathAccessError(const std::u16string& path) {
    if (::access(platform::ToPath(path).c_str(), F_OK) == 0) return 0;
    return errno;
}

bool NameIsTaken(const std::u16string& path) {
    struct stat st;
    return ::lstat(platform::ToPath(path).c_str(), &st) == 0;
}

bool NameTooLong(const std::u16string& path) {
    const std::filesystem::path p = platform::ToPath(path);
    // PATH_MAX counts the terminating null, so a path of exactly PATH_MAX bytes is already too
    // long.
    if (p.native().size() >= PATH_MAX) return true;
    const size_t nameLength = p.filename().native().size();
    // Every system allows at least _POSIX_NAME_MAX bytes, so a short name needs no pathconf query.
    if (nameLength <= _POSIX_NAME_MAX) return false;
    std::filesystem::path folder = p.parent_path();
    if (folder.empty()) folder = ".";
    for (;;) {
        errno = 0;
        const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
        if (limit >= 0) return nameLength > static_cast<size_t>(limit);
        // pathconf returns -1 both for no limit and for failure; only errno tells them apart,
        // which is why it is cleared before each call.
        if (errno == 0) return false;  // the file system sets no limit
        const std::filesystem::path above = folder.parent_path();
        // A folder that cannot be queried, such as one not yet created, is replaced by its parent;
        // at the root, or at the first part of a relative path, the climb stops and NAME_MAX
        // decides.
        if (above.empty() || above == folder) break;
        folder = above;
    }
    return nameLength > NAME_MAX;
}

int TestCreateFile(const std::u16string& path) {
    const std::filesystem::path p = platform::ToPath(path);
    // O_EXCL makes the open fail with EEXIST when the name exists, so no existing file is
    // truncated or removed.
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
    int64_t size = -1;
    return platform::RegularFileError(path, &size) == 0 ? size : -1;
}
