#pragma once
// The rules of the file system written once (reads, atomic writes, the folder lock, stale
// temporaries, listings, the folder walk) over the few primitives a host supplies, so that
// a fix to a rule is made in one place for every system.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "names/DriveMap.h"
#include "platform/FileSystem.h"

namespace tw::platform {

// Host-path helpers for a host whose separator is `sep` ('/' or '\\').
std::string joinHostPath(const std::string& folder, const std::string& name, char sep);
std::string parentOfHostPath(const std::string& host, char sep);
std::string baseOfHostPath(const std::string& host, char sep);

// The letter of the deepest drive of `drives` holding the normal host path `host`, with
// the rest of the path in Windows form; nullopt when no drive holds it. Folders are
// compared case-insensitively when `ignoreCase`.
std::optional<std::string> windowsFormOnDrives(const std::string& host, const DriveMap& drives,
                                               char sep, bool ignoreCase);

// The lock file that stands for the folder whose identity (device and inode, or volume
// serial and file index) is `key`, as a host path in the user's "Locks" folder; "" when the
// user's data folder cannot be told.
std::string lockFileForKey(std::pair<std::uint64_t, std::uint64_t> key, char sep);

// An open host file. Closing (destruction) never reports; close() does.
class HostFile {
 public:
  virtual ~HostFile() = default;
  // Up to `size` bytes, fewer only at the end of the file.
  virtual Result<std::size_t> read(void* data, std::size_t size) = 0;
  virtual Status write(const void* data, std::size_t size) = 0;
  // So that another handle reads what was written.
  virtual Status flush() = 0;
  // Data on the disk, and what the file takes over (permissions) applied, before its rename.
  virtual Status sync() = 0;
  virtual Status close() = 0;
  // A second reader of this very file, with a position of its own: what is read back is
  // the file that will be committed, whatever a name in the folder holds meanwhile.
  // (Only temporary files are asked; others may refuse.)
  virtual Result<std::unique_ptr<HostFile>> reopenForRead(std::int64_t* size);
  // Takes away the temporary name `temp` of this file, only while it still holds this file.
  virtual void removeName(const std::string& temp) = 0;
};

// The lock file (or folder) of one folder, open; closing releases the lock.
class HostLock {
 public:
  virtual ~HostLock() = default;
  // Success when taken; ErrorCode::Busy while another holds it.
  virtual Status tryLock() = 0;
};

// Why the lock file `lockFile` cannot be used, with what the user can do about it.
Error lockFileError(ErrorCode code, const std::string& lockFile, const std::string& reason);

// One entry of a host folder; what it costs to learn is learnt only when asked.
class HostEntry {
 public:
  virtual ~HostEntry() = default;
  virtual const std::string& name() const = 0;
  // Marked hidden by the system (dot names are hidden by rule).
  virtual bool hidden() const = 0;
  // Whether listings take it as a folder; nullopt when that cannot be told (left out).
  virtual std::optional<bool> listedAsFolder() const = 0;
  // A regular file of this user, no link: one of this program's files may be it.
  virtual bool ownRegularFile() const = 0;
};

class PortableFileSystem : public FileSystem {
 public:
  Result<Bytes> readWhole(const std::string& path) override;
  Result<Bytes> readPrefix(const std::string& path, std::size_t count) override;
  Result<std::unique_ptr<FileReader>> openRead(const std::string& path) override;
  Result<std::unique_ptr<AtomicWriter>> beginWrite(const std::string& path,
                                                   const WriteOptions& options = {}) override;
  int removeStaleTemporaries(const std::string& folder) override;
  Result<std::unique_ptr<FolderLock>> lockFolder(const std::string& folder,
                                                 double waitSeconds) override;
  Status createFolder(const std::string& path) override;
  Result<std::vector<std::string>> listFiles(const std::string& folder,
                                             const std::string& pattern) const override;
  Result<std::vector<std::string>> listFolders(const std::string& folder) const override;

 protected:
  PortableFileSystem(char sep, std::string abandonedText)
      : sep_(sep), abandonedText_(std::move(abandonedText)) {}

  // The primitives of a host, on host paths. What `host` is; `followLink`: what a link leads to
  // (hosts without links ignore it).
  enum class Kind { None, File, Folder, Other };
  virtual Kind kindOf(const std::string& host, bool followLink) const = 0;
  // Opens a regular disk file for reading; its size in `size`.
  virtual Result<std::unique_ptr<HostFile>> openForRead(const std::string& host,
                                                        std::int64_t* size) const = 0;
  // Creates `temp` new and private, for a write that will become `target`; fails with
  // ErrorCode::Exists when the name `temp` exists already.
  virtual Result<std::unique_ptr<HostFile>> createTemporary(const std::string& temp,
                                                            const std::string& target,
                                                            const WriteOptions& options,
                                                            bool replacing) = 0;
  // Gives the open, synced temporary `file` (named `temp` where it has a name) the name
  // `target`; with `replace` false, an existing target (also one that appears meanwhile)
  // makes it fail (ErrorCode::Exists). The file that gets the name is `file` itself, or the
  // commit fails (ErrorCode::ChangedUnderUs when another file took it) and leaves `target`
  // as it was; on failure `temp` no longer holds `file`.
  virtual Status moveOnto(HostFile& file, const std::string& temp, const std::string& target,
                          bool replace) = 0;
  virtual bool deleteFile(const std::string& host) = 0;
  // A write was renamed onto `host`: where a host makes the new name itself durable
  // (the folder synced) and notes it.
  virtual void afterCommit(const std::string& /*host*/) {}
  // This process took the file under `host` away.
  virtual void nameGone(const std::string& /*host*/) {}
  // makePrivateFolder on a host path (never through the drive letters, which tests and
  // --root may map elsewhere).
  virtual Status makePrivateHostFolder(const std::string& host) = 0;
  // Makes the folder `host`; success when it is there afterwards.
  virtual Status makeFolder(const std::string& host) = 0;
  // Visits every entry but "." and "..".
  virtual Status forEachEntry(const std::string& host,
                              const std::function<void(const HostEntry&)>& visit) const = 0;
  // The lock of folder `host` and its identity (the same by any path to the folder); it
  // may open only when first tried. Fails for no lockable folder.
  virtual Result<std::unique_ptr<HostLock>> lockOf(
      const std::string& host, std::pair<std::uint64_t, std::uint64_t>* key) = 0;

  // The lock file of the folder with identity `key`, its folder made private (as the
  // set-aside place is) and checked.
  Result<std::string> privateLockFile(std::pair<std::uint64_t, std::uint64_t> key);

  // The text of a step on a writer that was abandoned.
  const std::string& abandonedText() const { return abandonedText_; }

  std::string joinHost(const std::string& folder, const std::string& name) const {
    return joinHostPath(folder, name, sep_);
  }
  std::string parentOf(const std::string& host) const { return parentOfHostPath(host, sep_); }
  std::string baseOf(const std::string& host) const { return baseOfHostPath(host, sep_); }

 private:
  class Writer;
  Result<std::vector<std::string>> listHost(const std::string& host, bool folders,
                                            const std::string& pattern) const;
  char sep_;
  std::string abandonedText_;
};

}  // namespace tw::platform
