#pragma once
// The guard's first rule, in one place: a plain book is removed only when its bytes are
// safe in a protected file (its own, or a copy in the set-aside place), and only while
// the name still holds the file that was looked at. The run and the watch timer both
// remove books through here.

#include <optional>
#include <string>

#include "engine/CryptoEngine.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "workflows/SetAside.h"

namespace tw::workflows {

// Removes `source` after the engine wrote `written` from it. `read` is the identity
// `source` had before the engine read it. When the source rightly stays, fails with
// ChangedUnderUs (another file in its place, the file written gone) or Exists (the file
// written holds its name); any other code says why removing it failed.
platform::Status removeReplacedBook(platform::FileSystem& files, const std::string& source,
                                    const std::optional<platform::FileIdentity>& read,
                                    const std::string& written);

// Removes this program's own temporary files that a killed process left in `folder`
// (a half-written plain book among them), unless another TARNWARD program is at work there
// now: its lock is tried, not waited for (a lock this process holds counts as its own).
// Returns how many went.
int removeLeftovers(platform::FileSystem& files, const std::string& folder);

enum class WatchResult {
  NoBook,        // the plain book is not there
  Removed,       // USER.qev holds exactly its bytes (or it was empty): removed
  SetAside,      // its bytes were not in USER.qev: set aside as a protected copy, then removed
  NotSafe,       // no protected book lies in the folder: the book stays
  FolderBusy,    // another program is changing the folder: try again next time
  LockFailed,    // the folder's lock cannot be had for another reason (`why`): the book stays
  KeepFailed,    // it could not be set aside: the book stays (`why`)
  Changed,       // the name held another file by the time it was removed
  RemoveFailed,  // (`why`)
};

struct WatchOutcome {
  WatchResult result = WatchResult::NoBook;
  std::string setAsideAt;  // the copy, for SetAside
  std::string why;
};

// The watch timer's step, under the folder's lock (not waited for): while the folder holds
// a protected book, the plain book `userWab` goes. When `USER.qev` beside it does not hold
// exactly its bytes, the book is first set aside in `place`. Quiet: no progress is shown
// and no events are processed, so nothing can start meanwhile.
WatchOutcome removeReappearedBook(platform::FileSystem& files, SetAsidePlace& place,
                                  const std::string& userWab);

}  // namespace tw::workflows
