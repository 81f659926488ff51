#pragma once
// tarnward-cli's commands: main() dispatches on the first word through its one table.

#include <cstdio>
#include <string>
#include <vector>

namespace tw::cli {

// Exit statuses shared by every command (documented in the README).
enum ExitStatus {
  kExitOk = 0,
  kExitFailed = 1,         // the operation ran and failed (the message says why)
  kExitUsage = 2,          // wrong arguments
  kExitNoFolder = 3,       // the address-book commands: no address-book folder was found
  kExitBusy = 75,          // another TARNWARD program is changing the folder (try again later)
  kExitSettings = 78,      // the settings file cannot be used (EX_CONFIG)
  kExitInterrupted = 130,  // Ctrl-C or a termination request (128 + SIGINT, as shells say)
};

// What each exit status means, the same for every command (the engine's error numbers are
// crypt's and check's statuses, and none of them stands for anything else).
inline constexpr const char* kExitStatusTable =
    "Exit status, the same meaning for every command:\n"
    "  0    success\n"
    "  1    the operation failed, or a book was left as it was (the messages say which, why)\n"
    "  2    wrong arguments\n"
    "  3    there is no address-book folder (the message says where it looked)\n"
    "  4    crypt, check: the file is not there or not a regular file\n"
    "  5    crypt, check: compression checksum error (a damaged file)\n"
    "  6    crypt: the file is empty\n"
    "  12   crypt: file error while protecting\n"
    "  20   crypt, check: named .qev but not a protected file\n"
    "  22   crypt, check: file error while unprotecting, or a damaged compressed body\n"
    "  23   crypt, check: wrong pass phrases, or a damaged file\n"
    "  75   another TARNWARD program is changing the folder (waited 5 seconds; try again)\n"
    "  78   the settings file cannot be used (the message names the file and the fix)\n"
    "  130  interrupted (Ctrl-C, a termination request): the file being written is removed,\n"
    "       nothing half-written\n";

struct Command {
  const char* name;
  const char* usage;                                 // e.g. "crypt SOURCE [TARGET]"
  const char* summary;                               // one line for --help
  int (*run)(const std::vector<std::string>& args);  // args after the command word
};

// One function per command, defined in the cmd_*.cpp files; args follow the command word.
int runBackup(const std::vector<std::string>& args);
int runCheck(const std::vector<std::string>& args);
int runCrypt(const std::vector<std::string>& args);
int runDecrypt(const std::vector<std::string>& args);
int runEncrypt(const std::vector<std::string>& args);
int runPhrases(const std::vector<std::string>& args);
int runRekey(const std::vector<std::string>& args);
int runRestore(const std::vector<std::string>& args);
int runRestoreAside(const std::vector<std::string>& args);
int runStatus(const std::vector<std::string>& args);

// True when standard error is a terminal (progress bars are drawn only then).
bool stderrIsTerminal();
// True with -q: nothing but errors is printed.
bool quietRun();

}  // namespace tw::cli
