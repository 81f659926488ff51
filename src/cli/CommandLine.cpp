#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

#include "cli/CommandLine.h"

#include "cli/Command.h"
#include "platform/portable/InterruptCleanup.h"

#ifndef TARNWARD_VERSION
#define TARNWARD_VERSION "0.0.0"
#endif

namespace tw::cli {

namespace {

bool quiet = false;  // -q: errors only, no progress

}  // namespace

#ifdef _WIN32
bool stderrIsTerminal() { return !quiet && ::_isatty(2) != 0; }
#else
bool stderrIsTerminal() { return !quiet && ::isatty(STDERR_FILENO) == 1; }
#endif

bool quietRun() { return quiet; }

namespace {

// Takes -q and --quiet out of the arguments (up to "--"), wherever they stand.
bool takeQuiet(std::vector<std::string>& args) {
  bool found = false;
  for (auto it = args.begin(); it != args.end() && *it != "--";) {
    if (*it == "-q" || *it == "--quiet") {
      it = args.erase(it);
      found = true;
    } else {
      ++it;
    }
  }
  return found;
}

}  // namespace

}  // namespace tw::cli

namespace {

using tw::cli::Command;

// Every command, in the order --help lists them.
constexpr Command kCommands[] = {
    {"backup",
     "backup DIR [--plain] | backup --list DIR | --check DIR | --prune DIR --keep N [--yes]",
     "copy every address book into DIR as dated protected copies; list, check or prune them",
     tw::cli::runBackup},
    {"check", "check [--root DIR] FILE", "verify a protected file (writes nothing)",
     tw::cli::runCheck},
    {"crypt", "crypt [--root DIR] SOURCE [TARGET | -o NAME]",
     "protect a plain file as .qev, or unprotect a protected one (- for standard input or "
     "output)",
     tw::cli::runCrypt},
    {"decrypt", "decrypt [--root DIR] [--user NAME] [--windows-dir PATH]",
     "unprotect every protected book of the user (*.qev to *.wab)", tw::cli::runDecrypt},
    {"encrypt", "encrypt [--root DIR] [--user NAME] [--windows-dir PATH]",
     "protect every address book of the user (*.wab to *.qev)", tw::cli::runEncrypt},
    {"phrases",
     "phrases status|new|set [--stdin]|forget-retired [--root DIR] [--user NAME] "
     "[--windows-dir PATH]",
     "show or change the pass phrases (built-in or your own), then rekey", tw::cli::runPhrases},
    {"rekey", "rekey [--root DIR] [--user NAME] [--windows-dir PATH]",
     "re-protect every protected file that needs a retired pass-phrase pair", tw::cli::runRekey},
    {"restore", "restore FILE | restore --latest DIR [--dry-run] [--root DIR] [--user NAME]",
     "replace the user's own address book with a backup (the old one is set aside)",
     tw::cli::runRestore},
    {"restore-aside", "restore-aside [--root DIR] [--user NAME] [--windows-dir PATH] COPY",
     "bring a set-aside copy back to the user's address-book folder", tw::cli::runRestoreAside},
    {"status", "status [--json] [--root DIR] [--user NAME] [--windows-dir PATH]",
     "show the user, the address-book folder and the state SAFE or UNSAFE (exit 3: no folder)",
     tw::cli::runStatus},
};

void printHelp(std::ostream& out) {
  const auto& cmds = kCommands;
  out << "Usage: tarnward-cli COMMAND [ARGS...]\n"
         "Protects a user's address books (.wab) as enciphered files (.qev) and back.\n\n"
         "Commands:\n";
  for (const auto& c : cmds) {
    out << "  " << c.usage << "\n      " << c.summary << "\n";
  }
  out << "\nThe options --root, --user and --windows-dir may also stand before COMMAND.\n"
         "  -q, --quiet  print nothing but errors (no progress, no report), before or after\n"
         "               COMMAND; the exit status still tells what happened\n"
         "\n  --help     show this help\n  --version  show the version\n\n"
         "Each command's --help says more (tarnward-cli COMMAND --help).\n\n"
      << tw::cli::kExitStatusTable;
}

// A stream buffer that takes everything and keeps nothing.
class NullBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// Puts a stream's buffer back when it goes.
class RestoreBuffer {
 public:
  explicit RestoreBuffer(std::ostream& stream) : stream_(stream), saved_(stream.rdbuf()) {}
  ~RestoreBuffer() { stream_.rdbuf(saved_); }
  RestoreBuffer(const RestoreBuffer&) = delete;
  RestoreBuffer& operator=(const RestoreBuffer&) = delete;

 private:
  std::ostream& stream_;
  std::streambuf* saved_;
};

bool isSharedOption(const char* word) {
  for (const char* name : {"--root", "--user", "--windows-dir"}) {
    const std::size_t n = std::strlen(name);
    if (std::strncmp(word, name, n) == 0 && (word[n] == '\0' || word[n] == '=')) return true;
  }
  return false;
}

// What a command printed must have reached its reader: a full disk or a closed pipe
// behind standard output is a failure, not a success.
int withOutputChecked(int status) {
  std::cout.flush();
  if (std::cout.good() && std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return status;
  std::cerr << "tarnward-cli: cannot write to standard output: " << std::strerror(errno) << "\n";
  return status == tw::cli::kExitOk ? int{tw::cli::kExitFailed} : status;
}

}  // namespace

int tw::cli::runCommandLine(int argc, char** argv) {
  using namespace tw::cli;
#ifdef _WIN32
  // Names and messages are UTF-8; the console shows them as such.
  ::SetConsoleOutputCP(CP_UTF8);
#endif
  // Ctrl-C or a termination request: the temporaries of unfinished writes go, status 130.
  tw::platform::installInterruptCleanup(
      "\ntarnward-cli: interrupted; the file being written was removed, nothing is "
      "half-written\n");
  std::vector<std::string> words(argv + 1, argv + argc);
  // What a quiet run would have printed goes nowhere; errors still go to standard error.
  // Standard output gets its own buffer back before `discard` goes, since it is flushed
  // once more at exit.
  NullBuffer discard;
  const RestoreBuffer restore(std::cout);
  if (takeQuiet(words)) {
    quiet = true;
    std::cout.rdbuf(&discard);
  }
  if (words.empty()) {
    printHelp(std::cerr);
    return kExitUsage;
  }
  const std::string first = words.front();
  if (first == "--help" || first == "-h" || first == "help") {
    printHelp(std::cout);
    return withOutputChecked(kExitOk);
  }
  if (first == "--version") {
    std::cout << "tarnward-cli " << TARNWARD_VERSION << "\n";
    return withOutputChecked(kExitOk);
  }
  // The shared options may come first, as with `git -C DIR` or `restic -r REPO`: they are
  // handed to the command in front of its own arguments.
  std::vector<std::string> leading;
  std::size_t at = 0;
  while (at < words.size() && isSharedOption(words[at].c_str())) {
    leading.push_back(words[at]);
    if (words[at].find('=') == std::string::npos && at + 1 < words.size())
      leading.push_back(words[++at]);
    ++at;
  }
  if (at >= words.size()) {
    std::cerr << "tarnward-cli: no command after the options (see tarnward-cli --help)\n";
    return kExitUsage;
  }
  const std::string& word = words[at];
  for (const auto& c : kCommands) {
    if (word != c.name) continue;
    std::vector<std::string> args = leading;
    args.insert(args.end(), words.begin() + static_cast<std::ptrdiff_t>(at) + 1, words.end());
    return withOutputChecked(c.run(args));
  }
  std::cerr << "tarnward-cli: unknown command '" << word << "' (see tarnward-cli --help)\n";
  return kExitUsage;
}
