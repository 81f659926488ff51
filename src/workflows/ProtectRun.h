#pragma once
// The protect/unprotect run over every address book of the user, written once for the
// window and for tarnward-cli. The host supplies the surroundings (buttons, status,
// timer, pointer, pauses, the lister and discovery); the run supplies the order.

#include <optional>
#include <string>
#include <vector>

#include "engine/CryptoEngine.h"

namespace tw::platform {
class FileSystem;
}

namespace tw::workflows {

// What the engine said about one file.
struct EncResult {
  int errNum = 0;              // CryptoErrNum
  std::string errText;         // CryptoErrText
  std::string written;         // the path the engine returned
  std::string replacedKeptAt;  // an older file under that name went here (the trash)
};

enum class Direction { None, Protect, Unprotect };

struct FileOutcome {
  std::string name;    // entry name in the address-book folder
  std::string target;  // the file written (on success)
  int errNum = 0;
  std::string errText;
  bool sourceRemoved = false;
  // The engine wrote the target but the source stays: why (it changed meanwhile, ...).
  std::string keptReason;
  std::string removeError;     // the source could not be removed (the run then failed)
  std::string replacedKeptAt;  // the target replaced an older file, kept here (the trash)
  // The book was left as it was (refused, or kept beside its replacement).
  bool left() const { return errNum != 0 || !keptReason.empty(); }
  // Why, in words for the user.
  std::string leftReason() const { return errNum != 0 ? errText : keptReason; }
};

struct RunResult {
  bool started = false;    // false: another run was under way, nothing was done
  bool busy = false;       // another program held the address-book folder: nothing was done
  bool completed = false;  // false: the failure path ran
  Direction direction = Direction::None;
  std::vector<FileOutcome> files;
  std::string failure;  // what sent the run to the failure path, or why the folder was busy
  // The books left as they were, in listing order.
  std::vector<FileOutcome> refused() const;
  // Older files that the run's results replaced and that went to the trash.
  std::vector<FileOutcome> replaced() const;
};

// The surroundings of a run. The window implements it with its controls; the CLI with
// standard output.
class RunHost {
 public:
  virtual ~RunHost() = default;
  virtual void timerOff() = 0;     // Timer1 off
  virtual void timerOn() = 0;      // Timer1 on
  virtual void busyPointer() = 0;  // showBusyPointer
  virtual void normalPointer() = 0;
  virtual void disableCommands() = 0;  // disall
  virtual void showWorking() = 0;      // "Working - please wait ...." and picture 2
  virtual void wait(double seconds) = 0;
  virtual int protectionState() = 0;       // Check3
  virtual std::string listerFolder() = 0;  // File2's current folder
  // File2 with `pattern`, refreshed: the entry names, or nullopt (error set).
  virtual std::optional<std::vector<std::string>> list(const std::string& pattern,
                                                       std::string* error) = 0;
  // Hands one file to the engine; `rules` say which output names it may write.
  virtual EncResult cryptBook(const std::string& source, const std::string& target,
                              const engine::OutputRules& rules) = 0;
  virtual void refreshState() = 0;  // refreshState, then showState
  virtual void showFailure(const std::string& text, const std::string& title) = 0;
  // How long to wait for another program that is changing the folder.
  virtual double lockWaitSeconds() { return 0; }
  // Another program is changing the folder: the run did nothing.
  virtual void folderBusy(const std::string& why) = 0;
  // One file handled (also refused ones); for reporting.
  virtual void fileDone(const FileOutcome&) {}
};

// The message of the failure path.
extern const char* const kRunFailureText;
extern const char* const kRunFailureTitle;

// File name less its last four characters (the dot and a three-letter extension).
std::string baseName(const std::string& entry);

// One complete run, in the fixed order: timer off, buttons off, status, temporary files
// removed, one engine call per book (the source removed only after its replacement is
// on disk and read back sound, and only while it is still the file that was read), state
// recomputed and shown, temporary files removed, timer on. The run holds the folder's
// lock throughout; when another program holds it the run does nothing (`busy`).
// A target name is never written twice in one run, and a protect run never replaces a
// protected file that was there before it: such a book is left as it was and named. Any failure
// while files are changed goes to the failure path (message, state recomputed, timer
// on). `pause` is the pause between files (0.1 s in the window). `forced`
// chooses the direction instead of the host's state (backup and restore re-protect
// whatever the state reads after a half-finished unprotect run).
RunResult runProtect(RunHost& host, tw::platform::FileSystem& files, double pause,
                     std::optional<Direction> forced = std::nullopt);

}  // namespace tw::workflows
