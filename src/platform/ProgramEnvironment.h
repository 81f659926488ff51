#pragma once
// Where the running program lives and whom it runs for: the few facts that the
// file-utility class reads from the environment. Folders are Windows-form strings
// without a trailing backslash.

#include <string>

namespace tw::platform {

class ProgramEnvironment {
 public:
  virtual ~ProgramEnvironment() = default;
  // The folder of the program file.
  virtual std::string programFolder() = 0;
  // The program's folder in the user's data area (XDG data home + "/tarnward"), for
  // files that cannot go beside an installed program. It may not exist yet.
  virtual std::string userDataFolder() = 0;
  // The folder for temporary files ("TEMP", else "TMPDIR", else the system's).
  virtual std::string tempFolder() = 0;
  // The user's name and the machine's name, as the "username" and "computername"
  // variables give them on Windows.
  virtual std::string userName() = 0;
  virtual std::string computerName() = 0;
  // The application's title, as message boxes show it.
  virtual std::string applicationTitle() = 0;
};

}  // namespace tw::platform
