#include "workflows/BookSafety.h"

#include "platform/WindowsPath.h"

namespace tw::workflows {

std::string removeReplacedBook(platform::FileSystem& files, const std::string& source,
                               const std::optional<platform::FileIdentity>& read,
                               const std::string& written, std::string& removeError) {
  constexpr const char* kReplaced = "another program replaced it while it was being handled";
  if (platform::samePath(written, source)) return "it was written under its own name";
  if (!files.fileExists(written)) return "the file written cannot be found: " + written;
  if (!read || files.identity(source) != read) return kReplaced;
  std::string error;
  if (files.removeFileIf(source, *read, &error)) return {};
  if (files.identity(source) != read) return kReplaced;
  removeError = error.empty() ? "cannot be deleted" : error;
  return {};
}

WatchResult removeReappearedBook(platform::FileSystem& files, engine::CryptoEngine& engine,
                                 const std::string& userWab, const std::string& key1,
                                 const std::string& key2) {
  const auto book = files.identity(userWab);
  if (!book || !files.fileExists(userWab)) return WatchResult::NoBook;
  const std::string userQev = engine::StripExtension(userWab) + ".qev";
  if (!files.fileExists(userQev)) return WatchResult::NoProtectedCopy;
  const auto cut = userWab.find_last_of('\\');
  std::string lockError;
  bool busy = false;
  const auto lock = files.lockFolder(userWab.substr(0, cut + 1), 0, &lockError, &busy);
  if (!lock) return WatchResult::FolderBusy;
  engine::CheckResult check;
  if (!engine.checkFile(userQev, key1, key2, check)) return WatchResult::UnsoundCopy;
  std::string error;
  if (files.removeFileIf(userWab, *book, &error)) return WatchResult::Removed;
  return files.identity(userWab) != book ? WatchResult::Changed : WatchResult::RemoveFailed;
}

}  // namespace tw::workflows
