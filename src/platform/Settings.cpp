#include "platform/Settings.h"
#include "platform/Strings.h"
#include "platform/UserFolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
// No FIFOs to guard against here; files are read as bytes.
#define O_NONBLOCK 0
#define O_CLOEXEC (O_BINARY | O_NOINHERIT)
#endif

#include <cerrno>
#include <cstdlib>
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
bool parse(const std::string& text, Settings& s, std::string& why) {
  std::string section;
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
    if (!section.empty() && section != "General") continue;
    const std::string name = trim(line.substr(0, eq));
    const std::string value = unquote(trim(line.substr(eq + 1)));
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

}  // namespace tw::platform
