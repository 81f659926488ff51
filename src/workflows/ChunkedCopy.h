#pragma once
// The chunked copy that backup and restore share, and the folder picker.

#include <cstddef>
#include <string>

#include "platform/Error.h"
#include "platform/Platform.h"

namespace tw::workflows {

// The progress bar as the copy drives it: a picture `width()` wide whose white cover
// starts at `setFrameLeft(x)`; 0 covers the bar, width() shows it whole.
class ProgressBar {
 public:
  virtual ~ProgressBar() = default;
  virtual float width() const = 0;
  virtual void setFrameLeft(float left) = 0;
};

inline constexpr std::size_t kCopyChunk = 20000;
inline constexpr double kChunkPause = 0.04;
inline constexpr double kEndPause = 0.1;

inline constexpr const char* kCopyFailedTitle = "BACKUP failed";
inline constexpr const char* kCopyFailedText =
    "Please make sure the destination disk has enough\r\nspace and is not WRITE-PROTECTED.";

// Copies `source` over `target` (Windows-form paths) in chunks, moving `bar` and pausing
// through `p.events` after each chunk (no pauses when `p.events` is null). The copy goes
// to a temporary file beside the target and replaces it only once complete, so a failure
// leaves the old target as it was. On failure the "BACKUP failed" message is shown and
// the error says why; the bar always ends covered.
platform::Status copyWithProgress(const platform::Platform& p, ProgressBar& bar,
                                  const std::string& source, const std::string& target);

// The folder picker; `title` defaults to "Directory". The chosen folder in Windows form,
// trimmed of spaces, or "" when the user cancelled.
std::string askFolder(platform::Dialogs& dialogs, const std::string& title);

}  // namespace tw::workflows
