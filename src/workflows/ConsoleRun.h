#pragma once
// The run without a window: discovery, the engine and the run's outcome written as lines.
// Buttons, pointer, timer and pauses have nothing to do here.

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "discovery/Discovery.h"
#include "engine/CryptoEngine.h"
#include "platform/Platform.h"
#include "platform/Settings.h"
#include "sysinfo/SystemInfo.h"
#include "workflows/ProtectRun.h"

namespace tw::workflows {

class ConsoleRunHost : public RunHost {
 public:
  // `platform` needs files and system; `settings` were read once for the command;
  // `progress` may be null. `name` prefixes messages.
  ConsoleRunHost(platform::Platform& platform, const platform::Settings& settings,
                 engine::ProgressSink* progress, std::ostream& out, std::ostream& err,
                 std::string name);

  const discovery::DiscoveryState& state() const { return state_; }
  void refresh();
  // Runs in `direction` (Protect or Unprotect) whatever the state reads.
  RunResult run(Direction direction);
  // Called before any line is written (a progress bar clears itself here).
  std::function<void()> beforeOutput;

  void timerOff() override {}
  void timerOn() override {}
  void busyPointer() override {}
  void normalPointer() override {}
  void disableCommands() override {}
  void showWorking() override {}
  void wait(double) override {}
  int protectionState() override { return state_.Check3; }
  std::string listerFolder() override { return state_.addressBookFolder(); }
  std::optional<std::vector<std::string>> list(const std::string& pattern,
                                               std::string* error) override;
  EncResult cryptBook(const std::string& source, const std::string& target,
                      const engine::OutputRules& rules) override;
  void refreshState() override { refresh(); }
  void showFailure(const std::string& text, const std::string& title) override;
  double lockWaitSeconds() override { return kLockWaitSeconds; }
  void folderBusy(const std::string& why) override;

  // How long a command waits for another TARNWARD program to finish with the folder.
  static constexpr double kLockWaitSeconds = 5;
  void fileDone(const FileOutcome& outcome) override;

  // A Windows path as this machine names it.
  std::string hostPath(const std::string& winPath) const;

 private:
  platform::Platform& p_;
  std::ostream& out_;
  std::ostream& err_;
  std::string name_;
  sysinfo::SystemInfo system_;
  engine::CryptoEngine engine_;
  platform::Settings settings_;
  discovery::DiscoveryState state_;
};

}  // namespace tw::workflows
