#pragma once
// A platform for tests: real files in temporary folders mapped as drives (C:, D: on
// request), scripted answers for every dialog with a record of what was shown, a virtual
// clock that moves only when events are processed (pauses never sleep), scripted system
// answers, and fault injection for file operations.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Dialogs.h"
#include "platform/DriveMap.h"
#include "platform/EventPump.h"
#include "platform/FileSystem.h"
#include "platform/Platform.h"
#include "platform/SystemQueries.h"
#include "support/HostFileSystem.h"
#include "support/TempFolder.h"

namespace tw::fake {

// Points where a file operation can be made to fail.
enum class FileOp {
  BeginWrite,    // beginWrite / writeWhole: no file is created
  WriteData,     // AtomicWriter::write (a full disk half-way)
  Commit,        // AtomicWriter::commit (the old file stays, the temporary one goes)
  ReadBack,      // AtomicWriter::readBack returns the written bytes with one byte changed
                 // (the disk gave back something else); the error text is not used
  Read,          // readWhole, readPrefix, openRead, fileLength
  ReadData,      // FileReader::read
  Remove,        // removeFile
  Rename,        // renameFile (matched on the source)
  CreateFolder,  // createFolder
  List,          // listFiles, listFolders
};

struct FileCall {
  FileOp op;
  std::string path;   // as the caller gave it
  std::string error;  // "" when it succeeded
};

// The real file system on test folders, with faults on request.
class FakeFileSystem : public platform::FileSystem {
 public:
  explicit FakeFileSystem(platform::DriveMap drives);

  void mapDrive(char letter, const std::string& hostFolder);
  HostFileSystem& real() { return *real_; }
  const HostFileSystem& real() const { return *real_; }

  // `op` on `path` (same Windows path, any letter case) fails with `error`, every time
  // until clearFaults(). The default text is what Linux says for a failing disk.
  void failOn(FileOp op, const std::string& path, std::string error = "Input/output error");
  // Every `op` fails, whatever the path.
  void failAll(FileOp op, std::string error = "Input/output error");
  void clearFaults();
  // Consulted before every operation when set: a non-empty answer is the error to fail with.
  std::function<std::string(FileOp op, const std::string& path)> fault;

  // Mutating and reading operations in order (not existence checks or listings).
  std::vector<FileCall> calls;

  std::optional<std::string> toHost(const std::string& winPath,
                                    std::string* error = nullptr) const override;
  std::string toWindows(const std::string& hostPath) const override;
  bool fileExists(const std::string& path) const override;
  bool folderExists(const std::string& path) const override;
  std::optional<std::int64_t> fileLength(const std::string& path,
                                         std::string* error = nullptr) const override;
  std::optional<platform::FileTime> lastModified(const std::string& path) const override;
  bool readWhole(const std::string& path, platform::Bytes& out, std::string* error) override;
  bool readPrefix(const std::string& path, std::size_t count, platform::Bytes& out,
                  std::string* error) override;
  std::unique_ptr<platform::FileReader> openRead(const std::string& path,
                                                 std::string* error) override;
  std::unique_ptr<platform::AtomicWriter> beginWrite(
      const std::string& path, std::string* error,
      const platform::WriteOptions& options = {}) override;
  bool removeFile(const std::string& path, std::string* error) override;
  int removeStaleTemporaries(const std::string& folder) override;
  std::optional<platform::FileIdentity> identity(const std::string& path) const override;
  bool removeFileIf(const std::string& path, const platform::FileIdentity& expected,
                    std::string* error) override;
  std::unique_ptr<platform::FolderLock> lockFolder(const std::string& folder, double waitSeconds,
                                                   std::string* error,
                                                   bool* busy = nullptr) override;
  bool renameFile(const std::string& from, const std::string& to, std::string* error) override;
  bool createFolder(const std::string& path, std::string* error) override;
  bool makePrivateFolder(const std::string& path, std::string* error) override;
  std::optional<std::vector<std::string>> listFiles(const std::string& folder,
                                                    const std::string& pattern,
                                                    std::string* error = nullptr) const override;
  std::optional<std::vector<std::string>> listFolders(const std::string& folder,
                                                      std::string* error = nullptr) const override;

  // The error injected for `op` on `path`, "" for none.
  std::string injected(FileOp op, const std::string& path) const;

 private:
  struct Fault {
    FileOp op;
    std::string path;  // "" = every path
    std::string error;
  };
  bool fails(FileOp op, const std::string& path, std::string* error);
  void record(FileOp op, const std::string& path, bool ok, const std::string* error);

  std::unique_ptr<HostFileSystem> real_;
  std::vector<Fault> faults_;
};

struct DialogCall {
  enum Kind { MessageBox, YesNo, askFolder, OpenFile, SaveFile } kind;
  std::string title, text;
  platform::MessageIcon icon = platform::MessageIcon::None;
  std::string initialDir, filter;  // file dialogs
};

// Answers come from the queues, first in first out; an empty queue answers No / cancel.
class FakeDialogs : public platform::Dialogs {
 public:
  std::deque<bool> yesNoAnswers;
  std::deque<std::string> folderAnswers, openAnswers, saveAnswers;
  std::vector<DialogCall> calls;
  // Runs while a dialog is up (after it is recorded, before it answers).
  std::function<void(const DialogCall&)> onShow;

  // The message boxes shown (kind MessageBox only).
  std::vector<DialogCall> messages() const;

  void messageBox(const std::string& text, const std::string& title,
                  platform::MessageIcon icon) override;
  bool askYesNo(const std::string& text, const std::string& title) override;
  std::string browseFolder(const std::string& title) override;
  std::string openFileName(const std::string& title, const std::string& initialDir,
                           const std::string& filter) override;
  std::string saveFileName(const std::string& title, const std::string& initialDir,
                           const std::string& filter) override;

 private:
  void show(const DialogCall& call);
};

// Virtual time: each processEvents moves the clock on by `step` seconds.
class FakeEventPump : public platform::EventPump {
 public:
  double now = 1000.0;
  double step = 0.01;
  int processed = 0;                      // processEvents calls so far
  std::vector<double> pauses;             // every pauseSeconds length, in order
  std::function<void()> onProcessEvents;  // user input arriving during a pause or a run

  void processEvents() override;
  double monotonicSeconds() override { return now; }
  void pauseStarting(double seconds) override { pauses.push_back(seconds); }
  void advance(double seconds) { now += seconds; }
};

// Scripted answers; nullopt fields answer "cannot tell".
class FakeSystemQueries : public platform::SystemQueries {
 public:
  std::optional<std::string> windows = "C:\\WINDOWS";
  std::optional<std::string> system = "C:\\WINDOWS\\system32";
  std::optional<std::string> temp = "C:\\TEMP\\";
  std::optional<std::string> user = "ann";
  std::optional<std::string> computer = "TESTPC";
  std::vector<std::string> roots{"C:\\"};
  std::map<char, platform::DriveKind> kinds{{'C', platform::DriveKind::Fixed}};
  std::map<char, std::optional<std::string>> labels;
  std::optional<platform::MemoryStatus> mem = platform::MemoryStatus{25, 4ull << 30, 3ull << 30};
  std::map<int, int> keyboard;  // GetKeyboardType(which) answers; missing = cannot tell
  platform::ProcessorInfo cpu{platform::kProcessorPentium, 2, 3};
  std::optional<platform::VersionInfo> ver =
      platform::VersionInfo{5, 1, platform::kPlatformWindowsNT};

  std::optional<std::string> windowsFolder() override { return windows; }
  std::optional<std::string> systemFolder() override { return system; }
  std::optional<std::string> tempFolder() override { return temp; }
  std::optional<std::string> userName() override { return user; }
  std::optional<std::string> computerName() override { return computer; }
  std::vector<std::string> driveRoots() override { return roots; }
  platform::DriveKind driveKind(const std::string& root) override;
  std::optional<std::string> volumeLabel(const std::string& root) override;
  std::optional<platform::MemoryStatus> memory() override { return mem; }
  std::optional<int> keyboardType(int which) override;
  platform::ProcessorInfo processor() override { return cpu; }
  std::optional<platform::VersionInfo> version() override { return ver; }
};

class FakePlatform {
 public:
  FakePlatform();

  // Maps a second temporary folder as D: (idempotent) and returns its host path.
  std::string mapDriveD();

  // Test helpers on Windows paths, straight to the host files (no faults, no records).
  std::string host(const std::string& winPath) const;
  void writeFile(const std::string& winPath, const std::string& content);
  std::string readFile(const std::string& winPath) const;
  bool exists(const std::string& winPath) const;
  void makeFolder(const std::string& winPath);
  // Names in a folder as the host sees them, hidden ones included, sorted.
  std::vector<std::string> hostNames(const std::string& winFolder) const;

  // The address-book folder of `user` on C: (created), with its trailing backslash.
  std::string addressBookFolder(const std::string& user = "ann");

 private:
  TempFolder c_;
  std::unique_ptr<TempFolder> d_;

 public:
  FakeFileSystem files;
  FakeDialogs dialogs;
  FakeEventPump events;
  FakeSystemQueries system;
  platform::Platform platform;
};

}  // namespace tw::fake
