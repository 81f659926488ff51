// Backup and restore through the window logic, its run and the real engine.
#include "window/Texts.h"
#include "window/WindowFixture.h"
#include "workflows/BackupRestore.h"

namespace tw::window::testing {
namespace {

class SequencesTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    fp.mapDriveD();
    fp.makeFolder("D:\\bk");
    put("ann.wab", "the contacts of ann");
    put("anne.wab", "the contacts of anne");
    start(Timing{});  // the real pauses, on the virtual clock
  }
  void protect() {
    w->toggleProtection();
    ASSERT_EQ(view().toggleCaption, "Decrypt");
  }
  // The folder as the program lists it (hidden files, such as a lock file, left out).
  std::vector<std::string> bookNames() { return *fp.files.real().listFiles(folder, "*"); }
  const std::string qevStamp = workflows::todayStamp().substr(0, 11) + ".qev";
};

TEST_F(SequencesTest, BackupInSafeStateCopiesTheProtectedBooksAsTheyAre) {
  protect();
  fp.dialogs.folderAnswers = {"D:\\bk"};
  fp.events.pauses.clear();
  w->backup();
  // No book is unprotected for the copy.
  EXPECT_EQ(fp.readFile("D:\\bk\\ann" + qevStamp), fp.readFile(folder + "ann.qev"));
  EXPECT_EQ(fp.readFile("D:\\bk\\anne" + qevStamp), fp.readFile(folder + "anne.qev"));
  EXPECT_EQ(bookNames(), (std::vector<std::string>{"ann.qev", "anne.qev"}));
  EXPECT_EQ(view().toggleCaption, "Decrypt");
  EXPECT_TRUE(view().isEnabled(Command::Backup));
  EXPECT_FALSE(view().busy);
  EXPECT_TRUE(w->watchTimer().active());
  EXPECT_TRUE(fp.dialogs.messages().empty());
  // The summary names each book and its copy.
  EXPECT_NE(view().status.find("ann.qev -> ann" + qevStamp), std::string::npos) << view().status;
  std::vector<double> long_;
  for (double p : fp.events.pauses)
    if (p >= 0.5) long_.push_back(p);
  EXPECT_EQ(long_, (std::vector<double>{0.5}));
}

TEST_F(SequencesTest, RestoreThroughTheDialogReplacesTheUsersBookAndProtectsIt) {
  fp.writeFile("D:\\bk\\anne-05-03-2004.wab", "an old copy of anne");
  protect();
  w->restore();
  ASSERT_TRUE(w->restoreDialog().isOpen());
  EXPECT_FALSE(view().inputEnabled);
  w->restoreDialog().folderChosen("D:\\bk");
  ASSERT_EQ(kit->restore->selectedFile(), "anne-05-03-2004.wab");
  // While the dialog is open the watch timer does not show a state over it.
  fp.dialogs.yesNoAnswers = {true};
  w->restoreDialog().ok();
  // The question said where the book it replaces goes.
  std::string asked;
  for (const auto& c : fp.dialogs.calls)
    if (c.kind == fake::DialogCall::YesNo) asked += c.text;
  EXPECT_NE(asked.find("is first kept as a protected copy in"), std::string::npos) << asked;
  EXPECT_FALSE(w->restoreDialog().isOpen());
  EXPECT_TRUE(view().inputEnabled);
  EXPECT_EQ(bookNames(), (std::vector<std::string>{"ann.qev", "anne.qev"}));
  EXPECT_EQ(view().toggleCaption, "Decrypt");
  w->toggleProtection();  // unprotect to look inside
  EXPECT_EQ(fp.readFile(folder + "ann.wab"), "an old copy of anne");
  EXPECT_EQ(fp.readFile(folder + "anne.wab"), "the contacts of anne");
}

TEST_F(SequencesTest, TheDialogListsProtectedBackupsAndRestoresThemIntoTheBookFolder) {
  fp.dialogs.folderAnswers = {"D:\\bk"};
  w->backup();  // ann and anne, protected copies
  fp.writeFile("D:\\bk\\notes.txt", "not a book");
  fp.writeFile(folder + "ann.wab", "");  // nothing in it: nothing to set aside or ask
  w->restore();
  w->restoreDialog().folderChosen("D:\\bk");
  EXPECT_EQ(kit->restore->files, (std::vector<std::string>{"ann" + qevStamp, "anne" + qevStamp}));
  kit->restore->selectFile(1);
  w->restoreDialog().ok();
  EXPECT_EQ(fp.readFile(folder + "ann.wab"), "the contacts of anne");
  EXPECT_EQ(fp.files.real().listFiles("D:\\bk\\", "*.wab")->size(), 0u);  // nothing plain there
}

TEST_F(SequencesTest, CancelFromTheTrayLeavesEverythingAndEnablesTheWindow) {
  fp.writeFile("D:\\bk\\x.wab", "backup");
  shell.click(513);
  w->menu().choose(TrayMenu::Restore);
  ASSERT_TRUE(w->restoreDialog().isOpen());
  EXPECT_FALSE(view().shown);  // the dialog stays open, the window goes back to the tray
  EXPECT_EQ(shell.present.size(), 1u);
  EXPECT_FALSE(view().inputEnabled);
  w->restore();  // asked again: the open dialog comes forward
  EXPECT_EQ(kit->restore->fronts, 1);
  w->restoreDialog().cancel();
  EXPECT_FALSE(w->restoreDialog().isOpen());
  EXPECT_TRUE(view().inputEnabled);
  EXPECT_EQ(fp.readFile(folder + "ann.wab"), "the contacts of ann");
  EXPECT_EQ(bookNames(), (std::vector<std::string>{"ann.wab", "anne.wab"}));
}

TEST_F(SequencesTest, BackupFromTheTrayMirrorsTheBarOnTheProgressWindow) {
  fp.writeFile(folder + "ann.wab", std::string(90000, 'x'));
  fp.dialogs.folderAnswers = {"D:\\bk"};
  std::vector<double> mirrored;
  fp.events.onProcessEvents = [&] {
    kit->pollTimers();
    if (kit->progress && kit->progress->shown) mirrored.push_back(kit->progress->fraction);
  };
  shell.click(513);
  w->menu().choose(TrayMenu::Backup);
  EXPECT_EQ(fp.readFile("D:\\bk\\ann" + qevStamp).rfind("= QEV ENCDR", 0), 0u);
  ASSERT_FALSE(mirrored.empty());
  EXPECT_GT(*std::max_element(mirrored.begin(), mirrored.end()), 0.2);
  EXPECT_EQ(kit->progress, nullptr);  // closed at the end of the action
  EXPECT_FALSE(view().shown);
}

// The user's own protected book does not open: the restore does nothing, and the message
// says why trying again will not help and what will.
TEST_F(SequencesTest, ARestoreOverADamagedOwnBookSaysWhatWouldHelp) {
  fp.writeFile("D:\\bk\\old.wab", "old");
  protect();
  fp.writeFile(folder + "ann.qev", "= QEV ENCDR  QUENTARIVOLD =garbage");
  w->restore();
  w->restoreDialog().folderChosen("D:\\bk");
  fp.dialogs.calls.clear();
  fp.dialogs.yesNoAnswers = {true};
  w->restoreDialog().ok();
  EXPECT_EQ(fp.readFile("D:\\bk\\old.wab"), "old");
  bool told = false;
  for (const auto& m : fp.dialogs.messages()) {
    if (m.text.find("nothing was restored") == std::string::npos) continue;
    told = true;
    EXPECT_EQ(m.text.find("please try again"), std::string::npos) << m.text;
    EXPECT_NE(m.text.find("Trying again fails the same way"), std::string::npos) << m.text;
    EXPECT_NE(m.text.find(platform::settingsFilePath()), std::string::npos) << m.text;
    EXPECT_NE(m.text.find("move ann.qev out of " + fp.host(folder)), std::string::npos) << m.text;
  }
  EXPECT_TRUE(told);
}

}  // namespace
}  // namespace tw::window::testing
