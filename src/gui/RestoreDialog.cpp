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

namespace tw::gui {

namespace {

constexpr int kPathRole = Qt::UserRole;

QString q(const std::string& s) { return QString::fromStdString(s); }

// Folder components of "C:\a\b\": {"C:\", "a", "b"}.
std::vector<std::string> components(const std::string& folder) {
  std::vector<std::string> parts;
  if (folder.size() < 3) return parts;
  parts.push_back(folder.substr(0, 3));
  std::string cur;
  for (std::size_t i = 3; i < folder.size(); ++i) {
    if (folder[i] == '\\') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur += folder[i];
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

}  // namespace

RestoreDialog::RestoreDialog(platform::Platform& p, QWidget* mainWindow, std::string startFolder,
                             std::string programFolder)
    : QDialog(nullptr), p_(p), main_(mainWindow), programFolder_(std::move(programFolder)) {
  setWindowTitle("Restore Address Book");
  setAttribute(Qt::WA_DeleteOnClose);
  if (mainWindow) setWindowIcon(mainWindow->windowIcon());

  Picture1 = new QLabel(this);
  Picture1->setPixmap(style()->standardIcon(QStyle::SP_DriveHDIcon).pixmap(32, 32));
  Command2 = new QPushButton("Cancel", this);
  Command1 = new QPushButton("OK", this);
  File1 = new QListWidget(this);
  Dir1 = new QListWidget(this);
  Drive1 = new QComboBox(this);
  Label1 = new QLabel("-", this);
  // Enter in a list must not also press a button.
  Command1->setAutoDefault(false);
  Command2->setAutoDefault(false);
  File1->setObjectName("File1");
  Dir1->setObjectName("Dir1");
  Drive1->setObjectName("Drive1");
  Label1->setObjectName("Label1");
  Command1->setObjectName("Command1");
  Command2->setObjectName("Command2");

  auto* grid = new QGridLayout(this);
  grid->addWidget(Picture1, 0, 0);
  grid->addWidget(Drive1, 0, 1);
  grid->addWidget(Dir1, 1, 0, 1, 2);
  grid->addWidget(File1, 0, 2, 2, 1);
  grid->addWidget(Label1, 2, 0, 1, 3);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(Command1);
  buttons->addWidget(Command2);
  grid->addLayout(buttons, 3, 0, 1, 3);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(2, 1);
  resize(520, 320);

  fillDrives();
  // The lists open on the start folder; when that cannot be listed, on the program folder.
  for (const std::string& f : {startFolder, programFolder_}) {
    if (!f.empty() && setDirPath(f) && setFilePath(dirPath_)) break;
  }
  showDrive(driveOf(dirPath_));

  connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
  connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
  connect(File1, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row >= 0) File1_Click();
  });
  connect(File1, &QListWidget::itemDoubleClicked, this, [this] { File1_DblClick(); });
  connect(Dir1, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
    if (item && setDirPath(item->data(kPathRole).toString().toStdString())) Dir1_Change();
  });
  connect(Drive1, &QComboBox::currentIndexChanged, this, [this] {
    if (!syncingDrive_) Drive1_Change();
  });
}

std::string RestoreDialog::withTrailingBackslash(const std::string& indata) {
  if (!indata.empty() && (indata.back() == '\\' || indata.back() == '/')) return indata;
  return indata + "\\";
}

std::string RestoreDialog::driveOf(const std::string& folder) const {
  return folder.size() >= 2 && folder[1] == ':' ? folder.substr(0, 2) : std::string();
}

void RestoreDialog::fillDrives() {
  // Every mapped drive is listed, also one whose folder is missing (a medium not
  // inserted): choosing it falls back to the last good folder.
  syncingDrive_ = true;
  if (p_.system) {
    for (const auto& root : p_.system->driveRoots())
      if (root.size() >= 2) Drive1->addItem(q(root.substr(0, 2)));
  } else {
    for (char c = 'A'; c <= 'Z'; ++c) {
      const std::string root = std::string(1, c) + ":\\";
      if (p_.files->toHost(root)) Drive1->addItem(q(root.substr(0, 2)));
    }
  }
  syncingDrive_ = false;
}

void RestoreDialog::showDrive(const std::string& drive) {
  syncingDrive_ = true;
  Drive1->setCurrentIndex(Drive1->findText(q(drive), Qt::MatchFixedString));
  syncingDrive_ = false;
}

bool RestoreDialog::chooseDrive(const std::string& drive) {
  const int i = Drive1->findText(q(drive), Qt::MatchFixedString);
  if (i < 0) return false;
  if (i == Drive1->currentIndex()) {
    Drive1_Change();
  } else {
    Drive1->setCurrentIndex(i);  // the change signal runs Drive1_Change
  }
  return true;
}

bool RestoreDialog::setDirPath(const std::string& folder) {
  const std::string path = withTrailingBackslash(folder);
  if (!p_.files->folderExists(path) || !p_.files->listFolders(path)) return false;
  dirPath_ = path;
  fillDirList();
  return true;
}

void RestoreDialog::fillDirList() {
  Dir1->clear();
  const auto parts = components(dirPath_);
  std::string path;
  int depth = 0;
  for (const auto& part : parts) {
    path += depth == 0 ? part : part + "\\";
    auto* item = new QListWidgetItem(QString(depth * 2, ' ') + q(part), Dir1);
    item->setData(kPathRole, q(path));
    item->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    if (depth + 1 == static_cast<int>(parts.size())) {
      QFont f = item->font();
      f.setBold(true);
      item->setFont(f);
      Dir1->setCurrentItem(item);
    }
    ++depth;
  }
  if (auto subs = p_.files->listFolders(dirPath_)) {
    for (const auto& sub : *subs) {
      auto* item = new QListWidgetItem(QString(depth * 2, ' ') + q(sub), Dir1);
      item->setData(kPathRole, q(dirPath_ + sub + "\\"));
      item->setIcon(style()->standardIcon(QStyle::SP_DirClosedIcon));
    }
  }
}

bool RestoreDialog::setFilePath(const std::string& folder) {
  auto names = p_.files->listFiles(folder, "*.wab");
  if (!names) return false;
  const QSignalBlocker block(File1);
  File1->clear();
  for (const auto& n : *names) File1->addItem(q(n));
  filePath_ = folder;
  return true;
}

std::string RestoreDialog::selectedFile() const {
  const auto* item = File1->currentItem();
  return item ? item->text().toStdString() : std::string();
}

void RestoreDialog::Form_Load() {
  Label1->clear();
  show();
  if (main_) main_->setEnabled(false);
  chkwab();
  lastGoodFolder = withTrailingBackslash(programFolder_);
}

void RestoreDialog::chkwab() {
  if (File1->count() > 0) {
    Command1->setEnabled(true);
    {
      const QSignalBlocker block(File1);
      File1->setCurrentRow(0);
    }
    File1_Click();
  } else {
    Command1->setEnabled(false);
  }
}

void RestoreDialog::getfildata() {
  const std::string name = selectedFile();
  if (name.empty()) return;
  const auto t = p_.files->lastModified(withTrailingBackslash(filePath_) + name);
  if (!t) return;
  const QDateTime when(QDate(t->year, t->month, t->day), QTime(t->hour, t->minute, t->second));
  const QLocale locale = QLocale::system();
  Label1->setText("File info: " + locale.toString(when.date(), QLocale::ShortFormat) + " " +
                  when.time().toString("HH:mm:ss"));
}

void RestoreDialog::File1_Click() { getfildata(); }

void RestoreDialog::File1_DblClick() {
  if (Command1->isEnabled()) Command1_Click();
}

void RestoreDialog::Dir1_Change() {
  if (setFilePath(dirPath_)) chkwab();
}

void RestoreDialog::Drive1_Change() {
  const std::string before = dirPath_;
  const std::string drive = Drive1->currentText().toStdString();
  if (!drive.empty() && setDirPath(drive + "\\") && setFilePath(dirPath_)) {
    chkwab();
    lastGoodFolder = withTrailingBackslash(dirPath_);
    return;
  }
  // A drive that cannot be read: back to the last good folder, silently.
  for (const std::string& f : {lastGoodFolder, before}) {
    if (!f.empty() && setDirPath(f) && setFilePath(dirPath_)) break;
  }
  showDrive(driveOf(dirPath_));
  chkwab();
}

void RestoreDialog::Command1_Click() {
  const std::string name = selectedFile();
  if (name.empty()) return;
  if (main_) main_->setEnabled(true);
  const std::string full = withTrailingBackslash(filePath_) + name;
  if (onRestore) {
    onRestore(full, name);
  } else {
    closeAfterRestore();
  }
}

void RestoreDialog::Command2_Click() {
  if (main_) main_->setEnabled(true);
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
