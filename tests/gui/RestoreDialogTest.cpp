/*
 * Tests RestoreDialog on a Drives harness: SetUp writes backups under D:\backups, a program folder
 * on C: and a D:\empty folder without books, and maps E: to a folder that does not exist behind
 * FaultyFileSystem. Each test opens the dialog through open(), which passes the program folder as
 * the fallback and records every onRestore call in chosen. The tests then check the lists, the OK
 * button, the date label and whether main is enabled, and delete the dialog themselves.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include "gui/RestoreDialog.h"
#include "workflows/Harness.h"

using namespace tw::gui;
using namespace tw::workflows::test;

namespace {

// Texts are trimmed, so padding in the list items does not affect the comparisons.
std::vector<std::string> items(const QListWidget* list) {
  std::vector<std::string> out;
  for (int i = 0; i < list->count(); ++i)
    out.push_back(list->item(i)->text().trimmed().toStdString());
  return out;
}

class RestoreDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    d.put("D:\\backups\\ann-05-03-2004.wab", "backup one");
    d.put("D:\\backups\\zed.wab", "backup two");
    d.put("D:\\backups\\notes.txt", "not a book");
    d.put("D:\\backups\\old\\x.wab", "deeper");
    d.put("C:\\Program\\tarnward.txt", "program folder");
    d.put("D:\\empty\\readme.txt", "no books here");
    // A drive whose medium is missing.
    auto* fs = d.fs.get();
    // The drive map is copied before the reset, because assigning d.fs destroys the old file
    // system; d.p.files must then be pointed at the new one, or the platform would keep the
    // destroyed object.
    auto m = fs->drives();
    m.map('E', d.d.path() + "/no-such-medium");
    d.fs = std::make_unique<FaultyFileSystem>(m);
    d.p.files = d.fs.get();
  }
  // Opens the dialog as the Restore command does.
  RestoreDialog* open(const std::string& start) {
    // The test owns the dialog and deletes it; main is the window that stays disabled while the
    // dialog is open.
    auto* f = new RestoreDialog(d.p, &main, start, "C:\\Program");
    f->onRestore = [this, f](const std::string& full, const std::string& name) {
      chosen.push_back({full, name});
      // Closing after a restore is what enables main again, as the OK and double-click test
      // checks.
      f->closeAfterRestore();
    };
    f->present();
    return f;
  }

  Drives d;
  QWidget main;
  std::vector<std::pair<std::string, std::string>> chosen;
};

TEST_F(RestoreDialogTest, OpensOnTheStartFolderWithTheFirstBookSelected) {
  QPointer<RestoreDialog> f = open("D:\\backups");
  EXPECT_EQ(f->windowTitle(), "Restore Address Book");
  EXPECT_FALSE(main.isEnabled());
  EXPECT_TRUE(f->isEnabled());
  EXPECT_EQ(f->driveList->currentText(), "D:");
  // Folder list: drive root, the current folder, then its sub-folders; notes.txt is absent from
  // the file list, which shows only .wab files.
  EXPECT_EQ(items(f->folderList), (std::vector<std::string>{"D:\\", "backups", "old"}));
  EXPECT_EQ(items(f->fileList), (std::vector<std::string>{"ann-05-03-2004.wab", "zed.wab"}));
  EXPECT_TRUE(f->okButton->isEnabled());
  EXPECT_EQ(f->selectedFile(), "ann-05-03-2004.wab");
  // Only the date is compared, as a prefix, so the time format of the locale does not matter.
  const auto t = d.fs->lastModified("D:\\backups\\ann-05-03-2004.wab").value();
  const QString date =
      QLocale::system().toString(QDate(t.year, t.month, t.day), QLocale::ShortFormat);
  EXPECT_TRUE(f->fileDateLabel->text().startsWith("File info: " + date + " "))
      << f->fileDateLabel->text().toStdString();
  // The program folder passed without a backslash is kept with one.
  EXPECT_EQ(f->lastGoodFolder, "C:\\Program\\");
  delete f;
}

TEST_F(RestoreDialogTest, OkIsEnabledOnlyWhileBooksAreListed) {
  QPointer<RestoreDialog> f = open("D:\\backups");
  const QString info = f->fileDateLabel->text();
  // setDirPath alone does not refresh the lists; folderChanged rebuilds the file list and the OK
  // state.
  ASSERT_TRUE(f->setDirPath("D:\\empty"));
  f->folderChanged();
  EXPECT_TRUE(items(f->fileList).empty());
  EXPECT_FALSE(f->okButton->isEnabled());
  EXPECT_EQ(f->fileDateLabel->text(), info);  // left as it was
  f->fileDoubleClicked();                     // nothing to double-click
  EXPECT_TRUE(chosen.empty());
  ASSERT_TRUE(f->setDirPath("D:\\backups\\old"));
  f->folderChanged();
  EXPECT_TRUE(f->okButton->isEnabled());
  EXPECT_EQ(f->selectedFile(), "x.wab");
  delete f;
}

TEST_F(RestoreDialogTest, ADriveThatCannotBeReadFallsBackToTheLastGoodFolder) {
  QPointer<RestoreDialog> f = open("D:\\backups");
  // E: points at a missing folder, so reading fails and the dialog falls back to the last good
  // folder without a message box.
  ASSERT_TRUE(f->chooseDrive("E:"));
  EXPECT_EQ(f->dirPath(), "C:\\Program\\");
  EXPECT_EQ(f->filePath(), "C:\\Program\\");
  EXPECT_EQ(f->driveList->currentText(), "C:");
  EXPECT_FALSE(f->okButton->isEnabled());
  EXPECT_TRUE(d.dialogs.messages.empty());

  // A good drive becomes the last good folder.
  ASSERT_TRUE(f->chooseDrive("D:"));
  // A readable drive opens on its root, and that root becomes the new fallback.
  EXPECT_EQ(f->dirPath(), "D:\\");
  EXPECT_EQ(f->lastGoodFolder, "D:\\");
  ASSERT_TRUE(f->chooseDrive("E:"));
  EXPECT_EQ(f->dirPath(), "D:\\");
  EXPECT_EQ(f->driveList->currentText(), "D:");
  delete f;
}

TEST_F(RestoreDialogTest, OkAndDoubleClickHandOverTheSelectedFile) {
  // Both routes must hand over the same full path and bare name, then close and enable main.
  for (bool dbl : {false, true}) {
    chosen.clear();
    QPointer<RestoreDialog> f = open("D:\\backups");
    f->fileList->setCurrentRow(1);
    EXPECT_EQ(f->selectedFile(), "zed.wab");
    if (dbl) {
      f->fileDoubleClicked();
    } else {
      f->okButton->click();
    }
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].first, "D:\\backups\\zed.wab");
    EXPECT_EQ(chosen[0].second, "zed.wab");
    EXPECT_TRUE(main.isEnabled());
    EXPECT_FALSE(f->isVisible());
    delete f;
  }
}

TEST_F(RestoreDialogTest, CancelEscapeAndTheFrameCloseRestoreNothingAndEnableTheMainWindow) {
  // how 0 is the Cancel button, 1 is reject (what Escape calls), 2 is close (the frame's close).
  for (int how = 0; how < 3; ++how) {
    QPointer<RestoreDialog> f = open("D:\\backups");
    ASSERT_FALSE(main.isEnabled());
    if (how == 0) f->cancelButton->click();
    if (how == 1) f->reject();
    if (how == 2) f->close();
    EXPECT_TRUE(main.isEnabled()) << how;
    EXPECT_FALSE(f->isVisible()) << how;
    EXPECT_TRUE(chosen.empty());
    delete f;
  }
  // No route touched the backup file.
  EXPECT_EQ(d.read("D:\\backups\\zed.wab"), "backup two");
}

TEST_F(RestoreDialogTest, AnUnreadableStartFolderOpensOnTheProgramFolder) {
  // The start folder is unreadable, so the dialog opens on the program folder; OK stays disabled
  // because that folder holds no .wab file.
  QPointer<RestoreDialog> f = open("E:\\");
  EXPECT_EQ(f->dirPath(), "C:\\Program\\");
  EXPECT_EQ(f->driveList->currentText(), "C:");
  EXPECT_FALSE(f->okButton->isEnabled());
  delete f;
}

}  // namespace
