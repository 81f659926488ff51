#pragma once
// The user's own private files: the settings file holds the key to the user's books, so it
// is read only when no one else could have written or swapped it, and written whole into a
// private file beside it that is then renamed over it.

#include <cstddef>
#include <memory>
#include <string>

#include "platform/Error.h"

namespace tw::platform {

// The folder that the system's account database gives the user running the program: the
// home folder on Linux, the roaming application-data folder on Windows; "" when it cannot be
// told. As the system says it: the caller checks that it is a full path.
std::string accountFolder();

// The file's bytes, at most `limit` + 1 of them (more than `limit` means the file is too
// large). NotFound only when the file is truly absent; a FIFO or device is refused without
// being opened for long. On Linux, Denied when the file or its folder is a link, another
// user's or open to others, the text saying how to make it private (as ssh treats keys).
Result<std::string> readPrivateFile(const std::string& path, std::size_t limit);

// Writes `text` whole to `path`: a private temporary file beside it (0600), flushed, then
// renamed over it; the folder is made (0700) when missing. NotFound when the folder cannot
// be made or reached; Denied when the folder is a link or another user's, or the file a
// link; Other for any other failure.
Status writePrivateFile(const std::string& path, const std::string& text);

// Held while one program reads, changes and writes a private file, so that two writers
// cannot undo each other's change; released when destroyed. The lock is a file beside it
// (`path` + ".lock"). Busy when another holder keeps it for `waitSeconds`.
class PrivateFileLock {
 public:
  virtual ~PrivateFileLock() = default;
};
Result<std::unique_ptr<PrivateFileLock>> lockPrivateFile(const std::string& path,
                                                         double waitSeconds);

}  // namespace tw::platform
