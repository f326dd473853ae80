// Path tests of the pages that take a source or an output file: making a
// typed path absolute, whether a name exists, whether a file can be created
// there, and the message that names the path and the system's reason.
#pragma once

#include <cstdint>
#include <string>

// The path made absolute against the current folder; a path that is already
// absolute, or empty, is returned as it is.
std::u16string MakeAbsolutePath(const std::u16string& path);

// True when the name's extension (after its last '.', or the whole name when
// it has none) is "pdf" in any case.
bool HasPdfExtension(const std::u16string& name);

// A split's base output file less its extension: its parts are named from it
// with " N.pdf". Only a '.' in the file name itself starts an extension; a
// name without one is used whole.
std::u16string SplitPartStem(const std::u16string& basePath);

// The path of split part number part: the stem, a blank, the number, ".pdf".
std::u16string SplitPartPath(const std::u16string& basePath, int64_t part);

// A file name chosen in the save dialog, with ".pdf" added unless it ends in
// that extension (in any case); an empty name stays empty.
std::u16string WithPdfExtension(const std::u16string& path);

// 0 when something exists under the name (links followed), else the errno.
int PathAccessError(const std::u16string& path);

// True when anything has the name in its folder: a file, a folder, a link
// (a dangling one too; links are not followed). No output may take it.
bool NameIsTaken(const std::u16string& path);

// True when the file system cannot hold a file at the path: its name is
// longer than the folder allows (pathconf's NAME_MAX for it, in the system's
// encoding), or the whole path is longer than PATH_MAX. A folder that does
// not exist yet is asked through the nearest existing folder above it.
bool NameTooLong(const std::u16string& path);

// Creates a new file at the path and deletes it again: 0 when that worked,
// else the errno. An existing file is never opened, let alone emptied.
int TestCreateFile(const std::u16string& path);

// The path, an empty line, and the system's text for the error number.
std::u16string PathErrorMessage(const std::u16string& path, int errorNumber);

// The size of the file the path names (links followed), or -1 when its entry
// cannot be read or it is not a regular file.
int64_t FileSizeOf(const std::u16string& path);
