// The watch timer against the window's runs, backup, restore and another program, on a
// virtual clock: ticks fire whenever the timer is on and the clock passes an interval,
// during pauses and copies and while a message box waits for its answer. Every case ends
// with every original book recoverable.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <functional>
#include <map>
#include <sstream>

#include "engine/CryptoEngine.h"
#include "gui/MainWindow.h"
#include "gui/OpenRestoreDialog.h"
#include "gui/RestoreDialog.h"
#include "support/FakePlatform.h"
#include "workflows/BackupRestore.h"
#include "workflows/ConsoleRun.h"
#include "workflows/SetAside.h"

namespace tw::gui {
namespace {

const std::string kKey1 = "zorvelintabuskadremovaliqeb1";
const std::string kKey2 = "zorvelintabuskadremovaliqeb2";

std::string book(const std::string& who, int n) {
  std::ostringstream s;
  for (int i = 0; i < n; ++i) s << who << " contact " << i << "; " << who << i << "@example.org\n";
  return s.str();
}

// Ticks of the watch timer on the fake platform's clock.
class WatchClock {
 public:
  WatchClock(fake::FakePlatform& fp, MainWindow& w) : fp_(fp), w_(w) {
    fp_.events.onProcessEvents = [this] { poll(); };
    fp_.dialogs.onShow = [this](const fake::DialogCall&) {
      // The user takes a while to answer.
      for (int i = 0; i < 5; ++i) {
        fp_.events.advance(kInterval);
        poll();
      }
    };
    next_ = fp_.events.now + kInterval;
  }
  ~WatchClock() {
    fp_.events.onProcessEvents = nullptr;
    fp_.dialogs.onShow = nullptr;
  }
  // Lets `n` intervals pass with the window idle.
  void idle(int n) {
    for (int i = 0; i < n; ++i) {
      fp_.events.advance(kInterval);
      poll();
    }
  }
  int ticks = 0;
  int ticksDuringWork = 0;  // ticks that fired while a run or a sequence was under way

 private:
  static constexpr double kInterval = 0.05;
  void poll() {
    if (!w_.watchTimer.isActive()) {
      next_ = fp_.events.now + kInterval;  // a restarted timer waits a whole interval
      return;
    }
    while (fp_.events.now >= next_) {
      next_ += kInterval;
      ++ticks;
      if (w_.runInProgress() || w_.sequenceInProgress()) ++ticksDuringWork;
      w_.removeReappearedBook();
    }
  }
  fake::FakePlatform& fp_;
  MainWindow& w_;
  double next_;
};

class BookSafetyTest : public ::testing::Test {
 public:
  void SetUp() override {
    fp.mapDriveD();
    fp.makeFolder("D:\\bk");
    fp.makeFolder("C:\\scratch");
    books = fp.addressBookFolder("ann");
  }
  // A sound protected file of `content`, made by the engine.
  std::string protectedCopy(const std::string& content) {
    fp.writeFile("C:\\scratch\\p.wab", content);
    engine::CryptoEngine e(fp.files);
    e.cryptFile("C:\\scratch\\p.wab", "C:\\scratch\\p.wab", kKey1, kKey2);
    EXPECT_EQ(e.errorCode(), 0);
    return fp.readFile("C:\\scratch\\p.qev");
  }
  // The plain bytes of a protected file, or "<...>" when it does not decode.
  std::string plainOf(const std::string& protectedFile) {
    fp.writeFile("C:\\scratch\\q.qev", fp.readFile(protectedFile));
    engine::CryptoEngine e(fp.files);
    const std::string out = e.cryptFile("C:\\scratch\\q.qev", "C:\\scratch\\q.qev", kKey1, kKey2);
    if (e.errorCode() != 0) return "<" + e.errorText() + ">";
    std::string plain = fp.readFile(out);
    fp.files.real().removeFile(out, nullptr);
    return plain;
  }
  // Where `content` is now: the plain book, its protected file, a copy in the set-aside
  // place, or a backup copy.
  bool recoverable(const std::string& base, const std::string& content) {
    if (fp.exists(books + base + ".wab") && fp.readFile(books + base + ".wab") == content)
      return true;
    if (fp.exists(books + base + ".qev") && plainOf(books + base + ".qev") == content) return true;
    const std::string place = workflows::setAsideFolder(fp.files);
    for (const auto& n :
         fp.files.listFiles(place, base + " *.qev").value_or(std::vector<std::string>{}))
      if (plainOf(place + "\\" + n) == content) return true;
    return fp.exists("D:\\bk\\" + base + workflows::todayStamp()) &&
           fp.readFile("D:\\bk\\" + base + workflows::todayStamp()) == content;
  }
  gui::RestoreDialog* dialog() { return gui::test::openRestoreDialog(); }

  fake::FakePlatform fp;
  std::string books;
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
         EXPECT_EQ(t.fp.readFile("D:\\bk\\ann" + workflows::todayStamp()), book("ann", 60));
         EXPECT_EQ(t.fp.readFile("D:\\bk\\anne" + workflows::todayStamp()), book("anne", 30));
       },
       {{"ann", ann}, {"anne", anne}},
       "bad.qev"},
      {"restore while protected, with a damaged file whose message stays open",
       {{"ann.qev", protectedCopy(ann)}, {"bad.qev", damaged}},
       [](BookSafetyTest& t, MainWindow& w) {
         t.fp.writeFile("D:\\bk\\ann-01-02-2026.wab", "the restored book");
         w.restore();
         gui::RestoreDialog* f = t.dialog();
         ASSERT_NE(f, nullptr);
         ASSERT_TRUE(f->setDirPath("D:\\bk"));
         f->folderChanged();
         f->okButton->click();
         EXPECT_EQ(t.plainOf(t.books + "ann.qev"), "the restored book");
       },
       {{"ann", "the restored book"}},
       "bad.qev"},
      {"another program unprotects the folder while the window sits in the tray",
       {{"ann.qev", protectedCopy(ann)}, {"anne.qev", protectedCopy(anne)}},
       [](BookSafetyTest& t, MainWindow& w) {
         std::ostringstream out, err;
         workflows::ConsoleRunHost other(t.fp.platform, platform::Settings{}, nullptr, out, err,
                                         "other");
         ASSERT_TRUE(other.run(Direction::Unprotect).completed) << err.str();
         std::optional<bool> seen;
         QObject::connect(&w, &MainWindow::stateChangedOutside, [&](bool safe) { seen = safe; });
         w.removeReappearedBook();
         EXPECT_EQ(seen, false);
         EXPECT_EQ(w.toggleButton->text(), "Encrypt");
       },
       {{"ann", ann}, {"anne", anne}},
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& n : fp.hostNames(books)) fp.files.real().removeFile(books + n, nullptr);
    for (const auto& [name, content] : c.files) fp.writeFile(books + name, content);
    fp.dialogs.calls.clear();
    MainWindowTiming timing;
    timing.startupFirstWait = timing.startupSecondWait = 0;
    MainWindow w(fp.platform, timing);
    WatchClock clock(fp, w);
    ASSERT_TRUE(w.start());
    c.act(*this, w);
    clock.idle(10);
    EXPECT_GT(clock.ticks, 5);
    EXPECT_EQ(clock.ticksDuringWork, 0);
    EXPECT_TRUE(w.watchTimer.isActive());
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
  MainWindow w(fp.platform, MainWindowTiming{0, 0, 0, 0, 0});
  ASSERT_TRUE(w.start());
  w.toggleProtection();
  EXPECT_EQ(fp.hostNames(books), (std::vector<std::string>{"ann.wab", "anne.qev"}));
  EXPECT_EQ(fp.readFile(books + "ann.wab"), book("ann", 50));
  ASSERT_EQ(fp.dialogs.messages().size(), 1u);
  const std::string text = fp.dialogs.messages()[0].text;
  EXPECT_NE(text.find("ann.wab: "), std::string::npos) << text;
  EXPECT_NE(text.find("read back"), std::string::npos) << text;
  // The watch timer keeps the plain book away all the same, but only once its bytes are
  // safe: its own protected file is not on disk, so a protected copy is set aside first.
  w.removeReappearedBook();
  EXPECT_FALSE(fp.exists(books + "ann.wab"));
  ASSERT_EQ(w.lastWatch.result, WatchResult::SetAside) << w.lastWatch.why;
  EXPECT_EQ(plainOf(w.lastWatch.setAsideAt), book("ann", 50));
  EXPECT_NE(w.statusLabel->text().toStdString().find("set aside"), std::string::npos);
}

}  // namespace
}  // namespace tw::gui
