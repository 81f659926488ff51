// tarnward-cli backup DIR / restore FILE: the window's backup and restore sequences,
// with the protect and unprotect runs around them, without a window.

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/Args.h"
#include "cli/Command.h"
#include "cli/ConsoleRun.h"
#include "cli/HostPlatform.h"
#include "cli/TerminalProgress.h"
#include "config/Options.h"
#include "config/Settings.h"
#include "discovery/Discovery.h"
#include "engine/CryptoEngine.h"
#include "sysinfo/SystemInfo.h"
#include "workflows/BackupRestore.h"

namespace tw::cli {
namespace {

// Carriage returns are dropped so that Windows line ends print as plain lines on standard error.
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
    // The progress line is cleared first so the message starts on a clean line.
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
  // The bar's width is 100, so the value is passed on as a percentage; zero or less clears the
  // line.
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
  // CliParts comes first among CliHost's bases, so progress exists before ConsoleRunHost is built
  // and given its address.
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
        folder_(std::move(folder)),
        keys_(*lp.platform.files, settings.ring()) {
    // p_ is a copy of the platform with dialogs and events replaced; ConsoleRunHost got
    // lp.platform unchanged, while platform() hands out this copy.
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
  workflows::BackupKeys* backupKeys() override { return &keys_; }
  workflows::SetAsidePlace* restoreSetAside() override { return setAsidePlace(); }

 private:
  platform::Platform p_;
  std::string folder_;
  workflows::BackupKeys keys_;
};

void help(std::ostream& out, bool restore) {
  if (restore) {
    out << "Usage: tarnward-cli restore FILE [--dry-run] [--root DIR] [--user NAME] [--windows-dir "
           "PATH]\n"
           "       tarnward-cli restore --latest DIR [--dry-run] [options]\n"
           "Replaces the user's own address book (USER.wab in the address-book folder) with\n"
           "FILE, a dated backup (.qev, or a plain .wab such as an older backup). A protected\n"
           "backup is decoded straight into the address-book folder. When the books are\n"
           "protected they are unprotected first and protected again afterwards. The book it\n"
           "replaces is first kept as a protected copy in the set-aside folder (unless it\n"
           "holds the same contents or nothing); the output says where.\n\n"
           "  --latest DIR  restore the newest sound copy of the user's book in DIR\n"
           "  --dry-run     say what would happen, change nothing\n\n";
  } else {
    out << "Usage: tarnward-cli backup DIR [--plain] [--root DIR] [--user NAME] [--windows-dir "
           "PATH]\n"
           "       tarnward-cli backup --list DIR | --check DIR | --prune DIR --keep N [--yes]\n"
           "Copies every address book of the folder (*.wab) into DIR as a protected file\n"
           "BOOK-DD-MM-YYYY.qev with today's date, written with the pass phrases in force and\n"
           "read back before it counts. A second copy of the same day with other contents is\n"
           "kept beside the first (BOOK-DD-MM-YYYY-2.qev); one with the same contents is not\n"
           "made again. DIR is checked first (it exists, takes new files, is not the\n"
           "address-book folder): when it cannot be used nothing is done. A protected book is\n"
           "copied as it is once it opens with the pass phrases in force: no book is\n"
           "unprotected for a backup.\n\n"
           "  --plain       plain copies (BOOK-DD-MM-YYYY.wab) that any program can read\n"
           "  --list DIR    each copy: date, book, size, whether it opens; newest first\n"
           "  --check DIR   decode every copy whole; exit 1 naming the ones that do not open\n"
           "  --prune DIR --keep N\n"
           "                remove all but the newest N copies of each book (the newest copy\n"
           "                of a book that opens always stays); asks first unless --yes\n\n";
  }
  out << platform::optionsHelp()
      << "\nThe pass phrases come from the settings file (key1=, key2= in\n"
      << platform::settingsFilePath() << "; defaults built in).\n"
      << "\nExit status: 0 done, 1 a copy or run failed, a copy does not open, or a book was\n"
         "left out or left plain (the messages name them), 2 wrong arguments, 3 there is no\n"
         "address-book folder, 75 another TARNWARD program is changing the address books\n"
         "(waited 5 seconds; nothing was done),\n"
      << kSettingsExitHelp;
}

// The flags of backup and restore, taken out of the arguments before the shared ones.
struct Flags {
  bool list = false, check = false, prune = false, yes = false, plain = false;
  bool dryRun = false, latest = false;
  int keep = -1;
  std::string error;
};

// One of backup's own flags at args[i] (--keep takes the next argument too).
bool takeBackupFlag(const std::vector<std::string>& args, std::size_t& i, Flags& f) {
  const std::string& a = args[i];
  if (a == "--list") {
    f.list = true;
  } else if (a == "--check") {
    f.check = true;
  } else if (a == "--prune") {
    f.prune = true;
  } else if (a == "--yes") {
    f.yes = true;
  } else if (a == "--plain") {
    f.plain = true;
  } else if (a == "--keep") {
    // --keep takes the next argument; i advances only when there is one, and an empty value is
    // then rejected.
    const std::string n = i + 1 < args.size() ? args[++i] : std::string();
    // At most six digits keeps std::stoi within int; "0", "12a" and "1234567" all give the error.
    if (n.empty() || n.size() > 6 || n.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(n) < 1) {
      f.error = "--keep needs a whole number of 1 or more, not '" + n + "'";
    } else {
      f.keep = std::stoi(n);
    }
  } else {
    return false;
  }
  return true;
}

bool takeRestoreFlag(const std::string& a, Flags& f) {
  if (a == "--dry-run") {
    f.dryRun = true;
  } else if (a == "--latest") {
    f.latest = true;
  } else {
    return false;
  }
  return true;
}

// Flags that do not go together; empty when they do.
std::string misuse(const Flags& f) {
  // The bools add as integers, so any two of them make 2.
  if (f.list + f.check + f.prune > 1) return "--list, --check and --prune go one at a time";
  if ((f.list || f.check || f.prune) && f.plain)
    return "--plain goes with a backup, not with --list, --check or --prune";
  // keep is -1 unless a valid --keep was given, so --prune without --keep and --keep without
  // --prune both fail here.
  if (f.prune != (f.keep > 0))
    return f.prune ? "--prune needs --keep N" : "--keep goes with --prune";
  if (f.yes && !f.prune) return "--yes goes with --prune";
  return {};
}

Flags takeFlags(std::vector<std::string>& args, bool restore) {
  Flags f;
  takeOwnFlags(args, [&](const std::vector<std::string>& all, std::size_t& i) {
    return restore ? takeRestoreFlag(all[i], f) : takeBackupFlag(all, i, f);
  });
  // An error from parsing --keep is kept in preference to a misuse message.
  if (f.error.empty()) f.error = misuse(f);
  return f;
}

std::string opensText(const workflows::BackupCopy& c) {
  switch (c.opens) {
    case workflows::BackupCopy::Opens::Yes:
      return "opens";
    case workflows::BackupCopy::Opens::Plain:
      return "plain (not protected)";
    case workflows::BackupCopy::Opens::No:
      return "DOES NOT OPEN: " + lines(c.why);
    default:
      return "not checked";
  }
}

std::string dateText(const workflows::BackupName& n) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", n.year, n.month, n.day);
  // A second copy of the same day shows as, for example, "2024-03-05 #2".
  return n.number > 1 ? std::string(text) + " #" + std::to_string(n.number) : std::string(text);
}

using Copies = std::vector<workflows::BackupCopy>;

int listCopies(const Copies& copies) {
  for (const auto& c : copies) {
    char size[32];
    // The size is padded to 12 places so that the columns line up.
    std::snprintf(size, sizeof size, "%12lld", static_cast<long long>(c.size));
    std::cout << dateText(c.parsed) << "  " << c.parsed.book << "  " << size << " bytes  " << c.name
              << "  " << opensText(c) << "\n";
  }
  return kExitOk;
}

int checkCopies(const char* name, const Copies& copies) {
  int bad = 0;
  for (const auto& c : copies) {
    if (c.opens == workflows::BackupCopy::Opens::No) {
      ++bad;
      std::cerr << "tarnward-cli " << name << ": " << c.name << " does not open: " << lines(c.why)
                << "\n";
    } else {
      // Plain copies count as fine here; only copies that do not open count as bad.
      std::cout << (c.opens == workflows::BackupCopy::Opens::Yes ? "ok          " : "plain       ")
                << c.name << "\n";
    }
  }
  if (bad > 0)
    std::cerr << "tarnward-cli " << name << ": " << bad << " of " << copies.size()
              << " copies do not open\n";
  return bad > 0 ? kExitFailed : kExitOk;
}

// The answer to the prune's question, asked unless --yes was given.
bool pruneConfirmed(const Copies& gone, const std::string& given, const Flags& flags) {
  if (flags.yes) return true;
  std::cerr << "Remove these " << gone.size() << " copies from " << given << "? [y/N] "
            << std::flush;
  std::string answer;
  // Only y, Y or yes confirm; end of input or any other answer means no.
  return std::getline(std::cin, answer) && (answer == "y" || answer == "Y" || answer == "yes");
}

// Called with the folder locked.
int pruneCopies(platform::FileSystem& fs, const char* name, const std::string& given,
                const Copies& copies, const Flags& flags) {
  const auto gone = workflows::copiesToPrune(copies, flags.keep);
  if (gone.empty()) {
    std::cout << "nothing to remove: no book has more than " << flags.keep << " copies\n";
    return kExitOk;
  }
  for (const auto& c : gone)
    std::cout << "to remove   " << c.name << "  (" << opensText(c) << ")\n";
  // Declining the prune is not a failure and exits 0.
  if (!pruneConfirmed(gone, given, flags)) {
    std::cout << "nothing removed\n";
    return kExitOk;
  }
  int failed = 0;
  for (const auto& c : gone) {
    // Only the file that was listed and checked goes; one replaced meanwhile stays.
    if (const platform::Status removed = fs.removeFileIf(c.path, c.identity); removed) {
      std::cout << "removed     " << c.name << "\n";
    } else {
      ++failed;
      std::cerr << "tarnward-cli " << name << ": " << c.name << " stays: " << removed.text()
                << "\n";
    }
  }
  return failed > 0 ? kExitFailed : kExitOk;
}

// --list, --check and --prune over the copies in `dir`.
int manage(HostPlatform& lp, const platform::Settings& settings, const char* name,
           const std::string& given, const std::string& dir, const Flags& flags) {
  auto& fs = lp.files();
  workflows::BackupKeys keys(fs, settings.ring());
  const std::string folder = discovery::withTrailingBackslash(dir);
  std::unique_ptr<platform::FolderLock> lock;
  if (flags.prune) {
    // Only the prune changes the folder, so only it takes the lock; a lock still held by another
    // program after the wait gives kExitBusy.
    auto locked = fs.lockFolder(folder, workflows::ConsoleRunHost::kLockWaitSeconds);
    if (!locked) {
      std::cerr << "tarnward-cli " << name << ": " << given
                << " cannot be changed now: " << locked.text() << "\n";
      return locked.is(platform::ErrorCode::Busy) ? kExitBusy : kExitFailed;
    }
    lock = std::move(*locked);
    fs.removeStaleTemporaries(folder);
  } else {
    workflows::removeBackupLeftovers(fs, folder);
  }
  const auto copies = workflows::listBackups(fs, &keys, folder);
  if (!copies) {
    std::cerr << "tarnward-cli " << name << ": " << given << " cannot be listed: " << copies.text()
              << "\n";
    return kExitFailed;
  }
  if (copies->empty()) {
    std::cout << "no backup copies in " << given << "\n";
    return kExitOk;
  }
  // run reaches manage only with --list, --check or --prune, and misuse allows one at a time, so
  // exactly one of these branches is taken.
  if (flags.list) return listCopies(*copies);
  if (flags.check) return checkCopies(name, *copies);
  return pruneCopies(fs, name, given, *copies, flags);
}

// The newest sound copy in `path` for --latest: -1 with `source` set to go on, else the
// exit status.
int findLatest(HostPlatform& lp, CliHost& host, const char* name, const std::string& given,
               const std::string& path, std::string& source) {
  const auto copies = workflows::listBackups(lp.files(), host.backupKeys(), path);
  // A folder that cannot be listed and one with no sound copy both give null; the message adds the
  // listing error in the first case.
  const workflows::BackupCopy* newest =
      copies ? workflows::latestSound(*copies, host.state().userName) : nullptr;
  if (!newest) {
    std::cerr << "tarnward-cli " << name << ": no copy of " << host.state().userName << ".wab in "
              << given << " opens"
              << (copies ? "" : " (it cannot be listed: " + copies.text() + ")") << "\n";
    return kExitFailed;
  }
  source = newest->path;
  std::cout << "latest      " << host.hostPath(source) << "\n";
  // -1 tells runFlows to go on with source set to the copy found.
  return -1;
}

int dryRun(workflows::BackupRestore& flows, const std::string& source) {
  flows.noteRestoreState();
  const auto said = flows.describeRestore(source);
  for (const auto& line : said) std::cout << line << "\n";
  std::cout << "nothing was changed (--dry-run)\n";
  // Exit 1 when the description begins with "the backup does not open", else 0.
  return said.front().rfind("the backup does not open", 0) == 0 ? kExitFailed : kExitOk;
}

// What the backup or restore did, line by line; the exit status.
int report(CliHost& host, const char* name, bool restore, const std::string& source,
           const workflows::Outcome& out) {
  // copied and books are read with the same index, one book per copy made.
  for (std::size_t i = 0; i < out.copied.size(); ++i) {
    if (restore)
      std::cout << "restored    " << host.hostPath(out.copied[i]) << " from "
                << host.hostPath(source) << "\n";
    else
      std::cout << "copied      " << out.books[i] << " -> " << host.hostPath(out.copied[i]) << "\n";
  }
  for (const auto& u : out.unchanged)
    std::cout << "unchanged   " << host.hostPath(u) << " (already holds the same book)\n";
  if (!out.setAsideAt.empty()) {
    const std::string kept = host.hostPath(out.setAsideAt);
    std::cout << "set aside   " << kept << " (the book it replaced, protected)\n"
              << workflows::howToRecover(kept) << "\n";
  }
  // "no address book" is said only when the backup did nothing at all: no copy, nothing unchanged,
  // no failure, no error.
  if (!restore && out.copied.empty() && out.unchanged.empty() && out.failed.empty() &&
      !out.otherError && out.leftOut.empty() && !out.busy && !out.folderLockError &&
      !out.folderProblem)
    std::cout << "no address book in the folder to copy\n";
  // A busy folder returns kExitBusy before any left-out or left-plain message.
  if (out.busy) return kExitBusy;
  for (const auto& n : out.leftOut)
    std::cerr << "tarnward-cli " << name << ": " << n
              << (restore ? " could not be unprotected: nothing was restored\n"
                          : " is not in the backup (see above)\n");
  for (const auto& n : out.leftPlain)
    std::cerr << "tarnward-cli " << name << ": " << n << " was left plain (not protected again)\n";
  return out.ok() ? kExitOk : kExitFailed;
}

// The backup or restore itself, once the arguments are sound.
int runFlows(HostPlatform& lp, const platform::Settings& settings, const char* name, bool restore,
             const std::string& given, const std::string& path, const Flags& flags) {
  CliHost host(lp, settings, name, path);
  // A problem found when locating the address books gives kExitNoFolder (3) before anything is
  // run.
  if (!host.state().problem.empty()) {
    std::cerr << "tarnward-cli " << name << ": " << host.state().problem
              << "\n(see tarnward-cli status for where the address books were looked for)\n";
    return kExitNoFolder;
  }

  workflows::BackupRestore flows(host);
  flows.plainCopies = flags.plain;
  // source is the path given, unless --latest replaces it with the newest sound copy.
  std::string source = path;
  if (flags.latest) {
    if (const int status = findLatest(lp, host, name, given, path, source); status >= 0)
      return status;
  }
  if (flags.dryRun) return dryRun(flows, source);
  workflows::Outcome out;
  if (restore) {
    flows.noteRestoreState();
    out = flows.restoreBook(source);
  } else {
    out = flows.backup();
  }
  return report(host, name, restore, source, out);
}

int run(std::vector<std::string> args, bool restore) {
  const char* name = restore ? "restore" : "backup";
  platform::Options options;
  std::vector<std::string> given;
  // The unary + turns each captureless lambda into a plain function pointer, so both sides of the
  // conditional have one type.
  auto* helpFor =
      restore ? +[](std::ostream& o) { help(o, true); } : +[](std::ostream& o) { help(o, false); };
  const Flags flags = takeFlags(args, restore);
  // A status of 0 or more from prepareArgs, such as after help or wrong arguments, ends the
  // command with that status.
  if (const int status = prepareArgs(name, helpFor, args, 1, 1,
                                     restore ? (flags.latest ? "one DIR" : "one FILE") : "one DIR",
                                     options, given);
      status >= 0)
    return status;
  // Flag errors found while taking the flags are reported only now, with kExitUsage (2).
  if (!flags.error.empty()) {
    std::cerr << "tarnward-cli " << name << ": " << flags.error << " (see tarnward-cli " << name
              << " --help)\n";
    return kExitUsage;
  }
  platform::Settings settings;
  if (!loadSettings(name, settings)) return kExitSettings;
  sayWhenBuiltInPhrases(settings);

  auto lp = makeHostPlatform(options);
  const std::string path = lp->files().toWindows(given[0]);
  // Restore without --latest needs a file; backup and restore --latest need a folder. When no file
  // is wanted, length holds 0 and is not looked at.
  const bool wantsFile = restore && !flags.latest;
  std::string why;
  const auto length = wantsFile ? lp->files().fileLength(path) : std::int64_t(0);
  if (wantsFile ? !length : !lp->files().folderExists(path)) {
    std::cerr << "tarnward-cli " << name << ": " << given[0]
              << (wantsFile ? " is not a file (" + length.text() + ")\n" : " is not a folder\n");
    return kExitUsage;
  }
  if (flags.list || flags.check || flags.prune)
    return manage(*lp, settings, name, given[0], path, flags);
  return runFlows(*lp, settings, name, restore, given[0], path, flags);
}

}  // namespace

int runBackup(const std::vector<std::string>& args) { return run(args, false); }
int runRestore(const std::vector<std::string>& args) { return run(args, true); }

}  // namespace tw::cli
