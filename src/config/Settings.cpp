#include "config/Settings.h"
#include "config/UserFolders.h"
#include "names/Strings.h"
#include "names/TemporaryNames.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <windows.h>
// No FIFOs to guard against here; files are read as bytes.
#define O_NONBLOCK 0
#define O_CLOEXEC (O_BINARY | O_NOINHERIT)
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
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

std::string errnoText(int e) { return std::generic_category().message(e); }

enum class Read { Missing, Done, Failed };

// A settings file holds a few lines; anything this large is not one.
constexpr long long kMaxSettingsBytes = 1 << 20;

#ifndef _WIN32
// Whether the file is truly absent: no folder on the way to it, nor the file itself, is a
// link to a place that cannot be reached (dotfiles on a volume that is not mounted).
// Otherwise `why` says what is wrong.
bool trulyMissing(const std::string& path, std::string& why) {
  std::size_t at = 0;
  while (at != std::string::npos) {
    at = path.find('/', at + 1);
    const std::string prefix = path.substr(0, at);
    if (prefix.empty()) continue;
    struct stat st;
    if (::lstat(prefix.c_str(), &st) != 0) {
      if (errno == ENOENT) return true;
      why = prefix + ": " + errnoText(errno);
      return false;
    }
    if (S_ISLNK(st.st_mode) && ::stat(prefix.c_str(), &st) != 0) {
      why = prefix + " is a link to a place that cannot be reached (" + errnoText(errno) + ")";
      return false;
    }
  }
  why = "it cannot be found although its name is there";
  return false;
}
#endif

#ifndef _WIN32
std::string octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

std::string folderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The settings file holds the key to the user's books: like ssh with a private key, a file
// or folder that someone else could read, change or swap is not used. `st` is the opened
// file's own status. "" when private, else why not and how to make it so.
std::string privacyProblem(const std::string& path, const struct stat& st) {
  struct stat link;
  if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
    return "it is a link; the settings file must be a file of its own (replace the link with "
           "the file it points to)";
  if (st.st_uid != ::geteuid())
    return "it belongs to another user (uid " + std::to_string(st.st_uid) +
           "); only your own file is used (chown or copy it, then chmod 600 " + path + ")";
  if ((st.st_mode & 066) != 0)
    return "other users can read or change it (mode " + octal(st.st_mode) +
           "); make it private with: chmod 600 " + path;
  const std::string folder = folderOf(path);
  struct stat f;
  if (::lstat(folder.c_str(), &f) != 0) return folder + ": " + errnoText(errno);
  if (S_ISLNK(f.st_mode))
    return "its folder " + folder + " is a link; the folder must be a folder of its own";
  if (f.st_uid != ::geteuid())
    return "its folder " + folder + " belongs to another user (uid " + std::to_string(f.st_uid) +
           ")";
  if ((f.st_mode & 066) != 0)
    return "other users can read or change its folder " + folder + " (mode " + octal(f.st_mode) +
           "); make it private with: chmod 700 " + folder;
  return {};
}
#endif

// The whole file; a FIFO or device is refused without being opened for long. Only a file
// that is not there at all counts as missing: any other failure is the user's to see.
Read readFile(const std::string& path, std::string& text, std::string& why) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    const int e = errno;
#ifndef _WIN32
    if (e == ENOENT && trulyMissing(path, why)) return Read::Missing;
    if (e != ENOENT) why = errnoText(e);
#else
    if (e == ENOENT) return Read::Missing;
    why = errnoText(e);
#endif
    return Read::Failed;
  }
  if (S_ISDIR(st.st_mode)) {
    why = "it is a folder, not a file";
    return Read::Failed;
  }
  if (!S_ISREG(st.st_mode)) {
    why = "it is not a regular file";
    return Read::Failed;
  }
  if (st.st_size > kMaxSettingsBytes) {
    why = "it is larger than 1 MiB, which no settings file is";
    return Read::Failed;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    why = errnoText(errno);
    return Read::Failed;
  }
  Read result = Read::Done;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    why = "it is not a regular file";
    result = Read::Failed;
  }
#ifndef _WIN32
  if (result == Read::Done) {
    why = privacyProblem(path, st);
    if (!why.empty()) result = Read::Failed;
  }
#endif
  char buf[65536];
  while (result == Read::Done) {
    const auto n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = errnoText(errno);
      result = Read::Failed;
    }
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    if (static_cast<long long>(text.size()) > kMaxSettingsBytes) {  // it grew while read
      why = "it is larger than 1 MiB, which no settings file is";
      result = Read::Failed;
    }
  }
  ::close(fd);
  return result;
}

// Parses the file's text into `s`; false with `why` at the first line that cannot be used.
// Messages give line numbers only: a line may hold a pass phrase.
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

// NOLINTNEXTLINE(readability-function-size,readability-function-cognitive-complexity): to be split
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
    if (const int n = retiredNumber(section); n > 0) {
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
      continue;
    }
    if (section == "Phrases") {
      if (name == "setOn")
        s.phrasesSetOn = value;
      else if (name == "builtInNoticeShown")
        s.builtInNoticeShown = value == "true" || value == "1";
      else {
        why = at + " names no known setting of [Phrases] (the names are setOn and " +
              "builtInNoticeShown)";
        return false;
      }
      continue;
    }
    if (!section.empty() && section != "General") continue;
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
  }
  for (const auto& [n, seen] : retiredSeen) {
    if (seen != 3) {
      why = "[Retired" + std::to_string(n) + "] needs both key1 and key2";
      return false;
    }
  }
  return true;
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
  std::string text, why;
  switch (readFile(path, text, why)) {
    case Read::Missing:
      return out;
    case Read::Done:
      if (parse(text, out.values, why)) {
        out.source = LoadedSettings::Source::File;
        return out;
      }
      break;
    case Read::Failed:
      break;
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

#ifdef _WIN32
SettingsWriteResult writeFile(const std::string& path, const std::string& text) {
  const auto slash = path.find_last_of("\\/");
  const std::string folder = path.substr(0, slash);
  ::CreateDirectoryA(folder.c_str(), nullptr);
  const std::string temp = path + ".tarnward-partial-" + randomNameSuffix();
  HANDLE h = ::CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return writeFailed(Code::Failed, path, "error " + std::to_string(::GetLastError()));
  DWORD done = 0;
  const bool written =
      ::WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &done, nullptr) &&
      done == text.size() && ::FlushFileBuffers(h);
  const DWORD error = ::GetLastError();
  ::CloseHandle(h);
  if (!written || !::MoveFileExA(temp.c_str(), path.c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD e = written ? ::GetLastError() : error;
    ::DeleteFileA(temp.c_str());
    return writeFailed(Code::Failed, path, "error " + std::to_string(e));
  }
  return {};
}
#else
// Makes `folder` and the folders above it that are missing, each private to the user.
bool makeFolders(const std::string& folder, std::string& why) {
  struct stat st;
  if (::lstat(folder.c_str(), &st) == 0) return true;
  if (errno != ENOENT) {
    why = folder + ": " + errnoText(errno);
    return false;
  }
  if (const std::string up = folderOf(folder); up != folder && !makeFolders(up, why)) return false;
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    why = folder + ": " + errnoText(errno);
    return false;
  }
  return true;
}

SettingsWriteResult writeFile(const std::string& path, const std::string& text) {
  const std::string folder = folderOf(path);
  std::string why;
  if (!makeFolders(folder, why)) return writeFailed(Code::NoPlace, path, why);
  struct stat st;
  if (::lstat(folder.c_str(), &st) != 0) return writeFailed(Code::NoPlace, path, errnoText(errno));
  if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode))
    return writeFailed(Code::Refused, path, "its folder " + folder + " is a link or no folder");
  if (st.st_uid != ::geteuid())
    return writeFailed(Code::Refused, path, "its folder " + folder + " belongs to another user");
  // The folder is the user's own: make it private, as the file will be.
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
    return writeFailed(Code::Failed, path, folder + ": " + errnoText(errno));
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    return writeFailed(Code::Refused, path, "it is a link");
  const std::string temp = folder + "/" + temporaryName(path.substr(folder.size() + 1));
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return writeFailed(Code::Failed, path, errnoText(errno));
  bool sound = ::fchmod(fd, 0600) == 0;
  for (std::size_t at = 0; sound && at < text.size();) {
    const auto n = ::write(fd, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    sound = n > 0;
    if (sound) at += static_cast<std::size_t>(n);
  }
  sound = sound && ::fsync(fd) == 0;
  const int e = errno;
  sound = ::close(fd) == 0 && sound;
  if (!sound || ::rename(temp.c_str(), path.c_str()) != 0) {
    const int re = sound ? errno : e;
    ::unlink(temp.c_str());
    return writeFailed(Code::Failed, path, errnoText(re));
  }
  // The rename itself reaches the disk with the folder.
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}
#endif

}  // namespace

SettingsWriteResult writeSettingsTo(const std::string& path, const Settings& settings) {
  if (path.empty())
    return {Code::NoPlace, "The settings file has no place: the user's folder cannot be told"};
  return writeFile(path, settingsText(settings));
}

SettingsWriteResult writeSettings(const Settings& settings) {
  return writeSettingsTo(settingsFilePath(), settings);
}

}  // namespace tw::platform
