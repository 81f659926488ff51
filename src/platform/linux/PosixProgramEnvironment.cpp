/*
 * Answers where the program's folders are and who and where the user is, from the Linux process
 * environment. Each folder is found as a host path, from environment variables, /proc/self/exe or
 * fixed fallbacks, and is then passed to the FileSystem given at construction, which turns it into
 * Windows form. The user and computer names come from variables first and from the system only
 * when none is set. The title is stored as given and returned unchanged.
 */
#include "platform/linux/PosixProgramEnvironment.h"

#include <limits.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace tw::platform {
namespace {

// Tries `names` in order and returns the first value that is set and not empty, so a variable set
// to nothing counts as unset; returns "" when none qualifies.
std::string firstVariable(std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (const char* value = std::getenv(name); value && *value) return value;
  return {};
}

// The folder of the running program file; the current folder when it cannot be told.
std::string programFile() {
  char path[PATH_MAX];
  // One byte is left spare, and the string is built from the length n because readlink writes no
  // terminator. The result is the executable's own path, not its folder, and it is empty when
  // readlink fails.
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  return std::string(path, std::size_t(n));
}

}  // namespace

PosixProgramEnvironment::PosixProgramEnvironment(FileSystem& files, std::string title)
    : files_(files), title_(std::move(title)) {}

std::string PosixProgramEnvironment::programFolder() {
  const std::string file = programFile();
  std::error_code ec;
  // The current directory is used only when the executable's path is unknown; if that lookup also
  // fails, ec is set and an empty path is converted.
  const std::string dir = file.empty() ? std::filesystem::current_path(ec).string()
                                       : std::filesystem::path(file).parent_path().string();
  return files_.toWindows(dir);
}

std::string PosixProgramEnvironment::userDataFolder() {
  std::string base = firstVariable({"XDG_DATA_HOME"});
  // A relative XDG_DATA_HOME is ignored. For example, with it unset and HOME=/home/a, the result
  // is /home/a/.local/share/tarnward.
  if (base.empty() || base[0] != '/') base = firstVariable({"HOME"}) + "/.local/share";
  return files_.toWindows(base + "/tarnward");
}

std::string PosixProgramEnvironment::tempFolder() {
  // Windows programs read TEMP; here it holds a host folder when it is set at all.
  std::string temp = firstVariable({"TEMP", "TMPDIR"});
  if (temp.empty()) temp = "/tmp";
  std::error_code ec;
  const auto absolute = std::filesystem::absolute(temp, ec);
  // When making the path absolute fails, the raw value is converted as it stands.
  return files_.toWindows(ec ? temp : absolute.lexically_normal().string());
}

std::string PosixProgramEnvironment::userName() {
  std::string name = firstVariable({"USERNAME", "USER", "LOGNAME"});
  if (name.empty())
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name) name = pw->pw_name;
  return name;
}

std::string PosixProgramEnvironment::computerName() {
  std::string name = firstVariable({"COMPUTERNAME", "HOSTNAME"});
  if (name.empty()) {
    char host[256] = {};
    // The zeroed buffer and the size minus one keep a terminator even when the host name fills the
    // buffer.
    if (::gethostname(host, sizeof host - 1) == 0) name = host;
  }
  return name;
}

}  // namespace tw::platform
