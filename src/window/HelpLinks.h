#pragma once
// The help file and the two pages of the product's web site, handed to the desktop's
// opener. Nothing is shown when the desktop cannot open them.

#include <string>

#include "platform/FileSystem.h"
#include "platform/Opener.h"

namespace tw::window {

inline constexpr const char* kHelpFileName = "TARNHELP.CHM";
// The same help as a web page, the form this program ships on desktops without a
// compiled-help viewer.
inline constexpr const char* kHelpPageName = "TARNHELP.html";
inline constexpr const char* kProductPage = "/pemvoris/index.html";
inline constexpr const char* kOnlineHelpPage = "/hlpbg1.htm";

// True for a plain host name (letters, digits, '-', '.', an optional ":port"), so that
// the setting cannot turn the address into something else.
bool validWebHost(const std::string& host);
// "https://" + host + page, or "" when the host is not valid.
std::string webAddress(const std::string& host, const std::string& page);

// helpLink: the help from the current folder ("TARNHELP.CHM", else "TARNHELP.html"),
// else from the program's folder, else from where it is installed beside the program
// (share/tarnward). `files` may be null: then the compiled help in the
// current folder is handed over unchecked. Returns whether the desktop took a document.
bool openHelpFile(tw::platform::Opener& opener, const tw::platform::FileSystem* files);
// openWebPage (updatesLink) and onlineHelpButton.
bool openWebPage(tw::platform::Opener& opener, const std::string& host);
bool openOnlineHelp(tw::platform::Opener& opener, const std::string& host);

}  // namespace tw::window
