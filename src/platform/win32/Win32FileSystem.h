#pragma once
// The file system of a Windows machine. Paths are the machine's own Windows paths; only
// for tests may a drive letter stand for a folder (`--root` for C:). Names are
// case-insensitive in the file system itself, and writes are atomic (temporary file in
// the same folder, FlushFileBuffers, MoveFileEx with write-through). The "W" calls take
// every path, also one longer than 260 characters; a failure's text says what a user
// needs (a file another program holds is in use, not missing).

#include <ctime>
#include <string>
#include <vector>

#include "names/DriveMap.h"
#include "names/TemporaryNames.h"
#include "platform/portable/PortableFileSystem.h"

namespace tw::platform {

// Every TARNWARD program locks (LockFileEx) this file while it changes the books of the
// folder `hostFolder`: a file of the user's data folder named after the folder's volume
// serial and file index, so that nothing is left in the user's folders. "" when the
// folder or the data folder cannot be told.
std::string folderLockHostFile(const std::string& hostFolder);

class Win32FileSystem : public PortableFileSystem {
 public:
  // `redirects`: drive letters that stand for a folder of this machine (tests only);
  // every other drive is the machine's own.
  explicit Win32FileSystem(DriveMap redirects = {});

  // The letters that stand for folders (named as in the Linux back end).
  const DriveMap& drives() const { return redirects_; }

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
  Status makeFolder(const std::string& host) override;
  Status makePrivateHostFolder(const std::string& host) override;
  Status forEachEntry(const std::string& host,
                      const std::function<void(const HostEntry&)>& visit) const override;
  Result<std::unique_ptr<HostLock>> lockOf(const std::string& host,
                                           std::pair<std::uint64_t, std::uint64_t>* key) override;

 private:
  DriveMap redirects_;
};

}  // namespace tw::platform
