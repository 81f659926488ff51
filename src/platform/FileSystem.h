#pragma once
// The only door to files. Every path handed in or out is a Windows-form string
// ("C:\Documents and Settings\ann\..."); implementations map drive letters onto host
// folders (see DriveMap) and never let a path escape the drive it names.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Error.h"

namespace tw::platform {

using Bytes = std::vector<std::uint8_t>;

class FileReader;

// A streaming write that becomes visible under its name only on commit(): data goes to a
// temporary file in the target's folder, is flushed to disk, then renamed over the name.
// Destroying an uncommitted writer removes the temporary file and leaves the old file.
// The engine writes whole files through it in chunks of about 1 MB (never the file at
// once), and may call write() from a worker thread while the thread that made the writer
// waits; readBack() and commit() come after the last write(). So a writer, like a
// FileReader, must work from any thread, used by one thread at a time.
class AtomicWriter {
 public:
  virtual ~AtomicWriter() = default;
  // A full disk or quota fails with ErrorCode::NoSpace.
  virtual Status write(const void* data, std::size_t size) = 0;
  // What reached the disk so far, read back from the temporary file (after a flush), so
  // that it can be checked before it becomes visible.
  virtual Result<std::unique_ptr<FileReader>> readBack() = 0;
  // With ExistingFile::Refuse, a file that took the name meanwhile fails it with
  // ErrorCode::Exists.
  virtual Status commit() = 0;
};

// What a write does with a file that already has its name.
// (A book that must make way is first set aside by the workflows, never by a write.)
enum class ExistingFile {
  Replace,  // the new file takes its place
  Refuse,   // the write fails (ErrorCode::Exists), also when it appears meanwhile
};

struct WriteOptions {
  ExistingFile existing = ExistingFile::Replace;
  // A new file takes the permissions (and, where it may, the owner) of the file it
  // replaces; failing that, of this file (the book it was made from); failing that, it is
  // private to the user.
  std::string permissionsFrom;
};

// Which file a name stood for, as it was when looked at: the name may later hold another
// file (which may even get the same inode number) or the file may have been changed.
struct FileIdentity {
  std::uint64_t device = 0, inode = 0;
  std::int64_t size = 0, modifiedNs = 0;
  bool operator==(const FileIdentity&) const = default;
};

// Held while one program changes the files of a folder; released when destroyed (and by
// the system when the process dies).
class FolderLock {
 public:
  virtual ~FolderLock() = default;
};

// A file opened for reading in pieces (the chunked copy, the engine's streaming reads).
// Used by one thread at a time, not necessarily the one that opened it.
class FileReader {
 public:
  virtual ~FileReader() = default;
  // The size when opened (the file may change later; readers see what is there).
  virtual std::int64_t size() const = 0;
  // Reads up to `size` bytes; the count read (0 only at the end of the file).
  virtual Result<std::size_t> read(void* data, std::size_t size) = 0;
};

// Local broken-down time of a file, as the file dialogs and listings show it.
struct FileTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  std::time_t epoch = 0;  // seconds since 1970, for comparisons
};

// The local broken-down time of `epoch`.
FileTime localFileTime(std::time_t epoch);

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Path mapping. toHost fails for an unmapped drive or a path that is not in Windows
  // form; toWindows gives every host path a Windows form.
  virtual Result<std::string> toHost(const std::string& winPath) const = 0;
  virtual std::string toWindows(const std::string& hostPath) const = 0;

  virtual bool fileExists(const std::string& path) const = 0;
  virtual bool folderExists(const std::string& path) const = 0;
  virtual Result<std::int64_t> fileLength(const std::string& path) const = 0;
  virtual std::optional<FileTime> lastModified(const std::string& path) const = 0;

  virtual Result<Bytes> readWhole(const std::string& path) = 0;
  // Up to `count` bytes from the start (fewer when the file is shorter).
  virtual Result<Bytes> readPrefix(const std::string& path, std::size_t count) = 0;
  virtual Result<std::unique_ptr<FileReader>> openRead(const std::string& path) = 0;
  virtual Result<std::unique_ptr<AtomicWriter>> beginWrite(const std::string& path,
                                                           const WriteOptions& options = {}) = 0;
  // One-shot atomic write of a whole file.
  Status writeWhole(const std::string& path, const void* data, std::size_t size) {
    auto w = beginWrite(path);
    if (!w) return w.error();
    if (Status wrote = (*w)->write(data, size); !wrote) return wrote;
    return (*w)->commit();
  }

  virtual Status removeFile(const std::string& path) = 0;
  // Removes this program's own temporary files in `folder` (see TemporaryNames; regular
  // files of this user only): what a process that was killed while writing left behind.
  // Every writer holds the folder's lock while its temporary file exists, so the caller
  // must hold it too; then any such file is stale, whatever its age. Failures are
  // ignored; returns how many went.
  virtual int removeStaleTemporaries(const std::string& folder) = 0;
  // The identity of the file under `path` now; nullopt when there is none.
  virtual std::optional<FileIdentity> identity(const std::string& path) const = 0;
  // Removes the file under `path` only when it is still the file `expected`: a file that
  // another program has put under the name meanwhile stays (ErrorCode::ChangedUnderUs).
  virtual Status removeFileIf(const std::string& path, const FileIdentity& expected) = 0;
  // Takes the lock of `folder` that every TARNWARD program takes before it changes the
  // folder's books, waiting up to `waitSeconds` for another holder to let go. Taking it
  // again in the same process while held succeeds at once. Fails with ErrorCode::Busy when
  // it stays taken, Denied when its lock file may not be opened, NotFound for no folder,
  // and Other for the rest; the text names the lock file, the cause and the fix.
  virtual Result<std::unique_ptr<FolderLock>> lockFolder(const std::string& folder,
                                                         double waitSeconds) = 0;
  // Never replaces an existing `to` (ErrorCode::Exists).
  virtual Status renameFile(const std::string& from, const std::string& to) = 0;
  virtual Status createFolder(const std::string& path) = 0;
  // Makes `path` (and missing folders above it) a folder that only this user can reach:
  // new folders are private (0700 / the user's own access); an existing `path` must be a
  // real folder (no link, ErrorCode::Denied), owned by this user and closed to others. The
  // error's text says which rule failed.
  virtual Status makePrivateFolder(const std::string& path) = 0;

  // Names (not paths) of the files in `folder` that match the Windows wildcard `pattern`
  // ("*.qev" matches BOOK.QEV), sorted case-insensitively; hidden files are not listed.
  // Fails when the folder cannot be listed.
  virtual Result<std::vector<std::string>> listFiles(const std::string& folder,
                                                     const std::string& pattern) const = 0;
  virtual Result<std::vector<std::string>> listFolders(const std::string& folder) const = 0;
};

}  // namespace tw::platform
