#pragma once
// The protect/unprotect run over every address book of the user, written once for the
// window and for tarnward-cli. The host supplies the surroundings (what the user sees,
// pauses, the folder) and hands over the engine, the pass phrases and the set-aside place;
// the run supplies the order and the names.

#include <optional>
#include <string>
#include <vector>

#include "config/KeyRing.h"
#include "discovery/Discovery.h"
#include "engine/CryptoEngine.h"
#include "platform/Error.h"
#include "workflows/SetAside.h"

namespace tw::platform {
class FileSystem;
}

namespace tw::workflows {

enum class Direction { None, Protect, Unprotect };

struct FileOutcome {
  std::string name;                              // entry name in the address-book folder
  std::string target;                            // the file written (on success)
  engine::EngineError error = engine::kNoError;  // what the engine said about it
  std::string errorText;                         // its message
  bool sourceRemoved = false;
  // The engine wrote the target but the source stays: why (it changed meanwhile, ...).
  std::string keptReason;
  std::string removeError;  // the source could not be removed (the run then failed)
  // An older file under the target's name that had to make way, set aside as a protected
  // copy here first.
  std::string setAsideAt;
  // Its protected file already held exactly its bytes: the plain book was only removed.
  bool alreadyProtected = false;
  // The book was left as it was (refused, or kept beside its replacement).
  bool left() const { return error != engine::kNoError || !keptReason.empty(); }
  // Why, in words for the user.
  std::string leftReason() const { return error != engine::kNoError ? errorText : keptReason; }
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
  // The books whose older files under the target's name were set aside.
  std::vector<FileOutcome> setAside() const;
  // The books that were handled but could not be removed afterwards.
  std::vector<FileOutcome> notRemoved() const;
};

// The surroundings of a run, in what the run means rather than how it is shown. The
// window implements it with its controls and timer; tarnward-cli with its terminal.
class RunHost {
 public:
  virtual ~RunHost() = default;
  // The run starts (true) or has ended (false). While busy the window's watch timer and
  // commands are off and the pointer shows it; the terminal clears its progress line at the end.
  virtual void setBusy(bool busy) = 0;
  // "Working - please wait ...." where the user looks.
  virtual void showWorking() = 0;
  // The pause between books; the window keeps processing its events meanwhile.
  virtual void pause(double seconds) = 0;
  virtual discovery::ProtectionState protectionState() = 0;
  virtual std::string bookFolder() = 0;  // the address-book folder (Windows form)
  // Looks at the folder again and shows the state it is in.
  virtual void refreshState() = 0;
  // One book handled, written or left as it was.
  virtual void reportBook(const FileOutcome& outcome) = 0;
  // The run stopped half-way: tells the user.
  virtual void reportFailure(const std::string& text, const std::string& title) = 0;
  // How long to wait for another program that is changing the folder.
  virtual double lockWaitSeconds() = 0;
  // Another program is changing the folder: the run did nothing.
  virtual void reportFolderBusy(const std::string& why) = 0;
};

// What a run works with, handed over by its host for this run.
struct RunTools {
  engine::CryptoEngine& engine;  // with the progress the host shows
  // The pass phrases in force, read for this run; the settings' error when they cannot be
  // used (every book is then left as it was, with that error, and none goes to the engine).
  platform::Result<platform::KeyRing> ring;
  // Where a file that must make way goes first; nullptr when there is no such place (the
  // run then leaves such a file and its book as they are).
  SetAsidePlace* setAside = nullptr;
};

// The status text while a run or a sequence works.
inline constexpr const char* kWorkingText = "Working - please wait ....";

// The message of the failure path.
extern const char* const kRunFailureText;
extern const char* const kRunFailureTitle;

// The message when the address-book folder's lock cannot be had for a reason other than a
// busy folder (`why`), and nothing was changed.
std::string lockFailureText(const std::string& why);

// File name less its last four characters (the dot and a three-letter extension).
std::string baseName(const std::string& entry);

// One complete run, in a fixed order: host busy, "working" shown, temporary files
// removed, the folder listed once, then per book: the engine names what it will write (for a
// protected file, from its header), the run decides about that name and sets aside what
// must make way, the engine writes exactly that name (never over a file that appeared there
// meanwhile), and the source is removed only after its replacement is on disk and read
// back sound, and only while it is still the file that was read; then state
// recomputed and shown, temporary files removed, host no longer busy. The run holds the folder's
// lock throughout; when another program holds it the run does nothing (`busy`).
// A target name is never written twice in one run, and a protect run never replaces a
// protected file that was there before it: such a book is left as it was and named, unless
// that file already holds exactly its bytes (then the plain book only goes). An unprotect
// run replaces an older plain book of the same name after setting it aside, and never one
// whose name differs only in letter case. Temporary files: this program's own leftovers
// go; "*.wa~" files (plain copies of books) are set aside and then go, except those the
// run itself wrote. A book that cannot be removed is named and the run goes on with the
// others; it ends on the failure path (message, state recomputed, host no longer busy),
// as does any other failure while files are changed. `pause` is the pause between files (0.1 s in
// the window). `forced` chooses the direction instead of the host's state (backup and restore
// re-protect whatever the state reads after a half-finished unprotect run).
RunResult runProtect(RunHost& host, tw::platform::FileSystem& files, const RunTools& tools,
                     double pause, std::optional<Direction> forced = std::nullopt);

}  // namespace tw::workflows
