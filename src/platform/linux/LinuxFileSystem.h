#pragma once
// The file system of this machine behind Windows-form paths: drive letters map onto host
// folders (DriveMap), names match case-insensitively where the exact case is missing,
// and writes are atomic (temporary file in the same folder, flushed, renamed).

#include <sys/stat.h>

#include <ctime>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "names/DriveMap.h"
#include "names/TemporaryNames.h"
#include "platform/portable/PortableFileSystem.h"

namespace tw::platform {

// Every TARNWARD program locks (flock) this file while it changes the books of the folder
// `hostFolder`: a file of the user's private data folder named after the folder's device
// and inode, so that the user's programs exclude each other and no one else can take the
// lock. "" when the folder or the data folder cannot be told.
std::string folderLockHostFile(const std::string& hostFolder);

class LinuxFileSystem : public PortableFileSystem {
 public:
  explicit LinuxFileSystem(DriveMap drives);

  // What a file system may lack. Tests take one away to walk the ways a file system
  // without it is served (ntfs-3g and some network ones refuse rename flags and
  // O_TMPFILE; FAT refuses hard links too).
  struct HostLimits {
    bool renameFlags = true, anonymousFiles = true, hardLinks = true;
  };
  void limitHost(const HostLimits& limits) { limits_ = limits; }

  const DriveMap& drives() const { return drives_; }

  Result<std::string> toHost(const std::string& winPath) const override;
  std::string toWindows(const std::string& hostPath) const override;

  bool fileExists(const std::string& path) const override;
  bool folderExists(const std::string& path) const override;
  Result<std::int64_t> fileLength(const std::string& path) const override;
  std::optional<FileTime> lastModified(const std::string& path) const override;

  Status removeFile(const std::string& path) override;
  std::optional<FileIdentity> identity(const std::string& path) const override;
  Status removeFileIf(const std::string& path, const FileIdentity& expected) override;
  Status renameFile(const std::string& from, const std::string& to) override;
  Status makePrivateFolder(const std::string& path) override;

 protected:
  // The primitives under the shared rules.
  Kind kindOf(const std::string& host, bool followLink) const override;
  Result<std::unique_ptr<HostFile>> openForRead(const std::string& host,
                                                std::int64_t* size) const override;
  Result<std::unique_ptr<HostFile>> createTemporary(const std::string& temp,
                                                    const std::string& target,
                                                    const WriteOptions& options,
                                                    bool replacing) override;
  Status moveOnto(HostFile& file, const std::string& temp, const std::string& target,
                  bool replace) override;
  bool deleteFile(const std::string& host) override;
  void afterCommit(const std::string& host) override;
  void nameGone(const std::string& host) override;
  Status makeFolder(const std::string& host) override;
  Status makePrivateHostFolder(const std::string& host) override;
  Status forEachEntry(const std::string& host,
                      const std::function<void(const HostEntry&)>& visit) const override;
  Result<std::unique_ptr<HostLock>> lockOf(const std::string& host,
                                           std::pair<std::uint64_t, std::uint64_t>* key) override;

 private:
  // stat of a regular file at a Windows path.
  bool statOf(const std::string& path, struct stat* st) const;
  // The entry of host folder `folder` that Windows would call `name`, "" when none.
  std::string entryLike(const std::string& folder, const std::string& name) const;
  // This process changed names in the folder of `host` in a way the index does not follow.
  void dropIndexOf(const std::string& host) const;
  // This process added (`present`) or removed the file `host`.
  void noteName(const std::string& host, bool present) const;
  // Renames that never replace a file under `to`; 0 or the errno (see the definitions).
  int renameWithFlags(const std::string& from, const std::string& to, unsigned flags) const;
  int hardLink(const std::string& from, const std::string& to) const;
  int renameNoReplace(const std::string& from, const std::string& to, bool linkFirst) const;
  int linkAnonymous(int fd, const std::string& name) const;

  // Names of a folder by their Windows key, so that looking up many new names in a big
  // folder does not read the folder again for each.
  struct FolderIndex {
    bool valid = false;
    std::uint64_t device = 0, inode = 0;
    struct timespec changed {};
    std::unordered_map<std::string, std::vector<std::string>> byKey;  // in name order
    void add(const std::string& name);
    void remove(const std::string& name);
    std::string first(const std::string& name) const;  // "" when none
  };
  DriveMap drives_;
  HostLimits limits_;
  mutable std::mutex indexMutex_;
  mutable std::unordered_map<std::string, FolderIndex> index_;
};

}  // namespace tw::platform
