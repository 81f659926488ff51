#pragma once
// The program's folders and the user's names on this machine: the program file's folder,
// the XDG data folder, the temporary folder from the environment, the login and host names.

#include "platform/FileSystem.h"
#include "platform/ProgramEnvironment.h"

namespace tw::platform {

class PosixProgramEnvironment : public ProgramEnvironment {
 public:
  explicit PosixProgramEnvironment(FileSystem& files, std::string title = "TARNWARD");

  std::string programFolder() override;
  std::string userDataFolder() override;
  std::string tempFolder() override;
  std::string userName() override;
  std::string computerName() override;
  std::string applicationTitle() override { return title_; }

 private:
  FileSystem& files_;
  std::string title_;
};

}  // namespace tw::platform
