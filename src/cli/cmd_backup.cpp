// tarnward-cli backup DIR / restore FILE: the window's backup and restore sequences,
// with the protect and unprotect runs around them, without a window.

#include <iostream>
#include <memory>

#include "cli/Args.h"
#include "cli/Command.h"
#include "cli/HostPlatform.h"
#include "cli/TerminalProgress.h"
#include "discovery/Discovery.h"
#include "engine/CryptoEngine.h"
#include "platform/Options.h"
#include "platform/Settings.h"
#include "sysinfo/SystemInfo.h"
#include "workflows/BackupRestore.h"
#include "workflows/ConsoleRun.h"

namespace tw::cli {
namespace {

std::string lines(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

// Message boxes become lines on standard error. A command line asks nothing: every
// question is answered no and every picker cancelled.
struct StderrDialogs : platform::Dialogs {
  const char* command;
  TerminalProgress& bar;
  StderrDialogs(const char* c, TerminalProgress& b) : command(c), bar(b) {}
  void messageBox(const std::string& text, const std::string& title,
                  platform::MessageIcon) override {
    bar.finish();
    std::cerr << "tarnward-cli " << command << ": " << title << ": " << lines(text) << "\n";
  }
  bool askYesNo(const std::string&, const std::string&) override { return false; }
  std::string browseFolder(const std::string&) override { return {}; }
  std::string openFileName(const std::string&, const std::string&, const std::string&) override {
    return "";
  }
  std::string saveFileName(const std::string&, const std::string&, const std::string&) override {
    return "";
  }
};

// The copy's bar on the terminal's progress display (0 to 100).
struct TerminalBar : workflows::ProgressBar {
  TerminalProgress& out;
  explicit TerminalBar(TerminalProgress& o) : out(o) {}
  float width() const override { return 100; }
  void setFrameLeft(float left) override {
    if (left <= 0) {
      out.finish();
    } else {
      out.showProgress(left);
    }
  }
};

// The terminal's progress display and dialogs, built before the run's host that uses them.
struct CliParts {
  TerminalProgress progress;
  StderrDialogs dialogs;
  TerminalBar bar;
  explicit CliParts(const char* command)
      : progress(stderrIsTerminal()), dialogs(command, progress), bar(progress) {}
};

// The sequences' surroundings on the terminal: the console run (discovery, engine, no
// pauses) plus what backup and restore ask for.
class CliHost : private CliParts, public workflows::ConsoleRunHost, public workflows::BackupHost {
 public:
  CliHost(HostPlatform& lp, const platform::Settings& settings, const char* command,
          std::string folder)
      : CliParts(command),
        ConsoleRunHost(lp.platform, settings, &progress, std::cout, std::cerr,
                       std::string("tarnward-cli ") + command),
        folder_(std::move(folder)) {
    p_ = lp.platform;
    p_.dialogs = &dialogs;
    p_.events = nullptr;  // no pauses and no event loop on the command line
  }

  // workflows::BackupHost
  platform::Platform& platform() override { return p_; }
  workflows::ProgressBar& progressBar() override { return bar; }
  discovery::ProtectionState protectionState() override { return state().protection; }
  void runBooks(workflows::Direction direction) override { run(direction); }
  void setBusy(bool busy) override { ConsoleRunHost::setBusy(busy); }
  void showWorking() override { ConsoleRunHost::showWorking(); }
  void refreshState() override { refresh(); }
  // The folder comes from the command line; nothing is asked.
  std::string askFolder() override { return folder_; }
  void hideProgress() override { clearStatus(); }
  std::string userName() override { return state().userName; }
  std::string bookFolder() override { return state().addressBookFolder(); }
  std::string programFolder() override { return p_.environment->programFolder(); }
  double lockWaitSeconds() override { return kLockWaitSeconds; }

 private:
  platform::Platform p_;
  std::string folder_;
};

void help(std::ostream& out, bool restore) {
  if (restore) {
    out << "Usage: tarnward-cli restore FILE [--root DIR] [--user NAME] [--windows-dir PATH]\n"
           "Replaces the user's own address book (USER.wab in the address-book folder) with\n"
           "FILE, any .wab file such as a dated backup. When the books are protected they are\n"
           "unprotected first and protected again afterwards. The old book is replaced only\n"
           "once the whole copy is on disk.\n\n";
  } else {
    out << "Usage: tarnward-cli backup DIR [--root DIR] [--user NAME] [--windows-dir PATH]\n"
           "Copies each of the user's address books (USER*.wab) into the folder DIR as\n"
           "NAME-DD-MM-YYYY.wab with today's date; copies of the same day are replaced. When\n"
           "the books are protected they are unprotected for the copy and protected again.\n\n";
  }
  out << platform::optionsHelp()
      << "\nThe pass phrases for the runs come from the settings file (key1=, key2= in\n"
      << platform::settingsFilePath() << "; defaults built in).\n"
      << "\nExit status: 0 done, 1 a copy or run failed or a book was left out or left plain\n"
         "(the messages name them), 2 wrong arguments, 3 there is no address-book folder,\n"
         "75 another TARNWARD program is changing the address books (waited 5 seconds;\n"
         "nothing was done),\n"
      << kSettingsExitHelp;
}

int run(const std::vector<std::string>& args, bool restore) {
  const char* name = restore ? "restore" : "backup";
  platform::Options options;
  std::vector<std::string> given;
  auto* helpFor =
      restore ? +[](std::ostream& o) { help(o, true); } : +[](std::ostream& o) { help(o, false); };
  if (const int status =
          prepareArgs(name, helpFor, args, 1, 1, restore ? "one FILE" : "one DIR", options, given);
      status >= 0)
    return status;
  platform::Settings settings;
  if (!loadSettings(name, settings)) return kExitSettings;
  sayWhenBuiltInPhrases(settings);

  auto lp = makeHostPlatform(options);
  const std::string path = lp->files().toWindows(given[0]);
  CliHost host(*lp, settings, name, path);
  std::string why;
  if (restore ? !lp->files().fileLength(path, &why) : !lp->files().folderExists(path)) {
    std::cerr << "tarnward-cli " << name << ": " << given[0]
              << (restore ? " is not a file (" + why + ")\n" : " is not a folder\n");
    return kExitUsage;
  }
  if (!host.state().problem.empty()) {
    std::cerr << "tarnward-cli " << name << ": " << host.state().problem
              << "\n(see tarnward-cli status for where the address books were looked for)\n";
    return kExitNoFolder;
  }

  workflows::BackupRestore flows(host);
  workflows::Outcome out;
  if (restore) {
    flows.noteRestoreState();
    out = flows.restoreBook(path);
  } else {
    out = flows.backup();
  }
  for (const auto& t : out.copied)
    std::cout << (restore ? "restored    " : "copied      ") << host.hostPath(t) << "\n";
  if (!restore && out.copied.empty() && out.failed.empty() && !out.otherError &&
      out.leftOut.empty() && !out.busy)
    std::cout << "no address book of user \"" << host.state().userName << "\" to copy\n";
  if (out.busy) return kExitBusy;
  for (const auto& n : out.leftOut)
    std::cerr << "tarnward-cli " << name << ": " << n
              << (restore ? " could not be unprotected: nothing was restored\n"
                          : " could not be unprotected and is not in the backup\n");
  for (const auto& n : out.leftPlain)
    std::cerr << "tarnward-cli " << name << ": " << n << " was left plain (not protected again)\n";
  return out.ok() ? kExitOk : kExitFailed;
}

}  // namespace

int runBackup(const std::vector<std::string>& args) { return run(args, false); }
int runRestore(const std::vector<std::string>& args) { return run(args, true); }

}  // namespace tw::cli
