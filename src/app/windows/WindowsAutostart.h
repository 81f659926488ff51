#pragma once
// Start at login on Windows: the value "TARNWARD" of the user's "Run" key, which starts
// this very program file.

#include <string>

namespace tw::app {

inline constexpr const char* kRunKeyPath =
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char* kRunValueName = "TARNWARD";

enum class WindowsAutostartChange { Written, Removed, NoEntry, Failed };

// The value's text for the program file `program`: the path in quotes, so that a path with
// spaces starts the program and not a part of it.
std::string runValueFor(const std::string& program);

// Writes (`on`) or removes the value; `error` says why it failed.
WindowsAutostartChange setWindowsAutostart(bool on, std::string* error);

}  // namespace tw::app
