/*
 * Works out where a Windows user's address books lie and whether protected copies are there.
 * refreshState takes the user name and drive from SystemInfo, then builds the folder with
 * addressBookFolder. It lists *.qev files through the state's lister and sets the protection
 * state. When listing fails, it sets a message from folderProblem instead.
 */
#include "discovery/Discovery.h"
#include "names/Strings.h"
#include "names/WindowsPath.h"

namespace tw::discovery {
namespace {

// The first `n` characters of UTF-8 text (a character is never cut in two).
std::string firstChars(const std::string& s, std::size_t n) {
  std::size_t i = 0;
  // Each step takes a lead byte and then its continuation bytes (10xxxxxx), so n counts
  // characters, not bytes.
  for (std::size_t count = 0; i < s.size() && count < n; ++count) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  }
  return s.substr(0, i);
}

using platform::trimmed;

std::string folderProblem(const platform::FileSystem& files, const DiscoveryState& s) {
  const std::string& folder = s.bookLister.folder;
  // The checks go from the earliest missing fact to the folder itself, so the message names the
  // first cause; the last message reports the lister's own error.
  if (s.userName.empty())
    return "The Windows user name could not be found, so the address-book folder is unknown.";
  if (trimmed(s.windowsDrive).empty())
    return "The Windows folder could not be found, so the drive of the address books is unknown.";
  const auto host = files.toHost(folder);
  if (!host) return "The address-book folder " + folder + " cannot be used: " + host.text() + ".";
  if (!files.folderExists(folder) && !files.fileExists(folder))
    return "There is no address-book folder for user \"" + s.userName + "\": " + folder +
           " does not exist (on this machine: " + *host +
           "). Outlook Express creates it when the user first opens it.";
  return "The address-book folder " + folder + " (on this machine: " + *host +
         ") cannot be read: " + s.bookLister.error() + ".";
}

}  // namespace

std::string addressBookFolder(const std::string& windowsDrive, const std::string& user) {
  return trimmed(windowsDrive) + "Documents and Settings\\" + user +
         "\\Application Data\\Microsoft\\Address Book\\";
}

void refreshState(sysinfo::SystemInfo& system, const platform::FileSystem& files,
                  DiscoveryState& s) {
  // Reset first so that a failed refresh never keeps Safe from an earlier call.
  s.protection = ProtectionState::Unsafe;
  s.userName = system.userName();
  // The drive is the first three characters of the Windows folder. "C:\WINDOWS\" gives "C:\", and
  // the folder becomes "C:\Documents and Settings\U\Application Data\Microsoft\Address Book\".
  s.windowsDrive = firstChars(system.windowsFolder(), 3);
  const std::string folder = addressBookFolder(s.windowsDrive, s.userName);
  s.userWabPath = folder + s.userName + ".wab";
  s.userCaption = "User:  " + s.userName;
  s.bookLister.setFileSystem(&files);
  s.bookLister.folder = folder;
  s.bookLister.pattern = "*.qev";
  s.problem.clear();
  // Without a user name the path would name "Documents and Settings\Application Data\...",
  // somebody else's folder: it is not listed at all.
  bool listed = false;
  if (s.userName.empty())
    s.bookLister.clear();
  else
    listed = s.bookLister.refresh();
  if (!listed) {
    s.problem = folderProblem(files, s);
    return;
  }
  // Safe needs a successful listing with at least one *.qev file; an empty folder stays Unsafe
  // with no problem text.
  if (s.bookLister.count() >= 1) s.protection = ProtectionState::Safe;
}

void withTrailingBackslash(const std::string& indata, std::string& outdata) {
  outdata = platform::withTrailingBackslash(indata);
}

std::string withTrailingBackslash(const std::string& indata) {
  return platform::withTrailingBackslash(indata);
}

}  // namespace tw::discovery
