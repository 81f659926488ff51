#pragma once
// Options shared by tarnward and tarnward-cli: where drive C: lies, whose address books
// are meant, and where the Windows folder is.

#include <optional>
#include <string>
#include <vector>

namespace tw::platform {

struct Options {
  std::optional<std::string> root;           // --root DIR: host folder of drive C:
  std::optional<std::string> user;           // --user NAME: the Windows user name
  std::string windowsDir = "C:\\WINDOWS\\";  // --windows-dir PATH, Windows form
  bool windowsDirGiven = false;              // on Windows the default is the machine's own
};

// Takes the shared options ("--root DIR" or "--root=DIR", likewise --user and
// --windows-dir) out of `args`, leaving the other arguments in order. False with a
// message in `error` for a missing or unusable value.
bool takeOptions(std::vector<std::string>& args, Options& options, std::string* error);

// Why `name` cannot be a user name (it would change which folder is used, or no Windows
// user could have it), or nullopt when it can.
std::optional<std::string> userNameProblem(const std::string& name);

// Help lines for the shared options, for --help texts.
const char* optionsHelp();

}  // namespace tw::platform
