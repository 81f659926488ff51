#pragma once
// Values that a user or packager may change. Each default is the value the program
// ships with, so a missing setting changes nothing.

#include <functional>
#include <string>
#include <vector>

#include "config/KeyRing.h"

namespace tw::platform {

struct Settings {
  // Host of the product's web site (the "Updates/Info" and "Online HELP" pages).
  std::string webHost = "www.tarnward.example";
  // The two pass phrases every new protected file is written with. Every installation uses
  // the same ones unless changed, so protected files open anywhere. Never print or log them.
  std::string key1 = builtInPair().key1;
  std::string key2 = builtInPair().key2;
  // Pairs in force before, which reading still tries ([Retired1], [Retired2], ... sections,
  // which older versions skip).
  std::vector<KeyPair> retired;
  // When own phrases were set (YYYY-MM-DD; setOn= in [Phrases]), "" when not known.
  std::string phrasesSetOn;
  // The window told the user once that the built-in phrases are in force (builtInNoticeShown=
  // in [Phrases]).
  bool builtInNoticeShown = false;

  KeyRing ring() const { return {{key1, key2}, retired, phrasesSetOn}; }
  void setRing(const KeyRing& ring) {
    key1 = ring.current.key1;
    key2 = ring.current.key2;
    retired = ring.retired;
    phrasesSetOn = ring.setOn;
  }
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
// with phrases the user did not choose. On POSIX the file holds the key to the user's books,
// so a file or folder that is a link, another user's, or open to group or others for reading
// or writing is unusable too, with the command that makes it private (as ssh treats keys).
LoadedSettings readSettings();
LoadedSettings readSettingsFrom(const std::string& path);
// The file readSettings reads.
std::string settingsFilePath();

// Why writing the settings file failed: a small code and the text the user reads.
struct SettingsWriteResult {
  enum class Code { Written, NoPlace, Refused, Busy, Failed };
  Code code = Code::Written;
  std::string text;  // names the file; never quotes a value
  bool ok() const { return code == Code::Written; }
};

// Writes `settings` whole to `path` (default: settingsFilePath()): a private temporary file
// beside it (0600), flushed, then renamed over it; the folder is made (0700) when missing.
// A folder that is a link or another user's is refused (Refused), as reading would.
// Comments of a file written by hand are not kept.
// Every write holds the settings file's lock (a file beside it), as updateSettings does.
SettingsWriteResult writeSettings(const Settings& settings);
SettingsWriteResult writeSettingsTo(const std::string& path, const Settings& settings);

// Reads the file afresh, lets `change` change the values and writes them back, all under
// the settings file's lock, so that pass phrases another program wrote meanwhile are never
// written over with the values read before. `change` answers false when there is nothing
// to write. An unusable file is not written (Failed, with the reading's error).
SettingsWriteResult updateSettings(const std::function<bool(Settings&)>& change);
SettingsWriteResult updateSettingsAt(const std::string& path,
                                     const std::function<bool(Settings&)>& change);

}  // namespace tw::platform
