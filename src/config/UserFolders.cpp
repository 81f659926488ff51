/*
 * Finds the user's settings and data folders as host paths. On Windows both come from the roaming
 * application data folder; elsewhere they come from the XDG variables or from folders under the
 * home folder. The Set aside and Locks folders are built under the data folder, and they are ""
 * whenever no base folder can be told.
 */
#include "config/UserFolders.h"

#include <cctype>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
// windows.h first: shlobj.h needs its types.
#include <shlobj.h>
#else
#include <pwd.h>
#include <unistd.h>
#endif

namespace tw::platform {
namespace {

// An unset variable and an empty one both give "".
std::string variable(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

#ifdef _WIN32
// A full path ("C:\...", "\\server\share\..."): a relative one would name a folder
// under wherever the program was started.
bool isFullPath(const std::string& p) {
  const auto slash = [](char c) { return c == '\\' || c == '/'; };
  return (p.size() >= 3 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':' &&
          slash(p[2])) ||
         (p.size() >= 3 && slash(p[0]) && slash(p[1]));
}

std::string appData() {
  std::string base = variable("APPDATA");
  if (isFullPath(base)) return base;
  // When APPDATA is missing or relative, the shell is asked, creating the folder if needed; its
  // answer must also be a full path.
  char path[MAX_PATH] = {};
  if (SUCCEEDED(::SHGetFolderPathA(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr,
                                   SHGFP_TYPE_CURRENT, path)) &&
      isFullPath(path))
    return path;
  return {};
}
#else
// HOME when it is an absolute path; else the account's home folder.
std::string home() {
  const std::string h = variable("HOME");
  if (!h.empty() && h[0] == '/') return h;
  // Falls back on the effective user's account entry, so a relative or empty HOME never yields a
  // folder under the working directory.
  if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
    return pw->pw_dir;
  return {};
}

std::string xdgOr(const char* name, const char* underHome) {
  const std::string v = variable(name);
  if (!v.empty() && v[0] == '/') return v;
  const std::string h = home();
  // A home of "/" is dropped before the suffix, so the result is "/.config" rather than
  // "//.config". HOME=/home/u with no XDG_CONFIG_HOME gives "/home/u/.config".
  return h.empty() ? std::string() : (h == "/" ? "" : h) + underHome;
}
#endif

}  // namespace

#ifdef _WIN32
std::string userConfigHome() { return appData(); }
std::string userDataHome() { return appData(); }
std::string setAsideHostFolder() {
  const std::string base = userDataHome();
  return base.empty() ? std::string() : base + "\\tarnward\\Set aside";
}
std::string folderLocksHostFolder() {
  const std::string base = userDataHome();
  return base.empty() ? std::string() : base + "\\tarnward\\Locks";
}
#else
std::string userConfigHome() { return xdgOr("XDG_CONFIG_HOME", "/.config"); }
std::string userDataHome() { return xdgOr("XDG_DATA_HOME", "/.local/share"); }
std::string setAsideHostFolder() {
  const std::string base = userDataHome();
  return base.empty() ? std::string() : base + "/tarnward/Set aside";
}
std::string folderLocksHostFolder() {
  const std::string base = userDataHome();
  return base.empty() ? std::string() : base + "/tarnward/Locks";
}
#endif

}  // namespace tw::platform
