#pragma once
// The real services of this machine that need no desktop (files, system queries, program
// folders, file attributes), owned together and handed out as a Platform. The desktop
// program adds its dialogs, event pump, tray icon, opener and shell operation with own().

#include <memory>
#include <string>
#include <vector>

#include "config/Options.h"
#include "platform/Platform.h"
#include "platform/linux/LinuxFileSystem.h"
#include "platform/linux/LinuxSystemQueries.h"

namespace tw::platform {

class LinuxPlatform {
 public:
  LinuxPlatform(DriveMap drives, std::string rootSource, std::string windowsDir,
                std::string userName, std::string userProblem);

  // The services; further ones (dialogs, events, shell, tray, opener) are added with own().
  Platform platform;

  LinuxFileSystem& files() { return *files_; }
  LinuxSystemQueries& system() { return *system_; }

  // Host folder of drive C: and where it came from ("--root", "$WINEPREFIX", "~/.wine").
  const std::string& driveRoot() const { return driveRoot_; }
  const std::string& driveRootSource() const { return rootSource_; }
  // Why no user name could be had ("" when there is one).
  const std::string& userProblem() const { return userProblem_; }

  // Keeps `service` alive as long as the platform; returns it for Platform's pointers.
  template <class T>
  T* own(std::unique_ptr<T> service) {
    T* raw = service.get();
    owned_.push_back(std::shared_ptr<void>(std::move(service)));
    return raw;
  }

 private:
  std::unique_ptr<LinuxFileSystem> files_;
  std::unique_ptr<LinuxSystemQueries> system_;
  std::string driveRoot_, rootSource_, userProblem_;
  std::vector<std::shared_ptr<void>> owned_;
};

// The login name of this account ("" when it cannot be found).
std::string loginName();

// C: is --root, else $WINEPREFIX/drive_c, else ~/.wine/drive_c; Z: is "/". The user is
// --user, else the login name.
std::unique_ptr<LinuxPlatform> makeLinuxPlatform(const Options& options);

}  // namespace tw::platform
