#include "workflows/BackupRestore.h"

#include "platform/Settings.h"
#include "platform/Strings.h"
#include "workflows/BookSafety.h"

#include <cstdio>
#include <ctime>

namespace tw::workflows {

using discovery::withTrailingBackslash;

namespace {

std::string trim(const std::string& s) { return platform::trimmed(s); }

}  // namespace

std::string dateStamp(int year, int month, int day) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "-%02d-%02d-%02d.wab", day, month, year);
  return buf;
}

std::string todayStamp() {
  const platform::FileTime local = platform::localFileTime(std::time(nullptr));
  return dateStamp(local.year, local.month, local.day);
}

void BackupHost::reportFolderBusy(const std::string& why) {
  if (auto* dialogs = platform().dialogs)
    dialogs->messageBox("The address books cannot be changed now: " + why +
                            ".\r\nPlease try again when it has finished.",
                        "TARNWARD", platform::MessageIcon::Exclamation);
}

void BackupRestore::wait(double seconds) {
  if (auto* pump = h_.platform().events) platform::pauseSeconds(*pump, seconds);
}

void BackupRestore::working() {
  h_.setBusy(true);
  h_.showWorking();
}

void BackupRestore::tell(const std::string& text, const std::string& title,
                         platform::MessageIcon icon) {
  if (auto* dialogs = h_.platform().dialogs) dialogs->messageBox(text, title, icon);
}

std::string BackupRestore::askBackupFolder() {
  backupFolder.clear();
  backupFolder = trim(h_.askFolder());
  return withTrailingBackslash(backupFolder);
}

Outcome BackupRestore::backup() {
  Outcome out;
  bool wasSafe = h_.protectionState() == discovery::ProtectionState::Safe;
  const std::string chosen = askBackupFolder();
  if (trim(chosen).size() < 3) {
    backupFolder.clear();
    out.cancelled = true;
    return out;
  }
  const auto lock = lockBooks(out);
  if (!lock) return out;
  // Another program may have changed the folder while the picker was open or while the
  // lock was waited for: the files on disk decide.
  if (const auto safeNow = safeOnDisk(); safeNow && *safeNow != wasSafe) {
    h_.refreshState();
    wasSafe = *safeNow;
  }
  const auto protectedAtStart = wasSafe ? protectedBooks() : std::vector<std::string>{};
  if (wasSafe) {
    h_.runBooks(Direction::Unprotect);
    working();
    wait(1);
    // A book that stays protected cannot be copied: it is named, not silently missing.
    out.leftOut = stillProtected();
    if (!out.leftOut.empty()) {
      std::string names;
      for (const auto& n : out.leftOut) names += "\r\n" + n;
      tell("These address books could not be unprotected and are left out of the backup:" + names,
           kErrorsTitle, platform::MessageIcon::Exclamation);
    }
  }
  working();
  backupBooks(out);
  h_.setBusy(true);
  wait(0.5);
  if (wasSafe) {
    working();
    h_.runBooks(Direction::Protect);
    working();
    wait(0.5);
  }
  finish(protectedAtStart, out);
  return out;
}

void BackupRestore::backupBooks(Outcome& out) {
  auto& fs = *h_.platform().files;
  const std::string folder = h_.bookFolder();
  std::string why;
  std::optional<std::vector<std::string>> names;
  if (!folder.empty())
    names = fs.listFiles(withTrailingBackslash(folder), h_.userName() + "*.wab", &why);
  if (!names) {
    out.otherError = true;
    tell("Unable to read the address-book folder:\r\n" + folder, kErrorsTitle,
         platform::MessageIcon::Critical);
    return;
  }
  const std::string source = withTrailingBackslash(folder);
  const std::string into = withTrailingBackslash(backupFolder);
  // Every writer holds the lock of the folder it writes in, so that a clean-up there
  // never takes a copy that is still being written.
  bool busy = false;
  const auto intoLock = fs.lockFolder(into, h_.lockWaitSeconds(), &why, &busy);
  if (!intoLock && busy) {
    out.otherError = true;
    tell("The backup folder cannot be written now: " + why, kErrorsTitle,
         platform::MessageIcon::Exclamation);
    return;
  }
  // (A folder that cannot be locked at all cannot be written either: each copy says so.)
  if (intoLock) fs.removeStaleTemporaries(into);
  h_.setBusy(true);
  for (const auto& name : *names) {
    const std::string target = into + baseName(name) + todayStamp();
    if (copyWithProgress(h_.platform(), h_.progressBar(), source + name, target)) {
      out.copied.push_back(target);
    } else {
      out.failed.push_back(source + name);
    }
    wait(0.1);
  }
}

bool BackupRestore::copyFixedBooks() {
  auto& fs = *h_.platform().files;
  const std::string p = h_.programFolder();
  const std::string b = p + "\\BUP\\";
  std::string problems;
  for (const char* name : {"KEX1.wab", "KEX2.wab", "KEX3.wab"}) {
    platform::Bytes data;
    std::string why;
    if (!fs.fileExists(b + name)) {
      problems += "\r\n" + b + name + " is missing";
    } else if (!fs.readWhole(b + name, data, &why) ||
               !fs.writeWhole(p + "\\" + name, data.data(), data.size(), &why)) {
      problems += "\r\n" + std::string(name) + ": " + why;
    }
  }
  if (problems.empty()) return true;
  tell("Not all files could be copied:" + problems, kErrorsTitle, platform::MessageIcon::Critical);
  return false;
}

void BackupRestore::runAndWait(Direction direction) {
  working();
  wait(1);
  h_.runBooks(direction);
  working();
  wait(1);
}

void BackupRestore::finish(const std::vector<std::string>& protectedAtStart, Outcome& out) {
  h_.refreshState();
  ensureProtected(protectedAtStart, out);
  h_.setBusy(false);
}

bool BackupRestore::copyOverUsersBook(const std::string& source, bool wasSafe, Outcome& out) {
  const std::string folder = h_.bookFolder();
  const std::string user = h_.userName();
  if (folder.empty() || user.empty()) {
    // Nothing to restore onto: the error path, which still protects what was protected.
    out.otherError = true;
    tell(kErrorsText, kErrorsTitle, platform::MessageIcon::None);
    return false;
  }
  if (wasSafe && h_.platform().files->fileExists(withTrailingBackslash(folder) + user + ".qev")) {
    // The user's protected book could not be unprotected: restoring over it would leave
    // two versions of one book, the newer one plain. Nothing is restored.
    out.leftOut.push_back(user + ".qev");
    // Trying again fails the same way: the message says what would help.
    tell("Your address book " + user +
             ".qev could not be unprotected, so nothing was restored; the backup file is "
             "unchanged.\r\nTrying again fails the same way: " +
             user +
             ".qev does not open with the pass phrases in use, or it is damaged. If it was "
             "protected with other pass phrases, set them in " +
             platform::settingsFilePath() +
             " and start again. To restore over it all the same, first move " + user +
             ".qev out of " + h_.platform().files->toHost(folder).value_or(folder) + ".",
         kErrorsTitle, platform::MessageIcon::Critical);
    return false;
  }
  const std::string target = withTrailingBackslash(folder) + user + ".wab";
  working();
  wait(1);
  if (copyWithProgress(h_.platform(), h_.progressBar(), source, target)) {
    out.copied.push_back(target);
  } else {
    out.failed.push_back(source);
  }
  return true;
}

Outcome BackupRestore::restoreBook(const std::string& source,
                                   const std::function<void()>& closeDialog) {
  Outcome out;
  if (closeDialog) closeDialog();
  const auto lock = lockBooks(out);
  if (!lock) {
    h_.refreshState();
    h_.hideProgress();
    return out;
  }
  // The dialog is not modal, and another program may have changed the folder while the
  // lock was waited for: the files on disk decide whether to unprotect first.
  if (const auto safeNow = safeOnDisk(); safeNow && *safeNow != restoreWasSafe) {
    h_.refreshState();
    noteRestoreState();
  }
  const bool wasSafe = restoreWasSafe;
  const auto protectedAtStart = wasSafe ? protectedBooks() : std::vector<std::string>{};
  // What a killed writer left in the folder goes before the book is written there.
  if (!h_.bookFolder().empty())
    removeLeftovers(*h_.platform().files, withTrailingBackslash(h_.bookFolder()));
  working();
  wait(1);
  if (wasSafe) runAndWait(Direction::Unprotect);
  const bool copied = copyOverUsersBook(source, wasSafe, out);
  if (copied) h_.setBusy(true);
  if (wasSafe) {
    if (copied) {
      runAndWait(Direction::Protect);
    } else {
      h_.runBooks(Direction::Protect);
    }
  }
  if (copied) {
    working();
    wait(0.5);
  }
  h_.refreshState();
  ensureProtected(protectedAtStart, out);
  h_.hideProgress();
  h_.setBusy(false);
  return out;
}

std::vector<std::string> BackupRestore::protectedBooks() {
  const std::string folder = h_.bookFolder();
  if (folder.empty()) return {};
  auto names = h_.platform().files->listFiles(withTrailingBackslash(folder), "*.qev");
  std::vector<std::string> bases;
  if (names) {
    for (const auto& n : *names) bases.push_back(baseName(n));
  }
  return bases;
}

std::vector<std::string> BackupRestore::plainLeft(const std::vector<std::string>& bases) {
  const std::string folder = withTrailingBackslash(h_.bookFolder());
  std::vector<std::string> plain;
  for (const auto& b : bases) {
    if (h_.platform().files->fileExists(folder + b + ".wab")) plain.push_back(b + ".wab");
  }
  return plain;
}

void BackupRestore::ensureProtected(const std::vector<std::string>& protectedAtStart,
                                    Outcome& out) {
  if (protectedAtStart.empty() || plainLeft(protectedAtStart).empty()) return;
  working();
  h_.runBooks(Direction::Protect);
  h_.refreshState();
  out.leftPlain = plainLeft(protectedAtStart);
  const bool still = !out.leftPlain.empty();
  out.unprotectedLeft = still;
  std::string names;
  for (const auto& n : out.leftPlain) names += "\r\n" + n;
  tell(still ? "Some address books that were protected could not be protected again:" + names +
                   "\r\nPlease close OUTLOOK EXPRESS and press Encrypt."
             : "An error interrupted the task; the address books have been protected again.",
       kErrorsTitle, still ? platform::MessageIcon::Critical : platform::MessageIcon::Exclamation);
}

std::unique_ptr<platform::FolderLock> BackupRestore::lockBooks(Outcome& out) {
  const std::string folder = h_.bookFolder();
  if (folder.empty()) return std::make_unique<platform::FolderLock>();
  std::string why;
  auto lock = h_.platform().files->lockFolder(withTrailingBackslash(folder), h_.lockWaitSeconds(),
                                              &why, &out.busy);
  if (lock || !out.busy) return lock ? std::move(lock) : std::make_unique<platform::FolderLock>();
  h_.reportFolderBusy(why);
  return nullptr;
}

std::optional<bool> BackupRestore::safeOnDisk() {
  const std::string folder = h_.bookFolder();
  if (folder.empty()) return std::nullopt;
  const auto names = h_.platform().files->listFiles(withTrailingBackslash(folder), "*.qev");
  if (!names) return std::nullopt;
  return !names->empty();
}

std::vector<std::string> BackupRestore::stillProtected() {
  const std::string folder = h_.bookFolder();
  if (folder.empty()) return {};
  return h_.platform()
      .files->listFiles(withTrailingBackslash(folder), h_.userName() + "*.qev")
      .value_or(std::vector<std::string>{});
}

}  // namespace tw::workflows
