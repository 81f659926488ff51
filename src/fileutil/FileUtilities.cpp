/*
 * Wraps the platform's file, shell, attribute, dialog and environment services behind one object.
 * Copying, moving, deleting and renaming become shell requests with undo allowed, while folder
 * creation, file facts and path texts go straight to the file service. The copy and move entry
 * points normalize slashes, compare modification times when only newer files should go, and build
 * one shell request; the single-item copy, move and delete then pump events if an event service is
 * present. noConfirmation_ is the one piece of member state: copyOrMoveFolder sets it for a single
 * call and restores it, and copyOrMoveOne and copyOrMoveMany read it when onlyNewer is false.
 * Failures found here go through logError, which may show a message box and appends a line to
 * ErrorLog.txt in the program folder or, failing that, the user data folder.
 */
#include "fileutil/FileUtilities.h"

#include <cctype>
#include <cstdio>
#include <ctime>
#include <utility>

namespace tw::fileutil {

namespace {

// Module name written into every error box and log line raised from here.
constexpr const char* kModule = "FileUtilities";

// The unsigned cast keeps bytes 0x80 and up within the range std::tolower accepts.
char lowerAscii(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

std::string toLower(std::string s) {
  for (char& c : s) c = lowerAscii(c);
  return s;
}

// Case-insensitive equality, used to refuse copying or moving a path onto itself; strings of
// different length are never equal.
bool equalsNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  return true;
}

// Either kind of slash counts as a trailing separator.
bool endsWithSlash(const std::string& s) {
  return !s.empty() && (s.back() == '\\' || s.back() == '/');
}

// Adds a backslash only when neither kind of slash already ends the text.
std::string withSlash(std::string s) {
  if (!endsWithSlash(s)) s += '\\';
  return s;
}

// Removes one trailing backslash only, never a forward slash: "C:\a\\" becomes "C:\a\".
std::string withoutOneSlash(std::string s) {
  if (!s.empty() && s.back() == '\\') s.pop_back();
  return s;
}

// Trims only the space character, not tabs; a text of spaces alone gives "".
std::string trimSpaces(const std::string& s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// A name that, put behind a folder, still names an entry of that folder.
bool isPlainName(const std::string& name) {
  // "." and ".." would name the folder itself or its parent, and a separator or NUL would reach
  // past or cut the name, so none of them is a plain entry.
  if (name == "." || name == "..") return false;
  for (char c : name)
    if (c == '\\' || c == '/' || c == '\0') return false;
  return true;
}

// Current time as local file time: the log stamp and the default for setFileTime.
FileTime nowLocal() { return platform::localFileTime(std::time(nullptr)); }

// Example: "File not found" with detail "C:\x" gives "File not found: C:\x"; an empty detail
// leaves the text alone.
std::string withDetail(const std::string& text, const std::string& detail) {
  return detail.empty() ? text : text + ": " + detail;
}

}  // namespace

// Each part that is present gets its own CRLF-ended line; the function line comes last and has no
// line end.
std::string buildErrorMessage(const std::string& errNumber, const std::string& description,
                              const std::string& module, const std::string& function) {
  std::string msg = "Error occured: " + errNumber + "\r\n";
  if (!description.empty()) msg += "Description: " + description + "\r\n";
  if (!module.empty()) msg += "Module: " + module + "\r\n";
  if (!function.empty()) msg += "Function: " + function;
  return msg;
}

// One record per line: "#YYYY-MM-DD hh:mm:ss#" followed by each field as ,"..." with quotes
// doubled and CR or LF turned into spaces. Example: He said "hi" becomes ,"He said ""hi""".
std::string buildErrorLogLine(const FileTime& when, const std::vector<std::string>& fields) {
  char stamp[40];
  // snprintf truncates at 40 bytes rather than writing past the buffer.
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

bool FileUtilities::copyFolder(std::string source, std::string target, bool silent,
                               bool replaceWithoutAsking) {
  // Copy and move of folders differ only in the shell function passed on.
  return copyOrMoveFolder(std::move(source), std::move(target), platform::kShellCopy, silent,
                          replaceWithoutAsking);
}

bool FileUtilities::moveFolder(std::string source, std::string target, bool silent,
                               bool replaceWithoutAsking) {
  return copyOrMoveFolder(std::move(source), std::move(target), platform::kShellMove, silent,
                          replaceWithoutAsking);
}

bool FileUtilities::copyOrMoveFolder(std::string source, std::string target, int function,
                                     bool silent, bool replaceWithoutAsking) {
  // One trailing backslash is dropped so folderOnly and the shell both see the bare folder paths.
  source = withoutOneSlash(std::move(source));
  target = withoutOneSlash(std::move(target));
  // Without the target folder the shell would give the copy target's name instead.
  if (!createFolder(target)) return false;
  // Refuses a target that is the source's own parent: copying "C:\a\b" into "C:\a" would land on
  // "C:\a\b" itself.
  if (equalsNoCase(target, folderOnly(source))) return false;
  // The flag holds only for this call and is restored afterwards; copyOrMoveOne reads it because
  // onlyNewer is false here.
  const std::uint32_t saved = noConfirmation_;
  noConfirmation_ = replaceWithoutAsking ? platform::kShellNoConfirmation : 0;
  const bool ok = copyOrMoveOne(source, target, function, false, silent);
  noConfirmation_ = saved;
  return ok;
}

bool FileUtilities::copyFile(const std::string& source, const std::string& target, bool onlyNewer,
                             bool silent) {
  // Case-insensitive, so "C:\A.txt" onto "c:\a.txt" is refused before any shell call.
  if (equalsNoCase(source, target)) return false;
  return copyOrMoveOne(source, target, platform::kShellCopy, onlyNewer, silent);
}

bool FileUtilities::moveFile(const std::string& source, const std::string& target, bool onlyNewer,
                             bool silent) {
  if (equalsNoCase(source, target)) return false;
  return copyOrMoveOne(source, target, platform::kShellMove, onlyNewer, silent);
}

bool FileUtilities::copyFiles(const std::string& sourceFolder, const std::string& targetFolder,
                              const std::vector<std::string>& names, bool onlyNewer, bool silent) {
  return copyOrMoveMany(sourceFolder, targetFolder, names, platform::kShellCopy, onlyNewer, silent);
}

bool FileUtilities::moveFiles(const std::string& sourceFolder, const std::string& targetFolder,
                              const std::vector<std::string>& names, bool onlyNewer, bool silent) {
  return copyOrMoveMany(sourceFolder, targetFolder, names, platform::kShellMove, onlyNewer, silent);
}

// Gives nullopt when the source's time cannot be read (logged as kFileNotFound) or an existing
// target's time cannot be read (logged as kFileAccess); gives true when there is no target.
std::optional<bool> FileUtilities::sourceIsNewer(const std::string& source,
                                                 const std::string& target, const char* function) {
  const auto sourceTime = p_.files->lastModified(source);
  if (!sourceTime) {
    logError(true, Failure::kFileNotFound, source, kModule, function);
    return std::nullopt;
  }
  // A file copied into an existing folder lands beside the copy already there.
  std::string copy = target;
  // When a file goes into an existing folder, the entry compared is folder\name, not the folder.
  if (p_.files->fileExists(source) && p_.files->folderExists(target))
    copy = withSlash(target) + fileNameOnly(source);
  if (!p_.files->fileExists(copy) && !p_.files->folderExists(copy)) return true;
  const auto targetTime = p_.files->lastModified(copy);
  if (!targetTime) {
    logError(true, Failure::kFileAccess, copy, kModule, function);
    return std::nullopt;
  }
  // Strictly later only: equal times give false, so the file is not copied.
  return sourceTime->epoch > targetTime->epoch;
}

bool FileUtilities::copyOrMoveOne(const std::string& source, const std::string& target,
                                  int function, bool onlyNewer, bool silent) {
  // Not newer and error both return false without a shell call, so the caller cannot tell them
  // apart.
  if (onlyNewer) {
    const auto newer = sourceIsNewer(source, target, "CopyMoveSingle");
    if (!newer || !*newer) return false;
  }
  std::uint32_t flags = platform::kShellAllowUndo;
  if (silent) flags |= platform::kShellSilent;
  // With onlyNewer the times have already decided, so the shell never asks; otherwise the flag set
  // by copyOrMoveFolder decides.
  flags |= onlyNewer ? platform::kShellNoConfirmation : noConfirmation_;
  const bool ok = shellOperation(function, {source}, target, flags);
  if (p_.events) p_.events->processEvents();
  return ok;
}

bool FileUtilities::copyOrMoveMany(std::string sourceFolder, std::string targetFolder,
                                   const std::vector<std::string>& names, int function,
                                   bool onlyNewer, bool silent) {
  // Function name used in the log lines of this method.
  const char* const me = "CopyMoveMulti";
  sourceFolder = withSlash(std::move(sourceFolder));
  targetFolder = withSlash(std::move(targetFolder));
  std::vector<std::string> from;
  // Empty names are skipped; a single non-plain name aborts the whole batch before anything is
  // copied or moved.
  for (const std::string& name : names) {
    if (name.empty()) continue;
    if (!isPlainName(name)) {
      logError(true, Failure::kBadFileName, name, kModule, me);
      return false;
    }
    const std::string source = sourceFolder + name;
    if (onlyNewer) {
      const auto newer = sourceIsNewer(source, targetFolder + name, me);
      // A time that cannot be read aborts the batch; a source that is not newer is left out.
      if (!newer) return false;
      if (!*newer) continue;
    }
    from.push_back(source);
  }
  // When nothing is left to copy or move, that counts as success.
  if (from.empty()) return true;
  std::uint32_t flags = platform::kShellAllowUndo;
  if (silent) flags |= platform::kShellSilent;
  flags |= onlyNewer ? platform::kShellNoConfirmation : noConfirmation_;
  // One shell request carries every source into the target folder.
  const bool ok = shellOperation(function, std::move(from), targetFolder, flags);
  if (p_.events) p_.events->processEvents();
  return ok;
}

bool FileUtilities::shellOperation(int function, std::vector<std::string> from,
                                   const std::string& to, std::uint32_t flags) {
  // With no shell service every shell operation fails.
  if (!p_.shell) return false;
  platform::ShellFileRequest request;
  request.function = function;
  request.from = std::move(from);
  request.to = to;
  request.flags = flags;
  // Success only when the shell returns kShellOk.
  return p_.shell->run(request).code == platform::kShellOk;
}

// ---- folders, deletion, renaming ----------------------------------------------------

bool FileUtilities::createFolder(const std::string& folder) {
  // One trailing backslash is dropped and an existing folder returns true at once.
  const std::string path = withoutOneSlash(folder);
  if (path.empty()) return false;
  if (p_.files->folderExists(path)) return true;
  // Each level from the drive down; the first component is the drive ("C:") itself.
  std::size_t pos = path.find('\\');
  // Creates every backslash prefix in turn: for "C:\a\b\c" it tries "C:\a", then "C:\a\b", then
  // the full path; "C:" and "" are skipped by the size test. Failures along the way are ignored,
  // and only the final existence check decides.
  while (pos != std::string::npos) {
    const std::string level = path.substr(0, pos);
    if (level.size() > 2 && !p_.files->folderExists(level)) (void)p_.files->createFolder(level);
    pos = path.find('\\', pos + 1);
  }
  if (!p_.files->folderExists(path)) (void)p_.files->createFolder(path);
  return p_.files->folderExists(path);
}

bool FileUtilities::deleteFolder(std::string path, bool silent) {
  // Spaces are trimmed and one backslash removed before the path goes to the same shell delete as
  // a file.
  return deleteFile(withoutOneSlash(trimSpaces(path)), silent);
}

bool FileUtilities::deleteFile(const std::string& path, bool silent) {
  // Deletion never asks and keeps undo allowed; only the silent flag varies.
  std::uint32_t flags = platform::kShellAllowUndo | platform::kShellNoConfirmation;
  if (silent) flags |= platform::kShellSilent;
  const bool ok = shellOperation(platform::kShellDelete, {path}, "", flags);
  if (p_.events) p_.events->processEvents();
  return ok;
}

// Empty entries are dropped and an empty list succeeds; unlike deleteFile, it sets no silent flag
// and pumps no events.
bool FileUtilities::deleteFiles(const std::vector<std::string>& paths) {
  std::vector<std::string> from;
  for (const std::string& path : paths)
    if (!path.empty()) from.push_back(path);
  if (from.empty()) return true;
  return shellOperation(platform::kShellDelete, std::move(from), "",
                        platform::kShellAllowUndo | platform::kShellNoConfirmation);
}

bool FileUtilities::renameFile(const std::string& source, const std::string& target, bool silent) {
  std::uint32_t flags = platform::kShellAllowUndo | platform::kShellNoConfirmation;
  if (silent) flags |= platform::kShellSilent;
  // Rename is a single shell request and pumps no events afterwards.
  return shellOperation(platform::kShellRename, {source}, target, flags);
}

bool FileUtilities::folderExists(const std::string& folder) {
  if (folder.empty()) return false;
  // A path the file service cannot turn into a host path is logged as a bad file name and reported
  // as absent.
  if (!p_.files->toHost(folder)) {
    logError(true, Failure::kBadFileName, folder, kModule, "FolderExists");
    return false;
  }
  return p_.files->folderExists(folder);
}

// ---- file facts ---------------------------------------------------------------------

std::optional<std::uint32_t> FileUtilities::fileAttributes(const std::string& path) {
  // With no attribute service the result is nullopt, the same as for a path that cannot be read.
  if (!p_.attributes) return std::nullopt;
  const auto bits = p_.attributes->get(path);
  if (!bits) return std::nullopt;
  return *bits;
}

bool FileUtilities::setFileAttributes(const std::string& path, std::uint32_t attributes) {
  return p_.attributes && p_.attributes->set(path, attributes).ok();
}

std::optional<FileTime> FileUtilities::fileTime(const std::string& path) {
  return p_.files->lastModified(path);
}

bool FileUtilities::setFileTime(const std::string& path, const std::optional<FileTime>& when) {
  // A missing time stamps the file with the current local time.
  return p_.attributes && p_.attributes->setLastModified(path, when ? *when : nowLocal()).ok();
}

std::optional<std::int64_t> FileUtilities::fileLength(const std::string& path) {
  // nullopt for a folder or a missing path, as well as for a length that cannot be read.
  if (!p_.files->fileExists(path)) return std::nullopt;
  const auto length = p_.files->fileLength(path);
  if (!length) return std::nullopt;
  return *length;
}

std::optional<float> FileUtilities::fileLengthKb(const std::string& path) {
  const auto bytes = fileLength(path);
  if (!bytes) return std::nullopt;
  // Kilobytes of 1000 bytes: 2048 bytes give 2.048.
  return static_cast<float>(static_cast<double>(*bytes) / 1000.0);
}

std::vector<std::string> FileUtilities::fileNames(const std::string& folder) {
  // Lists every file matched by "*.*"; a failure is logged as kNoPath and yields an empty list,
  // the same as an empty folder.
  auto names = p_.files->listFiles(folder, "*.*");
  if (!names) {
    logError(true, Failure::kNoPath, folder, kModule, "RetFileList");
    return {};
  }
  return std::move(*names);
}

std::vector<std::string> FileUtilities::subFolderNames(const std::string& folder) {
  auto names = p_.files->listFolders(folder);
  if (!names) {
    logError(true, Failure::kNoPath, folder, kModule, "RetSubDirList");
    return {};
  }
  return std::move(*names);
}

// ---- path texts ---------------------------------------------------------------------

std::string FileUtilities::extensionName(const std::string& fullPath) {
  // Only the name counts: a point in a folder name is not an extension.
  const std::string name = fileNameOnly(fullPath);
  // A name without a dot comes back whole, lowered: "C:\x\README" gives "readme" and "a.TXT" gives
  // "txt".
  const auto dot = name.rfind('.');
  return toLower(dot == std::string::npos ? name : name.substr(dot + 1));
}

std::string FileUtilities::fileNameOnly(const std::string& fullPath) {
  // Only a backslash separates, so "a/b.txt" comes back whole.
  const auto slash = fullPath.rfind('\\');
  return slash == std::string::npos ? fullPath : fullPath.substr(slash + 1);
}

std::string FileUtilities::folderOnly(const std::string& fullPath, bool trailingSlash) {
  // The trailing backslash is dropped first, so "C:\a\b\" gives "C:\a"; a path with no backslash
  // gives "".
  const std::string path = withoutOneSlash(fullPath);
  const auto slash = path.rfind('\\');
  if (slash == std::string::npos) return {};
  return path.substr(0, slash) + (trailingSlash ? "\\" : "");
}

// Returns the path unchanged.
std::string FileUtilities::shortPathName(const std::string& longPath) { return longPath; }

// Removes every double quote, wherever it stands.
std::string FileUtilities::stripQuotes(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '"') out += c;
  return out;
}

std::string FileUtilities::tempFolder(bool trailingSlash) {
  // "" when there is no environment service; a slash is added only to a non-empty folder.
  std::string temp = p_.environment ? p_.environment->tempFolder() : std::string();
  if (trailingSlash && !temp.empty()) temp = withSlash(std::move(temp));
  return temp;
}

// ---- dialogs ------------------------------------------------------------------------

std::string FileUtilities::pickFolder(const void* /*owner*/, const std::string& title,
                                      bool /*showNewFolderButton*/) {
  // The folder picker always offers a new-folder button here.
  return p_.dialogs ? p_.dialogs->browseFolder(title) : std::string();
}

// Pair k (counted from 1) occupies parts 2k-2 and 2k-1, and its pattern is the second of them:
// index 2 gives parts[3]. An index out of range is logged and gives "".
std::string FileUtilities::filterPattern(const std::string& filter, int index) {
  const auto parts = platform::splitFilter(filter);
  const int pairs = static_cast<int>(parts.size() / 2);
  if (index < 1 || index > pairs) {
    logError(true, Failure::kSubscriptOutOfRange, std::to_string(index), kModule, "FilterLookup");
    return {};
  }
  return parts[static_cast<std::size_t>(index) * 2 - 1];
}

bool FileUtilities::askOpenFileName(std::string& chosenPath, std::string& chosenName,
                                    bool askBeforeReplacing, const std::string& filters,
                                    int filterIndex, const std::string& initialFolder,
                                    const std::string& title, const std::string& defaultExtension,
                                    const void*, std::uint32_t) {
  // The owner and flag arguments are ignored; open and save share fileDialog.
  return fileDialog(false, chosenPath, chosenName, askBeforeReplacing, filters, filterIndex,
                    initialFolder, title, defaultExtension);
}

bool FileUtilities::askSaveFileName(std::string& chosenPath, std::string& chosenName,
                                    bool askBeforeReplacing, const std::string& filters,
                                    int filterIndex, const std::string& initialFolder,
                                    const std::string& title, const std::string& defaultExtension,
                                    const void*, std::uint32_t) {
  return fileDialog(true, chosenPath, chosenName, askBeforeReplacing, filters, filterIndex,
                    initialFolder, title, defaultExtension);
}

namespace {

// The filter with the chosen pair (1-based `index`) moved to the front: the dialog shows
// the first filter first.
std::string filterWithChosenFirst(const std::string& filter, int index) {
  // Called only after filterPattern has found the index in range, so at and at + 1 exist.
  const auto parts = platform::splitFilter(filter);
  const auto at = static_cast<std::size_t>(index - 1) * 2;
  std::vector<std::string> reordered{parts[at], parts[at + 1]};
  // The other pairs keep their order; an unpaired trailing part is dropped.
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2)
    if (i != at) reordered.insert(reordered.end(), {parts[i], parts[i + 1]});
  std::string out;
  // The parts are joined again with '|', with no separator before the first.
  for (const auto& part : reordered) out += (out.empty() ? "" : "|") + part;
  return out;
}

// The extension a saved name without one gets: the default, else that of a plain "*.ext"
// pattern; "" for none.
std::string extensionFor(const std::string& defaultExt, const std::string& pattern) {
  // A leading dot is dropped from the default; otherwise "*.txt" gives "txt", while "*.*" and
  // "*.txt;*.md" give "" because a wildcard or ';' follows the prefix.
  std::string ext = defaultExt;
  if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
  if (ext.empty() && pattern.size() > 2 && pattern.compare(0, 2, "*.") == 0 &&
      pattern.find_first_of("*?;", 2) == std::string::npos)
    ext = pattern.substr(2);
  return ext;
}

}  // namespace

bool FileUtilities::fileDialog(bool save, std::string& chosenPath, std::string& chosenName,
                               bool askBeforeReplacing, const std::string& filters, int filterIndex,
                               const std::string& initialFolder, const std::string& title,
                               const std::string& defaultExtension) {
  // With no dialog service nothing is asked and the result is false.
  if (!p_.dialogs) return false;
  std::string filter = filters;
  // An empty filter list skips the lookup and its logging; an invalid index gives an empty
  // pattern, which keeps the original filter order.
  const std::string pattern = filters.empty() ? "" : filterPattern(filters, filterIndex);
  // Index 1 is already first, so no reordering is needed.
  if (!pattern.empty() && filterIndex > 1) filter = filterWithChosenFirst(filters, filterIndex);
  std::string path = save ? p_.dialogs->saveFileName(title, initialFolder, filter)
                          : p_.dialogs->openFileName(title, initialFolder, filter);
  // An empty path means the dialog was cancelled.
  if (path.empty()) return false;
  const std::string ext = save ? extensionFor(defaultExtension, pattern) : "";
  // An extension is added only to a name without a dot: "report" becomes "report.txt", while
  // "report.v2" stays as it is.
  if (!ext.empty() && fileNameOnly(path).find('.') == std::string::npos) {
    path += "." + ext;
    // The dialog asked about the name without the extension, not about this one.
    if (askBeforeReplacing && p_.files->fileExists(path) &&
        !p_.dialogs->askYesNo(fileNameOnly(path) + " already exists.\r\nDo you want to replace it?",
                              title.empty() ? "Save As" : title))
      return false;
  }
  // The outputs are written only on success.
  chosenPath = path;
  chosenName = fileNameOnly(path);
  return true;
}

// ---- error log ----------------------------------------------------------------------

void FileUtilities::logError(bool show, Failure failure, const std::string& detail,
                             const std::string& module, const std::string& function) {
  struct Known {
    const char* number;
    const char* text;
  };
  // Indexed by Failure's numeric value, so this order must match the enum's.
  static constexpr Known kKnown[] = {
      {"9", "Subscript out of range"},  {"52", "Bad file name or number"}, {"53", "File not found"},
      {"75", "Path/File access error"}, {"76", "Path not found"},
  };
  const Known& known = kKnown[static_cast<int>(failure)];
  const std::string errNumber = known.number;
  const std::string description = withDetail(known.text, detail);
  platform::ProgramEnvironment* env = p_.environment;
  const std::string title = env ? env->applicationTitle() : std::string();
  // The box needs both `show` and a dialog service; the log line below is written whenever an
  // environment exists, shown or not.
  if (show && p_.dialogs)
    p_.dialogs->messageBox(buildErrorMessage(errNumber, description, module, function),
                           title + " - ERROR", platform::MessageIcon::Critical);
  // Without an environment there is neither a title nor a folder for the log.
  if (!env) return;
  const std::string line = buildErrorLogLine(
      nowLocal(),
      {errNumber, description, module, function, title, env->userName(), env->computerName()});
  // The program folder is tried first, and the user data folder only when that write fails.
  if (appendLogLine(env->programFolder(), line)) return;
  // An installed program's folder is not writable: keep the log with the user's data.
  const std::string dataFolder = env->userDataFolder();
  if (createFolder(dataFolder)) appendLogLine(dataFolder, line);
}

// Reads the whole log and writes it back with the line appended.
bool FileUtilities::appendLogLine(const std::string& folder, const std::string& line) {
  if (folder.empty()) return false;
  const std::string path = withSlash(folder) + "ErrorLog.txt";
  platform::Bytes content;
  // An existing log that cannot be read is never replaced by a shorter one.
  if (p_.files->fileExists(path)) {
    auto read = p_.files->readWhole(path);
    // An existing log that cannot be read makes the append fail rather than be overwritten.
    if (!read) return false;
    content = std::move(*read);
  }
  std::string error;
  content.insert(content.end(), line.begin(), line.end());
  // The result is writeWhole's status.
  return p_.files->writeWhole(path, content.data(), content.size()).ok();
}

}  // namespace tw::fileutil
