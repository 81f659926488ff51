/*
 * Builds the Linux platform: makeLinuxPlatform picks the host folder of drive C: and the user name
 * from the options, the environment or the account, then hands them to the constructor. The
 * constructor makes the file system first, then the system queries that keep a reference to it,
 * and points the Platform's members at them; the environment and attribute services are kept alive
 * by own() as long as the platform.
 */
#include "platform/linux/LinuxPlatform.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/linux/LinuxFileAttributes.h"
#include "platform/linux/PosixProgramEnvironment.h"

namespace tw::platform {
namespace {

// HOME wins when set and non-empty, then the account's passwd entry, and "/" when neither gives a
// folder.
std::string homeFolder() {
  if (const char* h = std::getenv("HOME"); h && *h) return h;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

}  // namespace

// The account database comes first; LOGNAME and then USER are read only when that lookup yields no
// name, and empty ones are skipped.
std::string loginName() {
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name) return pw->pw_name;
  for (const char* var : {"LOGNAME", "USER"})
    if (const char* v = std::getenv(var); v && *v) return v;
  return {};
}

LinuxPlatform::LinuxPlatform(DriveMap drives, std::string rootSource, std::string windowsDir,
                             std::string userName, std::string userProblem)
    : rootSource_(std::move(rootSource)), userProblem_(std::move(userProblem)) {
  // Read before `drives` is moved into the file system on the next line; empty when the map has no
  // C:.
  driveRoot_ = drives.folderOf('C').value_or(std::string());
  files_ = std::make_unique<LinuxFileSystem>(std::move(drives));
  system_ =
      std::make_unique<LinuxSystemQueries>(*files_, std::move(windowsDir), std::move(userName));
  platform.files = files_.get();
  platform.system = system_.get();
  platform.environment = own(std::make_unique<PosixProgramEnvironment>(*files_));
  platform.attributes = own(std::make_unique<LinuxFileAttributes>(*files_));
}

std::unique_ptr<LinuxPlatform> makeLinuxPlatform(const Options& options) {
  std::string root, source;
  // For example, with no --root and WINEPREFIX=/opt/pfx, C: becomes /opt/pfx/drive_c and the
  // source "$WINEPREFIX".
  if (options.root) {
    root = *options.root;
    source = "--root";
  } else if (const char* prefix = std::getenv("WINEPREFIX"); prefix && *prefix) {
    root = std::string(prefix) + "/drive_c";
    source = "$WINEPREFIX";
  } else {
    root = homeFolder() + "/.wine/drive_c";
    source = "~/.wine";
  }
  std::string user, problem;
  // A --user name is taken as given; only the login name is checked, and a rejected one is cleared
  // so that an empty user always comes with a problem.
  if (options.user) {
    user = *options.user;
  } else {
    user = loginName();
    if (user.empty()) {
      problem = "the login name of this account could not be found";
    } else if (auto why = userNameProblem(user)) {
      problem = "your login name cannot be used: " + *why;
      user.clear();
    }
  }
  return std::make_unique<LinuxPlatform>(DriveMap::standard(root), source, options.windowsDir, user,
                                         problem);
}

}  // namespace tw::platform
