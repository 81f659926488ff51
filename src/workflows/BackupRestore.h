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

namespace tw::workflows {

inline constexpr const char* kWorking = "Working - please wait ....";
inline constexpr const char* kErrorsTitle = "Errors encountered";
inline constexpr const char* kErrorsText =
    "Unable to perform all the requested tasks.\r\nPlease make sure OUTLOOK EXPRESS program\r\n"
    "is not running and try again.";

// What the sequences need of the main window (or of the command line in its place).
class BackupHost {
 public:
  virtual ~BackupHost() = default;
  virtual platform::Platform& platform() = 0;
  virtual ProgressBar& progressBar() = 0;
  // Command1's caption reads "Decrypt" (any case): the books are protected.
  virtual bool showsDecrypt() = 0;
  // toggleProtection: the protect/unprotect run in the direction of the current state.
  virtual void runCommand1() = 0;
  // The protect run whatever the state says (the state may still read SAFE when an
  // unprotect run stopped half-way, and a toggle would then unprotect the rest).
  virtual void runProtect() = 0;
  virtual void disall() = 0;
  virtual void setStatus(const std::string& text) = 0;  // Label1
  virtual void getmodeSetmode() = 0;
  virtual void showBusyPointer() = 0;
  virtual void defaultPointer() = 0;
  virtual void focusText5() = 0;
  virtual std::string userName() = 0;
  virtual std::string addressBookFolder() = 0;  // File2's folder
  virtual std::string programFolder() = 0;      // without a trailing backslash
  virtual void closeProgressWindow() {}         // TrayProgressWindow, if open
  // How long to wait for another program that is changing the address-book folder.
  virtual double lockWaitSeconds() { return 0; }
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
  // `backupFolder` and `restoreWasSafe` are kept where the caller keeps them (the window's fields).
  BackupRestore(BackupHost& host, std::string& backupFolder, int& restoreWasSafe)
      : backupFolder(backupFolder), restoreWasSafe(restoreWasSafe), h_(host) {}
  explicit BackupRestore(BackupHost& host) : BackupRestore(host, ownBfldr_, ownWasSafe_) {}

  // The Backup command after its window parts: asks for the folder (or takes `folder`
  // when given, as the command line does), then unprotect run, copies, protect run.
  Outcome backup(const std::string* folder = nullptr);
  // Asks for the backup folder; the chosen folder with a trailing backslash ("\" when cancelled).
  std::string askBackupFolder();
  // Copies every book of the user into backupFolder as dated copies.
  void backupBooks(Outcome& out);
  // Copies BUP\KEX1.wab .. KEX3.wab into the program folder; false (reported) when any is missing.
  bool copyFixedBooks();

  // restore's note of the state.
  void noteRestoreState() { restoreWasSafe = h_.showsDecrypt() ? 1 : 0; }
  // The restore itself: `closeDialog` closes the restore dialog first.
  Outcome restoreBook(const std::string& fnam, const std::string& fnamx,
                      const std::function<void()>& closeDialog = {});

  std::string& backupFolder;  // the backup folder of this run, as the picker gave it
  int& restoreWasSafe;        // 1 when the books were protected as the restore began

 private:
  std::string ownBfldr_;
  int ownWasSafe_ = 0;

  void wait(double seconds);
  void working();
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
