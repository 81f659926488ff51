// tarnward-cli phrases and rekey: which pass phrases protect the user's books, new ones, and
// every protected file of the user moved to the phrases in force.

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#endif

#include <ctime>
#include <iostream>
#include <utility>

#include "cli/Args.h"
#include "cli/Command.h"
#include "cli/ConsoleRun.h"
#include "cli/HostPlatform.h"
#include "config/Options.h"
#include "config/Settings.h"
#include "discovery/Discovery.h"
#include "engine/CryptoEngine.h"
#include "names/WindowsPath.h"
#include "platform/SecureRandom.h"
#include "sysinfo/SystemInfo.h"
#include "workflows/SetAside.h"

namespace tw::cli {
namespace {

// Key 1 drives the first of the cipher's three tables, which has 463 entries: a key of 463
// characters gives each entry its own. Only key 2's first 23 characters count.
constexpr std::size_t kKey1Length = 463;
// makeFresh draws key 2 at this length, so no character beyond those that count is generated.
constexpr std::size_t kKey2Length = 23;
// Printable ASCII without blank, quote and backslash: it survives every file, terminal
// and code page unchanged.
const std::string kPhraseAlphabet =
    "!#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_`abcdefghijklmnopqrstuvwxyz{|}~";

// The settings path is printed from the platform, as in the crypt help. Unlike crypt, this help
// ends with kSettingsExitHelp, so its status list closes there.
void phrasesHelp(std::ostream& out) {
  out << "Usage: tarnward-cli phrases status|new|set [--stdin]|forget-retired [--root DIR]\n"
         "                            [--user NAME] [--windows-dir PATH]\n"
         "The pass phrases that protect the address books. The built-in ones are the same in\n"
         "every installation: anyone with TARNWARD can open files protected with them.\n\n"
         "  status          the settings file, built-in or own phrases, the retired pairs and\n"
         "                  how many protected files still need one\n"
         "  new             two new phrases from the system's secure random source, then rekey\n"
         "  set             your own phrases, asked twice each on the terminal without echo\n"
         "                  (--stdin: key 1 and key 2 as two lines of standard input), then\n"
         "                  rekey\n"
         "  forget-retired  drops the retired pairs that no protected file of the user's\n"
         "                  folder or set-aside place needs any more\n\n"
         "The phrases are kept in "
      << platform::settingsFilePath()
      << " (mode 0600) and never shown. Keep a copy of that\n"
         "file: without it, books protected with your own phrases cannot be opened again. The\n"
         "pair in force before stays in the file as a retired pair, so every file keeps\n"
         "opening; the built-in pair is always tried last.\n\n"
      << platform::optionsHelp()
      << "\nWithout an address-book folder only the set-aside place is looked at.\n"
         "\nExit status: 0 done, 1 a file could not be moved to the new phrases (named),\n"
         "2 wrong arguments, 75 another TARNWARD program is changing the address books\n"
         "(waited 5 seconds),\n"
      << kSettingsExitHelp;
}

// Help for rekey alone. Unlike phrases, a missing address-book folder is an error here (status 3).
void rekeyHelp(std::ostream& out) {
  out << "Usage: tarnward-cli rekey [--root DIR] [--user NAME] [--windows-dir PATH]\n"
         "Re-protects every protected file (*.qev) of the user's address-book folder and of\n"
         "the set-aside place that opens only with a retired pair, under the pass phrases in\n"
         "force. Each file is deciphered and enciphered again in memory (no plain copy is\n"
         "written anywhere) into a temporary file beside it, which replaces it only once it\n"
         "reads back to the same bytes. When it is stopped, every file still opens with the\n"
         "phrases of the settings file; running it again finishes the work.\n\n"
      << platform::optionsHelp()
      << "\nExit status: 0 every file opens with the phrases in force, 1 a file was left as\n"
         "it was (named, with the reason), 2 wrong arguments, 3 there is no address-book\n"
         "folder, 75 another TARNWARD program is changing the address books (waited 5\n"
         "seconds),\n"
      << kSettingsExitHelp;
}

// The local date as zero-padded year, month and day. The 16-byte buffer holds the ten characters
// and the terminating null, and snprintf cannot overrun it.
std::string today() {
  const platform::FileTime t = platform::localFileTime(std::time(nullptr));
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.year, t.month, t.day);
  return text;
}

// The user's protected files: the address-book folder's and the set-aside place's.
struct Place {
  // Where the files were listed from; each entry in `files` joins this folder and a listed name.
  std::string folder;  // Windows form
  // Held for as long as the Place lives, and so for the rest of the command. It stays null when
  // openScope runs without `changes`.
  std::unique_ptr<platform::FolderLock> lock;
  // Every *.qev name listed in the folder, whatever its content. survey sorts them by kind.
  std::vector<std::string> files;  // full Windows paths
};

// lp owns the host platform whose file system every later step uses, so the Scope must outlive
// that use. bookFolder stays empty when no address-book folder was found.
struct Scope {
  std::unique_ptr<HostPlatform> lp;
  std::string bookFolder;
  std::vector<Place> places;
};

// Finds and locks the places; an exit status on failure, else -1.
int openScope(const std::string& name, const platform::Options& options, Scope& scope, bool changes,
              bool booksOptional) {
  // The address-book folder comes from discovery. When discovery reports a problem the command
  // either stops with kExitNoFolder or, with booksOptional, goes on with the set-aside place
  // alone.
  scope.lp = makeHostPlatform(options);
  auto& files = scope.lp->files();
  sysinfo::SystemInfo system(*scope.lp->platform.system);
  discovery::DiscoveryState state;
  discovery::refreshState(system, files, state);
  std::vector<std::string> folders;
  if (!state.problem.empty()) {
    std::cerr << name << ": " << state.problem
              << "\n(see tarnward-cli status for where the address books were looked for)\n";
    // The phrases can be set before there are books; rekey is for the books.
    if (!booksOptional) return kExitNoFolder;
    std::cerr << "Only the set-aside place is looked at.\n";
  } else {
    scope.bookFolder = state.addressBookFolder();
    folders.push_back(scope.bookFolder);
  }
  // The set-aside place is included only when it has a name and exists, so with neither folder
  // present the scope is empty and later steps find no files.
  if (const std::string aside = workflows::setAsideFolder(files);
      !aside.empty() && files.folderExists(aside))
    folders.push_back(aside);
  for (const auto& f : folders) {
    Place place;
    place.folder = f;
    // Folders are locked only for commands that change files. A busy folder gives 75, any other
    // lock failure 1. Folders locked before the failure stay locked until the Scope is destroyed.
    if (changes) {
      auto locked = files.lockFolder(f, workflows::ConsoleRunHost::kLockWaitSeconds);
      if (!locked) {
        const bool busy = locked.is(platform::ErrorCode::Busy);
        std::cerr << name << ": "
                  << (busy ? "the folder is busy: " : "the folder cannot be locked: ")
                  << locked.text() << "\n";
        return busy ? kExitBusy : kExitFailed;
      }
      place.lock = std::move(*locked);
      // What a killed run left: temporary files of this program, enciphered or not.
      files.removeStaleTemporaries(f);
    }
    // A folder that cannot be listed stops the command. Skipping it could leave its files on a
    // pair that is about to be forgotten.
    const auto names = files.listFiles(f, "*.qev");
    if (!names) {
      std::cerr << name << ": " << f << " cannot be listed: " << names.text() << "\n";
      return kExitFailed;
    }
    const std::string slash = platform::withTrailingBackslash(f);
    for (const auto& n : *names) place.files.push_back(slash + n);
    scope.places.push_back(std::move(place));
  }
  return -1;
}

// Which files open only with a retired pair (index into ring.pairs() > 0), and which with
// none.
struct Survey {
  // Each file that opens only with a retired pair, with the index of that pair in ring.pairs().
  // Index 0 is the pair in force, so those files are not listed.
  std::vector<std::pair<std::string, std::size_t>> retired;
  std::vector<std::pair<std::string, std::string>> unopened;  // path, why
  // Counts every listed *.qev name, including those whose kind is not a protected file.
  std::size_t total = 0;
};

// A file that is not a protected file is counted in total and otherwise ignored. pairFor gives the
// index of the first pair that opens the file, or none with a reason.
Survey survey(Scope& scope, engine::CryptoEngine& engine, const platform::KeyRing& ring) {
  Survey s;
  for (const auto& place : scope.places) {
    for (const auto& f : place.files) {
      ++s.total;
      if (engine.fileKind(f) != engine::kProtectedFile) continue;
      const engine::PairResult found = engine.pairFor(f, ring);
      if (!found.pair)
        s.unopened.emplace_back(f, found.text);
      else if (*found.pair > 0)
        s.retired.emplace_back(f, *found.pair);
    }
  }
  return s;
}

// Each file is moved from the pair that opens it to ring.current. A failure is named and the loop
// goes on. For example, three files on retired pairs with one failure print "Re-protected 2 of 3"
// and end with status 1.
int rekeyAll(const std::string& name, Scope& scope, const platform::KeyRing& ring) {
  auto& files = scope.lp->files();
  engine::CryptoEngine engine(files);
  const Survey s = survey(scope, engine, ring);
  const auto pairs = ring.pairs();
  int moved = 0, failed = 0;
  for (const auto& [path, index] : s.retired) {
    const engine::EngineResult r = engine.rekeyFile(path, pairs[index], ring.current);
    if (r.ok()) {
      ++moved;
      std::cout << "  re-protected " << hostOf(files, path) << "\n";
    } else {
      ++failed;
      std::cerr << name << ": " << hostOf(files, path) << " was left as it was: " << r.text << "\n";
    }
  }
  // Files no pair opens are named but never touched, and they alone are enough to make the status
  // 1.
  for (const auto& [path, why] : s.unopened)
    std::cerr << name << ": " << hostOf(files, path)
              << " opens with none of the pass phrases in force or retired (" << why
              << "); it was left as it was\n";
  std::cout << "Re-protected " << moved << " of " << s.retired.size()
            << " files that needed a retired pair (" << s.total << " protected files looked at)\n";
  return failed == 0 && s.unopened.empty() ? kExitOk : kExitFailed;
}

// Returns -1 to go on, else kExitSettings, matching the convention of the other steps of
// runPhrases.
int loadRing(const char* name, platform::Settings& settings) {
  // Setting new phrases is the way out of unusable ones.
  return loadSettings(name, settings, false) ? -1 : kExitSettings;
}

#ifdef _WIN32
// One line from the console with echo off.
bool readHidden(std::string& line) {
  // Opens the console input directly, so the phrase is read from the console even when standard
  // input is redirected. Echo is turned off and the earlier mode is restored before the handle is
  // closed.
  HANDLE in = ::CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (in == INVALID_HANDLE_VALUE) return false;
  DWORD mode = 0;
  if (!::GetConsoleMode(in, &mode)) {
    ::CloseHandle(in);
    return false;
  }
  ::SetConsoleMode(in, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  line.clear();
  char c = 0;
  DWORD got = 0;
  bool ok = true;
  while ((ok = ::ReadFile(in, &c, 1, &got, nullptr) && got == 1) && c != '\n') line += c;
  ::SetConsoleMode(in, mode);
  ::CloseHandle(in);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // With echo off, the Enter key does not move the cursor, so a newline is written to standard
  // error in its place.
  std::cerr << "\n";
  // True for a line ended by Enter, and also for a partial line that ended because reading failed.
  return ok || !line.empty();
}
#else
// Reads from /dev/tty rather than standard input, so a redirected standard input does not supply
// the phrase.
bool readHidden(std::string& line) {
  const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  termios before{};
  // When tcgetattr fails the descriptor is not a terminal. The echo is then left alone and the
  // function returns false at the end, whatever was read.
  const bool terminal = ::tcgetattr(fd, &before) == 0;
  if (terminal) {
    termios quiet = before;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // ECHONL still echoes the newline while the characters stay hidden, so unlike the Windows
    // version nothing extra is written.
    quiet.c_lflag |= ECHONL;
    ::tcsetattr(fd, TCSAFLUSH, &quiet);
  }
  line.clear();
  char c = 0;
  bool ended = false;
  for (;;) {
    const auto n = ::read(fd, &c, 1);
    // A read interrupted by a signal is retried. End of input or an error ends the line.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (c == '\n') {
      ended = true;
      break;
    }
    line += c;
  }
  if (terminal) ::tcsetattr(fd, TCSAFLUSH, &before);
  ::close(fd);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // A carriage return left by a terminal sending CR LF is removed. The result is false when there
  // is no terminal, or when nothing was read and no newline came.
  return terminal && (ended || !line.empty());
}
#endif

// Asks for one phrase twice on the terminal.
bool askPhrase(const std::string& name, const char* which, std::string& phrase) {
  // Up to three tries. Only matching entries are accepted; after three mismatches nothing is
  // changed and the caller gets false.
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::string again;
    std::cerr << "Pass phrase " << which << ": " << std::flush;
    // A first read that fails means there is no terminal, hence the hint to use --stdin. A failure
    // on the second read returns false without a message.
    if (!readHidden(phrase)) {
      std::cerr << "\n" << name << ": no terminal to ask on; give the phrases with --stdin\n";
      return false;
    }
    std::cerr << "Pass phrase " << which << " again: " << std::flush;
    if (!readHidden(again)) return false;
    if (again == phrase) return true;
    std::cerr << "The two entries differ; try again.\n";
  }
  std::cerr << name << ": the two entries differed three times; nothing was changed\n";
  return false;
}

// Why a phrase cannot be used, "" when it can.
std::string phraseProblem(const std::string& phrase, bool first) {
  // Bytes below 32 and DEL are refused. Bytes of 128 and above pass this check, so UTF-8 text is
  // allowed.
  for (unsigned char c : phrase)
    if (c < 32 || c == 127) return "it holds a control character";
  // Only key 1 goes through keyIsValid, after conversion from UTF-8 with utf8ToAnsi. Key 2 is
  // checked only for control characters.
  if (first && !engine::keyIsValid(engine::utf8ToAnsi(phrase)))
    return "key 1 must have at least 5 characters and not be one block repeated";
  return {};
}

// Puts `fresh` in force (the old current pair retired first in line), writes the settings
// file and moves every file to it. Runs under the folders' locks.
int changePhrases(const std::string& name, Scope& scope, platform::Settings settings,
                  const platform::KeyPair& fresh) {
  // settings is a copy, so the caller's settings are untouched if writing fails. When `fresh` is
  // already in force nothing is written, and only the files are moved.
  platform::KeyRing ring = settings.ring();
  if (fresh == ring.current) {
    std::cout << "These pass phrases are already in force.\n";
    return rekeyAll(name, scope, ring);
  }
  std::vector<platform::KeyPair> retired;
  // The old pair in force is retired first in line, unless it is the built-in pair. Earlier
  // retired pairs follow in their order, without fresh, the old current pair or the built-in pair,
  // so no pair is listed twice.
  if (!ring.builtInInForce()) retired.push_back(ring.current);
  for (const auto& p : ring.retired)
    if (!(p == fresh) && !(p == ring.current) && !(p == platform::builtInPair()))
      retired.push_back(p);
  ring.current = fresh;
  ring.retired = retired;
  // setOn is cleared when the built-in pair is put back in force, and is today's date otherwise.
  ring.setOn = fresh == platform::builtInPair() ? std::string() : today();
  settings.setRing(ring);
  const platform::SettingsWriteResult w = platform::writeSettings(settings);
  // A settings file that cannot be written stops the command before any protected file is touched.
  if (!w.ok()) {
    std::cerr << name << ": " << w.text << "\nNothing was changed.\n";
    return kExitFailed;
  }
  const std::string file = platform::settingsFilePath();
  std::cout << "New pass phrases are in force, kept in " << file
            << " (they are not shown).\n"
               "Keep a copy of that file in a safe place: without it, books protected from now\n"
               "on cannot be opened again.\n"
               "Moving the protected files to the new phrases:\n";
  // With the new ring in force, the files that opened with the old current pair now need a retired
  // one, and rekeyAll moves them too.
  return rekeyAll(name, scope, ring);
}

// A retired pair is kept when any surveyed file opens only with it. The rest are dropped, and the
// settings file is rewritten only if at least one was.
int forgetRetired(const std::string& name, Scope& scope, platform::Settings settings) {
  platform::KeyRing ring = settings.ring();
  engine::CryptoEngine engine(scope.lp->files());
  const Survey s = survey(scope, engine, ring);
  const auto pairs = ring.pairs();
  std::vector<platform::KeyPair> kept;
  for (const auto& p : ring.retired) {
    bool needed = false;
    for (const auto& [path, index] : s.retired)
      if (pairs[index] == p) needed = true;
    if (needed) kept.push_back(p);
  }
  const std::size_t dropped = ring.retired.size() - kept.size();
  if (!kept.empty()) {
    std::cerr << name << ": " << kept.size()
              << (kept.size() == 1 ? " retired pair is" : " retired pairs are")
              << " still needed by these files; run tarnward-cli rekey first:\n";
    for (const auto& [path, index] : s.retired)
      if (!(pairs[index] == platform::builtInPair()))
        std::cerr << "  " << hostOf(scope.lp->files(), path) << "\n";
  }
  if (dropped > 0) {
    ring.retired = kept;
    settings.setRing(ring);
    const platform::SettingsWriteResult w = platform::writeSettings(settings);
    if (!w.ok()) {
      std::cerr << name << ": " << w.text << "\nNothing was changed.\n";
      return kExitFailed;
    }
  }
  std::cout << "Forgot " << dropped << " retired " << (dropped == 1 ? "pair" : "pairs")
            << "; the built-in pair is always tried, so files of other installations open.\n";
  // Any kept pair makes the status 1, even when others were dropped. For example, three retired
  // pairs with one still needed print "Forgot 2 retired pairs" and return 1.
  return kept.empty() ? kExitOk : kExitFailed;
}

// Prints and changes nothing. It runs without folder locks because openScope is called without
// `changes` for status.
int status(const std::string& name, Scope& scope, const platform::Settings& settings) {
  const std::string file = platform::settingsFilePath();
  const platform::KeyRing ring = settings.ring();
  std::cout << "Settings file:  " << file << "\n" << phrasesLine(settings) << "\n";
  std::cout << "Retired pairs:  " << ring.retired.size()
            << (ring.builtInInForce() ? "" : " (and the built-in pair, always tried last)") << "\n";
  engine::CryptoEngine engine(scope.lp->files());
  const Survey s = survey(scope, engine, ring);
  // The places named in the count are the book folder and, when a second place was opened, the
  // set-aside place; with no book folder, the set-aside place alone.
  const std::string where = scope.bookFolder.empty()
                                ? std::string("the set-aside place")
                                : hostOf(scope.lp->files(), scope.bookFolder) +
                                      (scope.places.size() > 1 ? " and the set-aside place" : "");
  std::cout << "Protected files: " << s.total << " in " << where << "\n"
            << "Needing a retired pair: " << s.retired.size()
            << (s.retired.empty() ? "" : " (tarnward-cli rekey moves them to the phrases in force)")
            << "\n";
  for (const auto& [path, index] : s.retired)
    std::cout << "  " << hostOf(scope.lp->files(), path) << "\n";
  if (!s.unopened.empty()) {
    std::cout << "Opening with no pair in force or retired: " << s.unopened.size() << "\n";
    for (const auto& [path, why] : s.unopened)
      std::cout << "  " << hostOf(scope.lp->files(), path) << "\n";
  }
  (void)name;
  return kExitOk;
}

// A new pair made here for "new": -1 to go on, else the exit status.
int makeFresh(const std::string& name, platform::KeyPair& fresh) {
  std::string why;
  const std::pair<std::string*, std::size_t> draws[] = {{&fresh.key1, kKey1Length},
                                                        {&fresh.key2, kKey2Length}};
  for (const auto& [key, length] : draws) {
    auto drawn = platform::securePhrase(length, kPhraseAlphabet);
    if (!drawn) {
      why = drawn.text();
      break;
    }
    *key = std::move(*drawn);
  }
  if (!why.empty() || !engine::keyIsValid(fresh.key1)) {
    std::cerr << name << ": no new phrases could be made: " << why << "\nNothing was changed.\n";
    return kExitFailed;
  }
  return -1;
}

// The pair given for "set", from standard input or asked for, once both phrases can be
// used: -1 to go on, else the exit status.
int takeGiven(const std::string& name, bool fromStdin, platform::KeyPair& fresh) {
  // With --stdin, key 1 and key 2 are the first two lines, each with a trailing carriage return
  // removed. Only an input that ended with both lines empty is reported as holding no phrases.
  if (fromStdin) {
    std::getline(std::cin, fresh.key1);
    std::getline(std::cin, fresh.key2);
    if (!fresh.key1.empty() && fresh.key1.back() == '\r') fresh.key1.pop_back();
    if (!fresh.key2.empty() && fresh.key2.back() == '\r') fresh.key2.pop_back();
    if (!std::cin && fresh.key2.empty() && fresh.key1.empty()) {
      std::cerr << name << ": standard input holds no phrases (key 1 and key 2, one a line)\n";
      return kExitUsage;
    }
  } else if (!askPhrase(name, "1", fresh.key1) || !askPhrase(name, "2", fresh.key2)) {
    return kExitFailed;
  }
  // Key 1 is checked first. The first phrase that cannot be used stops the command before any
  // folder is locked or any file is written.
  for (int k = 0; k < 2; ++k) {
    if (const std::string p = phraseProblem(k == 0 ? fresh.key1 : fresh.key2, k == 0); !p.empty()) {
      std::cerr << name << ": pass phrase " << k + 1 << " cannot be used: " << p
                << "\nNothing was changed.\n";
      return kExitUsage;
    }
  }
  return -1;
}

// -1 when `what` is one of the actions and --stdin, if given, goes with it; else the exit
// status.
int checkAction(const std::string& what, bool fromStdin) {
  // The action word is checked before settings are loaded, so a misspelled action never touches
  // the settings file.
  if (what != "status" && what != "new" && what != "set" && what != "forget-retired") {
    std::cerr << "tarnward-cli phrases: unknown action '" << what
              << "' (status, new, set or forget-retired; see tarnward-cli phrases --help)\n";
    return kExitUsage;
  }
  // --stdin is accepted only for set, the one action that reads phrases.
  if (fromStdin && what != "set") {
    std::cerr << "tarnward-cli phrases: --stdin goes only with set\n";
    return kExitUsage;
  }
  return -1;
}

}  // namespace

// --stdin is removed wherever it stands, so prepareArgs sees only the action word and the options.
int runPhrases(const std::vector<std::string>& argsIn) {
  std::vector<std::string> args;
  bool fromStdin = false;
  for (const auto& a : argsIn) {
    if (a == "--stdin")
      fromStdin = true;
    else
      args.push_back(a);
  }
  platform::Options options;
  std::vector<std::string> words;
  if (const int st = prepareArgs("phrases", phrasesHelp, args, 1, 1,
                                 "one of status, new, set, forget-retired", options, words);
      st >= 0)
    return st;
  const std::string what = words[0];
  const std::string name = "tarnward-cli phrases " + what;
  if (const int st = checkAction(what, fromStdin); st >= 0) return st;
  platform::Settings settings;
  // Loaded before any phrase is made or asked, so a settings file that cannot be loaded stops the
  // command before the user is prompted.
  if (const int st = loadRing(("phrases " + what).c_str(), settings); st >= 0) return st;

  platform::KeyPair fresh;
  // Phrases are made or asked before openScope, so a slow answer at the prompt does not keep the
  // folders locked.
  if (what == "new") {
    if (const int st = makeFresh(name, fresh); st >= 0) return st;
  } else if (what == "set") {
    if (const int st = takeGiven(name, fromStdin, fresh); st >= 0) return st;
  }

  Scope scope;
  // status opens the scope without locks. Every other action locks the folders and clears stale
  // temporary files. With booksOptional, a missing book folder leaves only the set-aside place.
  if (const int st = openScope(name, options, scope, what != "status", true); st >= 0) return st;
  // Read again under the folders' locks: another phrases command may have changed the pairs
  // while this one waited, and its pair must not be lost.
  if (const int st = loadRing(("phrases " + what).c_str(), settings); st >= 0) return st;
  // new and set both end in changePhrases with the pair made or given above; status and
  // forget-retired return before it.
  if (what == "status") return status(name, scope, settings);
  if (what == "forget-retired") return forgetRetired(name, scope, settings);
  return changePhrases(name, scope, settings, fresh);
}

// rekey takes no positional arguments. Unlike phrases it needs the address-book folder, so
// openScope is called without booksOptional and a missing folder ends with kExitNoFolder.
int runRekey(const std::vector<std::string>& args) {
  platform::Options options;
  std::vector<std::string> none;
  if (const int st = prepareArgs("rekey", rekeyHelp, args, 0, 0, "", options, none); st >= 0)
    return st;
  platform::Settings settings;
  // Loaded before locking so that a broken settings file fails at once, and loaded again once the
  // folders are locked.
  if (const int st = loadRing("rekey", settings); st >= 0) return st;
  Scope scope;
  if (const int st = openScope("tarnward-cli rekey", options, scope, true, false); st >= 0)
    return st;
  // The pairs in force once the folders are this command's alone.
  if (const int st = loadRing("rekey", settings); st >= 0) return st;
  // The files are moved to the pair in force as read under the locks.
  return rekeyAll("tarnward-cli rekey", scope, settings.ring());
}

}  // namespace tw::cli
