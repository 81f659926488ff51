#pragma once
// "Restore Address Book": which folder each list shows, the fall-back when a drive cannot
// be read, OK only while backup files are listed, the chosen file's date, and who is told
// on OK and Cancel. The main window is kept from input while it is open.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "window/ViewInterfaces.h"

namespace tw::window {

// One line of the folder list: the folders from the drive down to the current one, then
// its sub-folders one level deeper.
struct FolderEntry {
  std::string name;  // "C:\" for the drive, else the folder's name
  std::string path;  // the folder it opens, ending in "\"
  int depth = 0;
  bool open = false;     // on the path to the current folder (drawn as an open folder)
  bool current = false;  // the current folder itself
};

// The folder list for `folder` (ending in "\"), or nullopt when it cannot be listed.
std::optional<std::vector<FolderEntry>> folderEntries(const platform::FileSystem& files,
                                                      const std::string& folder);
// The drives the drive list offers ("C:", "D:" ...): every mapped one, also one whose
// medium is missing.
std::vector<std::string> driveNames(platform::Platform& platform);
// "C:" of "C:\a\", "" when the path names no drive.
std::string driveOf(const std::string& folder);
// The names in `folder` that match any of the ";"-separated wildcards of `patterns`
// ("*.wab;*.qev"), in the platform's name order; nullopt when it cannot be listed.
std::optional<std::vector<std::string>> listMatching(const platform::FileSystem& files,
                                                     const std::string& folder,
                                                     const std::string& patterns);

class RestoreDialog {
 public:
  // Plain books and protected backups alike.
  static constexpr const char* kPattern = "*.wab;*.qev";

  RestoreDialog(platform::Platform& platform, Toolkit& toolkit) : p_(platform), toolkit_(toolkit) {}

  // Opens the dialog with its lists on `startFolder` (else on `programFolder`, the first
  // fall-back of a drive change). `onRestore` gets the chosen file's full path; whoever
  // handles it closes the dialog. `inputToMain(false)` when it opens, (true) on OK and Cancel.
  void open(const std::string& startFolder, const std::string& programFolder,
            std::function<void(const std::string& path)> onRestore,
            std::function<void(bool)> inputToMain);
  bool isOpen() const { return view_ != nullptr; }
  void bringToFront();
  // Closes it after OK handed the file over.
  void closeAfterRestore();

  // The view's events.
  void driveChosen(const std::string& drive);  // "D:"
  void folderChosen(const std::string& folder);
  void fileClicked();
  void fileDoubleClicked();
  void ok();
  void cancel();  // also Escape and the frame's close button

  const std::string& folder() const { return dirPath_; }  // the folder list's, with "\"
  const std::string& filesFolder() const { return filePath_; }
  const std::string& lastGoodFolder() const { return lastGoodFolder_; }
  bool okEnabled() const { return okEnabled_; }

 private:
  bool showFolder(const std::string& folder);  // both lists on `folder`; false: unchanged
  void offerFirstBook();
  void showFileDate();
  void enableMain();

  platform::Platform& p_;
  Toolkit& toolkit_;
  std::unique_ptr<RestoreView> view_;
  std::function<void(const std::string&)> onRestore_;
  std::function<void(bool)> inputToMain_;
  std::string programFolder_, dirPath_, filePath_, lastGoodFolder_;
  int fileCount_ = 0;
  bool okEnabled_ = false;
};

}  // namespace tw::window
