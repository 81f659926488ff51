#pragma once
// Start at login: the user's freedesktop autostart entry for tarnward
// ($XDG_CONFIG_HOME/autostart/tarnward.desktop, by default ~/.config/autostart).

#include <string>

namespace tw::app {

// The file the entry lives in.
std::string autostartEntryPath();

// The entry for the program in `programFolder` (a host folder): the installed desktop
// entry when the program is the installed one, else the same entry starting this very
// program file.
std::string autostartEntryFor(const std::string& programFolder);

// Writes (`on`) or removes the entry. Removing an entry that is not there succeeds.
// False with `error` set when the file cannot be written or removed.
bool setAutostart(bool on, std::string* error);

}  // namespace tw::app
