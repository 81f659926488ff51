/*
 * Keeps the restore dialog's state over a RestoreView: open creates the view, and the view's
 * events move both lists through showFolder, the only place dirPath_, filePath_ and fileCount_
 * change. offerFirstBook then sets OK from fileCount_ and selects the first file, and showFileDate
 * puts that file's date on the info line. The main window is told false on open and true on OK or
 * Cancel; destroying view_ closes the dialog.
 */
#include "window/RestoreDialog.h"

#include <algorithm>
#include <cstdio>

#include "names/WindowsPath.h"
#include "window/Texts.h"

namespace tw::window {

using platform::withTrailingBackslash;

// Takes the first two characters only when the second is a colon: "C:\a\" gives "C:", while
// "\\host\share" gives "".
std::string driveOf(const std::string& folder) {
  return folder.size() >= 2 && folder[1] == ':' ? folder.substr(0, 2) : std::string();
}

std::optional<std::vector<FolderEntry>> folderEntries(const platform::FileSystem& files,
                                                      const std::string& folder) {
  const std::string path = withTrailingBackslash(folder);
  // A path shorter than a root such as "C:\" is treated like a folder that cannot be listed.
  if (path.size() < 3 || !files.folderExists(path)) return std::nullopt;
  const auto subs = files.listFolders(path);
  if (!subs) return std::nullopt;
  std::vector<FolderEntry> out;
  // Walks the path after its three-character root, cutting at each backslash and skipping empty
  // parts. For "C:\a\b\" this gives "C:\" at depth 0, "a" ("C:\a\") at 1 and "b" ("C:\a\b\") at 2,
  // marked current; each sub-folder then follows at depth 3.
  std::string so = path.substr(0, 3), part;
  out.push_back({so, so, 0, true, false});
  for (std::size_t i = 3; i < path.size(); ++i) {
    if (path[i] != '\\') {
      part += path[i];
      continue;
    }
    if (part.empty()) continue;
    so += part + "\\";
    out.push_back({part, so, static_cast<int>(out.size()), true, false});
    part.clear();
  }
  out.back().current = true;
  const int depth = static_cast<int>(out.size());
  for (const auto& sub : *subs) out.push_back({sub, path + sub + "\\", depth, false, false});
  return out;
}

std::vector<std::string> driveNames(platform::Platform& p) {
  std::vector<std::string> out;
  // The system's own drive roots take precedence; without them, each letter A to Z is kept when
  // the file system maps its root to a host path.
  if (p.system) {
    for (const auto& root : p.system->driveRoots())
      if (root.size() >= 2) out.push_back(root.substr(0, 2));
    return out;
  }
  for (char c = 'A'; c <= 'Z'; ++c) {
    const std::string root = std::string(1, c) + ":\\";
    if (p.files && p.files->toHost(root)) out.push_back(root.substr(0, 2));
  }
  return out;
}

std::optional<std::vector<std::string>> listMatching(const platform::FileSystem& files,
                                                     const std::string& folder,
                                                     const std::string& patterns) {
  std::vector<std::string> names;
  std::size_t start = 0;
  // Each ';'-separated pattern is listed on its own. For "*.wab;*.qev" the first pass takes
  // "*.wab" (end 5); the second starts at 6 and, with end at npos, substr takes the rest. A name
  // already taken under sameName is skipped, and one failing listing makes the whole result
  // nullopt.
  for (;;) {
    const std::size_t end = patterns.find(';', start);
    const auto some = files.listFiles(folder, patterns.substr(start, end - start));
    if (!some) return std::nullopt;
    for (const auto& n : *some)
      if (std::none_of(names.begin(), names.end(),
                       [&](const std::string& m) { return platform::sameName(m, n); }))
        names.push_back(n);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return platform::nameKey(a) < platform::nameKey(b);
  });
  return names;
}

void RestoreDialog::open(const std::string& startFolder, const std::string& programFolder,
                         std::function<void(const std::string&)> onRestore,
                         std::function<void(bool)> inputToMain) {
  // A second open only raises the dialog; the new folders and callbacks are not used.
  if (view_) return bringToFront();
  onRestore_ = std::move(onRestore);
  inputToMain_ = std::move(inputToMain);
  programFolder_ = programFolder;
  view_ = toolkit_.makeRestoreView(*this);
  // The lists open on the start folder; when that cannot be listed, on the program folder.
  for (const std::string& f : {startFolder, programFolder_})
    if (!f.empty() && showFolder(f)) break;
  // The drive list follows whichever folder the folder list ended on.
  view_->showDrive(driveOf(dirPath_));
  view_->setInfo({});
  view_->show();
  if (inputToMain_) inputToMain_(false);
  offerFirstBook();
  // The fall-back for a drive change starts at the program folder, not the start folder.
  lastGoodFolder_ = withTrailingBackslash(programFolder_);
}

void RestoreDialog::bringToFront() {
  if (view_) view_->bringToFront();
}

bool RestoreDialog::showFolder(const std::string& folder) {
  const std::string path = withTrailingBackslash(folder);
  // The folder list is updated first, so when the file list then fails, dirPath_ has moved while
  // filePath_ and fileCount_ keep the old folder.
  if (!p_.files->folderExists(path) || !view_->listFolder(path)) return false;
  dirPath_ = path;
  const auto count = view_->listFiles(path, kPattern);
  if (!count) return false;
  filePath_ = path;
  fileCount_ = *count;
  return true;
}

void RestoreDialog::offerFirstBook() {
  okEnabled_ = fileCount_ > 0;
  view_->setOkEnabled(okEnabled_);
  if (!okEnabled_) return;  // the information line stays as it was
  view_->selectFile(0);
  showFileDate();
}

void RestoreDialog::showFileDate() {
  const std::string name = view_->selectedFile();
  if (name.empty()) return;
  const auto t = p_.files->lastModified(withTrailingBackslash(filePath_) + name);
  if (!t) return;
  view_->setInfo(texts::kFileInfo + view_->dateTimeText(*t));
}

void RestoreDialog::driveChosen(const std::string& drive) {
  if (!view_) return;
  const std::string before = dirPath_;
  if (!drive.empty() && showFolder(drive + "\\")) {
    offerFirstBook();
    lastGoodFolder_ = dirPath_;
    return;
  }
  // A drive that cannot be read: back to the last good folder, silently.
  for (const std::string& f : {lastGoodFolder_, before})
    if (!f.empty() && showFolder(f)) break;
  view_->showDrive(driveOf(dirPath_));
  offerFirstBook();
}

void RestoreDialog::folderChosen(const std::string& folder) {
  if (view_ && showFolder(folder)) offerFirstBook();
}

void RestoreDialog::fileClicked() {
  if (view_) showFileDate();
}

void RestoreDialog::fileDoubleClicked() {
  if (okEnabled_) ok();
}

void RestoreDialog::enableMain() {
  if (inputToMain_) inputToMain_(true);
}

void RestoreDialog::ok() {
  if (!view_ || !okEnabled_) return;
  const std::string name = view_->selectedFile();
  if (name.empty()) return;
  // The main window takes input again before onRestore_ runs; without a handler the dialog closes
  // itself.
  enableMain();
  const std::string full = withTrailingBackslash(filePath_) + name;
  if (onRestore_)
    onRestore_(full);
  else
    closeAfterRestore();
}

void RestoreDialog::cancel() {
  if (!view_) return;
  enableMain();
  view_.reset();
}

void RestoreDialog::closeAfterRestore() { view_.reset(); }

}  // namespace tw::window
