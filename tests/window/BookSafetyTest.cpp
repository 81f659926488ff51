// The watch timer against the window's runs, backup, restore and another program, on a
// virtual clock: ticks fire whenever the timer is on and the clock passes an interval,
// during pauses and copies and while a message box waits for its answer. Every case ends
// with every original book recoverable.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>

#include "cli/ConsoleRun.h"
#include "engine/CryptoEngine.h"
#include "support/FakePlatform.h"
#include "window/FakeNotifyIcon.h"
#include "window/FakeToolkit.h"
#include "window/MainWindow.h"
#include "workflows/BackupRestore.h"
#include "workflows/SetAside.h"

namespace tw::window::testing {
namespace {

const std::string kKey1 = "zorvelintabuskadremovaliqeb1";
const std::string kKey2 = "zorvelintabuskadremovaliqeb2";

std::string book(const std::string& who, int n) {
  std::ostringstream s;
  for (int i = 0; i < n; ++i) s << who << " contact " << i << "; " << who << i << "@example.org\n";
  return s.str();
}

// Counts the watch timer's ticks; the user takes a while to answer each message.
class WatchClock {
 public:
  WatchClock(fake::FakePlatform& fp, FakeToolkit& kit, MainWindow& w) : fp_(fp), kit_(kit) {
    kit_.onTimerTick = [this, &w] {
      ++ticks;
      if (w.runInProgress() || w.sequenceInProgress()) ++ticksDuringWork;
    };
    fp_.dialogs.onShow = [this](const fake::DialogCall&) { kit_.idle(0.25); };
  }
  ~WatchClock() {
    kit_.onTimerTick = nullptr;
    fp_.dialogs.onShow = nullptr;
  }
  void idle(int n) { kit_.idle(0.05 * n); }
  int ticks = 0;
  int ticksDuringWork = 0;  // ticks that fired while a run or a sequence was under way

 private:
  fake::FakePlatform& fp_;
  FakeToolkit& kit_;
};

class BookSafetyTest : public ::testing::Test {
 public:
  void SetUp() override {
    fp.mapDriveD();
    fp.makeFolder("D:\\bk");
    fp.makeFolder("C:\\scratch");
    books = fp.addressBookFolder("ann");
    fp.platform.notifyIcon = &shell;
  }
  // A sound protected file of `content`, made by the engine.
  std::string protectedCopy(const std::string& content) {
    fp.writeFile("C:\\scratch\\p.wab", content);
    engine::CryptoEngine e(fp.files);
    EXPECT_TRUE(e.cryptFile("C:\\scratch\\p.wab", "C:\\scratch\\p.wab", kKey1, kKey2).ok());
    return fp.readFile("C:\\scratch\\p.qev");
  }
  // The plain bytes of a protected file, or "<...>" when it does not decode.
  std::string plainOf(const std::string& protectedFile) {
    fp.writeFile("C:\\scratch\\q.qev", fp.readFile(protectedFile));
    engine::CryptoEngine e(fp.files);
    const engine::EngineResult r =
        e.cryptFile("C:\\scratch\\q.qev", "C:\\scratch\\q.qev", kKey1, kKey2);
    if (!r.ok()) return "<" + r.text + ">";
    const std::string& out = r.written;
    std::string plain = fp.readFile(out);
    (void)fp.files.real().removeFile(out);
    return plain;
  }
  // Where `content` is now: the plain book, its protected file, a copy in the set-aside
  // place, or a backup copy.
  bool recoverable(const std::string& base, const std::string& content) {
    if (fp.exists(books + base + ".wab") && fp.readFile(books + base + ".wab") == content)
      return true;
    if (fp.exists(books + base + ".qev") && plainOf(books + base + ".qev") == content) return true;
    const std::string place = workflows::setAsideFolder(fp.files);
    const auto copies = fp.files.listFiles(place, base + " *.qev");
    for (const auto& n : copies ? *copies : std::vector<std::string>{})
      if (plainOf(place + "\\" + n) == content) return true;
    return fp.exists("D:\\bk\\" + base + workflows::todayStamp()) &&
           fp.readFile("D:\\bk\\" + base + workflows::todayStamp()) == content;
  }
  // A started window over a fresh toolkit.
  MainWindow& open(Timing timing) {
    w.reset();
    kit = std::make_unique<FakeToolkit>(fp);
    w = std::make_unique<MainWindow>(fp.platform, *kit, timing);
    return *w;
  }

  fake::FakePlatform fp;
  FakeNotifyIcon shell;
  std::string books;
  std::unique_ptr<FakeToolkit> kit;
  std::unique_ptr<MainWindow> w;
};

TEST_F(BookSafetyTest, TheWatchTimerNeverTakesABookWhoseProtectedFileIsNotOnDisk) {
  const std::string ann = book("ann", 60), anne = book("anne", 30),
                    damaged = "not a protected file";
  struct Case {
    const char* what;
    std::map<std::string, std::string> files;  // in the address-book folder
    std::function<void(BookSafetyTest&, MainWindow&)> act;
    std::map<std::string, std::string> expect;  // base name -> content that must survive
    const char* mustShow;                       // a message that names the problem
  } cases[] = {
      {"an unprotect run refuses one damaged file and the state stays SAFE",
       {{"ann.qev", protectedCopy(ann)}, {"bad.qev", damaged}},
       [](BookSafetyTest&, MainWindow& w) { w.toggleProtection(); },
       {{"ann", ann}},
       "bad.qev"},
      {"a protect run stops on its failure path before it reaches the user's book",
       {{"a.wab", anne}, {"ann.wab", ann}},
       [](BookSafetyTest& t, MainWindow& w) {
         t.fp.files.failOn(fake::FileOp::Remove, t.books + "a.wab", "in use");
         w.toggleProtection();
         t.fp.files.clearFaults();
       },
       {{"ann", ann}, {"a", anne}},
       "Errors encountered"},
      {"a plain book of the user found at start-up beside a damaged protected file",
       {{"ann.wab", ann}, {"bad.qev", damaged}},
       [](BookSafetyTest&, MainWindow& w) { w.toggleProtection(); },
       {{"ann", ann}},
       "bad.qev"},
      {"backup while protected, with a damaged file whose message stays open",
       {{"ann.qev", protectedCopy(ann)}, {"anne.qev", protectedCopy(anne)}, {"bad.qev", damaged}},
       [](BookSafetyTest& t, MainWindow& w) {
         t.fp.dialogs.folderAnswers = {"D:\\bk"};
         w.backup();
         // The protected books are copied as they are; the damaged one is left out.
         const std::string day = workflows::todayStamp().substr(0, 11);
         EXPECT_EQ(t.plainOf("D:\\bk\\ann" + day + ".qev"), book("ann", 60));
         EXPECT_EQ(t.plainOf("D:\\bk\\anne" + day + ".qev"), book("anne", 30));
         EXPECT_FALSE(t.fp.exists("D:\\bk\\bad" + day + ".qev"));
       },
       {{"ann", ann}, {"anne", anne}},
       "bad.qev"},
      {"restore while protected, with a damaged file whose message stays open",
       {{"ann.qev", protectedCopy(ann)}, {"bad.qev", damaged}},
       [](BookSafetyTest& t, MainWindow& w) {
         t.fp.writeFile("D:\\bk\\ann-01-02-2026.wab", "the restored book");
         w.restore();
         ASSERT_TRUE(w.restoreDialog().isOpen());
         w.restoreDialog().folderChosen("D:\\bk");
         t.fp.dialogs.yesNoAnswers = {true};  // the book it replaces is set aside first
         w.restoreDialog().ok();
         EXPECT_EQ(t.plainOf(t.books + "ann.qev"), "the restored book");
       },
       {{"ann", "the restored book"}, {"ann", ann}},
       "bad.qev"},
      {"another program unprotects the folder while the window sits in the tray",
       {{"ann.qev", protectedCopy(ann)}, {"anne.qev", protectedCopy(anne)}},
       [](BookSafetyTest& t, MainWindow& w) {
         std::ostringstream out, err;
         workflows::ConsoleRunHost other(t.fp.platform, platform::Settings{}, nullptr, out, err,
                                         "other");
         ASSERT_TRUE(other.run(Direction::Unprotect).completed) << err.str();
         std::optional<bool> seen;
         w.stateChangedOutside = [&](bool safe) { seen = safe; };
         w.removeReappearedBook();
         EXPECT_EQ(seen, false);
         EXPECT_EQ(t.kit->main->toggleCaption, "Encrypt");
       },
       {{"ann", ann}, {"anne", anne}},
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& n : fp.hostNames(books)) (void)fp.files.real().removeFile(books + n);
    for (const auto& [name, content] : c.files) fp.writeFile(books + name, content);
    fp.dialogs.calls.clear();
    Timing timing;
    timing.watchIntervalMs = 50;
    timing.startupFirstWait = timing.startupSecondWait = 0;
    MainWindow& w = open(timing);
    WatchClock clock(fp, *kit, w);
    ASSERT_TRUE(w.start());
    c.act(*this, w);
    clock.idle(10);
    EXPECT_GT(clock.ticks, 5);
    EXPECT_EQ(clock.ticksDuringWork, 0);
    EXPECT_TRUE(w.watchTimer().active());
    for (const auto& [base, content] : c.expect) EXPECT_TRUE(recoverable(base, content)) << base;
    if (c.files.count("bad.qev")) {
      EXPECT_EQ(fp.readFile(books + "bad.qev"), damaged);
    }
    if (c.mustShow) {
      bool named = false;
      for (const auto& m : fp.dialogs.messages())
        named = named || m.text.find(c.mustShow) != std::string::npos || m.title == c.mustShow;
      EXPECT_TRUE(named) << c.mustShow;
    }
  }
}

TEST_F(BookSafetyTest, AProtectedFileThatReadsBackChangedKeepsThePlainBookAndNamesIt) {
  fp.writeFile(books + "ann.wab", book("ann", 50));
  fp.writeFile(books + "anne.wab", book("anne", 50));
  fp.files.failOn(fake::FileOp::ReadBack, books + "ann.qev");
  Timing timing;
  timing.startupFirstWait = timing.startupSecondWait = timing.runPause = 0;
  timing.progressPause = 0;
  MainWindow& w = open(timing);
  ASSERT_TRUE(w.start());
  w.toggleProtection();
  EXPECT_EQ(*fp.files.real().listFiles(books, "*"),
            (std::vector<std::string>{"ann.wab", "anne.qev"}));
  EXPECT_EQ(fp.readFile(books + "ann.wab"), book("ann", 50));
  ASSERT_EQ(fp.dialogs.messages().size(), 1u);
  const std::string text = fp.dialogs.messages()[0].text;
  EXPECT_NE(text.find("ann.wab: "), std::string::npos) << text;
  EXPECT_NE(text.find("read back"), std::string::npos) << text;
  // The watch timer keeps the plain book away all the same, but only once its bytes are
  // safe: its own protected file is not on disk, so a protected copy is set aside first.
  w.removeReappearedBook();
  EXPECT_FALSE(fp.exists(books + "ann.wab"));
  ASSERT_EQ(w.lastWatch().result, workflows::WatchResult::SetAside) << w.lastWatch().why;
  EXPECT_EQ(plainOf(w.lastWatch().setAsideAt), book("ann", 50));
  EXPECT_NE(kit->main->status.find("set aside"), std::string::npos);
}

}  // namespace
}  // namespace tw::window::testing
