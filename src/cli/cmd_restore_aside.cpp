// tarnward-cli restore-aside: a copy from the set-aside place back into the user's
// address-book folder, in the form the folder's state keeps: protected while the folder
// holds protected books (so that the window's watch timer leaves it), plain otherwise.

#include <iostream>
#include <regex>

#include "cli/Args.h"
#include "cli/Command.h"
#include "cli/ConsoleRun.h"
#include "cli/HostPlatform.h"
#include "cli/TerminalProgress.h"
#include "config/Options.h"
#include "config/Settings.h"
#include "discovery/Discovery.h"
#include "engine/CryptoEngine.h"
#include "names/WindowsPath.h"
#include "sysinfo/SystemInfo.h"
#include "workflows/SetAside.h"

namespace tw::cli {
namespace {

// Prints usage for --help and for argument errors. The exit statuses it lists are the ones run and
// its helpers return: kExitOk, kExitFailed, kExitNoFolder, kExitBusy, plus the settings statuses
// from kSettingsExitHelp.
void help(std::ostream& out) {
  out << "Usage: tarnward-cli restore-aside [--root DIR] [--user NAME] [--windows-dir PATH] COPY\n"
         "Brings a copy from the set-aside place back to the user's address-book folder under\n"
         "its book's name (the name without the date and time). While the folder holds\n"
         "protected books it goes back protected (BOOK.qev), so that the window does not\n"
         "remove it again; otherwise plain (BOOK.wab). A different file under that name is\n"
         "first set aside itself; the copy stays where it is. The pass phrases in force must\n"
         "open the copy.\n\n"
      << platform::optionsHelp()
      << "\nExit status: 0 brought back, 1 it could not be (the message says why), 2 wrong\n"
         "arguments, 3 no address-book folder, 75 another TARNWARD program is changing the\n"
         "folder (waited 5 seconds).\n"
      << kSettingsExitHelp;
}

// "ann 2026-12-13 09-15-12 (2).qev" -> "ann".
std::string bookStemOf(const std::string& copyName) {
  // Group 1 is everything before a trailing " YYYY-MM-DD HH-MM-SS" stamp with an optional " (N)"
  // counter. The pattern is anchored at both ends, so only a stamp at the very end counts. A name
  // without such a stamp comes back whole. For example, "ann 2026-12-13 09-15-12" gives "ann",
  // while "ann" or "ann 2026" stay as they are. The regex is static, so it is built once.
  static const std::regex stamped(R"(^(.*) \d{4}-\d{2}-\d{2} \d{2}-\d{2}-\d{2}( \(\d+\))?$)");
  // The extension is taken off first, because the pattern must end at the stamp and not at ".qev".
  const std::string stem = engine::withoutExtension(copyName);
  std::smatch m;
  return std::regex_match(stem, m, stamped) ? m[1].str() : stem;
}

// Copies the protected file `copy` byte for byte to `target` (never over a file).
std::string copyProtected(platform::FileSystem& files, const std::string& copy,
                          const std::string& target) {
  // The whole copy is held in memory. An empty return string means success, and any other string
  // is the reason for failure.
  const auto read = files.readWhole(copy);
  if (!read) return read.text();
  const platform::Bytes& bytes = *read;
  auto begun = files.beginWrite(target, {platform::ExistingFile::Refuse, copy});
  if (!begun) return begun.text();
  auto out = std::move(*begun);
  if (const platform::Status wrote = out->write(bytes.data(), bytes.size()); !wrote)
    return wrote.text();
  // The written bytes are read back and compared before commit. The buffer is one byte longer than
  // the copy, so a target that reads back longer shows up as a size mismatch. For example, a
  // 100-byte copy uses a 101-byte buffer; a read of 101 bytes fails the check.
  auto readBack = out->readBack();
  if (!readBack) return readBack.text();
  auto back = std::move(*readBack);
  platform::Bytes again(bytes.size() + 1);
  const auto n = back->read(again.data(), again.size());
  if (!n) return n.text();
  if (*n != bytes.size() || !std::equal(bytes.begin(), bytes.end(), again.begin()))
    return "the copy written does not read back as the copy's bytes";
  // The read-back handle is released before commit.
  back.reset();
  // Commit comes only after the bytes have matched, so a mismatch returns before it.
  const platform::Status committed = out->commit();
  return committed ? std::string() : committed.text();
}

// The user's address-book folder: -1 with `folder` set to go on, else the exit status.
int findBookFolder(HostPlatform& lp, platform::FileSystem& files, std::string& folder) {
  sysinfo::SystemInfo system(*lp.platform.system);
  discovery::DiscoveryState state;
  // Discovery fills `state`; the folder comes from what it finds for the chosen root, user and
  // Windows folder.
  discovery::refreshState(system, files, state);
  folder = state.addressBookFolder();
  // An empty folder name and a folder that does not exist both end the command. The host form is
  // added to the message only when there is a name to convert. The -1 for "go on" cannot be
  // mistaken for a status, because every exit status is zero or more.
  if (folder.empty() || !files.folderExists(folder)) {
    std::cerr << "tarnward-cli restore-aside: there is no address-book folder"
              << (folder.empty() ? "" : " (" + hostOf(files, folder) + ")")
              << "; point to it with --root DIR or --user NAME\n";
    return kExitNoFolder;
  }
  return -1;
}

// The copy back as it is, protected, under `written`, once a different file there is set
// aside: -1 to go on, else the exit status.
int restoreProtected(platform::FileSystem& files, workflows::SetAsidePlace& place,
                     const std::vector<std::string>& paths, const std::string& copy,
                     const std::string& stem, const std::string& written, std::string& setAsideAt) {
  std::string failure;
  // `identity` yields a value only when something is already at `written`. That file is then
  // compared with the copy before anything is changed.
  if (const auto there = files.identity(written)) {
    const auto a = files.readWhole(written);
    // The copy is read only when the target was read; otherwise `b` takes the failed result, so
    // `same` is false.
    const auto b = a ? files.readWhole(copy) : a;
    const bool same = a && b && *a == *b;
    // Identical bytes mean nothing is set aside or written. Returning kExitOk here makes run stop
    // before its own "Restored" line, so this is the only line printed.
    if (same) {
      std::cout << "Restored " << paths[0] << " -> " << hostOf(files, written)
                << " (it held these bytes already)\n";
      return kExitOk;
    }
    // The differing file is set aside first, and its new path is reported later through
    // `setAsideAt`.
    const platform::Result<workflows::SetAsideCopy> kept = place.keep(written, *there);
    if (!kept) {
      failure = stem + ".qev is there and could not be set aside first: " + kept.text();
    } else {
      setAsideAt = kept->path;
      // The removal is tied to the identity seen above, so a file that changed in between is not
      // removed.
      if (const platform::Status removed = files.removeFileIf(written, *there); !removed)
        failure = stem + ".qev is there and cannot be replaced: " + removed.text();
    }
  }
  // The copy is written only when the name is free. With `Refuse`, copyProtected will not
  // overwrite a file that appears in between.
  if (failure.empty()) failure = copyProtected(files, copy, written);
  if (!failure.empty()) {
    std::cerr << "tarnward-cli restore-aside: " << paths[0] << ": " << failure << "\n";
    return kExitFailed;
  }
  return -1;
}

// The copy back plain under `target` (or the engine's name for it), set in `written`: -1 to
// go on, else the exit status.
int restorePlain(engine::CryptoEngine& engine, platform::FileSystem& files,
                 workflows::SetAsidePlace& place, const std::vector<std::string>& paths,
                 const std::string& copy, const std::string& target, const platform::KeyRing& ring,
                 std::string& setAsideAt, std::string& written) {
  // cryptMakingRoom runs the engine from the copy to `target`. It sets aside a file already there
  // and records that path in `setAsideAt`. The name finally written comes back in `r.written`.
  const engine::EngineResult r =
      workflows::cryptMakingRoom(engine, place, copy, target, ring, setAsideAt);
  if (!r.ok()) {
    std::cerr << "tarnward-cli restore-aside: " << paths[0] << ": "
              << workflows::messageFor(r, files, copy) << "\n";
    return kExitFailed;
  }
  written = r.written;
  return -1;
}

int run(const std::vector<std::string>& args) {
  platform::Options options;
  std::vector<std::string> paths;
  // Exactly one positional argument, the copy, is required. A status of zero or more means help
  // was shown or the arguments were wrong.
  if (const int status = prepareArgs("restore-aside", help, args, 1, 1, "COPY", options, paths);
      status >= 0)
    return status;
  platform::Settings settings;
  if (!loadSettings("restore-aside", settings)) return kExitSettings;
  auto lp = makeHostPlatform(options);
  auto& files = lp->files();
  // The path is turned into Windows form for the file layer. An empty result is treated like a
  // missing file.
  const std::string copy = files.toWindows(paths[0]);
  if (copy.empty() || !files.fileExists(copy)) {
    std::cerr << "tarnward-cli restore-aside: " << paths[0] << ": no such file\n";
    return kExitFailed;
  }
  std::string folder;
  if (const int status = findBookFolder(*lp, files, folder); status >= 0) return status;
  // findBookFolder has guaranteed a non-empty folder here, so `back()` is valid. The trailing
  // backslash lets book names be appended directly.
  const std::string withSlash = folder.back() == '\\' ? folder : folder + "\\";
  // The lock lives in `lock` until run returns, so every later step runs under it. Busy maps to
  // kExitBusy, and any other lock failure maps to kExitFailed.
  const auto lock = files.lockFolder(withSlash, workflows::ConsoleRunHost::kLockWaitSeconds);
  if (!lock) {
    const bool busy = lock.is(platform::ErrorCode::Busy);
    std::cerr << "tarnward-cli restore-aside: the folder is "
              << (busy ? "busy: " : "not to be locked: ") << lock.text() << "\n";
    return busy ? kExitBusy : kExitFailed;
  }
  // Stale temporaries are cleared only once the lock is held.
  files.removeStaleTemporaries(withSlash);
  TerminalProgress progress(stderrIsTerminal());
  engine::CryptoEngine engine(files, &progress);
  // The copy must open with the pass phrases in force before anything in the folder changes. A
  // wrong phrase or a damaged copy stops here and leaves the folder untouched.
  const engine::CheckFileResult opened = engine.checkFile(copy, settings.ring());
  if (!opened.ok()) {
    std::cerr << "tarnward-cli restore-aside: " << paths[0] << ": " << opened.text << "\n";
    return kExitFailed;
  }
  // Protected while the folder is: the window removes only plain books there.
  const auto protectedBooks = files.listFiles(withSlash, "*.qev");
  // A listing that fails counts as having no protected books, so the copy goes back plain.
  const bool keepProtected = protectedBooks && !protectedBooks->empty();
  const std::string stem = bookStemOf(platform::fileNameOf(copy));
  workflows::SetAsidePlace place(files, workflows::setAsideFolder(files), settings.ring());
  std::string setAsideAt, written;
  if (keepProtected) {
    // In the protected case the copy keeps its bytes and only its name changes. For example, "ann
    // 2026-12-13 09-15-12.qev" becomes FOLDER\ann.qev.
    written = withSlash + stem + ".qev";
    if (const int status = restoreProtected(files, place, paths, copy, stem, written, setAsideAt);
        status >= 0)
      return status;
  } else if (const int status =
                 restorePlain(engine, files, place, paths, copy, withSlash + stem + ".wab",
                              settings.ring(), setAsideAt, written);
             status >= 0) {
    return status;
  }
  std::cout << "Restored " << paths[0] << " -> " << hostOf(files, written)
            << (keepProtected ? " (protected, as the folder's books are)" : "") << "\n";
  // This line is printed only when an existing file under the book's name was moved away.
  if (!setAsideAt.empty())
    std::cout << "  the file that was under that name was set aside, protected, as "
              << hostOf(files, setAsideAt) << "\n";
  return kExitOk;
}

}  // namespace

int runRestoreAside(const std::vector<std::string>& args) { return run(args); }

}  // namespace tw::cli
