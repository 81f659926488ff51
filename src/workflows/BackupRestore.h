#pragma once
// Backup and restore as sequences over the main window's run, written once: the window
// drives them through its buttons and the tray, tarnward-cli without a window.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "discovery/Discovery.h"
#include "platform/Error.h"
#include "platform/Platform.h"
#include "workflows/BackupRestoreKeys.h"
#include "workflows/ChunkedCopy.h"
#include "workflows/ProtectRun.h"
#include "workflows/SetAside.h"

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
  // The pass phrases backup copies are written and read with; nullptr when the settings
  // cannot be used.
  virtual BackupKeys* backupKeys() = 0;
  // Where a restore keeps the book it replaces; nullptr when it cannot be told.
  virtual SetAsidePlace* restoreSetAside() = 0;
  // Asked once before a restore that may set the user's book aside (`question` says
  // where); false ends the restore with nothing changed. The command line asks nothing.
  virtual bool confirmRestore(const std::string& question);
  // The summary of a backup made (each book and its copy). The command line prints its own.
  virtual void reportBackup(const std::string& summary);
};

// How a backup or restore ended, for callers that report it (the command line).
struct Outcome {
  bool cancelled = false;
  // Why the backup folder cannot be used (checked before any book changes): nothing was done.
  std::optional<platform::Error> folderProblem;
  std::vector<std::string> books;      // backup: the book of each entry of `copied`
  std::vector<std::string> unchanged;  // backup: today's copies that already held the bytes
  std::string setAsideAt;              // restore: where the book it replaced was kept
  bool busy = false;                   // another program was changing the folder: nothing was done
  // The address-book folder's lock could not be had for another reason: nothing was done.
  std::optional<platform::Error> folderLockError;
  std::vector<std::string> copied;     // targets written
  std::vector<std::string> failed;     // sources whose copy failed
  bool otherError = false;             // a failure outside the copy (reported to the user)
  bool unprotectedLeft = false;        // books that were protected could not all be protected again
  std::vector<std::string> leftPlain;  // those books (.wab names)
  std::vector<std::string> leftOut;    // protected books that could not be unprotected (.qev names)
  bool ok() const {
    return !cancelled && !busy && !folderLockError && !folderProblem && failed.empty() &&
           !otherError && !unprotectedLeft && leftOut.empty();
  }
};

// "-DD-MM-YYYY.wab" for the given local date.
std::string dateStamp(int year, int month, int day);
std::string todayStamp();

// A dated backup copy's name taken apart: BOOK-DD-MM-YYYY.qev, with "-N" before the
// extension for the N-th copy of a day; ".wab" for a plain copy.
struct BackupName {
  std::string book;  // the book's base name
  int year = 0, month = 0, day = 0;
  int number = 1;
  bool isProtected = true;
};
std::optional<BackupName> parseBackupName(const std::string& fileName);
// `a` was made after `b` (by the date and number in the names).
bool newerThan(const BackupName& a, const BackupName& b);

// One dated copy in a backup folder.
struct BackupCopy {
  std::string name;  // file name
  std::string path;  // Windows form
  BackupName parsed;
  std::int64_t size = 0;
  platform::FileIdentity identity;
  enum class Opens { Yes, No, Plain, Unchecked } opens = Opens::Unchecked;
  std::string why;  // when it does not open
  bool sound() const { return opens == Opens::Yes || opens == Opens::Plain; }
};

// The dated copies in `folder`, newest first by the date in their names whatever their
// order by name. With `keys` each protected copy is decoded whole to tell whether it
// opens; without, it stays Unchecked. Fails when the folder cannot be listed.
platform::Result<std::vector<BackupCopy>> listBackups(platform::FileSystem& files, BackupKeys* keys,
                                                      const std::string& folder);
// The copies that a prune keeping the newest `keep` of each book removes. The newest sound
// copy of a book always stays, also when that makes more than `keep`.
std::vector<BackupCopy> copiesToPrune(const std::vector<BackupCopy>& copies, int keep);
// The newest sound copy of `book` (a base name) in `copies` as listed; nullptr when none.
const BackupCopy* latestSound(const std::vector<BackupCopy>& copies, const std::string& book);

// Removes what a backup killed half-way left in `folder`: this program's own temporary
// files, under the folder's lock (tried, not waited for). Returns how many went.
int removeBackupLeftovers(platform::FileSystem& files, const std::string& folder);

// While copies are written, a note in the program's private folder names the backup
// folder, so that what a killed backup left there goes at the window's next start too.
// The note's place on this machine ("" when it cannot be told).
std::string backupNotePath(platform::FileSystem& files);
void writeBackupNote(platform::FileSystem& files, const std::string& note,
                     const std::string& backupFolder);
// Takes what a killed backup left in the folder `note` names, then the note.
int removeUnfinishedBackup(platform::FileSystem& files, const std::string& note);

class BackupRestore {
 public:
  explicit BackupRestore(BackupHost& host) : h_(host) {}

  // The Backup command after its window parts: asks for the folder, checks it, then copies
  // every book in the form it has (protected books as they are).
  Outcome backup();
  // Asks for the backup folder; the chosen folder with a trailing backslash ("\" when cancelled).
  std::string askBackupFolder();
  // Copies every book of the address-book folder into backupFolder as dated copies.
  void backupBooks(Outcome& out);
  // Whether `folder` (ending in "\\") can take backup copies, or why not; `lock` gets the
  // folder's lock, held while the copies are written.
  platform::Status checkBackupFolder(const std::string& folder,
                                     std::unique_ptr<platform::FolderLock>& lock);
  // What a restore of `source` would do, as lines, changing nothing.
  std::vector<std::string> describeRestore(const std::string& source);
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
  bool plainCopies = false;     // copies as plain .wab files (asked for on the command line only)
  bool restoreWasSafe = false;  // the books were protected as the restore began

 private:
  void wait(double seconds);
  // Commands off and "working" shown again: a run shows the state when it ends.
  void working();
  void tell(const std::string& text, const std::string& title, platform::MessageIcon icon);
  // One run with the pauses around it that let the window show each step.
  void runAndWait(Direction direction);
  // Copies `source` over USER.wab; false when it was not tried (reported).
  bool copyOverUsersBook(const std::string& source, bool wasSafe, Outcome& out);
  // Sets the user's book `target` aside unless it is missing, empty or holds the bytes of
  // `source`; false (reported) when it must stay and nothing may be restored.
  bool keepReplacedBook(const std::string& source, const std::string& target, Outcome& out);
  // Writes one dated copy of `book` into `into` under the first free name of today;
  // none when a copy of today already holds its bytes.
  void copyBook(const std::string& book, const std::string& into, Outcome& out);
  // A protected book is copied only as it is, once it opens with the pass phrases in force;
  // false (the book named in `out`, the user told) when it is left out of the backup.
  bool protectedBookCanBeCopied(BackupKeys& keys, const std::string& book, Outcome& out);
  // Writes `book` to the free name `target` in the backup's form: a protected book as it
  // is, a plain one protected, or plain when plain copies were asked for (a failure of
  // that copy is shown by the copy itself).
  platform::Status writeBookCopy(const std::string& book, const std::string& target,
                                 bool isProtectedBook);
  // Whether the restore of `source` may change anything: a protected backup must open and
  // the user, when asked, agree. When not, `out` says why and the user was told.
  bool restoreMayBegin(const std::string& source, Outcome& out);
  // The restore itself, under the folder's lock: unprotect when the books were protected
  // (`wasSafe`), copy over the user's book, protect again, then make sure they are.
  void restoreWithRuns(const std::string& source, bool wasSafe, Outcome& out);
  // Copies the protected book `book` as it is to the free name `target`, read back.
  // ErrorCode::Exists when another file took the name `target` meanwhile.
  platform::Status copyProtectedBook(const std::string& book, const std::string& target);
  // Whether the copy `copy` holds exactly the bytes of `book` (decoded when only the copy
  // is protected).
  bool sameContent(const std::string& copy, const std::string& book);
  std::string hostPath(const std::string& path);
  // The question asked before a restore replaces a book with contents; "" when there is none.
  std::string restoreQuestion(const std::string& source);
  // Base names of the protected books in the address-book folder.
  std::vector<std::string> protectedBooks();
  std::vector<std::string> plainLeft(const std::vector<std::string>& bases);
  // The lock of the address-book folder for a whole sequence; nullptr (and the user told)
  // when another program holds it or it cannot be had for another reason.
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
