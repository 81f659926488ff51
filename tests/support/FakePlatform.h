#pragma once
// A platform for tests: real files in temporary folders mapped as drives (C:, D: on
// request), scripted answers for every dialog with a record of what was shown, a virtual
// clock that moves only when events are processed (pauses never sleep), scripted system
// answers, and the files with their faults (support/FakeFileSystem.h).

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "names/DriveMap.h"
#include "platform/Dialogs.h"
#include "platform/EventPump.h"
#include "platform/Platform.h"
#include "platform/SystemQueries.h"
#include "support/FakeFileSystem.h"
#include "support/HostFileSystem.h"
#include "support/TempFolder.h"

namespace tw::fake {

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
