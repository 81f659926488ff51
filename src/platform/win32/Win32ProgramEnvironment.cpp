/*
 * Answers the program's folders and the user's names on Windows from environment variables and
 * Windows calls. Each folder comes back through the file system's toWindows and loses its trailing
 * backslashes, with the program name's subfolder added to the user data home.
 */
#include "platform/win32/Win32ProgramEnvironment.h"

#include <windows.h>

#include "config/UserFolders.h"

namespace tw::platform {
namespace {

// Gives "" when the variable is unset or empty, and also when its value does not fit the 4096-byte
// buffer, because Windows then answers the size it needs, which is at least the buffer's size.
std::string variable(const char* name) {
  char buf[4096];
  const DWORD n = ::GetEnvironmentVariableA(name, buf, sizeof buf);
  return n > 0 && n < sizeof buf ? std::string(buf, n) : std::string();
}

std::string withoutTrailingBackslash(std::string folder) {
  while (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
  return folder;
}

}  // namespace

Win32ProgramEnvironment::Win32ProgramEnvironment(FileSystem& files, std::string title)
    : files_(files), title_(std::move(title)) {}

std::string Win32ProgramEnvironment::programFolder() {
  char path[MAX_PATH * 4];
  const DWORD n = ::GetModuleFileNameA(nullptr, path, sizeof path);
  // A failed or truncated answer falls back to ".\x", whose folder is ".".
  std::string file = n > 0 && n < sizeof path ? std::string(path, n) : std::string(".\\x");
  return withoutTrailingBackslash(files_.toWindows(file.substr(0, file.find_last_of("\\/"))));
}

std::string Win32ProgramEnvironment::userDataFolder() {
  // The same folder as the settings and the set-aside copies; never a guess of one.
  const std::string base = userDataHome();
  // No base folder gives "", not a made-up folder; otherwise the base gets "\tarnward".
  return base.empty() ? std::string()
                      : withoutTrailingBackslash(files_.toWindows(base)) + "\\tarnward";
}

std::string Win32ProgramEnvironment::tempFolder() {
  std::string temp = variable("TEMP");
  if (temp.empty()) temp = variable("TMP");
  // Order of trial: TEMP, then TMP, then GetTempPathA, and "C:\TEMP" only when all three fail.
  if (temp.empty()) {
    char buf[MAX_PATH + 1];
    const DWORD n = ::GetTempPathA(sizeof buf, buf);
    temp = n > 0 && n < sizeof buf ? std::string(buf, n) : std::string("C:\\TEMP");
  }
  return withoutTrailingBackslash(files_.toWindows(temp));
}

std::string Win32ProgramEnvironment::userName() { return variable("USERNAME"); }

std::string Win32ProgramEnvironment::computerName() { return variable("COMPUTERNAME"); }

}  // namespace tw::platform
