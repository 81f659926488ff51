#pragma once
// The file system of the tests: real files in test folders mapped as drives, or files held
// in memory (where speed matters: the engine's tests, benchmarks and fuzzers), with the
// same faults over either.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "names/DriveMap.h"
#include "platform/FileSystem.h"

namespace tw::fake {

// Points where a file operation can be made to fail.
enum class FileOp {
  BeginWrite,    // beginWrite / writeWhole: no file is created
  WriteData,     // AtomicWriter::write (a full disk half-way)
  Commit,        // AtomicWriter::commit (the old file stays, the temporary one goes)
  ReadBack,      // AtomicWriter::readBack returns the written bytes with the first one
                 // changed (the disk gave back something else); the error text is not used
  Read,          // readWhole, readPrefix, openRead, fileLength
  ReadData,      // FileReader::read
  Remove,        // removeFile, removeFileIf
  Rename,        // renameFile (matched on the source)
  CreateFolder,  // createFolder, makePrivateFolder
  List,          // listFiles, listFolders
};

struct FileCall {
  FileOp op;
  std::string path;   // as the caller gave it
  std::string error;  // "" when it succeeded
};

class FakeFileSystem : public platform::FileSystem {
 public:
  // Files in memory: `files` holds them under their Windows paths; every folder exists,
  // none lists anything, renames are refused and folder locks always granted.
  FakeFileSystem();
  // The real files of the folders that `drives` maps.
  explicit FakeFileSystem(platform::DriveMap drives);
  ~FakeFileSystem() override;
  FakeFileSystem(const FakeFileSystem&) = delete;
  FakeFileSystem& operator=(const FakeFileSystem&) = delete;

  // Real files only: maps one more drive.
  void mapDrive(char letter, const std::string& hostFolder);
  // The files underneath, without faults or records.
  platform::FileSystem& real() { return *store_; }
  const platform::FileSystem& real() const { return *store_; }

  // ---- Faults by operation and path ----
  // `op` on `path` (same Windows path, any letter case) fails with `error`, every time
  // until clearFaults(). The default text is what Linux says for a failing disk.
  void failOn(FileOp op, const std::string& path, std::string error = "Input/output error");
  // Every `op` fails, whatever the path.
  void failAll(FileOp op, std::string error = "Input/output error");
  // Ends every fault, the fields below included.
  void clearFaults();
  // Consulted before every operation when set: a non-empty answer is the error to fail with.
  std::function<std::string(FileOp op, const std::string& path)> fault;
  // The error injected for `op` on `path`, "" for none.
  std::string injected(FileOp op, const std::string& path) const;

  // ---- Faults as fields (paths as written) ----
  // readWhole and openRead fail (Input/output error); readPrefix and fileLength are spared,
  // so a file still classifies by its signature.
  std::set<std::string> failRead;
  std::set<std::string> failRemove;  // Remove fails: Permission denied
  // A write that would take a file past this many bytes fails: No space left on device.
  long long failWriteAfter = -1;
  bool failCommit = false;       // Commit fails: Read-only file system
  bool corruptReadBack = false;  // as ReadBack on every path
  // What every written file gives back when read back, counted from its start: the byte
  // at corruptAt changed, the file ending at endAt, the read that reaches failAt failing.
  struct ReadBackFaults {
    long long corruptAt = -1, endAt = -1, failAt = -1;
  } readBackFaults;
  // Memory only: readBack's reader sees the bytes written later too, as a real file's
  // does (by default it sees those written when it was opened).
  bool liveReadBack = false;

  // Mutating and reading operations in order (not existence checks or listings).
  std::vector<FileCall> calls;

  // ---- The files in memory ----
  std::map<std::string, platform::Bytes> files;
  // A new number whenever a file is (re)written; a file set straight into `files` is
  // number 0 until it is written again.
  std::map<std::string, std::uint64_t> inode;
  // A file with `text`, on either store (without faults).
  void put(const std::string& path, const std::string& text);

  platform::Result<std::string> toHost(const std::string& winPath) const override;
  std::string toWindows(const std::string& hostPath) const override;
  bool fileExists(const std::string& path) const override;
  bool folderExists(const std::string& path) const override;
  platform::Result<std::int64_t> fileLength(const std::string& path) const override;
  std::optional<platform::FileTime> lastModified(const std::string& path) const override;
  platform::Result<platform::Bytes> readWhole(const std::string& path) override;
  platform::Result<platform::Bytes> readPrefix(const std::string& path, std::size_t count) override;
  platform::Result<std::unique_ptr<platform::FileReader>> openRead(
      const std::string& path) override;
  platform::Result<std::unique_ptr<platform::AtomicWriter>> beginWrite(
      const std::string& path, const platform::WriteOptions& options = {}) override;
  platform::Status removeFile(const std::string& path) override;
  int removeStaleTemporaries(const std::string& folder) override;
  std::optional<platform::FileIdentity> identity(const std::string& path) const override;
  platform::Status removeFileIf(const std::string& path,
                                const platform::FileIdentity& expected) override;
  platform::Result<std::unique_ptr<platform::FolderLock>> lockFolder(const std::string& folder,
                                                                     double waitSeconds) override;
  platform::Status renameFile(const std::string& from, const std::string& to) override;
  platform::Status createFolder(const std::string& path) override;
  platform::Status makePrivateFolder(const std::string& path) override;
  platform::Result<std::vector<std::string>> listFiles(const std::string& folder,
                                                       const std::string& pattern) const override;
  platform::Result<std::vector<std::string>> listFolders(const std::string& folder) const override;

 private:
  class MemoryStore;
  struct Fault {
    FileOp op;
    std::string path;  // "" = every path
    std::string error;
  };
  // Whether a fault hits `op` on `path` (failRead too for a read of the `contents`); a
  // fault met is recorded.
  bool fails(FileOp op, const std::string& path, std::string* error, bool contents = false);
  // Runs `operation` on the store unless a fault comes first, and records the call.
  platform::Status checkedStatus(FileOp op, const std::string& path,
                                 const std::function<platform::Status()>& operation);
  template <class Operation>
  bool checked(FileOp op, const std::string& path, std::string* error, Operation operation,
               bool contents = false);
  // The same for an operation that answers with a Result.
  template <class Operation>
  auto checkedResult(FileOp op, const std::string& path, Operation operation, bool contents = false)
      -> decltype(operation());

  std::unique_ptr<platform::FileSystem> store_;
  bool inMemory_ = false;
  std::uint64_t nextInode_ = 0;
  std::vector<Fault> faults_;
};

}  // namespace tw::fake
