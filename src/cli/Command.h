#pragma once
// tarnward-cli's commands: main() dispatches on the first word through its one table.

#include <cstdio>
#include <string>
#include <vector>

namespace tw::cli {

// Exit statuses shared by every command (documented in the README).
enum ExitStatus {
  kExitOk = 0,
  kExitFailed = 1,     // the operation ran and failed (the message says why)
  kExitUsage = 2,      // wrong arguments
  kExitNoFolder = 3,   // the address-book commands: no address-book folder was found
  kExitBusy = 75,      // another TARNWARD program is changing the folder (try again later)
  kExitSettings = 78,  // the settings file exists but cannot be used (EX_CONFIG)
};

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
int runRestore(const std::vector<std::string>& args);
int runRestoreAside(const std::vector<std::string>& args);
int runStatus(const std::vector<std::string>& args);

// True when standard error is a terminal (progress bars are drawn only then).
bool stderrIsTerminal();

}  // namespace tw::cli
