/*
 * Builds the product's web addresses from a checked host setting and finds the help document to
 * hand to the desktop's opener. openHelpFile looks in up to three folders: the current folder, the
 * program folder, and a share folder worked out from the program folder plus a relative path. In
 * each folder it tries the compiled help before its web-page form, and it opens the first file
 * that exists. The web functions refuse any host that validWebHost rejects, so an odd setting
 * opens nothing.
 */
#include "window/HelpLinks.h"

#include <cctype>

#include "names/WindowsPath.h"

#ifndef TARNWARD_HELP_FROM_PROGRAM
#define TARNWARD_HELP_FROM_PROGRAM "..\\share\\tarnward\\"
#endif

namespace tw::window {

namespace {

// The folder where an installed program's help page lies (share/tarnward beside bin/), in
// plain form; "" when it has none.
std::string installedHelpFolder(const std::string& programFolder) {
  const auto parsed =
      tw::platform::parseWindowsPath(programFolder + TARNWARD_HELP_FROM_PROGRAM, nullptr);
  // A combined path the parser rejects gives "", which openHelpFile skips.
  if (!parsed) return {};
  std::string folder = std::string(1, parsed->drive) + ":\\";
  for (const auto& part : parsed->parts) folder += part + "\\";
  return folder;
}

}  // namespace

bool validWebHost(const std::string& host) {
  // The limit of 253 characters counts the whole text, ":port" included.
  if (host.empty() || host.size() > 253) return false;
  std::size_t colon = host.find(':');
  // The name is everything before the first colon. A second colon lands in the port and fails its
  // digit check.
  const std::string name = host.substr(0, colon);
  if (name.empty() || name.front() == '.' || name.front() == '-' || name.back() == '.')
    return false;
  for (unsigned char c : name)
    if (!std::isalnum(c) && c != '-' && c != '.') return false;
  if (name.find("..") != std::string::npos) return false;
  if (colon != std::string::npos) {
    const std::string port = host.substr(colon + 1);
    // The port must be one to five digits.
    if (port.empty() || port.size() > 5) return false;
    for (unsigned char c : port)
      if (!std::isdigit(c)) return false;
  }
  return true;
}

std::string webAddress(const std::string& host, const std::string& page) {
  if (!validWebHost(host)) return {};
  return "https://" + host + page;
}

bool openHelpFile(tw::platform::Opener& opener, const tw::platform::FileSystem* files) {
  if (!files) return opener.openFile(opener.currentFolder() + kHelpFileName);
  for (const std::string& folder : {opener.currentFolder(), opener.programFolder(),
                                    installedHelpFolder(opener.programFolder())}) {
    // Skipping an empty folder keeps the bare file name from being tried against whatever folder
    // the opener resolves it in.
    if (folder.empty()) continue;
    for (const char* name : {kHelpFileName, kHelpPageName}) {
      const std::string path = folder + name;
      // The first file found decides the result: if the opener refuses it, no later candidate is
      // tried.
      if (files->fileExists(path)) return opener.openFile(path);
    }
  }
  return false;
}

bool openWebPage(tw::platform::Opener& opener, const std::string& host) {
  const std::string url = webAddress(host, kProductPage);
  // An invalid host yields an empty address, and the opener is never called.
  return !url.empty() && opener.openUrl(url);
}

bool openOnlineHelp(tw::platform::Opener& opener, const std::string& host) {
  const std::string url = webAddress(host, kOnlineHelpPage);
  return !url.empty() && opener.openUrl(url);
}

}  // namespace tw::window
