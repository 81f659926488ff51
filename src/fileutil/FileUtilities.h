#pragma once
// File and folder operations with the shell's semantics (confirmations, progress window,
// trash), the open/save/folder dialogs, and an error log. Every path is a Windows-form
// string; files are reached only through the platform layer.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace tw::fileutil {

using platform::FileTime;

// The message box text that logError shows: "Error occured: <number>" and one line per
// non-empty description, module and function.
std::string buildErrorMessage(const std::string& errNumber, const std::string& description,
                              const std::string& module, const std::string& function);

// One line of "ErrorLog.txt": #yyyy-mm-dd hh:mm:ss# then the quoted fields, comma
// separated, ended by CR LF. Quotes inside a field are doubled and line breaks become
// spaces, so one error is always one parsable line.
std::string buildErrorLogLine(const FileTime& when, const std::vector<std::string>& fields);

class FileUtilities {
 public:
  // Needs the platform's files, dialogs, events, shell, environment and attributes.
  explicit FileUtilities(const platform::Platform& platform);

  // Whether overwrites and deletions go ahead without asking (the shell flag 16).
  bool noConfirmation() const { return noConfirmation_ != 0; }
  void setNoConfirmation(bool on) { noConfirmation_ = on ? platform::kShellNoConfirmation : 0; }

  // Copies the folder `source` into the folder `target` (created when missing). False when
  // `target` is the folder that already holds `source`. `replaceWithoutAsking` decides, for this
  // call only, whether existing items are replaced without asking.
  bool copyFolder(std::string source, std::string target, bool silent = false,
                  bool replaceWithoutAsking = false);
  bool moveFolder(std::string source, std::string target, bool silent = false,
                  bool replaceWithoutAsking = false);

  // Copies one file (or folder) to a file name or into an existing folder. False when both
  // paths name the same item. `onlyNewer` copies only when the source is newer than the
  // target (a missing target counts as older) and then replaces it without asking.
  bool copyFile(const std::string& source, const std::string& target, bool onlyNewer = false,
                bool silent = false);
  bool moveFile(const std::string& source, const std::string& target, bool onlyNewer = false,
                bool silent = false);

  // One shell operation over `names` (plain file names, empty ones skipped) from
  // sourceFolder into targetFolder. A name that is not a plain name (a separator, "." or
  // "..") is refused and logged, so no entry can reach outside the two folders. True when
  // nothing was left to do.
  bool copyFiles(const std::string& sourceFolder, const std::string& targetFolder,
                 const std::vector<std::string>& names, bool onlyNewer = false,
                 bool silent = false);
  bool moveFiles(const std::string& sourceFolder, const std::string& targetFolder,
                 const std::vector<std::string>& names, bool onlyNewer = false,
                 bool silent = false);

  // Creates every missing level of the folder path; true when the folder exists at the end.
  bool createFolder(const std::string& folder);

  // Send to the trash without asking; true when the shell operation succeeded.
  bool deleteFolder(std::string path, bool silent = false);
  bool deleteFile(const std::string& path, bool silent = false);
  bool deleteFiles(const std::vector<std::string>& paths);

  // nullopt (or false) when the file cannot be read (or changed).
  std::optional<std::uint32_t> fileAttributes(const std::string& path);
  bool setFileAttributes(const std::string& path, std::uint32_t attributes);
  std::optional<FileTime> fileTime(const std::string& path);
  // Sets the last-modified time to `when` (local time), or to now when none is given.
  bool setFileTime(const std::string& path, const std::optional<FileTime>& when = std::nullopt);
  std::optional<std::int64_t> fileLength(const std::string& path);
  std::optional<float> fileLengthKb(const std::string& path);  // bytes / 1000

  bool folderExists(const std::string& folder);

  // Renames within its folder; never replaces an existing item.
  bool renameFile(const std::string& source, const std::string& target, bool silent = false);

  // Names of the files ("*.*") or the sub-folders of `folder`; empty (and logged) when
  // the folder cannot be listed.
  std::vector<std::string> fileNames(const std::string& folder);
  std::vector<std::string> subFolderNames(const std::string& folder);

  // The extension of the file name (after its last "."), in lower case; the whole name
  // in lower case when it has no ".".
  static std::string extensionName(const std::string& fullPath);
  static std::string fileNameOnly(const std::string& fullPath);
  static std::string folderOnly(const std::string& fullPath, bool trailingSlash = false);
  // Hosts without short names give the path unchanged.
  static std::string shortPathName(const std::string& longPath);
  static std::string stripQuotes(const std::string& text);
  std::string tempFolder(bool trailingSlash = false);

  // The folder picker; "" when cancelled. There is no owner window.
  std::string pickFolder(const void* owner, const std::string& title,
                         bool showNewFolderButton = false);
  // The open / save dialogs. `filters` is "Text (*.txt)|*.txt|All (*.*)|*.*"; `filterIndex`
  // (from 1) is the pair shown first. On confirmation the full path and the bare file
  // name come back in `chosenPath` and `chosenName`; on cancel both are left as they were.
  bool askOpenFileName(std::string& chosenPath, std::string& chosenName,
                       bool askBeforeReplacing = false,
                       const std::string& filters = "All Files (*.*)|*.*", int filterIndex = 1,
                       const std::string& initialFolder = "", const std::string& title = "",
                       const std::string& defaultExtension = "", const void* owner = nullptr,
                       std::uint32_t flags = 0);
  // A name chosen without extension gets `defaultExtension` (or that of the chosen filter); when
  // that new name exists and `askBeforeReplacing` is set, the user is asked first.
  bool askSaveFileName(std::string& chosenPath, std::string& chosenName,
                       bool askBeforeReplacing = true,
                       const std::string& filters = "All Files (*.*)|*.*", int filterIndex = 1,
                       const std::string& initialFolder = "", const std::string& title = "",
                       const std::string& defaultExtension = "", const void* owner = nullptr,
                       std::uint32_t flags = 0);

 private:
  bool copyOrMoveOne(const std::string& source, const std::string& target, int function,
                     bool onlyNewer, bool silent);
  bool copyOrMoveMany(std::string sourceFolder, std::string targetFolder,
                      const std::vector<std::string>& names, int function, bool onlyNewer,
                      bool silent);
  bool copyOrMoveFolder(std::string source, std::string target, int function, bool silent,
                        bool replaceWithoutAsking);
  // Whether `source` is newer than `target`; nullopt (logged under `function`) when the
  // source's time cannot be read.
  std::optional<bool> sourceIsNewer(const std::string& source, const std::string& target,
                                    const char* function);
  bool shellOperation(int function, std::vector<std::string> from, const std::string& to,
                      std::uint32_t flags);
  std::string filterPattern(const std::string& filter, int index);
  bool fileDialog(bool save, std::string& chosenPath, std::string& chosenName,
                  bool askBeforeReplacing, const std::string& filters, int filterIndex,
                  const std::string& initialFolder, const std::string& title,
                  const std::string& defaultExtension);
  // The failures it logs, under the numbers and texts of the run-time errors they stand
  // for (not the engine's: these come from files and folders, not from protected files).
  enum class Failure { kSubscriptOutOfRange, kBadFileName, kFileNotFound, kFileAccess, kNoPath };
  // Shows (when `show`) and logs one failure, its text followed by `detail`. The log goes
  // to "ErrorLog.txt" in the program folder, or in the user's data folder when the program
  // folder is not writable.
  void logError(bool show, Failure failure, const std::string& detail, const std::string& module,
                const std::string& function);
  bool appendLogLine(const std::string& folder, const std::string& line);

  platform::Platform p_;
  std::uint32_t noConfirmation_ = 0;
};

}  // namespace tw::fileutil
