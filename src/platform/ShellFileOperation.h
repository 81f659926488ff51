#pragma once
// The shell's file operation: move, copy, delete or rename a list of files and folders
// with the shell's confirmations, progress window and recycle bin (on Linux: the
// freedesktop trash). Paths are Windows-form strings and are taken literally: no
// wildcard expansion, no command line, so a name can never widen what an operation acts on.

#include <cstdint>
#include <string>
#include <vector>

namespace tw::platform {

enum ShellFunction : int { kShellMove = 1, kShellCopy = 2, kShellDelete = 3, kShellRename = 4 };

inline constexpr std::uint32_t kShellSilent = 4;           // no progress window
inline constexpr std::uint32_t kShellNoConfirmation = 16;  // overwrite and delete without asking
inline constexpr std::uint32_t kShellAllowUndo = 64;       // deleted items go to the trash
inline constexpr std::uint32_t kShellNoErrorUi = 1024;     // failures only in the result, no box

// Results; 0 is success. The values are those a Windows back end gets from the shell.
enum ShellResult : int {
  kShellOk = 0,
  kShellNotFound = 2,                // a source does not exist
  kShellAccessDenied = 5,            // reading, writing or removing failed
  kShellSameFile = 0x71,             // source and target are the same item
  kShellManySourcesOneFile = 0x72,   // several sources onto one target that is not a folder
  kShellDifferentFolder = 0x73,      // rename into another folder
  kShellDestinationInSource = 0x76,  // a folder copied or moved into itself
  kShellInvalidRequest = 0x7C,       // empty list, unusable path or unknown function
  kShellAlreadyExists = 0xB7,        // rename onto an existing name
  kShellCancelled = 1223,            // the user declined or cancelled; nothing more was done
};

struct ShellFileRequest {
  int function = kShellCopy;
  // Items to act on. Copy and move: a target that is an existing folder receives the
  // items; otherwise the one source takes the target's name. Delete: `to` is unused.
  // Rename: one source, `to` holds its new path in the same folder.
  std::vector<std::string> from;
  std::string to;
  std::uint32_t flags = 0;
  std::string progressTitle;  // caption of the progress window; empty for the default
};

struct ShellFileResult {
  int code = kShellOk;
  bool anyAborted = false;  // the user declined an overwrite or deletion, or cancelled
  std::string error;        // what went wrong, for the error box and logs
};

class ShellFileOperation {
 public:
  virtual ~ShellFileOperation() = default;
  virtual ShellFileResult run(const ShellFileRequest& request) = 0;
};

}  // namespace tw::platform
