#pragma once
// Backup and restore as sequences over the main window's run, written once: the window
// drives them through its buttons and the tray, tarnward-cli without a window.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "discovery/Discovery.h"
#include "platform/Platform.h"
#include "workflows/ChunkedCopy.h"
#include "workflows/ProtectRun.h"

namespace tw::workflows {

inline constexpr const char* kErrorsTitle = "Errors encountered";
inline constexpr const char* kErrorsText =
    "Unable to perform all the requested tasks.\r\nPlease make sure OUTLOOK EXPRESS program\r\n"
    "is not running and try again.";

// What the sequences need of their surroundings, the window or the command line, in what
// they mean rather than how it is shown.
class BackupHost {
 public:
  virtual ~BackupHost() = default;
  // Files, pauses and message boxes.
  virtual platform::Platform& platform() = 0;
  virtual ProgressBar& progressBar() = 0;
  // The state as last refreshed.
  virtual discovery::ProtectionState protectionState() = 0;
  // The protect/unprotect run in `direction`, whatever the state reads (it may still read
  // SAFE when an unprotect run stopped half-way).
  virtual void runBooks(Direction direction) = 0;
  // The sequence works (true) or is over (false): the window keeps its commands off and
  // shows the busy pointer meanwhile.
  virtual void setBusy(bool busy) = 0;
  virtual void showWorking() = 0;
  // Looks at the folder again and shows the state it is in.
  virtual void refreshState() = 0;
  // The folder for a backup: the window asks with a picker, the command line has it
  // from its arguments. "" when the user cancelled.
  virtual std::string askFolder() = 0;
  // The progress display of the sequence is no longer needed.
  virtual void hideProgress() = 0;
  virtual std::string userName() = 0;
  virtual std::string bookFolder() = 0;     // the address-book folder (Windows form)
  virtual std::string programFolder() = 0;  // without a trailing backslash
  // How long to wait for another program that is changing the address-book folder.
  virtual double lockWaitSeconds() = 0;
  // Another program holds the address-book folder (`why`): the sequence did nothing.
  virtual void reportFolderBusy(const std::string& why);
};

// How a backup or restore ended, for callers that report it (the command line).
struct Outcome {
  bool cancelled = false;
  bool busy = false;                   // another program was changing the folder: nothing was done
  std::vector<std::string> copied;     // targets written
  std::vector<std::string> failed;     // sources whose copy failed
  bool otherError = false;             // a failure outside the copy (reported to the user)
  bool unprotectedLeft = false;        // books that were protected could not all be protected again
  std::vector<std::string> leftPlain;  // those books (.wab names)
  std::vector<std::string> leftOut;    // protected books that could not be unprotected (.qev names)
  bool ok() const {
    return !cancelled && !busy && failed.empty() && !otherError && !unprotectedLeft &&
           leftOut.empty();
  }
};

// "-DD-MM-YYYY.wab" for the given local date.
std::string dateStamp(int year, int month, int day);
std::string todayStamp();

class BackupRestore {
 public:
  explicit BackupRestore(BackupHost& host) : h_(host) {}

  // The Backup command after its window parts: asks for the folder, then unprotect run,
  // copies, protect run.
  Outcome backup();
  // Asks for the backup folder; the chosen folder with a trailing backslash ("\" when cancelled).
  std::string askBackupFolder();
  // Copies every book of the user into backupFolder as dated copies.
  void backupBooks(Outcome& out);
  // Copies BUP\KEX1.wab .. KEX3.wab into the program folder; false (reported) when any is missing.
  bool copyFixedBooks();

  // Notes whether the books are protected as the restore begins.
  void noteRestoreState() {
    restoreWasSafe = h_.protectionState() == discovery::ProtectionState::Safe;
  }
  // The restore of `source` over the user's own book: `closeDialog` closes the restore
  // dialog first.
  Outcome restoreBook(const std::string& source, const std::function<void()>& closeDialog = {});

  std::string backupFolder;     // the backup folder of this run, as the picker gave it
  bool restoreWasSafe = false;  // the books were protected as the restore began

 private:
  void wait(double seconds);
  // Commands off and "working" shown again: a run shows the state when it ends.
  void working();
  void tell(const std::string& text, const std::string& title, platform::MessageIcon icon);
  // One run with the pauses around it that let the window show each step.
  void runAndWait(Direction direction);
  // The end of a backup: the state shown again, protected books protected again.
  void finish(const std::vector<std::string>& protectedAtStart, Outcome& out);
  // Copies `source` over USER.wab; false when it was not tried (reported).
  bool copyOverUsersBook(const std::string& source, bool wasSafe, Outcome& out);
  // Base names of the protected books in the address-book folder.
  std::vector<std::string> protectedBooks();
  std::vector<std::string> plainLeft(const std::vector<std::string>& bases);
  // The lock of the address-book folder for a whole sequence; nullptr (and the user told)
  // when another program holds it.
  std::unique_ptr<platform::FolderLock> lockBooks(Outcome& out);
  // Whether the folder holds a protected book now; nullopt when it cannot be listed.
  std::optional<bool> safeOnDisk();
  // The user's books (USER*.qev) still protected after an unprotect run.
  std::vector<std::string> stillProtected();
  // When books that were protected at the start lie plain at the end, run the protect run
  // once more and tell the user.
  void ensureProtected(const std::vector<std::string>& protectedAtStart, Outcome& out);

  BackupHost& h_;
};

}  // namespace tw::workflows
