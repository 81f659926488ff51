#pragma once
// The run without a window: discovery, the engine and the run's outcome written as lines.
// A terminal has no buttons, pointer or watch timer, and a command does not pause; what
// the window shows in its status line and bar goes to a status line of the terminal.

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "config/Settings.h"
#include "discovery/Discovery.h"
#include "engine/CryptoEngine.h"
#include "platform/Platform.h"
#include "sysinfo/SystemInfo.h"
#include "workflows/ProtectRun.h"

namespace tw::workflows {

// The engine's message about `path`. kNoSource also stands for a file that is there but
// cannot be opened (another program holds it) or is no regular file (a folder, a FIFO): the
// platform's reason follows, so that "not found" is not all the user reads.
std::string messageFor(const engine::EngineResult& result, const platform::FileSystem& files,
                       const std::string& path);

// The terminal's status line: the engine's progress, and a short status text.
class ConsoleStatus : public engine::ProgressSink {
 public:
  virtual void showStatus(const std::string& text) = 0;
  // Clears the line, so that a message starts on a line of its own.
  virtual void clear() = 0;
};

class ConsoleRunHost : public RunHost {
 public:
  // `platform` needs files and system; `settings` were read once for the command;
  // `status` may be null (no status line). `name` prefixes messages.
  ConsoleRunHost(platform::Platform& platform, const platform::Settings& settings,
                 ConsoleStatus* status, std::ostream& out, std::ostream& err, std::string name);

  const discovery::DiscoveryState& state() const { return state_; }
  void refresh();
  // Runs in `direction` (Protect or Unprotect) whatever the state reads.
  RunResult run(Direction direction);

  void setBusy(bool busy) override;
  void showWorking() override;
  // A command runs through without pauses: nobody waits on a terminal's events.
  void pause(double) override {}
  discovery::ProtectionState protectionState() override { return state_.protection; }
  std::string bookFolder() override { return state_.addressBookFolder(); }
  std::optional<std::vector<std::string>> listBooks(const std::string& pattern,
                                                    std::string* error) override;
  engine::EngineResult cryptBook(const std::string& source, const std::string& target,
                                 const engine::OutputRules& rules) override;
  void refreshState() override { refresh(); }
  void reportBook(const FileOutcome& outcome) override;
  void reportFailure(const std::string& text, const std::string& title) override;
  double lockWaitSeconds() override { return kLockWaitSeconds; }
  void reportFolderBusy(const std::string& why) override;
  SetAsidePlace* setAsidePlace() override { return &setAside_; }

  // How long a command waits for another TARNWARD program to finish with the folder.
  static constexpr double kLockWaitSeconds = 5;

  // Clears the status line before a line of output.
  void clearStatus() {
    if (status_) status_->clear();
  }

  // A Windows path as this machine names it.
  std::string hostPath(const std::string& winPath) const;

 private:
  platform::Platform& p_;
  ConsoleStatus* status_;
  std::ostream& out_;
  std::ostream& err_;
  std::string name_;
  sysinfo::SystemInfo system_;
  engine::CryptoEngine engine_;
  platform::Settings settings_;
  discovery::DiscoveryState state_;
  SetAsidePlace setAside_;
};

}  // namespace tw::workflows
