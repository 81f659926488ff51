/*
 * Removes plain books and leftovers only under checks made against the disk. After an engine write
 * the source goes only while it is still the file that was read. The watch step takes the folder's
 * lock without waiting, requires a protected book on disk, and sets the book aside when USER.qev
 * lacks its bytes. In every path the book is removed by the identity it had when it was looked at,
 * so a file that took the name meanwhile stays.
 */
#include "workflows/BookSafety.h"

#include "names/WindowsPath.h"

namespace tw::workflows {

platform::Status removeReplacedBook(platform::FileSystem& files, const std::string& source,
                                    const std::optional<platform::FileIdentity>& read,
                                    const std::string& written) {
  using platform::ErrorCode;
  using platform::makeError;
  const platform::Error replaced = makeError(
      ErrorCode::ChangedUnderUs, "another program replaced it while it was being handled");
  // Checked first: when both are one path, removing the source would delete what was just written.
  if (platform::samePath(written, source))
    return makeError(ErrorCode::Exists, "it was written under its own name");
  if (!files.fileExists(written))
    return makeError(ErrorCode::ChangedUnderUs, "the file written cannot be found: " + written);
  // No identity recorded, or a different one now, means the file under `source` is not the one the
  // engine read.
  if (!read || files.identity(source) != read) return replaced;
  const platform::Status removed = files.removeFileIf(source, *read);
  if (removed) return {};
  // The file changed or vanished between the check and the removal, so it is reported as replaced.
  if (removed.is(ErrorCode::ChangedUnderUs) || removed.is(ErrorCode::NotFound)) return replaced;
  // Exists would read as "kept on purpose" to the caller; a failed removal is never that.
  return makeError(removed.is(ErrorCode::Exists) ? ErrorCode::Other : removed.code(),
                   removed.text().empty() ? "cannot be deleted" : removed.text());
}

int removeLeftovers(platform::FileSystem& files, const std::string& folder) {
  // A wait of 0 tries the lock once; when another holder has it, nothing is removed and 0 is
  // returned.
  const auto lock = files.lockFolder(folder, 0);
  return lock ? files.removeStaleTemporaries(folder) : 0;
}

WatchOutcome removeReappearedBook(platform::FileSystem& files, SetAsidePlace& place,
                                  const std::string& userWab) {
  WatchOutcome out;
  const auto book = files.identity(userWab);
  if (!book || !files.fileExists(userWab)) return out;
  // The folder keeps its trailing backslash: C:\A\USER.wab gives C:\A\; a path with no backslash
  // gives "" because npos + 1 wraps to 0.
  const std::string folder = userWab.substr(0, userWab.find_last_of('\\') + 1);
  const auto lock = files.lockFolder(folder, 0);
  if (!lock) {
    out.result =
        lock.is(platform::ErrorCode::Busy) ? WatchResult::FolderBusy : WatchResult::LockFailed;
    out.why = lock.text();
    return out;
  }
  // The disk decides, not what the window last showed.
  const auto protectedBooks = files.listFiles(folder, "*.qev");
  if (!protectedBooks || protectedBooks->empty()) {
    out.result = WatchResult::NotSafe;
    return out;
  }
  const std::string userQev = engine::withoutExtension(userWab) + ".qev";
  // An empty book has nothing to lose: a 0-byte USER.wab is removed with no set-aside copy.
  // Otherwise USER.qev must compare Same.
  const bool safeInItsOwn =
      book->size == 0 || (files.fileExists(userQev) &&
                          place.compare(userQev, userWab).comparison == engine::Comparison::Same);
  if (!safeInItsOwn) {
    const platform::Result<SetAsideCopy> kept = place.keep(userWab, *book);
    if (!kept) {
      out.result = WatchResult::KeepFailed;
      out.why = kept.text();
      return out;
    }
    out.setAsideAt = kept->path;
  }
  // Removal is tied to the identity read at the start, so the set-aside copy and the removal
  // concern the same file.
  const platform::Status removed = files.removeFileIf(userWab, *book);
  if (removed) {
    out.result = out.setAsideAt.empty() ? WatchResult::Removed : WatchResult::SetAside;
    return out;
  }
  const bool changed =
      removed.is(platform::ErrorCode::ChangedUnderUs) || removed.is(platform::ErrorCode::NotFound);
  out.result = changed ? WatchResult::Changed : WatchResult::RemoveFailed;
  out.why = removed.text();
  return out;
}

}  // namespace tw::workflows
