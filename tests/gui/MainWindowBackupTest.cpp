// Backup and restore through the real main window, its run and the engine, on the fake
// platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "gui/MainWindow.h"
#include "gui/OpenRestoreDialog.h"
#include "gui/RestoreDialog.h"
#include "support/FakePlatform.h"
#include "workflows/BackupRestore.h"

namespace tw::gui {

namespace {

// Each test starts with drive D mapped, an empty D:\bk, two plain books in ann's address-book
// folder and a main window that has read the folder (refreshState) before it shows that state, so
// the buttons carry the unprotected captions at the start.
class MainWindowBackupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fp.mapDriveD();
    fp.makeFolder("D:\\bk");
    books = fp.addressBookFolder("ann");
    fp.writeFile(books + "ann.wab", "the contacts of ann");
    fp.writeFile(books + "anne.wab", "the contacts of anne");
    w = std::make_unique<MainWindow>(fp.platform, MainWindowTiming{});
    w->refreshState();
    w->showState();
  }
  // Toggles the books into the protected state; the assertion on the caption records a failure
  // here if the toggle did not take.
  void protect() {
    w->toggleProtection();
    ASSERT_EQ(w->toggleButton->text(), "Decrypt");
  }
  std::vector<std::string> bookNames() { return fp.hostNames(books); }
  gui::RestoreDialog* dialog() { return gui::test::openRestoreDialog(); }

  fake::FakePlatform fp;
  std::string books;
  std::unique_ptr<MainWindow> w;
  // Computed once per fixture; backup files are named as the book's base name followed by this
  // stamp, as the first test reads D:\bk\ann plus stamp.
  const std::string stamp = workflows::todayStamp();
};

// With the books protected, backup takes its folder from the one queued folder answer, writes the
// plain bytes there and puts the folder back into the protected state without a message or a busy
// cursor.
TEST_F(MainWindowBackupTest, BackupInSafeStateCopiesPlainBooksAndLeavesThemProtected) {
  protect();
  fp.dialogs.folderAnswers = {"D:\\bk"};
  w->backup();
  EXPECT_EQ(fp.readFile("D:\\bk\\ann" + stamp), "the contacts of ann");
  EXPECT_EQ(fp.readFile("D:\\bk\\anne" + stamp), "the contacts of anne");
  EXPECT_EQ(bookNames(), (std::vector<std::string>{"ann.qev", "anne.qev"}));
  EXPECT_EQ(w->toggleButton->text(), "Decrypt");
  EXPECT_EQ(w->backupFolder(), "D:\\bk");
  EXPECT_TRUE(w->backupButton->isEnabled());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(fp.dialogs.messages().empty());
}

TEST_F(MainWindowBackupTest, RestoreThroughTheDialogReplacesTheUsersBookAndProtectsIt) {
  // The only backup file in D:\bk, so the dialog selects it once it lists the folder; its content
  // ends up in ann.wab, the user's own book, not in anne.wab.
  fp.writeFile("D:\\bk\\anne-05-03-2004.wab", "an old copy of anne");
  protect();
  w->restore();
  gui::RestoreDialog* f = dialog();
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(w->isEnabled());
  EXPECT_TRUE(w->restoreStartedSafe());
  // setDirPath only changes the folder; folderChanged is what lists it and makes a selection.
  ASSERT_TRUE(f->setDirPath("D:\\bk"));
  f->folderChanged();
  ASSERT_EQ(f->selectedFile(), "anne-05-03-2004.wab");
  f->okButton->click();
  EXPECT_EQ(dialog(), nullptr);
  EXPECT_TRUE(w->isEnabled());
  EXPECT_EQ(bookNames(), (std::vector<std::string>{"ann.qev", "anne.qev"}));
  EXPECT_EQ(w->toggleButton->text(), "Decrypt");
  w->toggleProtection();  // unprotect to look inside
  EXPECT_EQ(fp.readFile(books + "ann.wab"), "an old copy of anne");
  EXPECT_EQ(fp.readFile(books + "anne.wab"), "the contacts of anne");
}

TEST_F(MainWindowBackupTest, CancelFromTheTrayLeavesEverythingAndEnablesTheWindow) {
  fp.writeFile("D:\\bk\\x.wab", "backup");
  // From the tray the window is hidden while the dialog is up, and cancelling must still re-enable
  // it and leave the books in their plain state.
  w->restoreFromTray();
  gui::RestoreDialog* f = dialog();
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(w->isVisible());  // the dialog stays open, the window goes back to the tray
  EXPECT_FALSE(w->isEnabled());
  f->cancelButton->click();
  EXPECT_EQ(dialog(), nullptr);
  EXPECT_TRUE(w->isEnabled());
  EXPECT_EQ(fp.readFile(books + "ann.wab"), "the contacts of ann");
  EXPECT_EQ(bookNames(), (std::vector<std::string>{"ann.wab", "anne.wab"}));
}

}  // namespace
}  // namespace tw::gui
