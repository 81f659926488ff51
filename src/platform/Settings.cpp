#include "platform/Settings.h"

#include <cstdlib>
#include <fstream>

namespace tw::platform {

namespace {

std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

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

}  // namespace

std::string SettingsPath() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  if (xdg && *xdg == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home ? home : "") + "/.config";
  }
  return base + "/tarnward/tarnward.conf";
}

Settings LoadSettingsFrom(const std::string& path, std::string* error) {
  Settings s;
  std::ifstream in(path);
  if (!in) {
    if (error) *error = "cannot read " + path;
    return s;
  }
  std::string line, section;
  while (std::getline(in, line)) {
    line = trim(line);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
      continue;
    }
    if (!section.empty() && section != "General") continue;
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string name = trim(line.substr(0, eq));
    const std::string value = unquote(trim(line.substr(eq + 1)));
    if (name == "key1") s.key1 = value;
    else if (name == "key2") s.key2 = value;
    else if (name == "webHost") s.webHost = value;
  }
  return s;
}

Settings LoadSettings() { return LoadSettingsFrom(SettingsPath()); }

}  // namespace tw::platform
