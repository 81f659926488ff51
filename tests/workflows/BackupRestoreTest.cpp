/*
 * Checks the backup and restore sequences of BackupRestore against FakeHost, which stands in for
 * the main window, and Drives, an in-memory set of drives with scripted dialogs. The fake's
 * protect and unprotect runs rename books between .wab and .qev and add or strip a two-character
 * "Q:" prefix, so each test can tell from names and bodies which form every book ended in. One
 * shared log records the order of asks, runs and the entries the progress pump and bar add. The
 * fixture builds Drives, then the host over it, then the sequences over the host; looping tests
 * build their own trio per case so no case sees another's files.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "workflows/BackupRestore.h"
#include "workflows/Harness.h"

using namespace tw::workflows;
using namespace tw::workflows::test;

namespace {

// The trailing backslash lets file paths be built by plain concatenation, as in kBooks +
// "ann.wab".
const std::string kBooks = "C:\\AB\\";
// Both the backup keys and the set-aside place are given these two phrases, so plainOf can open
// set-aside copies as well as backups.
constexpr const char* kKey1 = "backup test phrase one";
constexpr const char* kKey2 = "backup test phrase two";

// The main window as the sequences see it. Its run moves books between "x.wab" and
// "x.qev" (content prefixed "Q:") so that tests can see which form each book is in.
class FakeHost : public BackupHost {
  Drives& d_;  // first: the keys and the place below use it

 public:
  // The pump and the bar write into this host's own log, so their entries sit in order among the
  // host's, and restore tests compare that whole sequence.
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
  // Both directions go to the one private run, which alone changes the books' form.
  void runBooks(Direction direction) override { run(direction == Direction::Protect); }
  void setBusy(bool on) override { busy = on; }
  void showWorking() override { status = kWorkingText; }
  // Reads Safe exactly while at least one .qev remains in kBooks: with three .qev books and an
  // unprotect run stopped after one, two remain and the state still reads Safe.
  void refreshState() override { safe = !d_.names(kBooks, "*.qev").empty(); }
  // "ask" is logged before the scripted picker answers, so a cancelled or refused folder still
  // shows that the picker was offered.
  std::string askFolder() override {
    log.push_back("ask");
    return tw::workflows::askFolder(*d_.p.dialogs, "");
  }
  void hideProgress() override { log.push_back("hide progress"); }
  std::string userName() override { return "ann"; }
  std::string bookFolder() override { return folder; }
  std::string programFolder() override { return "C:\\Prog"; }
  double lockWaitSeconds() override { return 0; }
  BackupKeys* backupKeys() override { return &keys; }
  SetAsidePlace* restoreSetAside() override { return &place; }
  // Each question is kept for the tests to search; setting answer to false makes the sequence see
  // a refusal.
  bool confirmRestore(const std::string& question) override {
    questions.push_back(question);
    return answer;
  }
  std::string status;
  bool busy = false;
  std::vector<std::string> questions;
  bool answer = true;
  // Declared after d_, so *d_.fs already refers to the drives when this is built.
  BackupKeys keys{*d_.fs, tw::platform::KeyRing{{kKey1, kKey2}, {}, {}}};
  SetAsidePlace place{*d_.fs, "C:\\Aside", kKey1, kKey2};

  // The bytes a protected copy decodes to ("<does not open: ...>" when it does not).
  std::string plainOf(const std::string& copy) {
    // A fixed scratch path, removed after reading so it never shows up in later listings of drive
    // C.
    const std::string peek = "C:\\peek.wab";
    const auto r = keys.restoreCopy(copy, peek);
    if (!r.ok()) return "<does not open: " + r.text + ">";
    std::string body = d_.read(peek);
    (void)d_.fs->removeFile(peek);
    return body;
  }

 private:
  // A protect run while protectFailures is above zero uses up one failure and touches no book;
  // otherwise every book of the matching extension is converted.
  void run(bool protect) {
    log.push_back(protect ? "protect" : "unprotect");
    if (protect && protectFailures > 0) {
      --protectFailures;
    } else {
      int done = 0;
      for (const auto& n : d_.names(kBooks, protect ? "*.wab" : "*.qev")) {
        // The count is checked before each book: with unprotectStopsAfter at 1, the first book
        // passes at 0 and the second stops at 1, so exactly one is converted; -1 never matches.
        if (!protect && done++ == unprotectStopsAfter) break;
        // Drops the four-character extension, ".wab" or ".qev", from "ann.qev" to leave
        // "C:\AB\ann".
        const std::string base = kBooks + n.substr(0, n.size() - 4);
        const std::string body = d_.read(kBooks + n);
        // Protecting adds "Q:" and unprotecting strips the first two characters, so a round trip
        // gives back the same body.
        d_.put(base + (protect ? ".qev" : ".wab"), protect ? "Q:" + body : body.substr(2));
        (void)d_.fs->removeFile(kBooks + n);
      }
    }
    // Refreshed after every run, failed protect runs included, so safe always follows the files.
    refreshState();
  }
};

// Members are built in declaration order: host needs d, flows needs host, and qstamp needs stamp.
class WorkflowsTest : public ::testing::Test {
 protected:
  // The user's books ann and anne, someone else's bob, and an existing backup folder D:\\bk.
  void books(bool protectedForm) {
    // Makes D:\bk an existing folder that already holds a file, so listings of it include
    // keep.txt.
    d.put("D:\\bk\\keep.txt", "x");
    for (const char* b : {"ann", "anne", "bob"}) {
      const std::string body = std::string("book of ") + b;
      if (protectedForm) {
        d.put(kBooks + b + ".qev", "Q:" + body);
      } else {
        d.put(kBooks + b + ".wab", body);
      }
    }
    // The fake only refreshes its state after a run, so the starting state has to be set to match
    // the files.
    host.safe = protectedForm;
  }
  std::vector<std::string> messageTitles() const {
    std::vector<std::string> t;
    for (const auto& m : d.dialogs.messages) t.push_back(m.title);
    return t;
  }
  // Leaves out asks, waits and copies, keeping just the order of protect and unprotect runs.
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
  // Swaps the stamp's ".wab" for ".qev": "-05-03-2004.wab" gives "-05-03-2004.qev".
  const std::string qstamp = stamp.substr(0, stamp.size() - 4) + ".qev";
};

// Day and month always take two digits; year 7 comes out as "07", not padded to four.
TEST(DateStamp, DayMonthWithTwoDigitsAndTheWholeYear) {
  EXPECT_EQ(dateStamp(2004, 3, 5), "-05-03-2004.wab");
  EXPECT_EQ(dateStamp(2026, 12, 31), "-31-12-2026.wab");
  EXPECT_EQ(dateStamp(7, 1, 1), "-01-01-07.wab");
  const std::time_t now = std::time(nullptr);
  // The stamp follows the local calendar day, so this compares against localtime.
  const std::tm today = *std::localtime(&now);
  EXPECT_EQ(todayStamp(), dateStamp(today.tm_year + 1900, today.tm_mon + 1, today.tm_mday));
}

TEST_F(WorkflowsTest, BackupUnsafeCopiesEveryBookAsAProtectedCopyWithTodaysStamp) {
  books(false);
  d.dialogs.folderAnswers = {"D:\\bk"};
  const Outcome out = flows.backup();
  EXPECT_TRUE(out.ok());
  // Exactly one picker is offered, under the title "Directory", and the chosen folder is
  // remembered.
  EXPECT_EQ(d.dialogs.pickerTitles, std::vector<std::string>{"Directory"});
  EXPECT_EQ(flows.backupFolder, "D:\\bk");
  // Every book, not only the user's own; each a protected file.
  EXPECT_EQ(d.names("D:\\bk\\"), (std::vector<std::string>{"ann" + qstamp, "anne" + qstamp,
                                                           "bob" + qstamp, "keep.txt"}));
  EXPECT_EQ(out.books, (std::vector<std::string>{"ann.wab", "anne.wab", "bob.wab"}));
  // rfind at position 0 is a starts-with test: the copy is in the keys' protected file form, not
  // the fake's "Q:" form.
  EXPECT_EQ(d.read("D:\\bk\\anne" + qstamp).rfind("= QEV ENCDR", 0), 0u);
  EXPECT_EQ(host.plainOf("D:\\bk\\anne" + qstamp), "book of anne");
  EXPECT_EQ(host.plainOf("D:\\bk\\bob" + qstamp), "book of bob");
  EXPECT_EQ(host.status, kWorkingText);
  EXPECT_FALSE(host.busy);
  // The same day again: a changed book gets a second copy beside the first, an unchanged
  // one no copy at all.
  d.put(kBooks + "ann.wab", "changed");
  d.dialogs.folderAnswers = {"D:\\bk"};
  const Outcome again = flows.backup();
  EXPECT_TRUE(again.ok());
  // A second copy of the same book on the same day takes "-2" before the extension, such as
  // "ann-05-03-2004-2.qev".
  const std::string second = "ann" + stamp.substr(0, stamp.size() - 4) + "-2.qev";
  EXPECT_EQ(again.copied, std::vector<std::string>{"D:\\bk\\" + second});
  EXPECT_EQ(again.unchanged.size(), 2u);
  EXPECT_EQ(host.plainOf("D:\\bk\\ann" + qstamp), "book of ann");
  EXPECT_EQ(host.plainOf("D:\\bk\\" + second), "changed");
  // Four names from the first run plus the one new copy.
  EXPECT_EQ(d.names("D:\\bk\\").size(), 5u);
}

TEST_F(WorkflowsTest, PlainCopiesOnlyWhenAskedFor) {
  books(false);
  flows.plainCopies = true;
  d.dialogs.folderAnswers = {"D:\\bk"};
  EXPECT_TRUE(flows.backup().ok());
  // With plainCopies the copy keeps the .wab stamp and holds the plain bytes.
  EXPECT_EQ(d.read("D:\\bk\\anne" + stamp), "book of anne");
}

TEST_F(WorkflowsTest, BackupSafeCopiesProtectedBooksAsTheyAreWithoutUnprotectingAny) {
  d.put("C:\\src.wab", "book of ann");
  d.put(kBooks + "bob.wab", "book of bob");  // a plain one beside it is protected for its copy
  ASSERT_TRUE(host.keys.writeCopy("C:\\src.wab", kBooks + "ann.qev").ok());
  // A body that starts like a protected file but does not open with the keys.
  d.put(kBooks + "zed.qev", "= QEV ENCDR  QUENTARIVOLD =damaged");
  host.safe = true;
  d.dialogs.folderAnswers = {"D:\\"};  // a drive root is accepted
  const Outcome out = flows.backup();
  // A backup taken while Safe runs neither protect nor unprotect.
  EXPECT_TRUE(runs().empty());
  // The protected book is copied byte for byte, not decoded and encoded again.
  EXPECT_EQ(d.read("D:\\ann" + qstamp), d.read(kBooks + "ann.qev"));
  EXPECT_EQ(host.plainOf("D:\\ann" + qstamp), "book of ann");
  EXPECT_EQ(host.plainOf("D:\\bob" + qstamp), "book of bob");
  // A protected book that does not open is left out, and named.
  EXPECT_EQ(out.leftOut, std::vector<std::string>{"zed.qev"});
  EXPECT_FALSE(out.ok());
  ASSERT_EQ(d.dialogs.messages.size(), 1u);
  EXPECT_NE(d.dialogs.messages[0].text.find("zed.qev does not open"), std::string::npos);
  EXPECT_EQ(d.names(kBooks), (std::vector<std::string>{"ann.qev", "bob.wab", "zed.qev"}));
  // The same day again: the same bytes, no second copy.
  d.dialogs.folderAnswers = {"D:\\"};
  // ann and bob match their copies from earlier today; zed is left out again.
  EXPECT_EQ(flows.backup().unchanged.size(), 2u);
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
    // An answer of only spaces counts as a cancel, and the remembered folder is cleared rather
    // than kept as D:\old.
    dd.dialogs.folderAnswers = {"   "};
    const Outcome out = w.backup();
    EXPECT_TRUE(out.cancelled);
    EXPECT_EQ(w.backupFolder, "");
    EXPECT_EQ(h.log, std::vector<std::string>{"ask"});
    EXPECT_EQ(dd.names(kBooks).size(), 1u);
    EXPECT_TRUE(dd.dialogs.messages.empty());
  }
}

TEST_F(WorkflowsTest, AnUnusableBackupFolderFailsBeforeAnyBookChanges) {
  struct Case {
    const char* folder;
    const char* says;
  } cases[] = {
      {"D:\\plainfile", "does not exist or is not a folder"},
      {"D:\\missing", "does not exist or is not a folder"},
      {"C:\\AB", "the address-book folder or inside it"},
      {"C:\\ab\\Sub", "the address-book folder or inside it"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.folder);
    Drives dd;
    FakeHost h(dd);
    BackupRestore w(h);
    for (const char* b : {"ann", "bob"}) dd.put(kBooks + b + ".qev", std::string("Q:") + b);
    dd.put("D:\\plainfile", "not a folder");
    dd.put("C:\\AB\\Sub\\x.txt", "x");
    h.safe = true;
    dd.dialogs.folderAnswers = {k.folder};
    const Outcome out = w.backup();
    EXPECT_FALSE(out.ok());
    ASSERT_TRUE(out.folderProblem);
    EXPECT_NE(out.folderProblem->text.find(k.says), std::string::npos) << out.folderProblem->text;
    ASSERT_EQ(dd.dialogs.messages.size(), 1u);
    EXPECT_EQ(dd.dialogs.messages[0].title, "BACKUP failed");
    // The message names the folder in the form dd.host gives it.
    EXPECT_NE(dd.dialogs.messages[0].text.find(dd.host(k.folder)), std::string::npos)
        << dd.dialogs.messages[0].text;
    EXPECT_EQ(h.log, std::vector<std::string>{"ask"});  // no run, no copy
    EXPECT_EQ(dd.names(kBooks), (std::vector<std::string>{"ann.qev", "bob.qev"}));
  }
}

TEST_F(WorkflowsTest, AFolderThatTakesNoNewFileFailsBeforeAnyBookChanges) {
  books(true);
  // Every write that begins fails, so the backup folder is refused before any book is run or
  // copied.
  d.fs->failAll(tw::fake::FileOp::BeginWrite, "Read-only file system");
  d.dialogs.folderAnswers = {"D:\\bk"};
  const Outcome out = flows.backup();
  ASSERT_TRUE(out.folderProblem);
  EXPECT_NE(out.folderProblem->text.find("cannot be written"), std::string::npos)
      << out.folderProblem->text;
  EXPECT_TRUE(runs().empty());
  EXPECT_EQ(d.names(kBooks), (std::vector<std::string>{"ann.qev", "anne.qev", "bob.qev"}));
}

TEST_F(WorkflowsTest, WhatAKilledBackupLeftGoesAtTheNextStartThroughItsNote) {
  const std::string partial = "D:\\bk\\.ann-01-01-2026.qev.tarnward-partial-0123456789abcdef";
  const std::string note = "C:\\Private\\Backup under way";
  d.put(partial, "half a copy");
  d.put("D:\\bk\\ann-01-01-2026.qev", "a copy of the user's");
  writeBackupNote(*d.fs, note, "D:\\bk\\");
  // Returns how many unfinished files it removed, one here; the finished copy beside the partial
  // one is kept, and the note goes too.
  EXPECT_EQ(removeUnfinishedBackup(*d.fs, note), 1);
  EXPECT_FALSE(d.exists(partial));
  EXPECT_FALSE(d.exists(note));
  EXPECT_TRUE(d.exists("D:\\bk\\ann-01-01-2026.qev"));
  EXPECT_EQ(removeUnfinishedBackup(*d.fs, note), 0);  // no note: nothing to do
  // A backup that ends leaves no note behind.
  books(false);
  d.dialogs.folderAnswers = {"D:\\bk"};
  ASSERT_TRUE(flows.backup().ok());
  // A backup that ends removes its note from backupNotePath.
  EXPECT_FALSE(d.fs->fileExists(backupNotePath(*d.fs)));
}

TEST(BackupNames, DatesNumbersAndKindsAreReadFromTheName) {
  struct Case {
    const char* name;
    bool valid;
    const char* book;
    int year, month, day, number;
    bool isProtected;
  } cases[] = {
      {"ann-05-03-2004.qev", true, "ann", 2004, 3, 5, 1, true},
      {"ann-05-03-2004-2.QEV", true, "ann", 2004, 3, 5, 2, true},
      {"Work Contacts-31-12-2026.wab", true, "Work Contacts", 2026, 12, 31, 1, false},
      {"x-01-02-2003-05-03-2004.qev", true, "x-01-02-2003", 2004, 3, 5, 1, true},
      {"ann-05-13-2004.qev", false, "", 0, 0, 0, 0, false},
      {"ann.qev", false, "", 0, 0, 0, 0, false},
      {"ann-05-03-2004.txt", false, "", 0, 0, 0, 0, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const auto n = parseBackupName(k.name);
    ASSERT_EQ(n.has_value(), k.valid);
    if (!n) continue;
    EXPECT_EQ(n->book, k.book);
    EXPECT_EQ(std::tie(n->year, n->month, n->day, n->number),
              std::tie(k.year, k.month, k.day, k.number));
    EXPECT_EQ(n->isProtected, k.isProtected);
  }
}

TEST(BackupNames, PruneKeepsTheNewestAndNeverTheOnlySoundCopy) {
  // Dereferences the parse without a check, so each name given here must be a valid backup name.
  auto copy = [](const char* name, BackupCopy::Opens opens) {
    BackupCopy c;
    c.name = name;
    c.parsed = *parseBackupName(name);
    c.opens = opens;
    return c;
  };
  using O = BackupCopy::Opens;
  // Newest first, as listBackups gives them.
  const std::vector<BackupCopy> copies = {
      copy("ann-02-01-2027.qev", O::No),  copy("bob-02-01-2027.qev", O::Yes),
      copy("ann-01-01-2027.qev", O::No),  copy("bob-31-12-2026.qev", O::Yes),
      copy("ann-31-12-2026.qev", O::Yes), copy("ann-30-12-2026.qev", O::Yes),
  };
  std::vector<std::string> gone;
  // Keeps one newest copy per book: ann's newest does not open, so her newest sound copy,
  // 31-12-2026, is kept as well; bob keeps 02-01-2027 and loses 31-12-2026.
  for (const auto& c : copiesToPrune(copies, 1)) gone.push_back(c.name);
  // ann's newest copy that opens stays beside the newest one.
  EXPECT_EQ(gone, (std::vector<std::string>{"ann-01-01-2027.qev", "ann-30-12-2026.qev",
                                            "bob-31-12-2026.qev"}));
  // Book names match regardless of case; a book with no copy gives null.
  EXPECT_EQ(latestSound(copies, "ANN")->name, "ann-31-12-2026.qev");
  EXPECT_EQ(latestSound(copies, "zed"), nullptr);
}

TEST_F(WorkflowsTest, AnUnreadableBookFolderIsReportedAndTheBooksEndProtected) {
  books(true);
  d.dialogs.folderAnswers = {"D:\\bk"};
  // The book folder cannot be read, while the fake's state still looks at kBooks, so the books
  // stay protected.
  host.folder = "C:\\missing\\";
  const Outcome out = flows.backup();
  EXPECT_TRUE(out.otherError);
  EXPECT_EQ(messageTitles(), std::vector<std::string>{"Errors encountered"});
  EXPECT_TRUE(runs().empty());
  EXPECT_EQ(d.names(kBooks), (std::vector<std::string>{"ann.qev", "anne.qev", "bob.qev"}));
}

TEST_F(WorkflowsTest, BooksARestoreLeftPlainAreProtectedAgainAndTheUserIsTold) {
  // A restore whose first protect run fails; the second one succeeds.
  books(true);
  host.protectFailures = 1;
  // After the unprotect run ann.wab holds "book of ann", the same bytes as the backup, so nothing
  // is set aside.
  d.put("D:\\bk\\x.wab", "book of ann");  // the same bytes: nothing set aside
  flows.noteRestoreState();
  Outcome out = flows.restoreBook("D:\\bk\\x.wab");
  EXPECT_FALSE(out.unprotectedLeft);
  // The first protect run fails and the sequence tries once more, which succeeds.
  EXPECT_EQ(runs(), (std::vector<std::string>{"unprotect", "protect", "protect"}));
  EXPECT_EQ(d.names(kBooks), (std::vector<std::string>{"ann.qev", "anne.qev", "bob.qev"}));
  ASSERT_EQ(d.dialogs.messages.size(), 1u);
  EXPECT_NE(d.dialogs.messages[0].text.find("protected again"), std::string::npos);

  // Both fail: the user is told that books are left plain.
  host.log.clear();
  d.dialogs.messages.clear();
  // Both protect runs fail, so the books stay plain and the message is critical.
  host.protectFailures = 2;
  out = flows.restoreBook("D:\\bk\\x.wab");
  EXPECT_TRUE(out.unprotectedLeft);
  ASSERT_EQ(d.dialogs.messages.size(), 1u);
  EXPECT_EQ(d.dialogs.messages[0].icon, tw::platform::MessageIcon::Critical);
}

TEST_F(WorkflowsTest, AnUnprotectRunStoppedHalfWayStillEndsWithEveryBookProtected) {
  // The state still reads SAFE after the stopped run; a toggle would unprotect the rest.
  books(true);
  // The unprotect run converts one book and leaves two protected, so the state still reads Safe.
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
    // The callback is called during the restore, and the test checks that it ran.
    const Outcome out = w.restoreBook("D:\\bk\\anne-05-03-2004.wab", [&] { closed = true; });
    EXPECT_TRUE(out.ok());
    EXPECT_TRUE(closed);
    EXPECT_FALSE(h.busy);  // the sequence gave the window back
    const std::string ext = safe ? ".qev" : ".wab";
    const std::string prefix = safe ? "Q:" : "";
    // userName is "ann", so anne's dated backup replaces ann's book while anne's own book keeps
    // its old content.
    EXPECT_EQ(dd.names(kBooks), (std::vector<std::string>{"ann" + ext, "anne" + ext}));
    EXPECT_EQ(dd.read(kBooks + "ann" + ext), prefix + "backup of anne");
    EXPECT_EQ(dd.read(kBooks + "anne" + ext), prefix + "old anne");
    EXPECT_EQ(dd.read("D:\\bk\\anne-05-03-2004.wab"), "backup of anne");
    // The book it replaced was kept first, as a protected copy, and the user was asked.
    ASSERT_EQ(h.questions.size(), 1u);
    EXPECT_NE(h.questions[0].find(dd.host("C:\\Aside")), std::string::npos) << h.questions[0];
    ASSERT_NE(out.setAsideAt, "");
    EXPECT_EQ(h.plainOf(out.setAsideAt), "old ann");
    if (safe) {
      // In the Safe case the copy is wrapped in an unprotect run before and a protect run after;
      // both cases end by hiding progress.
      EXPECT_EQ(h.log, (std::vector<std::string>{"wait 1", "wait 1", "unprotect", "wait 1",
                                                 "wait 1", "copy", "wait 0.1", "wait 1", "protect",
                                                 "wait 1", "wait 0.5", "hide progress"}));
    } else {
      EXPECT_EQ(h.log, (std::vector<std::string>{"wait 1", "wait 1", "copy", "wait 0.1", "wait 0.5",
                                                 "hide progress"}));
    }
  }
}

// An address-book folder whose lock is refused (not held by another program) stops backup
// and restore before anything changes, told as the protect run tells it.
TEST_F(WorkflowsTest, AnAddressBookFolderThatCannotBeLockedStopsBackupAndRestoreUnchanged) {
  for (const bool restore : {false, true}) {
    SCOPED_TRACE(restore ? "restore" : "backup");
    Drives dd;
    FakeHost h(dd);
    BackupRestore w(h);
    // Restore would unprotect first; backup would write a copy of each book.
    const std::string ext = restore ? ".qev" : ".wab";
    for (const char* b : {"ann", "bob"})
      dd.put(kBooks + b + ext, std::string(restore ? "Q:" : "") + "old " + b);
    h.safe = restore;
    dd.put("D:\\bk\\ann-05-03-2004.wab", "backup of ann");
    // The fake refuses the lock on the book folder with access denied, which the next lines expect
    // as Denied.
    dd.fs->deniedLock = kBooks;
    Outcome out;
    if (restore) {
      w.noteRestoreState();
      out = w.restoreBook("D:\\bk\\ann-05-03-2004.wab");
    } else {
      dd.dialogs.folderAnswers = {"D:\\bk"};
      out = w.backup();
    }
    EXPECT_FALSE(out.ok());
    EXPECT_FALSE(out.busy);
    ASSERT_TRUE(out.folderLockError);
    EXPECT_EQ(out.folderLockError->code, tw::platform::ErrorCode::Denied);
    // No run, no copy, not a pause.
    EXPECT_EQ(h.log, std::vector<std::string>{restore ? "hide progress" : "ask"});
    EXPECT_EQ(dd.names(kBooks), (std::vector<std::string>{"ann" + ext, "bob" + ext}));
    EXPECT_EQ(dd.read(kBooks + "ann" + ext), std::string(restore ? "Q:" : "") + "old ann");
    EXPECT_EQ(dd.names("D:\\bk\\"), std::vector<std::string>{"ann-05-03-2004.wab"});
    // The set-aside folder is never created when the lock is refused.
    EXPECT_FALSE(dd.fs->folderExists("C:\\Aside\\"));
    ASSERT_EQ(dd.dialogs.messages.size(), 1u);
    const std::string& told = dd.dialogs.messages[0].text;
    EXPECT_EQ(told, lockFailureText("the lock file cannot be opened: Permission denied"));
    EXPECT_NE(told.find("cannot be locked"), std::string::npos) << told;
    EXPECT_NE(told.find("Nothing was changed"), std::string::npos) << told;
  }
}

TEST_F(WorkflowsTest, AProtectedBackupIsDecodedStraightIntoTheBookFolder) {
  for (bool safe : {false, true}) {
    SCOPED_TRACE(safe);
    Drives dd;
    FakeHost h(dd);
    BackupRestore w(h);
    dd.put(kBooks + (safe ? "ann.qev" : "ann.wab"), safe ? "Q:old ann" : "old ann");
    h.safe = safe;
    dd.put("C:\\src.wab", "backup of ann");
    dd.put("D:\\bk\\keep.txt", "x");
    // The backup is written by the same keys the sequences use, so the restore can decode it.
    ASSERT_TRUE(h.keys.writeCopy("C:\\src.wab", "D:\\bk\\ann-05-03-2004.qev").ok());
    w.noteRestoreState();
    const Outcome out = w.restoreBook("D:\\bk\\ann-05-03-2004.qev");
    EXPECT_TRUE(out.ok());
    const std::string ext = safe ? ".qev" : ".wab";
    EXPECT_EQ(dd.names(kBooks), std::vector<std::string>{"ann" + ext});
    EXPECT_EQ(dd.read(kBooks + "ann" + ext), std::string(safe ? "Q:" : "") + "backup of ann");
    // No plain file anywhere but the book folder.
    EXPECT_EQ(dd.names("D:\\bk\\"), (std::vector<std::string>{"ann-05-03-2004.qev", "keep.txt"}));
    EXPECT_EQ(h.plainOf(out.setAsideAt), "old ann");
  }
}

TEST_F(WorkflowsTest, NothingIsSetAsideForTheSameBytesOrAnEmptyBook) {
  // "backup" is the same bytes as the backup file, and "" is an empty book; neither is set aside.
  for (const char* current : {"backup", ""}) {
    SCOPED_TRACE(current);
    Drives dd;
    FakeHost h(dd);
    BackupRestore w(h);
    dd.put(kBooks + "ann.wab", current);
    dd.put("D:\\bk\\x.wab", "backup");
    w.noteRestoreState();
    const Outcome out = w.restoreBook("D:\\bk\\x.wab");
    EXPECT_TRUE(out.ok());
    EXPECT_EQ(out.setAsideAt, "");
    EXPECT_FALSE(dd.exists("C:\\Aside"));
    EXPECT_EQ(dd.read(kBooks + "ann.wab"), "backup");
  }
}

TEST_F(WorkflowsTest, ARestoreThatIsRefusedOrDoesNotOpenChangesNothing) {
  books(true);
  // A protected backup that does not open is refused before any book is touched.
  d.put("D:\\bk\\bad-05-03-2004.qev", "= QEV ENCDR  QUENTARIVOLD =damaged");
  d.put("D:\\bk\\x.wab", "backup");
  flows.noteRestoreState();
  Outcome out = flows.restoreBook("D:\\bk\\bad-05-03-2004.qev");
  EXPECT_FALSE(out.ok());
  ASSERT_EQ(d.dialogs.messages.size(), 1u);
  EXPECT_NE(d.dialogs.messages[0].text.find("No address book was changed"), std::string::npos);
  // Refusing the question cancels the restore before any run.
  host.answer = false;
  out = flows.restoreBook("D:\\bk\\x.wab");
  EXPECT_TRUE(out.cancelled);
  EXPECT_TRUE(runs().empty());
  EXPECT_EQ(d.read(kBooks + "ann.qev"), "Q:book of ann");
  EXPECT_FALSE(d.exists("C:\\Aside"));
}

TEST_F(WorkflowsTest, RestoreFollowsAStateChangedWhileTheDialogWasOpen) {
  books(false);
  d.put("D:\\bk\\x.wab", "backup");
  flows.noteRestoreState();           // UNSAFE as the dialog opens
  host.runBooks(Direction::Protect);  // protected from the tray meanwhile
  // Cleared so runs() shows only the restore's own runs, not the protect just done.
  host.log.clear();
  flows.restoreBook("D:\\bk\\x.wab");
  // The restore follows the present Safe state, not the Unsafe one noted when the dialog opened.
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
    // Writes fail once 20000 bytes are written, partway through the 45000-byte backup.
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
  // An empty book folder sends the restore down its error path after the unprotect run.
  host.folder = "";
  const Outcome out = flows.restoreBook("D:\\bk\\x.wab");
  EXPECT_TRUE(out.otherError);
  ASSERT_GE(d.dialogs.messages.size(), 1u);
  EXPECT_EQ(d.dialogs.messages[0].title, "Errors encountered");
  EXPECT_EQ(d.dialogs.messages[0].text,
            "Unable to perform all the requested tasks.\r\nPlease make sure OUTLOOK EXPRESS "
            "program\r\nis not running and try again.");
  // Even on the error path the books are protected again.
  EXPECT_EQ(runs(), (std::vector<std::string>{"unprotect", "protect"}));
  EXPECT_EQ(d.names(kBooks), (std::vector<std::string>{"ann.qev", "anne.qev", "bob.qev"}));
}

TEST_F(WorkflowsTest, FixedCopyCopiesTheFixedFilesAndReportsMissingOnes) {
  // The fixed files KEX1 to KEX3 are copied from C:\Prog\BUP into C:\Prog, overwriting the stale
  // KEX1 there.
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
  // Still one message: a copy that finds every file reports nothing new.
  EXPECT_EQ(d.dialogs.messages.size(), 1u);
}

}  // namespace
