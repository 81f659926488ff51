#include <gtest/gtest.h>

#include <ctime>

#include "workflows/BackupRestore.h"
#include "workflows/Harness.h"

using namespace tw::workflows;
using namespace tw::workflows::test;

namespace {

const std::string kBooks = "C:\\AB\\";

// The main window as the sequences see it. Its run moves books between "x.wab" and
// "x.qev" (content prefixed "Q:") so that tests can see which form each book is in.
class FakeHost : public BackupHost {
 public:
  explicit FakeHost(Drives& d) : d_(d) {
    d.pump.log = &log;
    d.bar.log = &log;
  }
  std::vector<std::string> log;
  bool safe = false;             // the state as last refreshed
  int protectFailures = 0;       // protect runs that stop before touching anything
  int unprotectStopsAfter = -1;  // an unprotect run that stops after this many books
  std::string folder = kBooks;

  tw::platform::Platform& platform() override { return d_.p; }
  ProgressBar& progressBar() override { return d_.bar; }
  tw::discovery::ProtectionState protectionState() override {
    return safe ? tw::discovery::ProtectionState::Safe : tw::discovery::ProtectionState::Unsafe;
  }
  void runBooks(Direction direction) override { run(direction == Direction::Protect); }
  void setBusy(bool on) override { busy = on; }
  void showWorking() override { status = kWorkingText; }
  void refreshState() override { safe = !d_.names(kBooks, "*.qev").empty(); }
  std::string askFolder() override {
    log.push_back("ask");
    return tw::workflows::askFolder(*d_.p.dialogs, "");
  }
  void hideProgress() override { log.push_back("hide progress"); }
  std::string userName() override { return "ann"; }
  std::string bookFolder() override { return folder; }
  std::string programFolder() override { return "C:\\Prog"; }
  double lockWaitSeconds() override { return 0; }
  std::string status;
  bool busy = false;

 private:
  void run(bool protect) {
    log.push_back(protect ? "protect" : "unprotect");
    if (protect && protectFailures > 0) {
      --protectFailures;
    } else {
      int done = 0;
      for (const auto& n : d_.names(kBooks, protect ? "*.wab" : "*.qev")) {
        if (!protect && done++ == unprotectStopsAfter) break;
        const std::string base = kBooks + n.substr(0, n.size() - 4);
        const std::string body = d_.read(kBooks + n);
        d_.put(base + (protect ? ".qev" : ".wab"), protect ? "Q:" + body : body.substr(2));
        std::string why;
        d_.fs->removeFile(kBooks + n, &why);
      }
    }
    refreshState();
  }
  Drives& d_;
};

class WorkflowsTest : public ::testing::Test {
 protected:
  // The user's books ann and anne, someone else's bob, and an existing backup folder D:\\bk.
  void books(bool protectedForm) {
    d.put("D:\\bk\\keep.txt", "x");
    for (const char* b : {"ann", "anne", "bob"}) {
      const std::string body = std::string("book of ") + b;
      if (protectedForm) {
        d.put(kBooks + b + ".qev", "Q:" + body);
      } else {
        d.put(kBooks + b + ".wab", body);
      }
    }
    host.safe = protectedForm;
  }
  std::vector<std::string> messageTitles() const {
    std::vector<std::string> t;
    for (const auto& m : d.dialogs.messages) t.push_back(m.title);
    return t;
  }
  std::vector<std::string> runs() const {
    std::vector<std::string> r;
    for (const auto& e : host.log)
      if (e == "protect" || e == "unprotect") r.push_back(e);
    return r;
  }

  Drives d;
  FakeHost host{d};
  BackupRestore flows{host};
  const std::string stamp = todayStamp();
};

TEST(DateStamp, DayMonthWithTwoDigitsAndTheWholeYear) {
  EXPECT_EQ(dateStamp(2004, 3, 5), "-05-03-2004.wab");
  EXPECT_EQ(dateStamp(2026, 12, 31), "-31-12-2026.wab");
  EXPECT_EQ(dateStamp(7, 1, 1), "-01-01-07.wab");
  const std::time_t now = std::time(nullptr);
  const std::tm today = *std::localtime(&now);
  EXPECT_EQ(todayStamp(), dateStamp(today.tm_year + 1900, today.tm_mon + 1, today.tm_mday));
}

TEST_F(WorkflowsTest, BackupUnsafeCopiesEveryBookOfTheUserWithTodaysStamp) {
  books(false);
  d.dialogs.folderAnswers = {"D:\\bk"};
  const Outcome out = flows.backup();
  EXPECT_TRUE(out.ok());
  EXPECT_EQ(d.dialogs.pickerTitles, std::vector<std::string>{"Directory"});
  EXPECT_EQ(flows.backupFolder, "D:\\bk");
  EXPECT_EQ(d.names("D:\\bk\\"),
            (std::vector<std::string>{"ann" + stamp, "anne" + stamp, "keep.txt"}));
  EXPECT_EQ(d.read("D:\\bk\\anne" + stamp), "book of anne");
  EXPECT_EQ(host.log, (std::vector<std::string>{"ask", "copy", "wait 0.1", "wait 0.1", "copy",
                                                "wait 0.1", "wait 0.1", "wait 0.5"}));
  EXPECT_EQ(host.status, kWorkingText);
  EXPECT_FALSE(host.busy);
  // The same day again overwrites that day's copies.
  d.put(kBooks + "ann.wab", "changed");
  d.dialogs.folderAnswers = {"D:\\bk"};
  EXPECT_TRUE(flows.backup().ok());
  EXPECT_EQ(d.read("D:\\bk\\ann" + stamp), "changed");
  EXPECT_EQ(d.names("D:\\bk\\").size(), 3u);
}

TEST_F(WorkflowsTest, BackupSafeUnprotectsCopiesAndProtectsAgain) {
  books(true);
  d.dialogs.folderAnswers = {"D:\\"};  // a drive root is accepted
  const Outcome out = flows.backup();
  EXPECT_TRUE(out.ok());
  EXPECT_EQ(host.log, (std::vector<std::string>{"ask", "unprotect", "wait 1", "copy", "wait 0.1",
                                                "wait 0.1", "copy", "wait 0.1", "wait 0.1",
                                                "wait 0.5", "protect", "wait 0.5"}));
  EXPECT_EQ(d.read("D:\\ann" + stamp), "book of ann");
  EXPECT_EQ(d.names(kBooks), (std::vector<std::string>{"ann.qev", "anne.qev", "bob.qev"}));
  EXPECT_TRUE(host.safe);
}

TEST_F(WorkflowsTest, ACancelledPickerTouchesNothing) {
  for (bool safe : {false, true}) {
    SCOPED_TRACE(safe);
    Drives dd;
    FakeHost h(dd);
    BackupRestore w(h);
    dd.put(kBooks + (safe ? "ann.qev" : "ann.wab"), "Q:x");
    h.safe = safe;
    w.backupFolder = "D:\\old";
    dd.dialogs.folderAnswers = {"   "};
    const Outcome out = w.backup();
    EXPECT_TRUE(out.cancelled);
    EXPECT_EQ(w.backupFolder, "");
    EXPECT_EQ(h.log, std::vector<std::string>{"ask"});
    EXPECT_EQ(dd.names(kBooks).size(), 1u);
    EXPECT_TRUE(dd.dialogs.messages.empty());
  }
}

TEST_F(WorkflowsTest, AnUnwritableBackupFolderFailsEachBookThenEndsNormally) {
  books(true);
  d.put("D:\\plainfile", "not a folder");
  d.dialogs.folderAnswers = {"D:\\plainfile"};
  const Outcome out = flows.backup();
  EXPECT_EQ(out.failed.size(), 2u);
  EXPECT_EQ(messageTitles(), (std::vector<std::string>{"BACKUP failed", "BACKUP failed"}));
  EXPECT_EQ(runs(), (std::vector<std::string>{"unprotect", "protect"}));
  EXPECT_EQ(d.names(kBooks), (std::vector<std::string>{"ann.qev", "anne.qev", "bob.qev"}));
}

TEST_F(WorkflowsTest, AnUnreadableBookFolderIsReportedAndTheBooksEndProtected) {
  books(true);
  d.dialogs.folderAnswers = {"D:\\bk"};
  host.folder = "C:\\missing\\";
  const Outcome out = flows.backup();
  EXPECT_TRUE(out.otherError);
  EXPECT_EQ(messageTitles(), std::vector<std::string>{"Errors encountered"});
  EXPECT_EQ(runs(), (std::vector<std::string>{"unprotect", "protect"}));
  EXPECT_EQ(d.names(kBooks), (std::vector<std::string>{"ann.qev", "anne.qev", "bob.qev"}));
}

TEST_F(WorkflowsTest, BooksLeftPlainAreProtectedAgainAndTheUserIsTold) {
  // The first protect run fails; the second one succeeds.
  books(true);
  host.protectFailures = 1;
  d.dialogs.folderAnswers = {"D:\\bk"};
  Outcome out = flows.backup();
  EXPECT_FALSE(out.unprotectedLeft);
  EXPECT_EQ(runs(), (std::vector<std::string>{"unprotect", "protect", "protect"}));
  EXPECT_EQ(d.names(kBooks), (std::vector<std::string>{"ann.qev", "anne.qev", "bob.qev"}));
  ASSERT_EQ(d.dialogs.messages.size(), 1u);
  EXPECT_NE(d.dialogs.messages[0].text.find("protected again"), std::string::npos);

  // Both fail: the user is told that books are left plain.
  host.log.clear();
  d.dialogs.messages.clear();
  host.protectFailures = 2;
  d.dialogs.folderAnswers = {"D:\\bk"};
  out = flows.backup();
  EXPECT_TRUE(out.unprotectedLeft);
  ASSERT_EQ(d.dialogs.messages.size(), 1u);
  EXPECT_EQ(d.dialogs.messages[0].icon, tw::platform::MessageIcon::Critical);
}

TEST_F(WorkflowsTest, AnUnprotectRunStoppedHalfWayStillEndsWithEveryBookProtected) {
  // The state still reads SAFE after the stopped run; a toggle would unprotect the rest.
  books(true);
  host.unprotectStopsAfter = 1;
  d.dialogs.folderAnswers = {"D:\\bk"};
  flows.backup();
  EXPECT_EQ(d.names(kBooks), (std::vector<std::string>{"ann.qev", "anne.qev", "bob.qev"}));
}

TEST_F(WorkflowsTest, RestoreReplacesOnlyTheUsersOwnBook) {
  for (bool safe : {false, true}) {
    SCOPED_TRACE(safe);
    Drives dd;
    FakeHost h(dd);
    BackupRestore w(h);
    for (const char* b : {"ann", "anne"}) {
      dd.put(kBooks + b + (safe ? ".qev" : ".wab"), std::string(safe ? "Q:" : "") + "old " + b);
    }
    h.safe = safe;
    dd.put("D:\\bk\\anne-05-03-2004.wab", "backup of anne");
    w.noteRestoreState();
    bool closed = false;
    const Outcome out = w.restoreBook("D:\\bk\\anne-05-03-2004.wab", [&] { closed = true; });
    EXPECT_TRUE(out.ok());
    EXPECT_TRUE(closed);
    EXPECT_FALSE(h.busy);  // the sequence gave the window back
    const std::string ext = safe ? ".qev" : ".wab";
    const std::string prefix = safe ? "Q:" : "";
    EXPECT_EQ(dd.names(kBooks), (std::vector<std::string>{"ann" + ext, "anne" + ext}));
    EXPECT_EQ(dd.read(kBooks + "ann" + ext), prefix + "backup of anne");
    EXPECT_EQ(dd.read(kBooks + "anne" + ext), prefix + "old anne");
    EXPECT_EQ(dd.read("D:\\bk\\anne-05-03-2004.wab"), "backup of anne");
    if (safe) {
      EXPECT_EQ(h.log, (std::vector<std::string>{"wait 1", "wait 1", "unprotect", "wait 1",
                                                 "wait 1", "copy", "wait 0.1", "wait 1", "protect",
                                                 "wait 1", "wait 0.5", "hide progress"}));
    } else {
      EXPECT_EQ(h.log, (std::vector<std::string>{"wait 1", "wait 1", "copy", "wait 0.1", "wait 0.5",
                                                 "hide progress"}));
    }
  }
}

TEST_F(WorkflowsTest, RestoreFollowsAStateChangedWhileTheDialogWasOpen) {
  books(false);
  d.put("D:\\bk\\x.wab", "backup");
  flows.noteRestoreState();           // UNSAFE as the dialog opens
  host.runBooks(Direction::Protect);  // protected from the tray meanwhile
  host.log.clear();
  flows.restoreBook("D:\\bk\\x.wab");
  EXPECT_EQ(runs(), (std::vector<std::string>{"unprotect", "protect"}));
  EXPECT_EQ(d.names(kBooks), (std::vector<std::string>{"ann.qev", "anne.qev", "bob.qev"}));
  EXPECT_EQ(d.read(kBooks + "ann.qev"), "Q:backup");
}

TEST_F(WorkflowsTest, ARestoreWhoseCopyFailsKeepsTheOldBook) {
  for (bool safe : {false, true}) {
    SCOPED_TRACE(safe);
    Drives dd;
    FakeHost h(dd);
    BackupRestore w(h);
    dd.put(kBooks + (safe ? "ann.qev" : "ann.wab"), safe ? "Q:old ann" : "old ann");
    h.safe = safe;
    dd.put("D:\\bk\\big.wab", pattern(45000));
    dd.fs->failWriteAfter = 20000;
    w.noteRestoreState();
    const Outcome out = w.restoreBook("D:\\bk\\big.wab");
    EXPECT_EQ(out.failed.size(), 1u);
    ASSERT_EQ(dd.dialogs.messages.size(), 1u);
    EXPECT_EQ(dd.dialogs.messages[0].title, "BACKUP failed");
    EXPECT_EQ(dd.names(kBooks), std::vector<std::string>{safe ? "ann.qev" : "ann.wab"});
    EXPECT_EQ(dd.read(kBooks + (safe ? "ann.qev" : "ann.wab")), safe ? "Q:old ann" : "old ann");
  }
}

TEST_F(WorkflowsTest, RestoreWithoutAnAddressBookFolderTakesTheErrorPathAndReprotects) {
  books(true);
  d.put("D:\\bk\\x.wab", "backup");
  flows.noteRestoreState();
  host.folder = "";
  const Outcome out = flows.restoreBook("D:\\bk\\x.wab");
  EXPECT_TRUE(out.otherError);
  ASSERT_GE(d.dialogs.messages.size(), 1u);
  EXPECT_EQ(d.dialogs.messages[0].title, "Errors encountered");
  EXPECT_EQ(d.dialogs.messages[0].text,
            "Unable to perform all the requested tasks.\r\nPlease make sure OUTLOOK EXPRESS "
            "program\r\nis not running and try again.");
  EXPECT_EQ(runs(), (std::vector<std::string>{"unprotect", "protect"}));
  EXPECT_EQ(d.names(kBooks), (std::vector<std::string>{"ann.qev", "anne.qev", "bob.qev"}));
}

TEST_F(WorkflowsTest, FixedCopyCopiesTheFixedFilesAndReportsMissingOnes) {
  d.put("C:\\Prog\\BUP\\KEX1.wab", "one");
  d.put("C:\\Prog\\BUP\\KEX3.wab", "three");
  d.put("C:\\Prog\\KEX1.wab", "stale");
  EXPECT_FALSE(flows.copyFixedBooks());
  EXPECT_EQ(d.read("C:\\Prog\\KEX1.wab"), "one");
  EXPECT_EQ(d.read("C:\\Prog\\KEX3.wab"), "three");
  EXPECT_FALSE(d.exists("C:\\Prog\\KEX2.wab"));
  ASSERT_EQ(d.dialogs.messages.size(), 1u);
  EXPECT_NE(d.dialogs.messages[0].text.find("KEX2.wab is missing"), std::string::npos);

  d.put("C:\\Prog\\BUP\\KEX2.wab", "two");
  EXPECT_TRUE(flows.copyFixedBooks());
  EXPECT_EQ(d.read("C:\\Prog\\KEX2.wab"), "two");
  EXPECT_EQ(d.dialogs.messages.size(), 1u);
}

}  // namespace
