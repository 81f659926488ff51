#pragma once
// The program's folders and the user's names on Windows: the program file's folder
// (GetModuleFileNameA), %APPDATA%, the temporary folder and the "username" and
// "computername" variables.

#include "platform/FileSystem.h"
#include "platform/ProgramEnvironment.h"

namespace tw::platform {

class Win32ProgramEnvironment : public ProgramEnvironment {
 public:
  explicit Win32ProgramEnvironment(FileSystem& files, std::string title = "TARNWARD");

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
