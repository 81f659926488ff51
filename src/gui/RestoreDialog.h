#pragma once
// "Restore Address Book": picks the backup file that a restore copies over the user's
// default address book. Not modal: it disables the main window while it is open.

#include <QDialog>
#include <QPointer>
#include <functional>
#include <string>

#include "platform/Platform.h"

class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace tw::gui {

class RestoreDialog : public QDialog {
  Q_OBJECT

 public:
  // `startFolder` is where the three lists open; `programFolder` is the first fallback of a
  // drive change. Both Windows-form folders. The dialog is a window of its own, not a
  // child of `mainWindow`: a child would be disabled together with it.
  RestoreDialog(platform::Platform& p, QWidget* mainWindow, std::string startFolder,
                std::string programFolder);

  // Called by OK with the chosen file's full path and its name alone; whoever handles it
  // closes the dialog (closeAfterRestore).
  std::function<void(const std::string& fnam, const std::string& fnamx)> onRestore;

  void present();
  void ok();      // OK
  void cancel();  // Cancel
  void fileClicked();
  void fileDoubleClicked();
  void folderChanged();
  void driveChanged();
  void offerFirstBook();
  void showFileDate();
  // Closes the dialog once OK has handed the file over, without the Cancel path.
  void closeAfterRestore();

  static std::string withTrailingBackslash(const std::string& indata);

  // The folder shown by the folder list (with a trailing backslash) and the selected file.
  const std::string& dirPath() const { return dirPath_; }
  const std::string& filePath() const { return filePath_; }
  std::string selectedFile() const;
  // Moves the folder list to `folder`; false (nothing changed) when it cannot be listed.
  bool setDirPath(const std::string& folder);
  // Selects drive `letter` ("D:") in the drive list, as the user would.
  bool chooseDrive(const std::string& drive);

  std::string lastGoodFolder;

  QLabel* picture = nullptr;
  QPushButton* cancelButton = nullptr;
  QPushButton* okButton = nullptr;
  QListWidget* fileList = nullptr;
  QListWidget* folderList = nullptr;
  QComboBox* driveList = nullptr;
  QLabel* fileDateLabel = nullptr;

 public slots:
  void reject() override;  // Escape and the window frame's close button act as Cancel

 private:
  bool setFilePath(const std::string& folder);
  void fillDrives();
  void showDrive(const std::string& drive);
  void fillDirList();
  std::string driveOf(const std::string& folder) const;

  platform::Platform& p_;
  QPointer<QWidget> main_;
  std::string programFolder_;
  std::string dirPath_;
  std::string filePath_;
  bool syncingDrive_ = false;
  bool closing_ = false;
};

}  // namespace tw::gui
