#include "config/Settings.h"
#include "config/UserFolders.h"
#include "names/Strings.h"
#include "platform/PrivateFiles.h"

#include <map>
#include <string_view>
#include <system_error>

namespace tw::platform {

namespace {

std::string trim(const std::string& s) { return trimmed(s, " \t\r"); }

// QSettings quotes values that have leading or trailing blanks or special characters.
std::string unquote(std::string v) {
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
    std::string out;
    for (std::size_t i = 1; i + 1 < v.size(); ++i) {
      if (v[i] == '\\' && i + 2 < v.size()) ++i;
      out += v[i];
    }
    return out;
  }
  return v;
}

// A settings file holds a few lines; anything this large is not one.
constexpr std::size_t kMaxSettingsBytes = 1 << 20;

// N of a "RetiredN" section name (N from 1), else 0.
int retiredNumber(const std::string& section) {
  constexpr std::string_view kRetired = "Retired";
  if (section.size() <= kRetired.size() || section.compare(0, kRetired.size(), kRetired) != 0 ||
      section.size() > kRetired.size() + 4)
    return 0;
  int n = 0;
  for (std::size_t i = kRetired.size(); i < section.size(); ++i) {
    if (section[i] < '0' || section[i] > '9') return 0;
    n = n * 10 + (section[i] - '0');
  }
  return n;
}

// name=value in [RetiredN], `n` from 1; false with `why` when it cannot be used there.
bool setRetired(int n, const std::string& section, const std::string& name,
                const std::string& value, const std::string& at, Settings& s,
                std::map<int, int>& retiredSeen, std::string& why) {
  // Sections of older pairs: numbered from 1, in the order they are tried.
  if (n > static_cast<int>(s.retired.size()) + 1 && !retiredSeen.count(n)) {
    why = at + ": [" + section + "] follows no [Retired" + std::to_string(n - 1) + "]";
    return false;
  }
  if (n > static_cast<int>(s.retired.size())) s.retired.emplace_back();
  retiredSeen[n] |= name == "key1" ? 1 : name == "key2" ? 2 : 0;
  if (name == "key1")
    s.retired[static_cast<std::size_t>(n - 1)].key1 = value;
  else if (name == "key2")
    s.retired[static_cast<std::size_t>(n - 1)].key2 = value;
  else {
    why = at + " names no known setting of [" + section + "] (the names are key1 and key2)";
    return false;
  }
  return true;
}

bool setPhrases(const std::string& name, const std::string& value, const std::string& at,
                Settings& s, std::string& why) {
  if (name == "setOn")
    s.phrasesSetOn = value;
  else if (name == "builtInNoticeShown")
    s.builtInNoticeShown = value == "true" || value == "1";
  else {
    why = at + " names no known setting of [Phrases] (the names are setOn and " +
          "builtInNoticeShown)";
    return false;
  }
  return true;
}

bool setGeneral(const std::string& name, const std::string& value, const std::string& at,
                Settings& s, std::string& why) {
  if (name == "key1")
    s.key1 = value;
  else if (name == "key2")
    s.key2 = value;
  else if (name == "webHost")
    s.webHost = value;
  else {
    why = at + " names no known setting (the names are key1, key2 and webHost)";
    return false;
  }
  return true;
}

// Every [RetiredN] named both of its keys.
bool retiredComplete(const std::map<int, int>& retiredSeen, std::string& why) {
  for (const auto& [n, seen] : retiredSeen) {
    if (seen != 3) {
      why = "[Retired" + std::to_string(n) + "] needs both key1 and key2";
      return false;
    }
  }
  return true;
}

// name=value in `section`; false with `why` when it cannot be used there.
bool setValue(const std::string& section, const std::string& name, const std::string& value,
              const std::string& at, Settings& s, std::map<int, int>& retiredSeen,
              std::string& why) {
  if (const int n = retiredNumber(section); n > 0)
    return setRetired(n, section, name, value, at, s, retiredSeen, why);
  if (section == "Phrases") return setPhrases(name, value, at, s, why);
  if (!section.empty() && section != "General") return true;
  return setGeneral(name, value, at, s, why);
}

// Parses the file's text into `s`; false with `why` at the first line that cannot be used.
// Messages give line numbers only: a line may hold a pass phrase.
bool parse(const std::string& text, Settings& s, std::string& why) {
  std::string section;
  std::map<int, int> retiredSeen;  // which of key1 (1) and key2 (2) each [RetiredN] named
  std::size_t start = 0;
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;  // UTF-8 byte-order mark
  for (int number = 1; start <= text.size(); ++number) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = trim(text.substr(start, end - start));
    start = end + 1;
    const std::string at = "line " + std::to_string(number);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
      continue;
    }
    const auto eq = line.find('=');
    if (eq == std::string::npos || trim(line.substr(0, eq)).empty()) {
      why = at + " is neither name=value, a comment nor a [section]";
      return false;
    }
    const std::string name = trim(line.substr(0, eq));
    const std::string value = unquote(trim(line.substr(eq + 1)));
    if (!setValue(section, name, value, at, s, retiredSeen, why)) return false;
  }
  return retiredComplete(retiredSeen, why);
}

}  // namespace

std::string settingsFilePath() {
  const std::string base = userConfigHome();
  // No folder of the user's: no file either, rather than one at the drive's root where
  // anyone may put one.
  if (base.empty()) return {};
#ifdef _WIN32
  return base + "\\tarnward\\tarnward.conf";
#else
  return base + "/tarnward/tarnward.conf";
#endif
}

LoadedSettings readSettingsFrom(const std::string& path) {
  LoadedSettings out;
  if (path.empty()) return out;
  Result<std::string> text = readPrivateFile(path, kMaxSettingsBytes);
  if (text.is(ErrorCode::NotFound)) return out;
  std::string why = text ? std::string() : text.text();
  if (text && text->size() > kMaxSettingsBytes)
    why = "it is larger than 1 MiB, which no settings file is";
  else if (text && parse(*text, out.values, why)) {
    out.source = LoadedSettings::Source::File;
    return out;
  }
  out.source = LoadedSettings::Source::Unusable;
  out.values = Settings{};
  out.error = "The settings file " + path + " cannot be used: " + why;
  return out;
}

LoadedSettings readSettings() { return readSettingsFrom(settingsFilePath()); }

namespace {

// Quoted as QSettings quotes, so that blanks and quotes in a phrase survive.
std::string quoted(const std::string& v) {
  std::string out = "\"";
  for (char c : v) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string settingsText(const Settings& s) {
  const Settings defaults;
  std::string t =
      "# TARNWARD settings, written by tarnward-cli. This file holds the pass phrases of your\n"
      "# protected address books: keep it private and keep a copy of it in a safe place.\n"
      "# Without it, books protected with your own phrases cannot be opened again.\n"
      "[General]\n";
  // The built-in pair is what a missing line means: it is not written out.
  if (!(KeyPair{s.key1, s.key2} == builtInPair())) {
    t += "key1=" + quoted(s.key1) + "\n";
    t += "key2=" + quoted(s.key2) + "\n";
  }
  if (s.webHost != defaults.webHost) t += "webHost=" + s.webHost + "\n";
  if (!s.phrasesSetOn.empty() || s.builtInNoticeShown) {
    t += "\n[Phrases]\n";
    if (!s.phrasesSetOn.empty()) t += "setOn=" + s.phrasesSetOn + "\n";
    if (s.builtInNoticeShown) t += "builtInNoticeShown=true\n";
  }
  for (std::size_t i = 0; i < s.retired.size(); ++i) {
    t += "\n[Retired" + std::to_string(i + 1) + "]\n";
    t += "key1=" + quoted(s.retired[i].key1) + "\n";
    t += "key2=" + quoted(s.retired[i].key2) + "\n";
  }
  return t;
}

using Code = SettingsWriteResult::Code;

SettingsWriteResult writeFailed(Code code, const std::string& path, const std::string& why) {
  return {code, "The settings file " + path + " cannot be written: " + why};
}

}  // namespace

namespace {

// How long a write waits for another program's change of the file to end.
constexpr double kLockWaitSeconds = 5.0;

SettingsWriteResult writeLocked(const std::string& path, const Settings& settings) {
  const Status written = writePrivateFile(path, settingsText(settings));
  if (written) return {};
  const Code code = written.is(ErrorCode::NotFound) ? Code::NoPlace
                    : written.is(ErrorCode::Denied) ? Code::Refused
                                                    : Code::Failed;
  return writeFailed(code, path, written.text());
}

Result<std::unique_ptr<PrivateFileLock>> lockFor(const std::string& path,
                                                 SettingsWriteResult& failure) {
  auto lock = lockPrivateFile(path, kLockWaitSeconds);
  if (!lock)
    failure = writeFailed(lock.is(ErrorCode::Busy)     ? Code::Busy
                          : lock.is(ErrorCode::Denied) ? Code::Refused
                                                       : Code::Failed,
                          path, lock.text());
  return lock;
}

}  // namespace

SettingsWriteResult writeSettingsTo(const std::string& path, const Settings& settings) {
  if (path.empty())
    return {Code::NoPlace, "The settings file has no place: the user's folder cannot be told"};
  SettingsWriteResult failure;
  const auto lock = lockFor(path, failure);
  if (!lock) return failure;
  return writeLocked(path, settings);
}

SettingsWriteResult updateSettingsAt(const std::string& path,
                                     const std::function<bool(Settings&)>& change) {
  if (path.empty())
    return {Code::NoPlace, "The settings file has no place: the user's folder cannot be told"};
  SettingsWriteResult failure;
  const auto lock = lockFor(path, failure);
  if (!lock) return failure;
  LoadedSettings now = readSettingsFrom(path);
  if (!now.usable()) return {Code::Failed, now.error};
  if (!change(now.values)) return {};
  return writeLocked(path, now.values);
}

SettingsWriteResult updateSettings(const std::function<bool(Settings&)>& change) {
  return updateSettingsAt(settingsFilePath(), change);
}

SettingsWriteResult writeSettings(const Settings& settings) {
  return writeSettingsTo(settingsFilePath(), settings);
}

}  // namespace tw::platform
