// Start-up, the state display, the commands' rule, the runs and the watch timer of the
// main window, with fake views: no toolkit.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "config/Settings.h"
#include "engine/CryptoEngine.h"
#ifndef _WIN32
#include "platform/linux/LinuxFileSystem.h"
#endif
#include "window/Texts.h"
#include "window/WindowFixture.h"

namespace tw::window::testing {
namespace {

using workflows::WatchResult;

TEST_F(WindowTest, StartUpShowsTheStateOfTheFolder) {
  struct Case {
    const char* file;
    bool safe;
    const char* caption;
    const char* status;
    const char* tip;
    Picture picture;
  } cases[] = {
      {"ann.wab", false, "Encrypt", "Please press the ( Encrypt ) button to ENCRYPT",
       "TARNWARD - UNSAFE ", Picture::Unsafe},
      {"ANN.QEV", true, "Decrypt", "Please press the ( Decrypt ) button to DECRYPT",
       "TARNWARD - SAFE ", Picture::Safe},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    clearFolder();
    put(c.file, "x");
    w.reset();
    shell.calls.clear();
    MainWindow& f = start();
    EXPECT_EQ(f.isSafe(), c.safe);
    EXPECT_EQ(view().toggleCaption, c.caption);
    EXPECT_EQ(view().status, c.status);
    EXPECT_EQ(view().picture, c.picture);
    EXPECT_EQ(f.tray().tip(), c.tip);
    EXPECT_EQ(f.tray().icon(), c.safe ? 2u : 1u);
    // Made at start-up with the window's icon and the tip "TARNWARD", then the state's.
    ASSERT_GE(shell.calls.size(), 2u);
    EXPECT_EQ(shell.calls[0].data.hIcon, 1u);
    EXPECT_EQ(shell.calls[1].data.tip(), "TARNWARD");
    EXPECT_EQ(shell.calls[1].data.hWnd, view().notificationHandle());
    EXPECT_EQ(view().userLine, "User:  ann");
    EXPECT_EQ(view().where.height, 172);  // 2580 twips
    EXPECT_EQ(view().where, (Rect{(1024 - 304) / 2, (768 - 172) / 2, 304, 172}));
    EXPECT_EQ(f.savedGeometry(), view().where);
    EXPECT_TRUE(view().warning.empty());
    EXPECT_TRUE(view().linksVisible);
    EXPECT_TRUE(f.watchTimer().active());
    EXPECT_EQ(f.watchTimer().interval(), 50);
    for (Command cmd : {Command::Toggle, Command::Backup, Command::Restore, Command::Exit})
      EXPECT_TRUE(view().isEnabled(cmd));
    EXPECT_TRUE(view().inputEnabled);
    EXPECT_FALSE(view().busy);
    // Then into the tray: hidden, the icon present, its tip the caption.
    EXPECT_EQ(f.place(), Place::InTray);
    EXPECT_FALSE(view().shown);
    EXPECT_EQ(shell.present.size(), 1u);
    EXPECT_EQ(view().caption, c.tip);
  }
}

// The steps the user sees: the warning and "Loading" with every command off and a busy
// pointer until discovery has run; then the state with the commands on, one second and two
// more seconds, and the warning gone.
TEST_F(WindowTest, StartUpShowsItsStepsWithTheirPauses) {
  put("ann.wab", "x");
  Timing t = fastTiming();
  t.startupFirstWait = 1;
  t.startupSecondWait = 2;
  MainWindow& f = make(t);
  struct Seen {
    double at;
    bool warning, busy, toggle, input;
    std::string user, status;
  };
  std::vector<Seen> seen;  // at the first event of each pause
  std::size_t pauses = 0;
  fp.events.onProcessEvents = [&] {
    kit->pollTimers();
    if (fp.events.pauses.size() == pauses) return;
    pauses = fp.events.pauses.size();
    const FakeMainView& v = view();
    seen.push_back({fp.events.now, !v.warning.empty(), v.busy, v.enabled.at(Command::Toggle),
                    v.inputEnabled, v.userLine, v.status});
  };
  const double t0 = fp.events.now;
  ASSERT_TRUE(f.start());
  EXPECT_EQ(fp.events.pauses, (std::vector<double>{1, 2}));
  ASSERT_EQ(seen.size(), 2u);
  for (const Seen& s : seen) {
    EXPECT_TRUE(s.warning);
    EXPECT_TRUE(s.busy);
    EXPECT_TRUE(s.toggle);
    EXPECT_TRUE(s.input);
    EXPECT_EQ(s.user, "User:  ann");
    EXPECT_EQ(s.status, "Please press the ( Encrypt ) button to ENCRYPT");
  }
  EXPECT_NEAR(seen[1].at - t0, 1.0, 0.05);
  EXPECT_GE(fp.events.now - t0, 3.0);
  EXPECT_TRUE(view().warning.empty());
  EXPECT_TRUE(view().linksVisible);
  EXPECT_FALSE(view().busy);
}

TEST_F(WindowTest, SecondInstanceEndsBeforeShowingAnything) {
  MainWindow& f = make();
  EXPECT_FALSE(f.start(false));
  EXPECT_FALSE(view().shown);
  EXPECT_FALSE(f.watchTimer().active());
  EXPECT_TRUE(shell.calls.empty());
}

// Without an address-book folder a newcomer learns why and how to go on, and only the
// commands that can work are offered.
TEST_F(WindowTest, WithoutAFolderOnlyExitWorksAndTheMessageSaysHowToGoOn) {
  std::filesystem::remove_all(fp.host(folder));
  MainWindow& f = start();
  ASSERT_FALSE(f.folderProblem().empty());
  EXPECT_NE(f.folderProblem().find(folder), std::string::npos);
  ASSERT_EQ(fp.dialogs.messages().size(), 1u);
  const std::string text = fp.dialogs.messages()[0].text;
  EXPECT_EQ(fp.dialogs.messages()[0].title, "TARNWARD");
  // Advice the user can follow on the system at hand.
#ifdef _WIN32
  const char* const hints[] = {"Try the demo", "Start menu", "tarnward.exe --demo",
                               "only Help and Exit"};
#else
  const char* const hints[] = {"tarnward --demo", "--root DIR", "--user NAME",
                               "only Help and Exit"};
#endif
  for (const char* hint : hints)
    EXPECT_NE(text.find(hint), std::string::npos) << hint << " in " << text;
  EXPECT_EQ(view().status, "No address-book folder - click to see why");
  EXPECT_EQ(view().detail, text);
  EXPECT_TRUE(view().clickable);
  EXPECT_EQ(view().userLine, "User:  ann");
  EXPECT_FALSE(view().isEnabled(Command::Toggle));
  EXPECT_FALSE(view().isEnabled(Command::Backup));
  EXPECT_FALSE(view().isEnabled(Command::Restore));
  EXPECT_TRUE(view().isEnabled(Command::Exit));
  // Called anyway (a toolkit that cannot grey a button), the commands do nothing.
  fp.dialogs.folderAnswers = {"C:\\"};
  f.backup();
  f.restore();
  EXPECT_FALSE(f.restoreDialog().isOpen());
  EXPECT_EQ(fp.dialogs.calls.size(), 1u);
  // The tray's menu offers only Maximize and Exit (TrayTest); a click tells the reason again.
  f.statusClicked();
  ASSERT_EQ(fp.dialogs.messages().size(), 2u);
  EXPECT_EQ(fp.dialogs.messages()[1].text, text);

  // Once the folder is there the state comes back and the tip says which pass phrases are
  // in force instead; should it vanish again, the user is told again.
  fp.makeFolder(folder);
  put("ann.wab", "x");
  f.refreshState();
  f.showState();
  EXPECT_EQ(view().status, "Please press the ( Encrypt ) button to ENCRYPT");
  EXPECT_EQ(view().detail,
            "Pass phrases: built-in (the same in every installation: anyone with TARNWARD can "
            "open these files).\r\nTo protect the books with your own: tarnward-cli phrases new");
  EXPECT_TRUE(view().isEnabled(Command::Toggle));
  EXPECT_TRUE(view().isEnabled(Command::Backup));
  f.statusClicked();
  EXPECT_EQ(fp.dialogs.messages().size(), 2u);
  std::filesystem::remove_all(fp.host(folder));
  f.refreshState();
  f.showState();
  EXPECT_EQ(fp.dialogs.messages().size(), 3u);
}

// A folder without any book says so and where it looked, instead of offering commands
// that have nothing to work on; Restore can still bring a book back.
TEST_F(WindowTest, AnEmptyFolderSaysItHoldsNoBooksAndWhereItLooked) {
  clearFolder();
  put("notes.txt", "not a book");
  MainWindow& f = start();
  EXPECT_TRUE(f.folderProblem().empty());
  EXPECT_EQ(view().status, "No address books in the folder - click to see where");
  EXPECT_TRUE(view().clickable);
  EXPECT_NE(view().detail.find("holds no address books"), std::string::npos);
  EXPECT_NE(view().detail.find(fp.host(folder)), std::string::npos) << view().detail;
  EXPECT_FALSE(view().isEnabled(Command::Toggle));
  EXPECT_FALSE(view().isEnabled(Command::Backup));
  EXPECT_TRUE(view().isEnabled(Command::Restore));
  EXPECT_TRUE(view().isEnabled(Command::Exit));
  EXPECT_TRUE(fp.dialogs.messages().empty());  // nothing is wrong: no box at start-up
  f.statusClicked();
  ASSERT_EQ(fp.dialogs.messages().size(), 1u);
  EXPECT_EQ(fp.dialogs.messages()[0].text, view().detail);
  // A book appears: the usual state and commands come back.
  put("ann.wab", "x");
  f.refreshState();
  f.showState();
  EXPECT_EQ(view().status, "Please press the ( Encrypt ) button to ENCRYPT");
  EXPECT_FALSE(view().clickable);
  EXPECT_TRUE(view().isEnabled(Command::Toggle));
  EXPECT_TRUE(view().isEnabled(Command::Backup));
}

TEST_F(WindowTest, ProtectAndUnprotectRoundTripIsByteIdentical) {
  const std::string ann = book(400), family = book(50) + std::string("\0\xff\x01", 3);
  put("ann.wab", ann);
  put("Family.wab", family);
  put("left.wa~", "tmp");
  MainWindow& f = start();
  f.toggleProtection();
  EXPECT_EQ(names(), (std::vector<std::string>{"ann.qev", "Family.qev"}));
  EXPECT_TRUE(f.isSafe());
  EXPECT_EQ(view().toggleCaption, "Decrypt");
  EXPECT_EQ(f.tray().tip(), "TARNWARD - SAFE ");
  EXPECT_TRUE(f.watchTimer().active());
  EXPECT_EQ(view().progress, 0);  // the engine ends every file at 0 %
  f.toggleProtection();
  EXPECT_EQ(names(), (std::vector<std::string>{"ann.wab", "Family.wab"}));
  EXPECT_EQ(fp.readFile(folder + "ann.wab"), ann);
  EXPECT_EQ(fp.readFile(folder + "Family.wab"), family);
  EXPECT_EQ(view().toggleCaption, "Encrypt");
  EXPECT_TRUE(fp.dialogs.messages().empty());
}

// While a run works: the orange picture, "Working", every command off, the timer off.
TEST_F(WindowTest, ARunShowsThatItWorksAndAllowsNoSecondRun) {
  put("a.wab", book(300));
  put("b.wab", book(300));
  MainWindow& f = start();
  int nested = 0, checked = 0;
  fp.events.onProcessEvents = [&] {
    kit->pollTimers();
    if (!f.runInProgress()) return;
    ++checked;
    EXPECT_EQ(view().picture, Picture::Working);
    EXPECT_EQ(view().status, "Working - please wait ....");
    EXPECT_FALSE(view().isEnabled(Command::Toggle));
    EXPECT_FALSE(view().isEnabled(Command::Exit));
    EXPECT_TRUE(view().busy);
    EXPECT_FALSE(f.watchTimer().active());
    if (f.toggleProtection().started) ++nested;  // the tray or a backup asking meanwhile
  };
  const RunResult r = f.toggleProtection();
  EXPECT_TRUE(r.completed);
  EXPECT_GT(checked, 0);
  EXPECT_EQ(nested, 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"a.qev", "b.qev"}));
  EXPECT_FALSE(view().busy);
}

// A refused book is named with the engine's words and, where those do not say it, the
// likely cause and what to do.
TEST_F(WindowTest, RefusedBooksStayAndTheMessageSaysWhyAndWhatToDo) {
  put("ann.wab", "");  // empty: the engine refuses it
  put("Work.wab", book(20));
  put("Broken.qev", "= QEV ENCDR  QUENTARIVOLD =garbage");
  MainWindow& f = start();
  ASSERT_TRUE(f.isSafe());
  f.toggleProtection();  // unprotect: the damaged file stays
  EXPECT_TRUE(has("Broken.qev"));
  ASSERT_EQ(fp.dialogs.messages().size(), 1u);
  std::string text = fp.dialogs.messages()[0].text;
  EXPECT_NE(text.find("Broken.qev: "), std::string::npos) << text;
  EXPECT_NE(text.find("does not open with the pass phrases in use"), std::string::npos) << text;
  EXPECT_NE(text.find(platform::settingsFilePath()), std::string::npos) << text;
  EXPECT_NE(text.find("fails the same way"), std::string::npos) << text;

  (void)fp.files.real().removeFile(folder + "Broken.qev");
  fp.dialogs.calls.clear();
  f.refreshState();
  f.showState();
  ASSERT_FALSE(f.isSafe());
  f.toggleProtection();  // protect: the empty book stays, the other is protected
  EXPECT_EQ(names(), (std::vector<std::string>{"ann.wab", "Work.qev"}));
  ASSERT_EQ(fp.dialogs.messages().size(), 1u);
  text = fp.dialogs.messages()[0].text;
  EXPECT_NE(text.find("ann.wab: Cannot process empty file (Error 6) - an empty file holds no "
                      "contacts"),
            std::string::npos)
      << text;

  // SAFE now: the watch timer takes the empty book, which holds nothing to lose.
  f.removeReappearedBook();
  EXPECT_FALSE(has("ann.wab"));
  EXPECT_EQ(f.lastWatch().result, WatchResult::Removed);
}

TEST_F(WindowTest, UndeletableBookShowsTheFailureMessage) {
  put("a.wab", book(5));
  put("b.wab", book(6));
  fp.files.failOn(fake::FileOp::Remove, folder + "a.wab", "Device or resource busy");
  MainWindow& f = start();
  const RunResult r = f.toggleProtection();
  EXPECT_FALSE(r.completed);
  ASSERT_EQ(fp.dialogs.messages().size(), 1u);
  EXPECT_EQ(fp.dialogs.messages()[0].title, "Errors encountered");
  EXPECT_EQ(fp.dialogs.messages()[0].text,
            "Unable to perform all the requested tasks.\r\nPlease make sure OUTLOOK EXPRESS "
            "program\r\nis not running and try again.");
  EXPECT_TRUE(has("a.qev"));
  EXPECT_TRUE(has("a.wab"));
  EXPECT_TRUE(has("b.qev"));  // the run went on with the other books
  EXPECT_FALSE(has("b.wab"));
  EXPECT_TRUE(f.isSafe());  // recomputed from the files
  EXPECT_EQ(view().toggleCaption, "Decrypt");
  EXPECT_TRUE(view().isEnabled(Command::Toggle));
  EXPECT_TRUE(f.watchTimer().active());
  EXPECT_FALSE(view().busy);
}

#ifndef _WIN32
// Whatever holds the folder's lock, the message says what is true: another program uses
// the folder; nothing was changed.
TEST_F(WindowTest, ABusyFolderIsToldWithoutGuessingWhoHoldsIt) {
  put("ann.wab", book(5));
  MainWindow& f = start();
  // Another process holds the lock (this process's own locks count as its own); taken once
  // here first, so that the private folder of the lock files is there.
  ASSERT_TRUE(fp.files.lockFolder(folder, 0));
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int fd = ::open(tw::platform::folderLockHostFile(fp.host(folder)).c_str(), O_RDWR);
    char c = ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
    (void)!::write(ready[1], &c, 1);
    (void)!::read(release[0], &c, 1);
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  const RunResult r = f.toggleProtection();
  fp.dialogs.folderAnswers = {"C:\\"};
  f.backup();
  (void)!::write(release[1], "x", 1);
  ::waitpid(child, nullptr, 0);
  EXPECT_TRUE(r.busy);
  EXPECT_TRUE(has("ann.wab"));
  const auto texts = messageTexts();
  ASSERT_EQ(texts.size(), 2u);
  for (const auto& text : texts) {
    EXPECT_EQ(text, texts::folderBusy(fp.host(folder)));
    EXPECT_EQ(text.find("another TARNWARD program"), std::string::npos);
    EXPECT_NE(text.find("another program is using the address-book folder"), std::string::npos);
    EXPECT_NE(text.find("Nothing was changed"), std::string::npos);
  }
  EXPECT_TRUE(f.watchTimer().active());
}

// A lock that cannot be had for another reason is not "busy": the message names the lock
// file, the cause and the fix, and nothing changes.
TEST_F(WindowTest, ALockThatCannotBeHadIsToldAsItIsNotAsABusyFolder) {
  put("ann.wab", book(5));
  MainWindow& f = start();
  ASSERT_TRUE(fp.files.lockFolder(folder, 0));  // the private folder of the lock files is made
  const std::string lockFile = tw::platform::folderLockHostFile(fp.host(folder));
  ::unlink(lockFile.c_str());  // lock files stay when let go
  ASSERT_EQ(::mkdir(lockFile.c_str(), 0700), 0);
  const RunResult r = f.toggleProtection();
  ::rmdir(lockFile.c_str());
  EXPECT_FALSE(r.busy);
  EXPECT_TRUE(has("ann.wab"));
  EXPECT_FALSE(has("ann.qev"));
  const auto texts = messageTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0], texts::folderBusy(fp.host(folder)));
  EXPECT_NE(texts[0].find("cannot be locked"), std::string::npos) << texts[0];
  EXPECT_NE(texts[0].find(lockFile), std::string::npos) << texts[0];
  EXPECT_NE(texts[0].find("remove what stands under that name"), std::string::npos) << texts[0];
  EXPECT_NE(texts[0].find("Nothing was changed"), std::string::npos) << texts[0];
}
#endif

TEST_F(WindowTest, WatchTimerRemovesTheDefaultBookOnlyOnceItsBytesAreSafe) {
  put("ann.wab", book(40));
  MainWindow& f = start();
  f.toggleProtection();
  ASSERT_TRUE(has("ann.qev"));
  const std::string sound = fp.readFile(folder + "ann.qev");
  struct Case {
    const char* what;
    std::string annQev;  // "" = none
    const char* other;   // another file of the folder
    WatchResult result;
  } cases[] = {
      {"beside a protected copy of other bytes", sound, nullptr, WatchResult::SetAside},
      {"no protected copy of its own", "", "Other.qev", WatchResult::SetAside},
      {"its protected copy does not decode", "damaged", nullptr, WatchResult::SetAside},
      {"no protected file at all (UNSAFE)", "", "Family.wab", WatchResult::NoBook},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clearFolder();
    if (!c.annQev.empty()) put("ann.qev", c.annQev);
    if (c.other) put(c.other, "x");
    put("ann.wab", "recreated");
    put("Family.wab", "another book");
    f.removeReappearedBook();
    const auto& watch = f.lastWatch();
    if (c.result != WatchResult::NoBook) {
      EXPECT_EQ(watch.result, c.result) << watch.why;
    }
    EXPECT_EQ(has("ann.wab"), c.result == WatchResult::NoBook);
    if (c.result == WatchResult::SetAside) {
      engine::CryptoEngine e(fp.files);
      const platform::Settings keys;
      const std::string back =
          e.cryptFile(watch.setAsideAt, "C:\\back.wab", keys.key1, keys.key2).written;
      EXPECT_EQ(fp.readFile(back), "recreated");
      // The status line names the book and fits; the whole message with the copy's path
      // is beside the tray icon and a click on the line away.
      EXPECT_EQ(view().status, "ann.wab was set aside - click to see where");
      EXPECT_TRUE(view().clickable);
      EXPECT_NE(view().detail.find("set aside as a protected copy"), std::string::npos);
      EXPECT_NE(view().detail.find(fp.host(watch.setAsideAt)), std::string::npos);
      ASSERT_FALSE(shell.balloons.empty());
      EXPECT_EQ(shell.balloons.back(), view().detail);
    }
    EXPECT_TRUE(has("Family.wab"));  // only the user's default book is watched
    if (!c.annQev.empty()) {
      EXPECT_EQ(fp.readFile(folder + "ann.qev"), c.annQev);
    }
  }
  // The timer itself, on the virtual clock: the book holds the bytes of its protected
  // file, so it goes without a copy.
  clearFolder();
  put("ann.qev", sound);
  put("ann.wab", book(40));
  kit->idle(0.2);
  EXPECT_FALSE(has("ann.wab"));
  EXPECT_EQ(f.lastWatch().result, WatchResult::Removed);
}

TEST_F(WindowTest, TheWatchTimersCheckShowsNothingAndLetsNothingInWhileItWorks) {
  put("ann.wab", book(4000));
  MainWindow& f = start();
  f.toggleProtection();
  ASSERT_TRUE(f.isSafe());
  ASSERT_TRUE(f.workingFromTray());  // in the tray, where a run's progress window would show
  put("ann.wab", book(5000));        // other bytes: compared, then set aside
  f.progressWindow().close();        // as the tray menu leaves it after an action
  const double cover = view().progress;
  const int processed = fp.events.processed;
  f.removeReappearedBook();
  EXPECT_FALSE(has("ann.wab"));
  EXPECT_EQ(f.lastWatch().result, WatchResult::SetAside) << f.lastWatch().why;
  EXPECT_EQ(fp.events.processed, processed);  // no event was let in meanwhile
  EXPECT_EQ(view().progress, cover);
  EXPECT_EQ(kit->progress, nullptr);
}

// Another program changes the folder while the window sits in the tray: the next tick shows
// it, and says so.
TEST_F(WindowTest, AChangeByAnotherProgramShowsAtTheNextTick) {
  put("Family.wab", book(5));
  MainWindow& f = start();
  std::optional<bool> told;
  f.stateChangedOutside = [&](bool safe) { told = safe; };
  put("Family.qev", "x");
  kit->idle(0.1);
  EXPECT_EQ(told, true);
  EXPECT_EQ(view().toggleCaption, "Decrypt");
  EXPECT_EQ(f.tray().tip(), "TARNWARD - SAFE ");
}

// The settings file the window reads (the test main points the user's folders at private
// ones); removed again when the test ends.
struct SettingsFile {
  const std::string path = platform::settingsFilePath();
  void write(const std::string& text) {
    const auto folder = std::filesystem::path(path).parent_path();
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    std::filesystem::permissions(
        path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
  ~SettingsFile() { std::filesystem::remove(path); }
};

// Read when the window is made and again at the start of each run: a file that cannot be
// used then stops every book from going to the engine, whenever it was spoiled.
TEST_F(WindowTest, SettingsAreReadAtEachRunAndAnUnusableFileProtectsNothing) {
  struct Case {
    const char* what;
    bool spoiledBeforeStart;
    std::vector<std::string> after;
  } cases[] = {
      {"unusable at start-up", true, {"ann.wab", "bob.wab"}},
      {"spoiled after start-up", false, {"ann.wab", "bob.wab"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clearFolder();
    put("ann.wab", book(40));
    put("bob.wab", book(30));
    SettingsFile settings;
    const std::string spoiled = "key1=user's phrase\nkey 2 with no equals sign\n";
    if (c.spoiledBeforeStart) settings.write(spoiled);
    MainWindow& f = start();
    EXPECT_EQ(f.settings().usable(), !c.spoiledBeforeStart);
    if (!c.spoiledBeforeStart) settings.write(spoiled);
    fp.dialogs.calls.clear();
    const RunResult r = f.toggleProtection();
    EXPECT_EQ(names(), c.after);
    EXPECT_EQ(r.refused().size(), 2u);
    {
      ASSERT_EQ(fp.dialogs.messages().size(), 1u);
      const std::string text = fp.dialogs.messages()[0].text;
      EXPECT_NE(text.find("tarnward.conf cannot be used: line 2"), std::string::npos) << text;
      EXPECT_EQ(text.find("user's phrase"), std::string::npos) << text;
    }
  }
}

// With the built-in phrases in force the window says so once, beside the tray icon, and
// remembers it in the settings file; with own phrases it says nothing.
TEST_F(WindowTest, TheBuiltInPhrasesAreToldOnceAtTheFirstStart) {
  SettingsFile settings;
  std::filesystem::remove(settings.path);
  const auto told = [&] {
    std::size_t n = 0;
    for (const auto& b : shell.balloons) n += b == texts::builtInPhrasesNotice() ? 1 : 0;
    return n;
  };
  start();
  EXPECT_EQ(told(), 1u);
  EXPECT_TRUE(platform::readSettings().values.builtInNoticeShown);
  EXPECT_TRUE(platform::readSettings().values.ring().builtInInForce());
  start();
  EXPECT_EQ(told(), 1u);  // not again
  settings.write("key1=\"my own phrase\"\n");
  shell.balloons.clear();
  put("ann.wab", book(50));  // an empty folder's line tells where it looked instead
  MainWindow& f = start();
  EXPECT_EQ(told(), 0u);
  EXPECT_EQ(view().detail.rfind("Pass phrases: your own", 0), 0u) << view().detail;
  (void)f;
}

// Phrases changed while the window runs count from its next run: books are protected with
// the pair in force then, and files of the pair before still open through the ring.
TEST_F(WindowTest, EachRunUsesThePhrasesInForceWhenItStarts) {
  SettingsFile settings;
  settings.write("key1=\"first own phrase\"\nkey2=\"two\"\n");
  clearFolder();
  put("ann.wab", book(50));
  MainWindow& f = start();
  f.toggleProtection();
  ASSERT_TRUE(has("ann.qev"));
  settings.write(
      "key1=\"second own phrase\"\nkey2=\"two\"\n[Retired1]\nkey1=\"first own phrase\"\n"
      "key2=\"two\"\n");
  f.toggleProtection();  // unprotects with the retired pair
  ASSERT_TRUE(has("ann.wab")) << ::testing::PrintToString(names());
  f.toggleProtection();  // protects with the new current pair
  ASSERT_TRUE(has("ann.qev"));
  engine::CryptoEngine e(fp.files);
  EXPECT_TRUE(e.checkFile(folder + "ann.qev", "second own phrase", "two").ok());
  // A wrong pair fails with 23 nearly always; with a random salt it may run past the end
  // while looking for the stored extension (22) instead.
  const engine::EngineError oldPair =
      e.checkFile(folder + "ann.qev", "first own phrase", "two").error;
  EXPECT_TRUE(oldPair == engine::kWrongKeys || oldPair == engine::kUnprotectFailed) << oldPair;
}

TEST_F(WindowTest, ProgressIsClampedAndMovesTheCover) {
  MainWindow& f = make();
  const std::pair<float, double> cases[] = {{0, 0}, {50, 0.5}, {100, 1}, {250, 1}, {-5, 0}};
  for (auto [percent, fraction] : cases) {
    f.showProgress(percent);
    EXPECT_DOUBLE_EQ(view().progress, fraction) << percent;
    EXPECT_EQ(kit->progress, nullptr);  // not from the tray: no progress window
  }
}

TEST_F(WindowTest, ExitAndTheWindowsCloseEndTheProgram) {
  MainWindow& f = start();
  f.exit();
  EXPECT_EQ(quits, 1);
  f.windowClosed();
  EXPECT_EQ(quits, 2);
}

TEST_F(WindowTest, HelpLinksGoToTheOpenerAndFailQuietly) {
  opener.accept = false;
  MainWindow& f = start();
  f.openHelp();
  f.openProductPage();
  f.openOnlineHelp();
  // No help file anywhere: the compiled help was looked for, nothing opened.
  EXPECT_EQ(opener.opened,
            (std::vector<std::string>{"https://www.tarnward.example/pemvoris/index.html",
                                      "https://www.tarnward.example/hlpbg1.htm"}));
  EXPECT_TRUE(fp.dialogs.messages().empty());
}

}  // namespace
}  // namespace tw::window::testing
