/*
 * Builds the Windows platform: makeWin32Platform turns the options into a C: redirect and a
 * checked user name, and the constructor creates the file system and system queries and fills
 * `platform`. The environment and attributes services hold a reference to the file system, so they
 * are made after it; own() keeps them in the platform.
 */
#include "platform/win32/Win32Platform.h"

#include "platform/win32/Win32FileAttributes.h"
#include "platform/win32/Win32ProgramEnvironment.h"

namespace tw::platform {

Win32Platform::Win32Platform(DriveMap redirects, std::string rootSource, std::string windowsDir,
                             std::string userName, std::string userProblem)
    : rootSource_(std::move(rootSource)), userProblem_(std::move(userProblem)) {
  // Read before `redirects` is moved into the file system on the next line; with no C: redirect it
  // is the machine's own "C:\".
  driveRoot_ = redirects.folderOf('C').value_or(std::string("C:\\"));
  files_ = std::make_unique<Win32FileSystem>(std::move(redirects));
  system_ = std::make_unique<Win32SystemQueries>(std::move(windowsDir), std::move(userName));
  platform.files = files_.get();
  platform.system = system_.get();
  platform.environment = own(std::make_unique<Win32ProgramEnvironment>(*files_));
  platform.attributes = own(std::make_unique<Win32FileAttributes>(*files_));
}

std::unique_ptr<Win32Platform> makeWin32Platform(const Options& options) {
  DriveMap redirects;
  std::string source = "this machine";
  if (options.root) {
    redirects.map('C', *options.root);
    source = "--root";
  }
  std::string user, problem;
  // A name from --user is taken as it is; only a name from Windows goes through userNameProblem.
  if (options.user) {
    user = *options.user;
  } else {
    user = windowsUserName();
    if (user.empty()) {
      problem = "Windows did not give the name of this account";
    } else if (auto why = userNameProblem(user)) {
      problem = "your user name cannot be used: " + *why;
      // Cleared so Win32SystemQueries gets an empty name and its userName() answers nullopt, while
      // `problem` says why.
      user.clear();
    }
  }
  return std::make_unique<Win32Platform>(std::move(redirects), source,
                                         options.windowsDirGiven ? options.windowsDir : "", user,
                                         problem);
}

}  // namespace tw::platform
