#pragma once
// The real services of a Windows machine that need no desktop (files, system queries,
// program folders, file attributes), owned together and handed out as a Platform; the
// counterpart of LinuxPlatform.

#include <memory>
#include <string>
#include <vector>

#include "config/Options.h"
#include "platform/Platform.h"
#include "platform/win32/Win32FileSystem.h"
#include "platform/win32/Win32SystemQueries.h"

namespace tw::platform {

class Win32Platform {
 public:
  // `redirects`: drive letters that stand for folders (only --root, for tests).
  // Empty `windowsDir` or `userName`: Windows answers.
  Win32Platform(DriveMap redirects, std::string rootSource, std::string windowsDir,
                std::string userName, std::string userProblem);

  Platform platform;

  Win32FileSystem& files() { return *files_; }
  Win32SystemQueries& system() { return *system_; }

  // The folder of drive C: and where it came from ("--root", or "this machine").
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
  std::unique_ptr<Win32FileSystem> files_;
  std::unique_ptr<Win32SystemQueries> system_;
  std::string driveRoot_, rootSource_, userProblem_;
  std::vector<std::shared_ptr<void>> owned_;
};

// Paths are the machine's own; --root makes C: stand for a folder (tests). The Windows
// folder is --windows-dir, else GetWindowsDirectoryA; the user is --user, else
// GetUserNameA.
std::unique_ptr<Win32Platform> makeWin32Platform(const Options& options);

}  // namespace tw::platform
