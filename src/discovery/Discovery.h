#pragma once
// Who the user is, where that user's address books lie, and whether they are protected
// (SAFE: at least one ".qev" file in the folder) or plain (UNSAFE).

#include <string>

#include "discovery/FileLister.h"
#include "platform/FileSystem.h"
#include "sysinfo/SystemInfo.h"

namespace tw::discovery {

// SAFE: the folder holds at least one protected book; UNSAFE: it holds none, or it
// cannot be examined.
enum class ProtectionState { Unsafe = 0, Safe = 1 };

// What discovery leaves for the rest of the program (the main window holds it).
struct DiscoveryState {
  std::string userName;      // the Windows user name
  std::string windowsDrive;  // drive root: the first three characters of the Windows folder
  ProtectionState protection = ProtectionState::Unsafe;
  std::string userWabPath;  // address-book folder + userName + ".wab"
  std::string userCaption;  // "User:  " + userName
  FileLister bookLister;    // Path = the address-book folder, Pattern = "*.qev", refreshed
  // Why the address-book folder could not be examined, in words for the user; "" when
  // it was listed. The state is UNSAFE whenever this is set.
  std::string problem;

  bool safe() const { return protection == ProtectionState::Safe; }
  const std::string& addressBookFolder() const { return bookLister.folder; }
};

// The address-book folder of `user` on the drive root `windowsDrive` (blanks around the root
// are dropped); it always ends with a backslash.
std::string addressBookFolder(const std::string& windowsDrive, const std::string& user);

// Recomputes every field of `state` from the system and the files present.
void refreshState(sysinfo::SystemInfo& system, const platform::FileSystem& files,
                  DiscoveryState& state);

// `outdata` = `indata`, with "\" appended unless it ends in "\" or "/" ("" gives "\").
void withTrailingBackslash(const std::string& indata, std::string& outdata);
std::string withTrailingBackslash(const std::string& indata);

}  // namespace tw::discovery
