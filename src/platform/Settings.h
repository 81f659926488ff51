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

// What reading the settings file gave.
struct LoadedSettings {
  enum class Source {
    Defaults,  // there is no settings file: the built-in values
    File,      // read from the file
    Unusable,  // the file exists but cannot be used; `values` must not be used either
  };
  Settings values;
  Source source = Source::Defaults;
  // When unusable: names the file and says why, never quoting a value from it.
  std::string error;
  bool usable() const { return source != Source::Unusable; }
};

// Reads $XDG_CONFIG_HOME/tarnward/tarnward.conf (default ~/.config/tarnward/tarnward.conf;
// on Windows %APPDATA%\tarnward\tarnward.conf):
// "name=value" lines (an INI file's [General] section, as QSettings writes it; "#" and
// ";" start comments; other sections are skipped). Names: key1, key2, webHost. A missing
// file gives the defaults. The file is unusable when it cannot be read (a folder, a read
// error), has a line that is neither name=value, a comment, blank nor a [section], or
// names an unknown setting in [General]: a mistyped name would otherwise protect books
// with phrases the user did not choose.
LoadedSettings readSettings();
LoadedSettings readSettingsFrom(const std::string& path);
// The file readSettings reads.
std::string settingsFilePath();

}  // namespace tw::platform
