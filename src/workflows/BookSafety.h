#pragma once
// The guard's first rule, in one place: a plain book is removed only when its protected
// file is on disk and reads back sound, and only while the name still holds the file that
// was looked at. The run and the watch timer both remove books through here.

#include <optional>
#include <string>

#include "engine/CryptoEngine.h"
#include "platform/FileSystem.h"

namespace tw::workflows {

// Removes `source` after the engine wrote `written` from it. `read` is the identity
// `source` had before the engine read it. Returns "" when removed; otherwise why the
// source stays (`removeError` is set instead when the removal itself failed).
std::string removeReplacedBook(platform::FileSystem& files, const std::string& source,
                               const std::optional<platform::FileIdentity>& read,
                               const std::string& written, std::string& removeError);

enum class WatchResult {
  NoBook,  // the plain book is not there
  Removed,
  NoProtectedCopy,  // its protected file is not on disk: the book stays
  UnsoundCopy,      // its protected file does not read back sound: the book stays
  FolderBusy,       // another program is changing the folder: try again next time
  Changed,          // the name held another file by the time it was removed
  RemoveFailed,
};

// The watch timer's step: removes the plain book `userWab` when `USER.qev` beside it is
// on disk and checks sound with the pass phrases, under the folder's lock (not waited for).
WatchResult removeReappearedBook(platform::FileSystem& files, engine::CryptoEngine& engine,
                                 const std::string& userWab, const std::string& key1,
                                 const std::string& key2);

}  // namespace tw::workflows
