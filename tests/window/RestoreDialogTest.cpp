// "Restore Address Book" as logic: which folder the lists show, OK only while backup files
// are listed, the fall-back of a drive that cannot be read, OK and Cancel.
#include <gtest/gtest.h>

#include "support/FakePlatform.h"
#include "window/FakeToolkit.h"
#include "window/RestoreDialog.h"

namespace tw::window::testing {
namespace {

class RestoreDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string d = fp.mapDriveD();
    // Drive E maps to a path under D's folder that does not exist, so every attempt to read E
    // fails and exercises the fall-back to the last good folder.
    fp.files.mapDrive('E', d + "/no-such-medium");  // a drive whose medium is missing
    fp.system.roots = {"C:\\", "D:\\", "E:\\"};
    fp.writeFile("D:\\backups\\ann-05-03-2004.wab", "backup one");
    fp.writeFile("D:\\backups\\zed.wab", "backup two");
    fp.writeFile("D:\\backups\\notes.txt", "not a book");
    fp.writeFile("D:\\backups\\old\\x.wab", "deeper");
    fp.writeFile("C:\\Program\\tarnward.txt", "program folder");
    fp.writeFile("D:\\empty\\readme.txt", "no books here");
    // Points the platform at the system fake, so driveNames sees the three roots set above
    // (checked at the end of the first test).
    fp.platform.system = &fp.system;
  }
  // Opens the dialog as the Restore command does.
  FakeRestoreView& open(const std::string& start) {
    // The restore callback records the full path and closes the dialog itself, which is why the OK
    // and double-click test finds the dialog closed and the view gone afterwards.
    dialog.open(
        start, "C:\\Program",
        [this](const std::string& full) {
          chosen.push_back(full);
          dialog.closeAfterRestore();
        },
        [this](bool enabled) { mainEnabled = enabled; });
    return *kit.restore;
  }

  fake::FakePlatform fp;
  FakeToolkit kit{fp};
  // Members are built in declaration order, so fp and kit already exist when the dialog takes
  // references to them.
  RestoreDialog dialog{fp.platform, kit};
  std::vector<std::string> chosen;
  bool mainEnabled = true;
};

TEST_F(RestoreDialogTest, OpensOnTheStartFolderWithTheFirstBookSelected) {
  FakeRestoreView& v = open("D:\\backups");
  EXPECT_TRUE(v.shown);
  EXPECT_FALSE(mainEnabled);
  EXPECT_EQ(v.drive, "D:");
  // The folder list shows the path down from the root, indented two spaces per level, then the
  // sub-folders one level deeper.
  EXPECT_EQ(v.folders, (std::vector<std::string>{"D:\\", "  backups", "    old"}));
  // Only .wab files in this very folder are listed: notes.txt and old\x.wab are absent.
  EXPECT_EQ(v.files, (std::vector<std::string>{"ann-05-03-2004.wab", "zed.wab"}));
  EXPECT_TRUE(v.okEnabled);
  EXPECT_EQ(v.selectedFile(), "ann-05-03-2004.wab");
  const auto t = fp.files.lastModified("D:\\backups\\ann-05-03-2004.wab").value();
  char date[16];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", t.year, t.month, t.day);
  // rfind at position 0 tests only the prefix: the label, then the modification date as
  // year-month-day, then a space.
  EXPECT_EQ(v.info.rfind("File info: " + std::string(date) + " ", 0), 0u) << v.info;
  // The last good folder starts as the program folder, with a trailing backslash added, even
  // though the dialog opened on D:\backups.
  EXPECT_EQ(dialog.lastGoodFolder(), "C:\\Program\\");
  EXPECT_EQ(driveNames(fp.platform), (std::vector<std::string>{"C:", "D:", "E:"}));
}

TEST_F(RestoreDialogTest, OkIsEnabledOnlyWhileBooksAreListed) {
  FakeRestoreView& v = open("D:\\backups");
  const std::string info = v.info;
  dialog.folderChosen("D:\\empty");
  EXPECT_TRUE(v.files.empty());
  EXPECT_FALSE(v.okEnabled);
  // A folder without books disables OK and leaves the file info unchanged.
  EXPECT_EQ(v.info, info);     // left as it was
  dialog.fileDoubleClicked();  // nothing to double-click
  dialog.ok();
  EXPECT_TRUE(chosen.empty());
  dialog.folderChosen("D:\\backups\\old");
  EXPECT_TRUE(v.okEnabled);
  EXPECT_EQ(v.selectedFile(), "x.wab");
}

TEST_F(RestoreDialogTest, ADriveThatCannotBeReadFallsBackToTheLastGoodFolder) {
  FakeRestoreView& v = open("D:\\backups");
  dialog.driveChosen("E:");
  EXPECT_EQ(dialog.folder(), "C:\\Program\\");
  EXPECT_EQ(dialog.filesFolder(), "C:\\Program\\");
  EXPECT_EQ(v.drive, "C:");
  EXPECT_FALSE(v.okEnabled);
  EXPECT_TRUE(fp.dialogs.calls.empty());  // silently
  // A good drive becomes the last good folder.
  dialog.driveChosen("D:");
  EXPECT_EQ(dialog.folder(), "D:\\");
  EXPECT_EQ(dialog.lastGoodFolder(), "D:\\");
  dialog.driveChosen("E:");
  EXPECT_EQ(dialog.folder(), "D:\\");
  EXPECT_EQ(v.drive, "D:");
}

TEST_F(RestoreDialogTest, OkAndDoubleClickHandOverTheSelectedFile) {
  // Both ways run on the same fixture: the dialog is reopened and chosen is cleared each time.
  for (bool dbl : {false, true}) {
    chosen.clear();
    FakeRestoreView& v = open("D:\\backups");
    // Index 1 is zed.wab; fileClicked makes the dialog take up the view's selection.
    v.selectFile(1);
    dialog.fileClicked();
    if (dbl)
      dialog.fileDoubleClicked();
    else
      dialog.ok();
    EXPECT_EQ(chosen, std::vector<std::string>{"D:\\backups\\zed.wab"});
    EXPECT_TRUE(mainEnabled);
    EXPECT_FALSE(dialog.isOpen());
    EXPECT_EQ(kit.restore, nullptr);
  }
}

TEST_F(RestoreDialogTest, CancelRestoresNothingAndEnablesTheMainWindow) {
  open("D:\\backups");
  EXPECT_FALSE(mainEnabled);
  dialog.cancel();
  EXPECT_TRUE(mainEnabled);
  EXPECT_FALSE(dialog.isOpen());
  EXPECT_TRUE(chosen.empty());
  EXPECT_EQ(fp.readFile("D:\\backups\\zed.wab"), "backup two");
  dialog.cancel();  // a second Cancel (the frame's close after the button) changes nothing
  EXPECT_TRUE(mainEnabled);
}

TEST_F(RestoreDialogTest, AnUnreadableStartFolderOpensOnTheProgramFolder) {
  FakeRestoreView& v = open("E:\\");
  EXPECT_EQ(dialog.folder(), "C:\\Program\\");
  EXPECT_EQ(v.drive, "C:");
  EXPECT_FALSE(v.okEnabled);
}

TEST(FolderEntriesTest, ThePathDownToTheFolderThenItsSubFolders) {
  fake::FakePlatform fp;
  fp.makeFolder("C:\\a\\b\\c");
  fp.makeFolder("C:\\a\\b\\d");
  // For C:\a\b the entries are C:\, a, b (current), c and d: the ancestors are open at depths 0 to
  // 2, and the sub-folders are at depth 3.
  const auto e = folderEntries(fp.files, "C:\\a\\b").value();
  ASSERT_EQ(e.size(), 5u);
  EXPECT_EQ(e[0].name, "C:\\");
  EXPECT_EQ(e[2].name, "b");
  EXPECT_EQ(e[2].path, "C:\\a\\b\\");
  EXPECT_TRUE(e[2].current);
  EXPECT_TRUE(e[1].open);
  EXPECT_EQ(e[3].path, "C:\\a\\b\\c\\");
  EXPECT_EQ(e[3].depth, 3);
  EXPECT_FALSE(e[3].open);
  // A missing folder gives an empty optional, and a path with no drive letter gives an empty
  // drive.
  EXPECT_FALSE(folderEntries(fp.files, "C:\\missing\\"));
  EXPECT_EQ(driveOf("D:\\x\\"), "D:");
  EXPECT_EQ(driveOf("\\\\server\\"), "");
}

}  // namespace
}  // namespace tw::window::testing
