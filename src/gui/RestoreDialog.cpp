/*
 * Builds the non-modal restore picker: a drive combo, a folder list showing the current folder's
 * ancestors and subfolders, and a list of that folder's *.wab files, with the selected file's
 * modification time below them. dirPath_ and filePath_ hold what the lists show. setDirPath
 * refills the folder list and setFilePath the file list. Navigation calls them in that order and
 * then offerFirstBook, which the constructor leaves to present. syncingDrive_ keeps driveChanged
 * from running while the code moves the drive combo itself. present disables the main window, and
 * ok, cancel and reject enable it again.
 */
#include "gui/RestoreDialog.h"

#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QTime>

#include "platform/WindowsPath.h"

namespace tw::gui {

namespace {

// Item data role that holds each folder item's full path with a trailing backslash. Folder
// activation reads it back.
constexpr int kPathRole = Qt::UserRole;

QString q(const std::string& s) { return QString::fromStdString(s); }

// Folder components of "C:\a\b\": {"C:\", "a", "b"}.
std::vector<std::string> components(const std::string& folder) {
  std::vector<std::string> parts;
  // The first three characters are taken as the root as they stand. Anything shorter yields no
  // components.
  if (folder.size() < 3) return parts;
  parts.push_back(folder.substr(0, 3));
  std::string cur;
  for (std::size_t i = 3; i < folder.size(); ++i) {
    if (folder[i] == '\\') {
      // Doubled backslashes produce no empty component.
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur += folder[i];
    }
  }
  // Keeps a last component that has no trailing backslash, so "C:\a\b" gives the same three parts.
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

}  // namespace

RestoreDialog::RestoreDialog(platform::Platform& p, QWidget* mainWindow, std::string startFolder,
                             std::string programFolder)
    : QDialog(nullptr), p_(p), main_(mainWindow), programFolder_(std::move(programFolder)) {
  setWindowTitle("Restore Address Book");
  // The dialog deletes itself once it is closed, whichever path closes it.
  setAttribute(Qt::WA_DeleteOnClose);
  if (mainWindow) setWindowIcon(mainWindow->windowIcon());

  picture = new QLabel(this);
  picture->setPixmap(style()->standardIcon(QStyle::SP_DriveHDIcon).pixmap(32, 32));
  cancelButton = new QPushButton("Cancel", this);
  okButton = new QPushButton("OK", this);
  fileList = new QListWidget(this);
  folderList = new QListWidget(this);
  driveList = new QComboBox(this);
  fileDateLabel = new QLabel("-", this);
  // Enter in a list must not also press a button.
  okButton->setAutoDefault(false);
  cancelButton->setAutoDefault(false);
  // Object names let the widgets be found by name with findChild.
  fileList->setObjectName("fileList");
  folderList->setObjectName("folderList");
  driveList->setObjectName("driveList");
  fileDateLabel->setObjectName("fileDateLabel");
  okButton->setObjectName("okButton");
  cancelButton->setObjectName("cancelButton");

  // Picture and drive combo share row 0. The folder list spans two columns beneath them, the file
  // list fills column 2 across both rows, and the date label and buttons run full width below.
  auto* grid = new QGridLayout(this);
  grid->addWidget(picture, 0, 0);
  grid->addWidget(driveList, 0, 1);
  grid->addWidget(folderList, 1, 0, 1, 2);
  grid->addWidget(fileList, 0, 2, 2, 1);
  grid->addWidget(fileDateLabel, 2, 0, 1, 3);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(okButton);
  buttons->addWidget(cancelButton);
  grid->addLayout(buttons, 3, 0, 1, 3);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(2, 1);
  resize(520, 320);

  // The drives must be listed before showDrive looks up the start folder's drive.
  fillDrives();
  // The lists open on the start folder; when that cannot be listed, on the program folder.
  for (const std::string& f : {startFolder, programFolder_}) {
    // A candidate counts only when both lists fill. When neither does, dirPath_ stays empty,
    // driveOf gives "" and no drive is selected.
    if (!f.empty() && setDirPath(f) && setFilePath(dirPath_)) break;
  }
  showDrive(driveOf(dirPath_));

  connect(okButton, &QPushButton::clicked, this, [this] { ok(); });
  connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
  // Row -1 comes from a cleared list and has no file to show.
  connect(fileList, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row >= 0) fileClicked();
  });
  connect(fileList, &QListWidget::itemDoubleClicked, this, [this] { fileDoubleClicked(); });
  // A folder that cannot be listed leaves both lists as they were.
  connect(folderList, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
    if (item && setDirPath(item->data(kPathRole).toString().toStdString())) folderChanged();
  });
  // The signal also fires when fillDrives adds the first item and when showDrive selects one. The
  // flag keeps those from navigating.
  connect(driveList, &QComboBox::currentIndexChanged, this, [this] {
    if (!syncingDrive_) driveChanged();
  });
}

std::string RestoreDialog::withTrailingBackslash(const std::string& indata) {
  return platform::withTrailingBackslash(indata);
}

// "D:\x\" gives "D:". A path without a drive letter gives "", which matches no entry.
std::string RestoreDialog::driveOf(const std::string& folder) const {
  return folder.size() >= 2 && folder[1] == ':' ? folder.substr(0, 2) : std::string();
}

void RestoreDialog::fillDrives() {
  // Every mapped drive is listed, also one whose folder is missing (a medium not
  // inserted): choosing it falls back to the last good folder.
  syncingDrive_ = true;
  if (p_.system) {
    // Each root's first two characters are listed, so "C:\" shows as "C:". Shorter roots are
    // skipped.
    for (const auto& root : p_.system->driveRoots())
      if (root.size() >= 2) driveList->addItem(q(root.substr(0, 2)));
  } else {
    for (char c = 'A'; c <= 'Z'; ++c) {
      const std::string root = std::string(1, c) + ":\\";
      // Without a system service, a letter is listed only when toHost gives a result for its root.
      if (p_.files->toHost(root)) driveList->addItem(q(root.substr(0, 2)));
    }
  }
  syncingDrive_ = false;
}

void RestoreDialog::showDrive(const std::string& drive) {
  syncingDrive_ = true;
  // MatchFixedString compares without case, so "c:" finds "C:". No match gives -1 and clears the
  // selection.
  driveList->setCurrentIndex(driveList->findText(q(drive), Qt::MatchFixedString));
  syncingDrive_ = false;
}

bool RestoreDialog::chooseDrive(const std::string& drive) {
  const int i = driveList->findText(q(drive), Qt::MatchFixedString);
  if (i < 0) return false;
  // Selecting the index that is already current emits no change signal, so the drive is re-read
  // directly.
  if (i == driveList->currentIndex()) {
    driveChanged();
  } else {
    driveList->setCurrentIndex(i);  // the change signal runs driveChanged
  }
  return true;
}

bool RestoreDialog::setDirPath(const std::string& folder) {
  const std::string path = withTrailingBackslash(folder);
  // The folder must both exist and be listable. fillDirList lists it again for the subfolders.
  if (!p_.files->folderExists(path) || !p_.files->listFolders(path)) return false;
  dirPath_ = path;
  fillDirList();
  return true;
}

// For "C:\a\b\" the items are "C:\", "  a" and "    b" (bold, current). They are followed by
// subfolders indented six spaces whose paths extend "C:\a\b\".
void RestoreDialog::fillDirList() {
  folderList->clear();
  const auto parts = components(dirPath_);
  std::string path;
  int depth = 0;
  for (const auto& part : parts) {
    // The root component already ends in a backslash, so only later components get one appended.
    path += depth == 0 ? part : part + "\\";
    auto* item =
        new QListWidgetItem(QString(static_cast<qsizetype>(depth) * 2, ' ') + q(part), folderList);
    item->setData(kPathRole, q(path));
    item->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    if (depth + 1 == static_cast<int>(parts.size())) {
      QFont f = item->font();
      f.setBold(true);
      item->setFont(f);
      folderList->setCurrentItem(item);
    }
    ++depth;
  }
  // If this listing fails, only the ancestors are shown.
  if (auto subs = p_.files->listFolders(dirPath_)) {
    for (const auto& sub : *subs) {
      auto* item =
          new QListWidgetItem(QString(static_cast<qsizetype>(depth) * 2, ' ') + q(sub), folderList);
      item->setData(kPathRole, q(dirPath_ + sub + "\\"));
      item->setIcon(style()->standardIcon(QStyle::SP_DirClosedIcon));
    }
  }
}

bool RestoreDialog::setFilePath(const std::string& folder) {
  auto names = p_.files->listFiles(folder, "*.wab");
  // On failure the old file list and filePath_ stay. An empty folder still counts as success.
  if (!names) return false;
  // Without the blocker, clearing and refilling would emit row changes and show dates mid-fill.
  // Selection is left to offerFirstBook.
  const QSignalBlocker block(fileList);
  fileList->clear();
  for (const auto& n : *names) fileList->addItem(q(n));
  filePath_ = folder;
  return true;
}

std::string RestoreDialog::selectedFile() const {
  const auto* item = fileList->currentItem();
  return item ? item->text().toStdString() : std::string();
}

void RestoreDialog::present() {
  fileDateLabel->clear();
  show();
  if (main_) main_->setEnabled(false);
  // Selects the first book and shows its date. With no books, OK stays disabled.
  offerFirstBook();
  // Set after the lists are filled, so the first unreadable drive falls back to the program folder
  // rather than the start folder.
  lastGoodFolder = withTrailingBackslash(programFolder_);
}

void RestoreDialog::offerFirstBook() {
  if (fileList->count() > 0) {
    okButton->setEnabled(true);
    {
      // With signals blocked, nothing fires if row 0 was already current, so fileClicked is called
      // below in every case.
      const QSignalBlocker block(fileList);
      fileList->setCurrentRow(0);
    }
    fileClicked();
  } else {
    okButton->setEnabled(false);
  }
}

void RestoreDialog::showFileDate() {
  const std::string name = selectedFile();
  if (name.empty()) return;
  // With no selection or no modification time, the label keeps its old text.
  const auto t = p_.files->lastModified(withTrailingBackslash(filePath_) + name);
  if (!t) return;
  const QDateTime when(QDate(t->year, t->month, t->day), QTime(t->hour, t->minute, t->second));
  const QLocale locale = QLocale::system();
  fileDateLabel->setText("File info: " + locale.toString(when.date(), QLocale::ShortFormat) + " " +
                         when.time().toString("HH:mm:ss"));
}

void RestoreDialog::fileClicked() { showFileDate(); }

void RestoreDialog::fileDoubleClicked() {
  // A double-click does nothing while OK is disabled.
  if (okButton->isEnabled()) ok();
}

void RestoreDialog::folderChanged() {
  if (setFilePath(dirPath_)) offerFirstBook();
}

void RestoreDialog::driveChanged() {
  // Captured first because a setDirPath that succeeds before setFilePath fails has already moved
  // dirPath_.
  const std::string before = dirPath_;
  const std::string drive = driveList->currentText().toStdString();
  if (!drive.empty() && setDirPath(drive + "\\") && setFilePath(dirPath_)) {
    offerFirstBook();
    // Only a drive whose root fully lists becomes the last good folder.
    lastGoodFolder = withTrailingBackslash(dirPath_);
    return;
  }
  // A drive that cannot be read: back to the last good folder, silently.
  for (const std::string& f : {lastGoodFolder, before}) {
    if (!f.empty() && setDirPath(f) && setFilePath(dirPath_)) break;
  }
  // Puts the combo back on the drive actually shown, without running driveChanged again.
  showDrive(driveOf(dirPath_));
  offerFirstBook();
}

void RestoreDialog::ok() {
  const std::string name = selectedFile();
  if (name.empty()) return;
  // The main window is enabled before the handler runs. The handler decides when the dialog
  // closes.
  if (main_) main_->setEnabled(true);
  const std::string full = withTrailingBackslash(filePath_) + name;
  if (onRestore) {
    onRestore(full, name);
  } else {
    closeAfterRestore();
  }
}

void RestoreDialog::cancel() {
  if (main_) main_->setEnabled(true);
  // close() reaches reject through QDialog's close handling, and the flag tells reject that the
  // main window is already dealt with.
  closing_ = true;
  close();
}

void RestoreDialog::closeAfterRestore() {
  closing_ = true;
  close();
}

void RestoreDialog::reject() {
  // Only the frame's close button and Escape come here unannounced: they cancel.
  if (!closing_) {
    if (main_) main_->setEnabled(true);
    closing_ = true;
  }
  QDialog::reject();
}

}  // namespace tw::gui
