#include "fileutil/FileUtilities.h"

#include <cctype>
#include <cstdio>
#include <ctime>
#include <utility>

namespace tw::fileutil {

namespace {

constexpr const char* kModule = "FileUtilities";

char lowerAscii(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

std::string toLower(std::string s) {
  for (char& c : s) c = lowerAscii(c);
  return s;
}

bool equalsNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  return true;
}

bool endsWithSlash(const std::string& s) {
  return !s.empty() && (s.back() == '\\' || s.back() == '/');
}

std::string withSlash(std::string s) {
  if (!endsWithSlash(s)) s += '\\';
  return s;
}

std::string withoutOneSlash(std::string s) {
  if (!s.empty() && s.back() == '\\') s.pop_back();
  return s;
}

std::string trimSpaces(const std::string& s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// A name that, put behind a folder, still names an entry of that folder.
bool isPlainName(const std::string& name) {
  if (name == "." || name == "..") return false;
  for (char c : name)
    if (c == '\\' || c == '/' || c == '\0') return false;
  return true;
}

FileTime nowLocal() { return platform::localFileTime(std::time(nullptr)); }

std::string withDetail(const std::string& text, const std::string& detail) {
  return detail.empty() ? text : text + ": " + detail;
}

}  // namespace

std::string BuildErrorMessage(const std::string& errNumber, const std::string& description,
                              const std::string& module, const std::string& function) {
  std::string msg = "Error occured: " + errNumber + "\r\n";
  if (!description.empty()) msg += "Description: " + description + "\r\n";
  if (!module.empty()) msg += "Module: " + module + "\r\n";
  if (!function.empty()) msg += "Function: " + function;
  return msg;
}

std::string BuildErrorLogLine(const FileTime& when, const std::vector<std::string>& fields) {
  char stamp[40];
  std::snprintf(stamp, sizeof stamp, "#%04d-%02d-%02d %02d:%02d:%02d#", when.year, when.month,
                when.day, when.hour, when.minute, when.second);
  std::string line = stamp;
  for (const std::string& field : fields) {
    line += ",\"";
    for (char c : field) {
      if (c == '"')
        line += "\"\"";
      else if (c == '\r' || c == '\n')
        line += ' ';
      else
        line += c;
    }
    line += '"';
  }
  line += "\r\n";
  return line;
}

FileUtilities::FileUtilities(const platform::Platform& platform) : p_(platform) {}

// ---- copy and move ------------------------------------------------------------------

bool FileUtilities::CopyDir(std::string sPath, std::string DPath, bool NoShow,
                            bool noConfirmation) {
  return CopyMoveDir(std::move(sPath), std::move(DPath), platform::kShellCopy, NoShow,
                     noConfirmation);
}

bool FileUtilities::MoveDir(std::string sPath, std::string DPath, bool NoShow,
                            bool noConfirmation) {
  return CopyMoveDir(std::move(sPath), std::move(DPath), platform::kShellMove, NoShow,
                     noConfirmation);
}

bool FileUtilities::CopyMoveDir(std::string sPath, std::string DPath, int function, bool NoShow,
                                bool noConfirmation) {
  sPath = withoutOneSlash(std::move(sPath));
  DPath = withoutOneSlash(std::move(DPath));
  // Without the target folder the shell would give the copy DPath's name instead.
  if (!CreateDir(DPath)) return false;
  if (equalsNoCase(DPath, RetOnlyPath(sPath))) return false;
  const std::uint32_t saved = noConfirmation_;
  noConfirmation_ = noConfirmation ? platform::kShellNoConfirmation : 0;
  const bool ok = CopyMoveSingle(sPath, DPath, function, false, NoShow);
  noConfirmation_ = saved;
  return ok;
}

bool FileUtilities::CopyFile(const std::string& SPathFile, const std::string& DPathFile,
                             bool OnlyNewer, bool NoShow) {
  if (equalsNoCase(SPathFile, DPathFile)) return false;
  return CopyMoveSingle(SPathFile, DPathFile, platform::kShellCopy, OnlyNewer, NoShow);
}

bool FileUtilities::MoveFile(const std::string& SPathFile, const std::string& DPathFile,
                             bool OnlyNewer, bool NoShow) {
  if (equalsNoCase(SPathFile, DPathFile)) return false;
  return CopyMoveSingle(SPathFile, DPathFile, platform::kShellMove, OnlyNewer, NoShow);
}

bool FileUtilities::CopyMultiFiles(const std::string& sourceFolder, const std::string& targetFolder,
                                   const std::vector<std::string>& names, bool OnlyNewer,
                                   bool NoShow) {
  return CopyMoveMulti(sourceFolder, targetFolder, names, platform::kShellCopy, OnlyNewer, NoShow);
}

bool FileUtilities::MoveMultiFiles(const std::string& sourceFolder, const std::string& targetFolder,
                                   const std::vector<std::string>& names, bool OnlyNewer,
                                   bool NoShow) {
  return CopyMoveMulti(sourceFolder, targetFolder, names, platform::kShellMove, OnlyNewer, NoShow);
}

std::optional<bool> FileUtilities::SourceIsNewer(const std::string& source,
                                                 const std::string& target, const char* function) {
  const auto sourceTime = p_.files->lastModified(source);
  if (!sourceTime) {
    ErrorLog(true, "53", withDetail("File not found", source), kModule, function);
    return std::nullopt;
  }
  // A file copied into an existing folder lands beside the copy already there.
  std::string copy = target;
  if (p_.files->fileExists(source) && p_.files->folderExists(target))
    copy = withSlash(target) + RetOnlyFilename(source);
  if (!p_.files->fileExists(copy) && !p_.files->folderExists(copy)) return true;
  const auto targetTime = p_.files->lastModified(copy);
  if (!targetTime) {
    ErrorLog(true, "75", withDetail("Path/File access error", copy), kModule, function);
    return std::nullopt;
  }
  return sourceTime->epoch > targetTime->epoch;
}

bool FileUtilities::CopyMoveSingle(const std::string& source, const std::string& target,
                                   int function, bool OnlyNewer, bool NoShow) {
  if (OnlyNewer) {
    const auto newer = SourceIsNewer(source, target, "CopyMoveSingle");
    if (!newer || !*newer) return false;
  }
  std::uint32_t flags = platform::kShellAllowUndo;
  if (NoShow) flags |= platform::kShellSilent;
  flags |= OnlyNewer ? platform::kShellNoConfirmation : noConfirmation_;
  const bool ok = ShellOperation(function, {source}, target, flags);
  if (p_.events) p_.events->processEvents();
  return ok;
}

bool FileUtilities::CopyMoveMulti(std::string sourceFolder, std::string targetFolder,
                                  const std::vector<std::string>& names, int function,
                                  bool OnlyNewer, bool NoShow) {
  const char* const me = "CopyMoveMulti";
  sourceFolder = withSlash(std::move(sourceFolder));
  targetFolder = withSlash(std::move(targetFolder));
  std::vector<std::string> from;
  for (const std::string& name : names) {
    if (name.empty()) continue;
    if (!isPlainName(name)) {
      ErrorLog(true, "52", withDetail("Bad file name or number", name), kModule, me);
      return false;
    }
    const std::string source = sourceFolder + name;
    if (OnlyNewer) {
      const auto newer = SourceIsNewer(source, targetFolder + name, me);
      if (!newer) return false;
      if (!*newer) continue;
    }
    from.push_back(source);
  }
  if (from.empty()) return true;
  std::uint32_t flags = platform::kShellAllowUndo;
  if (NoShow) flags |= platform::kShellSilent;
  flags |= OnlyNewer ? platform::kShellNoConfirmation : noConfirmation_;
  const bool ok = ShellOperation(function, std::move(from), targetFolder, flags);
  if (p_.events) p_.events->processEvents();
  return ok;
}

bool FileUtilities::ShellOperation(int function, std::vector<std::string> from,
                                   const std::string& to, std::uint32_t flags) {
  if (!p_.shell) return false;
  platform::ShellFileRequest request;
  request.function = function;
  request.from = std::move(from);
  request.to = to;
  request.flags = flags;
  return p_.shell->run(request).code == platform::kShellOk;
}

// ---- folders, deletion, renaming ----------------------------------------------------

bool FileUtilities::CreateDir(const std::string& oPath) {
  const std::string path = withoutOneSlash(oPath);
  if (path.empty()) return false;
  if (p_.files->folderExists(path)) return true;
  // Each level from the drive down; the first component is the drive ("C:") itself.
  std::size_t pos = path.find('\\');
  while (pos != std::string::npos) {
    const std::string level = path.substr(0, pos);
    if (level.size() > 2 && !p_.files->folderExists(level)) p_.files->createFolder(level, nullptr);
    pos = path.find('\\', pos + 1);
  }
  if (!p_.files->folderExists(path)) p_.files->createFolder(path, nullptr);
  return p_.files->folderExists(path);
}

bool FileUtilities::DeleteDir(std::string sFileName, bool NoShow) {
  return DeleteFile(withoutOneSlash(trimSpaces(sFileName)), NoShow);
}

bool FileUtilities::DeleteFile(const std::string& sFileName, bool NoShow) {
  std::uint32_t flags = platform::kShellAllowUndo | platform::kShellNoConfirmation;
  if (NoShow) flags |= platform::kShellSilent;
  const bool ok = ShellOperation(platform::kShellDelete, {sFileName}, "", flags);
  if (p_.events) p_.events->processEvents();
  return ok;
}

bool FileUtilities::DeleteMultiFiles(const std::vector<std::string>& vntFileName) {
  std::vector<std::string> from;
  for (const std::string& path : vntFileName)
    if (!path.empty()) from.push_back(path);
  if (from.empty()) return true;
  return ShellOperation(platform::kShellDelete, std::move(from), "",
                        platform::kShellAllowUndo | platform::kShellNoConfirmation);
}

bool FileUtilities::RenameFile(const std::string& SPathFile, const std::string& DPathFile,
                               bool NoShow) {
  std::uint32_t flags = platform::kShellAllowUndo | platform::kShellNoConfirmation;
  if (NoShow) flags |= platform::kShellSilent;
  return ShellOperation(platform::kShellRename, {SPathFile}, DPathFile, flags);
}

bool FileUtilities::FolderExists(const std::string& FolderName) {
  if (FolderName.empty()) return false;
  std::string error;
  if (!p_.files->toHost(FolderName, &error)) {
    ErrorLog(true, "52", withDetail("Bad file name or number", FolderName), kModule,
             "FolderExists");
    return false;
  }
  return p_.files->folderExists(FolderName);
}

// ---- file facts ---------------------------------------------------------------------

std::optional<std::uint32_t> FileUtilities::FileAttributesGet(const std::string& sFileName) {
  if (!p_.attributes) return std::nullopt;
  return p_.attributes->get(sFileName, nullptr);
}

bool FileUtilities::FileAttributesSet(const std::string& sFileName, std::uint32_t Attributes) {
  return p_.attributes && p_.attributes->set(sFileName, Attributes, nullptr);
}

std::optional<FileTime> FileUtilities::FileDateTimeGet(const std::string& sFileName) {
  return p_.files->lastModified(sFileName);
}

bool FileUtilities::FileDateTimeSet(const std::string& sFileName,
                                    const std::optional<FileTime>& DateTime) {
  return p_.attributes &&
         p_.attributes->setLastModified(sFileName, DateTime ? *DateTime : nowLocal(), nullptr);
}

std::optional<std::int64_t> FileUtilities::FileLenBytesGet(const std::string& sFileName) {
  if (!p_.files->fileExists(sFileName)) return std::nullopt;
  return p_.files->fileLength(sFileName);
}

std::optional<float> FileUtilities::FileLenKB(const std::string& sFileName) {
  const auto bytes = FileLenBytesGet(sFileName);
  if (!bytes) return std::nullopt;
  return static_cast<float>(static_cast<double>(*bytes) / 1000.0);
}

std::vector<std::string> FileUtilities::RetFileList(const std::string& folder) {
  std::string error;
  auto names = p_.files->listFiles(folder, "*.*", &error);
  if (!names) {
    ErrorLog(true, "76", withDetail("Path not found", folder), kModule, "RetFileList");
    return {};
  }
  return std::move(*names);
}

std::vector<std::string> FileUtilities::RetSubDirList(const std::string& folder) {
  std::string error;
  auto names = p_.files->listFolders(folder, &error);
  if (!names) {
    ErrorLog(true, "76", withDetail("Path not found", folder), kModule, "RetSubDirList");
    return {};
  }
  return std::move(*names);
}

// ---- path texts ---------------------------------------------------------------------

std::string FileUtilities::GetExtensionName(const std::string& FileName) {
  // Only the name counts: a point in a folder name is not an extension.
  const std::string name = RetOnlyFilename(FileName);
  const auto dot = name.rfind('.');
  return toLower(dot == std::string::npos ? name : name.substr(dot + 1));
}

std::string FileUtilities::RetOnlyFilename(const std::string& PathFileName) {
  const auto slash = PathFileName.rfind('\\');
  return slash == std::string::npos ? PathFileName : PathFileName.substr(slash + 1);
}

std::string FileUtilities::RetOnlyPath(const std::string& PathFileName, bool ReturnSlash) {
  const std::string path = withoutOneSlash(PathFileName);
  const auto slash = path.rfind('\\');
  if (slash == std::string::npos) return {};
  return path.substr(0, slash) + (ReturnSlash ? "\\" : "");
}

std::string FileUtilities::RetShortPathName(const std::string& sLongPathName) {
  return sLongPathName;
}

std::string FileUtilities::StripQuotes(const std::string& TextString) {
  std::string out;
  out.reserve(TextString.size());
  for (char c : TextString)
    if (c != '"') out += c;
  return out;
}

std::string FileUtilities::RetTempPath(bool ReturnSlash) {
  std::string temp = p_.environment ? p_.environment->tempFolder() : std::string();
  if (ReturnSlash && !temp.empty()) temp = withSlash(std::move(temp));
  return temp;
}

// ---- dialogs ------------------------------------------------------------------------

std::string FileUtilities::VBGetDirectory(const void* /*OwnerForm*/, const std::string& szTitle,
                                          bool /*ShowCreateNewFolder*/) {
  // The folder picker always offers a new-folder button here.
  return p_.dialogs ? p_.dialogs->browseFolder(szTitle) : std::string();
}

std::string FileUtilities::FilterLookup(const std::string& filter, int index) {
  const auto parts = platform::SplitFilter(filter);
  const int pairs = static_cast<int>(parts.size() / 2);
  if (index < 1 || index > pairs) {
    ErrorLog(true, "9", withDetail("Subscript out of range", std::to_string(index)), kModule,
             "FilterLookup");
    return {};
  }
  return parts[static_cast<std::size_t>(index) * 2 - 1];
}

bool FileUtilities::VBGetOpenFileName(std::string& PathFileName, std::string& FileName,
                                      bool OverWritePrompt, const std::string& strFilter,
                                      int FilterIndex, const std::string& InitDir,
                                      const std::string& DlgTitle, const std::string& DefaultExt,
                                      const void*, std::uint32_t) {
  return FileDialog(false, PathFileName, FileName, OverWritePrompt, strFilter, FilterIndex, InitDir,
                    DlgTitle, DefaultExt);
}

bool FileUtilities::VBGetSaveFileName(std::string& PathFileName, std::string& FileName,
                                      bool OverWritePrompt, const std::string& strFilter,
                                      int FilterIndex, const std::string& InitDir,
                                      const std::string& DlgTitle, const std::string& DefaultExt,
                                      const void*, std::uint32_t) {
  return FileDialog(true, PathFileName, FileName, OverWritePrompt, strFilter, FilterIndex, InitDir,
                    DlgTitle, DefaultExt);
}

namespace {

// The filter with the chosen pair (1-based `index`) moved to the front: the dialog shows
// the first filter first.
std::string filterWithChosenFirst(const std::string& filter, int index) {
  const auto parts = platform::SplitFilter(filter);
  const auto at = static_cast<std::size_t>(index - 1) * 2;
  std::vector<std::string> reordered{parts[at], parts[at + 1]};
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2)
    if (i != at) reordered.insert(reordered.end(), {parts[i], parts[i + 1]});
  std::string out;
  for (const auto& part : reordered) out += (out.empty() ? "" : "|") + part;
  return out;
}

// The extension a saved name without one gets: the default, else that of a plain "*.ext"
// pattern; "" for none.
std::string extensionFor(const std::string& defaultExt, const std::string& pattern) {
  std::string ext = defaultExt;
  if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
  if (ext.empty() && pattern.size() > 2 && pattern.compare(0, 2, "*.") == 0 &&
      pattern.find_first_of("*?;", 2) == std::string::npos)
    ext = pattern.substr(2);
  return ext;
}

}  // namespace

bool FileUtilities::FileDialog(bool save, std::string& PathFileName, std::string& FileName,
                               bool OverWritePrompt, const std::string& strFilter, int FilterIndex,
                               const std::string& InitDir, const std::string& DlgTitle,
                               const std::string& DefaultExt) {
  if (!p_.dialogs) return false;
  std::string filter = strFilter;
  const std::string pattern = strFilter.empty() ? "" : FilterLookup(strFilter, FilterIndex);
  if (!pattern.empty() && FilterIndex > 1) filter = filterWithChosenFirst(strFilter, FilterIndex);
  std::string path = save ? p_.dialogs->saveFileName(DlgTitle, InitDir, filter)
                          : p_.dialogs->openFileName(DlgTitle, InitDir, filter);
  if (path.empty()) return false;
  const std::string ext = save ? extensionFor(DefaultExt, pattern) : "";
  if (!ext.empty() && RetOnlyFilename(path).find('.') == std::string::npos) {
    path += "." + ext;
    // The dialog asked about the name without the extension, not about this one.
    if (OverWritePrompt && p_.files->fileExists(path) &&
        !p_.dialogs->askYesNo(
            RetOnlyFilename(path) + " already exists.\r\nDo you want to replace it?",
            DlgTitle.empty() ? "Save As" : DlgTitle))
      return false;
  }
  PathFileName = path;
  FileName = RetOnlyFilename(path);
  return true;
}

// ---- error log ----------------------------------------------------------------------

void FileUtilities::ErrorLog(bool show, const std::string& errNumber,
                             const std::string& description, const std::string& module,
                             const std::string& function) {
  platform::ProgramEnvironment* env = p_.environment;
  const std::string title = env ? env->applicationTitle() : std::string();
  if (show && p_.dialogs)
    p_.dialogs->messageBox(BuildErrorMessage(errNumber, description, module, function),
                           title + " - ERROR", platform::MessageIcon::Critical);
  if (!env) return;
  const std::string line = BuildErrorLogLine(
      nowLocal(),
      {errNumber, description, module, function, title, env->userName(), env->computerName()});
  if (AppendLogLine(env->programFolder(), line)) return;
  // An installed program's folder is not writable: keep the log with the user's data.
  const std::string dataFolder = env->userDataFolder();
  if (CreateDir(dataFolder)) AppendLogLine(dataFolder, line);
}

bool FileUtilities::AppendLogLine(const std::string& folder, const std::string& line) {
  if (folder.empty()) return false;
  const std::string path = withSlash(folder) + "ErrorLog.txt";
  platform::Bytes content;
  std::string error;
  // An existing log that cannot be read is never replaced by a shorter one.
  if (p_.files->fileExists(path) && !p_.files->readWhole(path, content, &error)) return false;
  content.insert(content.end(), line.begin(), line.end());
  return p_.files->writeWhole(path, content.data(), content.size(), &error);
}

}  // namespace tw::fileutil
