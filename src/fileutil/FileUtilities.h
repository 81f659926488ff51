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

// The message box text that ErrorLog shows: "Error occured: <number>" and one line per
// non-empty description, module and function.
std::string BuildErrorMessage(const std::string& errNumber, const std::string& description,
                              const std::string& module, const std::string& function);

// One line of "ErrorLog.txt": #yyyy-mm-dd hh:mm:ss# then the quoted fields, comma
// separated, ended by CR LF. Quotes inside a field are doubled and line breaks become
// spaces, so one error is always one parsable line.
std::string BuildErrorLogLine(const FileTime& when, const std::vector<std::string>& fields);

class FileUtilities {
 public:
  // Needs the platform's files, dialogs, events, shell, environment and attributes.
  explicit FileUtilities(const platform::Platform& platform);

  // Whether overwrites and deletions go ahead without asking (the shell flag 16).
  bool NoConfirmation() const { return noConfirmation_ != 0; }
  void NoConfirmation(bool on) { noConfirmation_ = on ? platform::kShellNoConfirmation : 0; }

  // Copies the folder sPath into the folder DPath (created when missing). False when DPath
  // is the folder that already holds sPath. noConfirmation decides, for this call only,
  // whether existing items are replaced without asking.
  bool CopyDir(std::string sPath, std::string DPath, bool NoShow = false,
               bool noConfirmation = false);
  bool MoveDir(std::string sPath, std::string DPath, bool NoShow = false,
               bool noConfirmation = false);

  // Copies one file (or folder) to a file name or into an existing folder. False when both
  // paths name the same item. OnlyNewer copies only when the source is newer than the
  // target (a missing target counts as older) and then replaces it without asking.
  bool CopyFile(const std::string& SPathFile, const std::string& DPathFile, bool OnlyNewer = false,
                bool NoShow = false);
  bool MoveFile(const std::string& SPathFile, const std::string& DPathFile, bool OnlyNewer = false,
                bool NoShow = false);

  // One shell operation over `names` (plain file names, empty ones skipped) from
  // sourceFolder into targetFolder. A name that is not a plain name (a separator, "." or
  // "..") is refused and logged, so no entry can reach outside the two folders. True when
  // nothing was left to do.
  bool CopyMultiFiles(const std::string& sourceFolder, const std::string& targetFolder,
                      const std::vector<std::string>& names, bool OnlyNewer = false,
                      bool NoShow = false);
  bool MoveMultiFiles(const std::string& sourceFolder, const std::string& targetFolder,
                      const std::vector<std::string>& names, bool OnlyNewer = false,
                      bool NoShow = false);

  // Creates every missing level of the folder path; true when the folder exists at the end.
  bool CreateDir(const std::string& oPath);

  // Send to the trash without asking; true when the shell operation succeeded.
  bool DeleteDir(std::string sFileName, bool NoShow = false);
  bool DeleteFile(const std::string& sFileName, bool NoShow = false);
  bool DeleteMultiFiles(const std::vector<std::string>& vntFileName);

  // nullopt (or false) when the file cannot be read (or changed).
  std::optional<std::uint32_t> FileAttributesGet(const std::string& sFileName);
  bool FileAttributesSet(const std::string& sFileName, std::uint32_t Attributes);
  std::optional<FileTime> FileDateTimeGet(const std::string& sFileName);
  // Sets the last-modified time to DateTime (local time), or to now when none is given.
  bool FileDateTimeSet(const std::string& sFileName,
                       const std::optional<FileTime>& DateTime = std::nullopt);
  std::optional<std::int64_t> FileLenBytesGet(const std::string& sFileName);
  std::optional<float> FileLenKB(const std::string& sFileName);  // bytes / 1000

  bool FolderExists(const std::string& FolderName);

  // Renames within its folder; never replaces an existing item.
  bool RenameFile(const std::string& SPathFile, const std::string& DPathFile, bool NoShow = false);

  // Names of the files ("*.*") or the sub-folders of `folder`; empty (and logged) when
  // the folder cannot be listed.
  std::vector<std::string> RetFileList(const std::string& folder);
  std::vector<std::string> RetSubDirList(const std::string& folder);

  // The extension of the file name (after its last "."), in lower case; the whole name
  // in lower case when it has no ".".
  static std::string GetExtensionName(const std::string& FileName);
  static std::string RetOnlyFilename(const std::string& PathFileName);
  static std::string RetOnlyPath(const std::string& PathFileName, bool ReturnSlash = false);
  // Hosts without short names give the path unchanged.
  static std::string RetShortPathName(const std::string& sLongPathName);
  static std::string StripQuotes(const std::string& TextString);
  std::string RetTempPath(bool ReturnSlash = false);

  // The folder picker; "" when cancelled. There is no owner window.
  std::string VBGetDirectory(const void* OwnerForm, const std::string& szTitle,
                             bool ShowCreateNewFolder = false);
  // The open / save dialogs. strFilter is "Text (*.txt)|*.txt|All (*.*)|*.*"; FilterIndex
  // (from 1) is the pair shown first. On confirmation the full path and the bare file
  // name come back in PathFileName and FileName; on cancel both are left as they were.
  bool VBGetOpenFileName(std::string& PathFileName, std::string& FileName,
                         bool OverWritePrompt = false,
                         const std::string& strFilter = "All Files (*.*)|*.*", int FilterIndex = 1,
                         const std::string& InitDir = "", const std::string& DlgTitle = "",
                         const std::string& DefaultExt = "", const void* Owner_hWnd = nullptr,
                         std::uint32_t Flags = 0);
  // A name chosen without extension gets DefaultExt (or that of the chosen filter); when
  // that new name exists and OverWritePrompt is set, the user is asked first.
  bool VBGetSaveFileName(std::string& PathFileName, std::string& FileName,
                         bool OverWritePrompt = true,
                         const std::string& strFilter = "All Files (*.*)|*.*", int FilterIndex = 1,
                         const std::string& InitDir = "", const std::string& DlgTitle = "",
                         const std::string& DefaultExt = "", const void* Owner_hWnd = nullptr,
                         std::uint32_t Flags = 0);

 private:
  bool CopyMoveSingle(const std::string& source, const std::string& target, int function,
                      bool OnlyNewer, bool NoShow);
  bool CopyMoveMulti(std::string sourceFolder, std::string targetFolder,
                     const std::vector<std::string>& names, int function, bool OnlyNewer,
                     bool NoShow);
  bool CopyMoveDir(std::string sPath, std::string DPath, int function, bool NoShow,
                   bool noConfirmation);
  // Whether `source` is newer than `target`; nullopt (logged under `function`) when the
  // source's time cannot be read.
  std::optional<bool> SourceIsNewer(const std::string& source, const std::string& target,
                                    const char* function);
  bool ShellOperation(int function, std::vector<std::string> from, const std::string& to,
                      std::uint32_t flags);
  std::string FilterLookup(const std::string& filter, int index);
  bool FileDialog(bool save, std::string& PathFileName, std::string& FileName, bool OverWritePrompt,
                  const std::string& strFilter, int FilterIndex, const std::string& InitDir,
                  const std::string& DlgTitle, const std::string& DefaultExt);
  // Shows (when `show`) and logs one failure. The log goes to "ErrorLog.txt" in the
  // program folder, or in the user's data folder when the program folder is not writable.
  void ErrorLog(bool show, const std::string& errNumber, const std::string& description,
                const std::string& module, const std::string& function);
  bool AppendLogLine(const std::string& folder, const std::string& line);

  platform::Platform p_;
  std::uint32_t noConfirmation_ = 0;
};

}  // namespace tw::fileutil
