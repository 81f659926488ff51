#include "workflows/BackupRestore.h"

#include "platform/Strings.h"

#include <cstdio>
#include <ctime>

namespace tw::workflows {

using discovery::withTrailingBackslash;

namespace {

std::string trim(const std::string& s) { return platform::trimmed(s); }

std::string baseName(const std::string& name) {
  return name.size() >= 4 ? name.substr(0, name.size() - 4) : std::string();
}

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

void BackupRestore::wait(double seconds) {
  if (auto* pump = h_.platform().events) platform::WaitSeconds(*pump, seconds);
}

void BackupRestore::working() { h_.setStatus(kWorking); }

std::string BackupRestore::askBackupFolder() {
  h_.focusText5();
  backupFolder.clear();
  backupFolder = askFolder(*h_.platform().dialogs, "");
  return withTrailingBackslash(trim(backupFolder));
}

Outcome BackupRestore::backup(const std::string* folder) {
  Outcome out;
  bool wasSafe = h_.showsDecrypt();
  std::string chosen;
  if (folder) {
    backupFolder = trim(*folder);
    chosen = withTrailingBackslash(backupFolder);
  } else {
    chosen = askBackupFolder();
  }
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
    h_.getmodeSetmode();
    wasSafe = *safeNow;
  }
  const auto protectedAtStart = wasSafe ? protectedBooks() : std::vector<std::string>{};
  if (wasSafe) {
    h_.runCommand1();
    working();
    h_.disall();
    wait(1);
    // A book that stays protected cannot be copied: it is named, not silently missing.
    out.leftOut = stillProtected();
    if (!out.leftOut.empty()) {
      std::string names;
      for (const auto& n : out.leftOut) names += "\r\n" + n;
      h_.platform().dialogs->messageBox(
          "These address books could not be unprotected and are left out of the backup:" + names,
          kErrorsTitle, platform::MessageIcon::Exclamation);
    }
  }
  working();
  backupBooks(out);
  h_.disall();
  wait(0.5);
  if (wasSafe) {
    h_.disall();
    working();
    h_.runProtect();
    working();
    h_.disall();
    wait(0.5);
  }
  h_.getmodeSetmode();
  ensureProtected(protectedAtStart, out);
  return out;
}

void BackupRestore::backupBooks(Outcome& out) {
  auto& fs = *h_.platform().files;
  const std::string folder = h_.addressBookFolder();
  std::string why;
  std::optional<std::vector<std::string>> names;
  if (!folder.empty())
    names = fs.listFiles(withTrailingBackslash(folder), h_.userName() + "*.wab", &why);
  if (!names) {
    out.otherError = true;
    h_.platform().dialogs->messageBox("Unable to read the address-book folder:\r\n" + folder,
                                      kErrorsTitle, platform::MessageIcon::Critical);
    return;
  }
  const std::string source = withTrailingBackslash(folder);
  h_.showBusyPointer();
  for (const auto& name : *names) {
    const std::string target = withTrailingBackslash(backupFolder) + baseName(name) + todayStamp();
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
  h_.platform().dialogs->messageBox("Not all files could be copied:" + problems, kErrorsTitle,
                                    platform::MessageIcon::Critical);
  return false;
}

Outcome BackupRestore::restoreBook(const std::string& fnam, const std::string& /*fnamx*/,
                                   const std::function<void()>& closeDialog) {
  Outcome out;
  if (closeDialog) closeDialog();
  const auto lock = lockBooks(out);
  if (!lock) {
    h_.getmodeSetmode();
    h_.closeProgressWindow();
    return out;
  }
  // The dialog is not modal, and another program may have changed the folder while the
  // lock was waited for: the files on disk decide whether to unprotect first.
  if (const auto safeNow = safeOnDisk(); safeNow && *safeNow != (restoreWasSafe == 1)) {
    h_.getmodeSetmode();
    noteRestoreState();
  }
  const bool wasSafe = restoreWasSafe == 1;
  const auto protectedAtStart = wasSafe ? protectedBooks() : std::vector<std::string>{};
  auto oneRun = [&](bool protect) {
    h_.disall();
    working();
    wait(1);
    if (protect) {
      h_.runProtect();
    } else {
      h_.runCommand1();
    }
    working();
    h_.disall();
    wait(1);
  };

  working();
  h_.disall();
  wait(1);
  if (wasSafe) oneRun(false);
  const std::string folder = h_.addressBookFolder();
  const std::string user = h_.userName();
  const std::string userQev = withTrailingBackslash(folder) + user + ".qev";
  if (wasSafe && !folder.empty() && !user.empty() && h_.platform().files->fileExists(userQev)) {
    // The user's protected book could not be unprotected: restoring over it would leave
    // two versions of one book, the newer one plain. Nothing is restored.
    out.leftOut.push_back(user + ".qev");
    h_.platform().dialogs->messageBox(
        "Your address book " + user +
            ".qev could not be unprotected, so nothing was "
            "restored.\r\nThe backup file is unchanged; please try again.",
        kErrorsTitle, platform::MessageIcon::Critical);
    if (wasSafe) h_.runProtect();
    h_.getmodeSetmode();
    ensureProtected(protectedAtStart, out);
    h_.closeProgressWindow();
    return out;
  }
  if (folder.empty() || user.empty()) {
    // Nothing to restore onto: the error path, which still protects what was protected.
    out.otherError = true;
    h_.platform().dialogs->messageBox(kErrorsText, kErrorsTitle, platform::MessageIcon::None);
    if (wasSafe) h_.runProtect();
    h_.getmodeSetmode();
    ensureProtected(protectedAtStart, out);
    return out;
  }
  const std::string target = withTrailingBackslash(folder) + user + ".wab";
  h_.disall();
  working();
  wait(1);
  if (copyWithProgress(h_.platform(), h_.progressBar(), fnam, target)) {
    out.copied.push_back(target);
  } else {
    out.failed.push_back(fnam);
  }
  h_.disall();
  if (wasSafe) oneRun(true);
  h_.disall();
  working();
  wait(0.5);
  h_.getmodeSetmode();
  ensureProtected(protectedAtStart, out);
  h_.closeProgressWindow();
  return out;
}

std::vector<std::string> BackupRestore::protectedBooks() {
  const std::string folder = h_.addressBookFolder();
  if (folder.empty()) return {};
  auto names = h_.platform().files->listFiles(withTrailingBackslash(folder), "*.qev");
  std::vector<std::string> bases;
  if (names) {
    for (const auto& n : *names) bases.push_back(baseName(n));
  }
  return bases;
}

std::vector<std::string> BackupRestore::plainLeft(const std::vector<std::string>& bases) {
  const std::string folder = withTrailingBackslash(h_.addressBookFolder());
  std::vector<std::string> plain;
  for (const auto& b : bases) {
    if (h_.platform().files->fileExists(folder + b + ".wab")) plain.push_back(b + ".wab");
  }
  return plain;
}

void BackupRestore::ensureProtected(const std::vector<std::string>& protectedAtStart,
                                    Outcome& out) {
  if (protectedAtStart.empty() || plainLeft(protectedAtStart).empty()) return;
  h_.disall();
  working();
  h_.runProtect();
  h_.getmodeSetmode();
  out.leftPlain = plainLeft(protectedAtStart);
  const bool still = !out.leftPlain.empty();
  out.unprotectedLeft = still;
  std::string names;
  for (const auto& n : out.leftPlain) names += "\r\n" + n;
  h_.platform().dialogs->messageBox(
      still ? "Some address books that were protected could not be protected again:" + names +
                  "\r\nPlease close OUTLOOK EXPRESS and press Encrypt."
            : "An error interrupted the task; the address books have been protected again.",
      kErrorsTitle, still ? platform::MessageIcon::Critical : platform::MessageIcon::Exclamation);
}

std::unique_ptr<platform::FolderLock> BackupRestore::lockBooks(Outcome& out) {
  const std::string folder = h_.addressBookFolder();
  if (folder.empty()) return std::make_unique<platform::FolderLock>();
  std::string why;
  auto lock = h_.platform().files->lockFolder(withTrailingBackslash(folder), h_.lockWaitSeconds(),
                                              &why, &out.busy);
  if (lock || !out.busy) return lock ? std::move(lock) : std::make_unique<platform::FolderLock>();
  h_.platform().dialogs->messageBox("The address books cannot be changed now: " + why +
                                        ".\r\nPlease try again when it has finished.",
                                    "TARNWARD", platform::MessageIcon::Exclamation);
  return nullptr;
}

std::optional<bool> BackupRestore::safeOnDisk() {
  const std::string folder = h_.addressBookFolder();
  if (folder.empty()) return std::nullopt;
  const auto names = h_.platform().files->listFiles(withTrailingBackslash(folder), "*.qev");
  if (!names) return std::nullopt;
  return !names->empty();
}

std::vector<std::string> BackupRestore::stillProtected() {
  const std::string folder = h_.addressBookFolder();
  if (folder.empty()) return {};
  return h_.platform()
      .files->listFiles(withTrailingBackslash(folder), h_.userName() + "*.qev")
      .value_or(std::vector<std::string>{});
}

}  // namespace tw::workflows
