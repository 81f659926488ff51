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

// What setAutostart did.
enum class AutostartChange {
  Written,  // the entry is there now
  Removed,  // there was an entry, and it is gone
  NoEntry,  // there was no entry to remove
  Failed,   // `error` says why
};

// Writes (`on`) or removes the entry.
AutostartChange setAutostart(bool on, std::string* error);

}  // namespace tw::app
