#pragma once
// Values that a user or packager may change. Each default is the value the program
// ships with, so a missing setting changes nothing.

#include <string>

namespace tw::platform {

struct Settings {
  // Host of the product's web site (the "Updates/Info" and "Online HELP" pages).
  std::string webHost = "www.tarnward.example";
  // The two pass phrases of the protected files. Every installation uses the same ones
  // unless changed, so protected files open anywhere. Never print or log them.
  std::string key1 = "zorvelintabuskadremovaliqeb1";
  std::string key2 = "zorvelintabuskadremovaliqeb2";
};

// Reads $XDG_CONFIG_HOME/tarnward/tarnward.conf (default ~/.config/tarnward/tarnward.conf):
// "name=value" lines (an INI file's [General] section, as QSettings writes it; "#" and
// ";" start comments). Missing file or names keep the defaults.
Settings LoadSettings();
// The same from a given file; `error` (optional) tells why it could not be read.
Settings LoadSettingsFrom(const std::string& path, std::string* error = nullptr);
// The file LoadSettings reads.
std::string SettingsPath();

}  // namespace tw::platform
