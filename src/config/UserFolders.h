#pragma once
// The user's own folders for settings and data, as host paths. They never fall back on a
// shared folder such as /tmp: when the environment does not say, the system's account
// database does.

#include <string>

namespace tw::platform {

// Linux: $XDG_CONFIG_HOME when absolute, else HOME/.config. Windows: the roaming
// application data folder (%APPDATA% when a full path, else the shell's own answer).
// "" when no folder can be told: never a guess such as the drive's root.
std::string userConfigHome();
// Linux: $XDG_DATA_HOME when absolute, else HOME/.local/share. Windows: as above.
std::string userDataHome();
// The folder below the user's data folder that holds protected copies of books that had to
// make way ("Set aside"), as a host path.
std::string setAsideHostFolder();
// The folder below the user's data folder that holds the lock files of the address-book
// folders ("Locks"), as a host path; "" when the data folder cannot be told.
std::string folderLocksHostFolder();

}  // namespace tw::platform
