// Files and folders: the program's private temporary folder, folder creation,
// moving and deleting files, existence and size, reading and appending bytes.
#pragma once

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The program's own temporary folder, ending in a path separator. On this
// platform the user's temporary folder is shared by every user, so the
// program makes a private folder (mode 0700, mkdtemp under $TMPDIR or /tmp)
// on first use and removes it, with all it holds, when the process exits.
// The folder is made once: should it vanish, it is never made again. While
// the process lives it holds an advisory lock on a file inside the folder,
// which tells other runs that the folder is in use. Empty when no such folder
// could be made. Before it makes its folder, the process removes those that
// earlier runs left (RemoveAbandonedTempFolders).
std::u16string GetTempFolderPath();

// Why the program has no temporary folder (GetTempFolderPath is empty): the
// folder it was to be made in ($TMPDIR or /tmp) and the errno of the step
// that failed there (ENOENT: no such folder, ENOTDIR: a file, EACCES or EROFS:
// not writable). An error of 0 and an empty root when the folder was made.
struct TempFolderFailure {
    std::u16string root;
    int error = 0;
};
TempFolderFailure GetTempFolderFailure();

// True while the program's temporary folder is the one this process made:
// still at its path, a folder and not a link, this user's, mode 0700.
bool TempFolderIsIntact();

// Removes, with all they hold, the private temporary folders under root that
// runs of this program left behind when they were killed: folders of this
// user whose lock file no run holds locked. Process ids are not asked: they
// mean nothing to a run in another process-id namespace. A live run's folder,
// a folder whose run is still making its lock, another user's folder and
// anything that is not such a folder (a link of that name included) stay.
// Returns how many folders were removed.
int RemoveAbandonedTempFolders(std::u16string_view root);

// Makes a folder directly inside the program's temporary folder (mode 0700)
// when it is not there yet. Only while that folder is intact
// (TempFolderIsIntact): a temporary folder that vanished or was replaced is
// never made again nor written into. 0 when the folder is there afterwards (a
// folder of this user, not a link); ENOENT when the temporary folder is gone
// or not the one made, EINVAL for a folder elsewhere, else the errno of the
// step that failed.
int CreateWorkFolder(std::u16string_view folder);

// A private folder held open, so that whether its path still names it can be
// asked at any time: the same folder (device and inode; the open folder keeps
// its inode from being given to another), not a link, owned by this user and
// closed to others (mode 0700).
class HeldFolder {
public:
    HeldFolder() = default;
    ~HeldFolder();
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

    // Holds the folder that the path names now; false, holding nothing, when
    // it is not such a folder.
    bool Hold(std::u16string_view path);
    void Release();
    bool IsHeld() const { return m_fd >= 0; }
    // True while something is held and its path still names it as above.
    bool Intact() const;

private:
    int m_fd = -1;
    std::string m_path;  // in the system's encoding, without a final separator
    uint64_t m_device = 0;  // of the folder held
    uint64_t m_inode = 0;
};

// Whether the path names a regular file, links followed as an open follows
// them, asked of its directory entry without opening it: nothing that is not
// a regular file is ever opened as a source, since a named pipe, a socket or a
// device may keep an open or a read waiting for good. 0 for a regular file,
// whose length then goes into size when it is given; otherwise EISDIR for a
// folder, ENOTSUP for any other kind of entry (a named pipe, a socket, a
// device), or the errno of the system's answer (ENOENT, ENOTDIR, EACCES, ...).
int RegularFileError(std::u16string_view path, int64_t* size = nullptr);
// True for the two answers of RegularFileError that mean "something is there,
// but not a file to read".
inline bool IsNotARegularFile(int error) { return error == EISDIR || error == ENOTSUP; }

bool FileExists(std::u16string_view path);    // a regular file (links not followed)
bool FolderExists(std::u16string_view path);  // a folder (links not followed)
int64_t FileSize(std::u16string_view path);   // -1 when there is no such file

// Creates the folder and every missing folder above it. True when the folder
// exists afterwards.
bool CreateFolderPath(std::u16string_view folder);

// Creates one folder inside a folder that exists; the folders above it are
// never made. 0 when the folder exists afterwards (made now or before),
// otherwise the errno of the step that failed (EEXIST when something other
// than a folder, a link included, has its name).
int CreateOneFolder(std::u16string_view folder);

// What tells one file, and one version of it, from another: the device and
// inode that name it, its size, and the times of its last change of content
// and of state, to the nanosecond. A file rewritten in place keeps its device
// and inode but not its times; one renamed over its path has another inode.
struct FileVersion {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = -1;
    int64_t modifiedSeconds = 0;
    int64_t modifiedNanoseconds = 0;
    int64_t changedSeconds = 0;
    int64_t changedNanoseconds = 0;

    bool operator==(const FileVersion& other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               modifiedSeconds == other.modifiedSeconds && modifiedNanoseconds == other.modifiedNanoseconds &&
               changedSeconds == other.changedSeconds && changedNanoseconds == other.changedNanoseconds;
    }
    bool operator!=(const FileVersion& other) const { return !(*this == other); }
};

// The version of the file that the path names now, links followed as an
// open follows them. False when it names none.
bool ReadFileVersion(std::u16string_view path, FileVersion& version);

// Deletes the entries directly inside a folder that are files or symbolic
// links (a link is removed itself, never its target). Sub-folders stay.
bool DeleteFilesInFolder(std::u16string_view folder);

// Removes an empty folder. A symbolic link is not followed.
bool RemoveFolder(std::u16string_view folder);

// Removes a folder with everything in it. Links inside are removed
// themselves, never followed, and so is the path itself when it is a link.
// True when nothing is left at the path.
bool RemoveFolderTree(std::u16string_view folder);

// The names directly inside a folder (without "." and ".."), in no particular
// order. False when the folder cannot be read; a link to a folder is read.
bool ListFolderNames(std::u16string_view folder, std::vector<std::u16string>& names);

// Makes sure that a folder the user named exists, creating it and every
// missing folder above it. The path is taken as the user sees it: symbolic
// links to folders count as folders, at its end too. 0 when the folder
// exists afterwards, otherwise the errno of the step that failed (ENOTDIR
// when something other than a folder stands in the way).
int CreateUserFolder(std::u16string_view folder);

// Moves one regular file to a new path, replacing a file of that name there.
// The source is never followed when it is a link (EINVAL: only plain files
// move); the target's folder is taken as the user sees it. A rename where
// possible; across file systems a copy into a fresh file beside the target
// that is renamed into place, so that a failure never leaves half a file at
// the target nor loses the source. 0 when moved, otherwise the errno of the
// step that failed.
int MoveOneFile(std::u16string_view from, std::u16string_view to);

// Moves one regular file to a path where no file may be replaced: when
// anything stands under the target's name (made meanwhile, perhaps), nothing
// moves and the result is EEXIST. The name is claimed by the system in one
// step (a rename that refuses to replace, or a new link where the file system
// takes no such rename), never by a test followed by a move. Across file
// systems the bytes go into a fresh file beside the target, which takes the
// target's name the same way. The source is never followed when it is a link
// (EINVAL); the target's folder is taken as the user sees it. 0 when moved,
// otherwise the errno of the step that failed.
int MoveNewFile(std::u16string_view from, std::u16string_view to);

// Moves every plain file of the source folder into the destination folder,
// which is created when missing (CreateUserFolder); a file of the same name
// there is replaced. Links in the source folder are not followed. True when
// every file was moved.
bool MoveFilesIntoFolder(std::u16string_view sourceFolder, std::u16string_view destFolder);

// True when both paths name the same file as the file system sees it: the
// same device and inode when both exist, otherwise the same absolute path
// once "." and "..", repeated separators and the links of its existing
// folders are resolved.
bool IsSameFile(std::u16string_view a, std::u16string_view b);

// Asks, as IsSameFile does, whether paths name the file that one path names,
// for many paths in turn (every part of a split against its source, the
// merged file against each of its sources): what the file system says of
// that one path, its file and its canonical form, is asked once; of each
// path compared with it, whether it names a file, and for a path that names
// none the canonical form of its folder, asked once for each folder.
class SameFileTest {
public:
    explicit SameFileTest(std::u16string_view path);
    bool IsSameAs(std::u16string_view other);

private:
    struct Identity {
        bool exists = false;
        uint64_t device = 0;
        uint64_t inode = 0;
    };
    struct Canonical {
        bool made = false;    // asked already
        bool valid = false;   // could be made
        std::string path;
    };
    static Identity IdentityOf(const std::string& path);
    const Canonical& Own();

    std::string m_path;      // in the system's encoding
    Identity m_identity;     // of m_path
    Canonical m_canonical;   // of m_path
    Identity m_canonicalIdentity;  // of the file its canonical form names
    std::string m_folder;    // the folder whose canonical form is kept
    Canonical m_folderCanonical;
};

bool DeleteOneFile(std::u16string_view path);

// The system's text for an error number (errno).
std::u16string SystemErrorText(int errorNumber);

// Makes a write past the process's file size limit (ulimit -f) fail with
// EFBIG, whose reason the program reports, instead of ending the process
// with SIGXFSZ and not a word. Called once at start-up.
void IgnoreFileSizeSignal();

// Creates (or empties) a file and writes the bytes. False when it cannot be
// created or written.
bool WriteNewFile(std::u16string_view path, const char* data, size_t size);

// Appends bytes to an existing file: open without emptying, write at its end,
// close. False when the file is missing, cannot be opened, or the write fails.
// When endOffset is given it receives the file's length before the write.
bool AppendToFile(std::u16string_view path, const char* data, size_t size, int64_t* offsetBefore = nullptr);

// A file opened for reading at given offsets. A small file is read whole into
// memory when it is opened; a larger one is mapped when the system allows.
// Either way reads are views or copies without a system call; otherwise each
// read is one. Another program may shorten the file meanwhile: the bytes past
// its new end then read as zeros (a mapped page is replaced rather than let
// the program die) and ChangedWhileRead says so, so that nothing built from
// them passes for sound; a file read whole says so as soon as it is shorter
// than it was. The file's version is noted when it is opened, so that a file
// rewritten or replaced at its path meanwhile is found too (StillAsOpened).
class ReadOnlyFile {
public:
    ReadOnlyFile() = default;
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    // Files up to this length are read whole when they are opened: reading a
    // few pages costs less than making a map and removing it again, and the
    // copy is the file as it was at that moment.
    static constexpr int64_t kReadWholeLimit = 256 * 1024;

    // Opens a regular file only (RegularFileError), links followed. The open
    // itself never waits: should the entry be replaced by a named pipe or a
    // device after it was asked about, that open is refused at once.
    bool Open(std::u16string_view path);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    int64_t Length() const { return m_length; }

    // True when a read since Open found the file shorter than it was when
    // opened, or a file read whole is shorter now (false again after Close).
    bool ChangedWhileRead() const;

    // The path that Open was given and the version of the file it opened
    // (empty and a default version when no file is open).
    const std::u16string& Path() const { return m_path; }
    const FileVersion& Version() const { return m_version; }
    // True when the file is open and its path names it still, in the version
    // it had when it was opened: false once it was rewritten, shortened,
    // replaced, moved away or deleted. Asks the file system each time.
    bool StillAsOpened() const;
    // True when the path names the open file (the same device and inode).
    bool IsFileAt(std::u16string_view path) const;

    // Reads up to size bytes from offset; returns the count read (0 at or past
    // the end, or for a negative offset).
    size_t ReadAt(int64_t offset, char* buffer, size_t size) const;

    // The bytes from offset on, as far as the file goes, when the file is
    // mapped or was read whole (nullptr otherwise, or for an offset outside
    // the file). Valid until Close.
    const char* View(int64_t offset) const {
        return m_map && offset >= 0 && offset < m_length ? m_map + offset : nullptr;
    }

private:
    int m_fd = -1;
    int64_t m_length = 0;
    std::u16string m_path;
    FileVersion m_version;
    const char* m_map = nullptr;               // the mapped bytes, or the copy's
    std::unique_ptr<char[]> m_copy;            // the bytes of a file read whole
    int m_guardSlot = -1;                      // the map's entry in the fault guard
    mutable std::atomic<bool> m_shortRead{false};  // a read without the map came back short
};

// A work file kept open while it is written: created (or emptied) with its
// first bytes, then appended to, its length counted rather than asked of the
// file system at every append. Appends are gathered in a buffer and reach
// the file when it is full, at Flush and at Close, in the order appended:
// whoever needs them on disk (to read the file, measure it or move it, or to
// learn at once whether they landed) flushes first. Whether its path still
// names the file that is being written can be asked at any time
// (StillAtItsPath).
class WorkFile {
public:
    // Appends are gathered up to this many bytes; a larger one is written at once.
    static constexpr size_t kBufferSize = 64 * 1024;

    WorkFile() = default;
    ~WorkFile();
    WorkFile(const WorkFile&) = delete;
    WorkFile& operator=(const WorkFile&) = delete;

    // Creates or empties the file (never through a link) and writes the bytes
    // at once.
    bool Create(std::u16string_view path, const char* data, size_t size);
    // Appends at the end; offsetBefore receives the length before the write.
    // False when the file is not open, or a write of the gathered bytes
    // failed (now or at an earlier append, flush or extension).
    bool Append(const char* data, size_t size, int64_t* offsetBefore = nullptr);
    // Writes the gathered bytes. False when a write failed, now or since the
    // file was created; true with no file open.
    bool Flush();
    // Why the last create, write or extension failed: the system's errno
    // (ENOSPC for a full disk, ENAMETOOLONG, ...). 0 when none failed since
    // the file was created or closed, and for an append to no open file.
    int LastError() const { return m_error; }
    // Makes the file `length` bytes long, the bytes added zero (a hole where
    // the file system allows): room that a test can fill without writing it.
    bool ExtendTo(int64_t length);
    // Writes the gathered bytes and closes the file. A write that fails here
    // is not reported: Flush first where that matters.
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    // The bytes appended so far, gathered ones included; -1 when no file is open.
    int64_t Length() const { return m_fd >= 0 ? m_length : -1; }
    // True when the file is open and its path names it still (it was not
    // deleted, moved away or replaced meanwhile).
    bool StillAtItsPath() const;

private:
    bool WriteOut(const char* data, size_t size);

    int m_fd = -1;
    int64_t m_length = 0;
    std::string m_path;  // in the system's encoding
    uint64_t m_device = 0;  // of the file open
    uint64_t m_inode = 0;
    std::string m_pending;  // appended, not written yet
    bool m_failed = false;  // a write failed: the counted length may be wrong
    int m_error = 0;        // see LastError
};

}  // namespace platform
