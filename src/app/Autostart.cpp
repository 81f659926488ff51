#include "app/Autostart.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "app/DesktopEntry.h"
#include "names/DriveMap.h"
#include "platform/linux/LinuxFileSystem.h"
#include "platform/linux/PosixProgramEnvironment.h"

namespace tw::app {
namespace {

// Every host path has a Windows form on drive Z:.
platform::LinuxFileSystem hostFiles() {
  platform::DriveMap drives;
  drives.map('Z', "/");
  return platform::LinuxFileSystem(drives);
}

// A desktop entry's Exec value for one program file: quoted when it holds characters
// that the entry's rules would otherwise split or expand.
std::string execValue(const std::string& program) {
  if (program.find_first_of(" \t\"'\\`$%;&|<>()*?#~=") == std::string::npos) return program;
  std::string out = "\"";
  // Inside quotes a quote, backtick, dollar or backslash takes a backslash, which the
  // string rules of the entry double.
  for (char c : program) {
    if (c == '\\')
      out += "\\\\\\\\";
    else if (c == '"' || c == '`' || c == '$')
      out += std::string("\\\\") + c;
    else if (c == '%')
      out += "%%";
    else
      out += c;
  }
  return out + "\"";
}

std::string withExec(const std::string& entry, const std::string& exec) {
  std::string out;
  std::size_t start = 0;
  while (start < entry.size()) {
    auto end = entry.find('\n', start);
    if (end == std::string::npos) end = entry.size();
    const std::string line = entry.substr(start, end - start);
    out += line.compare(0, 5, "Exec=") == 0 ? "Exec=" + exec : line;
    out += '\n';
    start = end + 1;
  }
  return out;
}

}  // namespace

std::string autostartEntryPath() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  if (xdg && *xdg == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && *home ? home : "/") + "/.config";
  }
  return base + "/autostart/tarnward.desktop";
}

std::string autostartEntryFor(const std::string& programFolder) {
  auto files = hostFiles();
  const std::string installed = files.toWindows(programFolder + "/" + kDesktopEntryFromProgram);
  if (files.fileExists(installed)) {
    if (const auto bytes = files.readWhole(installed))
      return std::string(bytes->begin(), bytes->end());
  }
  return withExec(kDesktopEntry, execValue(programFolder + "/tarnward"));
}

AutostartChange setAutostart(bool on, std::string* error) {
  const std::string host = autostartEntryPath();
  if (!on) {
    // One unlink, no look first: what it finds decides the answer, even when another
    // process changes the folder meanwhile. A folder of that name is refused (EISDIR).
    if (::unlink(host.c_str()) == 0) return AutostartChange::Removed;
    if (errno == ENOENT || errno == ENOTDIR) return AutostartChange::NoEntry;
    if (error) *error = std::generic_category().message(errno);
    return AutostartChange::Failed;
  }
  auto files = hostFiles();
  platform::PosixProgramEnvironment environment(files);
  const auto programFolder = files.toHost(environment.programFolder());
  if (!programFolder) {
    if (error) *error = programFolder.text();
    return AutostartChange::Failed;
  }
  const std::string text = autostartEntryFor(*programFolder);
  const std::string folder = files.toWindows(host.substr(0, host.rfind('/')));
  platform::Status written = files.createFolder(folder);
  if (written) written = files.writeWhole(files.toWindows(host), text.data(), text.size());
  if (!written && error) *error = written.text();
  return written ? AutostartChange::Written : AutostartChange::Failed;
}

}  // namespace tw::app
