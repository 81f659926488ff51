// The main window over the fake platform and the real engine.
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLockFile>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>

#include "engine/CryptoEngine.h"
#include "gui/MainWindow.h"
#include "gui/MainWindowTrayParts.h"
#include "gui/SingleInstance.h"
#include "platform/Settings.h"
#include "platform/qt/QtDialogs.h"
#include "support/FakePlatform.h"

namespace tw::gui {
namespace {

MainWindowTiming fastTiming() {
  MainWindowTiming t;
  t.watchIntervalMs = 5;
  t.startupFirstWait = 0;
  t.startupSecondWait = 0;
  t.runPause = 0;
  t.progressPause = 0;
  return t;
}

std::string book(int n) {
  std::string s;
  for (int i = 0; i < n; ++i)
    s += "Contact " + std::to_string(i) + ";c" + std::to_string(i * 7) + "@example.org\n";
  return s;
}

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = fake_.addressBookFolder("ann"); }
  void put(const std::string& name, const std::string& content) {
    fake_.writeFile(folder_ + name, content);
  }
  bool has(const std::string& name) { return fake_.exists(folder_ + name); }
  std::vector<std::string> names() { return *fake_.files.real().listFiles(folder_, "*"); }
  MainWindow& start() {
    form_ = std::make_unique<MainWindow>(fake_.platform, fastTiming());
    EXPECT_TRUE(form_->start());
    return *form_;
  }
  std::vector<std::string> messageTitles() {
    std::vector<std::string> t;
    for (const auto& m : fake_.dialogs.messages()) t.push_back(m.title);
    return t;
  }

  fake::FakePlatform fake_;
  std::string folder_;
  std::unique_ptr<MainWindow> form_;
};

TEST_F(MainWindowTest, StartUpShowsTheStateOfTheFolder) {
  struct Case {
    const char* file;
    bool safe;
    const char* caption;
    const char* status;
    const char* tip;
  } cases[] = {
      {"ann.wab", false, "Encrypt", "Please press the ( Encrypt ) button to ENCRYPT",
       "TARNWARD - UNSAFE "},
      {"ANN.QEV", true, "Decrypt", "Please press the ( Decrypt ) button to DECRYPT",
       "TARNWARD - SAFE "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    for (const auto& n : names()) fake_.files.real().removeFile(folder_ + n, nullptr);
    put(c.file, "x");
    MainWindow& f = start();
    EXPECT_EQ(f.windowTitle(), "TARNWARD");
    EXPECT_EQ(f.isSafe(), c.safe);
    EXPECT_EQ(f.toggleButton->text(), c.caption);
    // Offscreen there is no tray, and minimizing puts a notice into the status line.
    f.showState();
    EXPECT_EQ(f.statusLabel->text().toStdString(), c.status);
    EXPECT_EQ(f.trayTip, c.tip);
    EXPECT_EQ(f.trayIconIsSafe, c.safe);
    EXPECT_EQ(f.imagePictureIndex, c.safe ? 1 : 0);
    EXPECT_EQ(f.userLabel->text(), "User:  ann");
    EXPECT_FALSE(f.userLabel->isEnabled());
    EXPECT_EQ(f.height(), 172);  // 2580 twips
    EXPECT_TRUE(f.warningFrame->isHidden());
    EXPECT_FALSE(f.helpLink->isHidden());
    EXPECT_FALSE(f.updatesLink->isHidden());
    EXPECT_TRUE(f.watchTimer.isActive());
    EXPECT_EQ(f.watchTimer.interval(), 5);
    for (QPushButton* b : {f.toggleButton, f.exitButton, f.backupButton, f.restoreButton})
      EXPECT_TRUE(b->isEnabled());
    EXPECT_FALSE(QApplication::overrideCursor());
  }
}

TEST_F(MainWindowTest, MissingFolderIsExplainedAndEncryptIsOff) {
  QDir(QString::fromStdString(fake_.host(folder_))).removeRecursively();
  MainWindow& f = start();
  ASSERT_FALSE(f.folderProblem.empty());
  EXPECT_NE(f.folderProblem.find(folder_), std::string::npos);
  f.showState();  // after the no-tray notice of start-up
  // The reason, in full, once at start-up; showing the state again does not repeat it.
  ASSERT_EQ(fake_.dialogs.messages().size(), 1u);
  EXPECT_EQ(fake_.dialogs.messages()[0].text, f.folderProblem);
  EXPECT_EQ(fake_.dialogs.messages()[0].title, "TARNWARD");
  // The status line is short enough for its place and carries the full reason as its tip.
  const QString status = f.statusLabel->text();
  EXPECT_TRUE(status.startsWith("No address-book folder")) << status.toStdString();
  EXPECT_LE(f.statusLabel->heightForWidth(f.statusLabel->width()), f.statusLabel->height());
  EXPECT_EQ(QTextDocumentFragment::fromHtml(f.statusLabel->toolTip()).toPlainText().toStdString(),
            f.folderProblem);
  // The user line stays readable beside it.
  EXPECT_EQ(f.userLabel->text(), "User:  ann");
  EXPECT_FALSE(f.userLabel->geometry().intersects(f.statusLabel->geometry()));
  EXPECT_FALSE(f.userLabel->geometry().intersects(f.statePicture->geometry()));
  EXPECT_FALSE(f.toggleButton->isEnabled());
  EXPECT_TRUE(f.exitButton->isEnabled());
  // A click on the status line tells the reason again.
  QTest::mouseClick(f.statusLabel, Qt::LeftButton);
  ASSERT_EQ(fake_.dialogs.messages().size(), 2u);
  EXPECT_EQ(fake_.dialogs.messages()[1].text, f.folderProblem);

  // Once the folder is there the state comes back and the tip goes; should it vanish
  // again, the user is told again.
  fake_.makeFolder(folder_);
  f.refreshState();
  f.showState();
  EXPECT_EQ(f.statusLabel->text(), "Please press the ( Encrypt ) button to ENCRYPT");
  EXPECT_TRUE(f.statusLabel->toolTip().isEmpty());
  EXPECT_TRUE(f.toggleButton->isEnabled());
  QTest::mouseClick(f.statusLabel, Qt::LeftButton);
  EXPECT_EQ(fake_.dialogs.messages().size(), 2u);
  QDir(QString::fromStdString(fake_.host(folder_))).removeRecursively();
  f.refreshState();
  f.showState();
  EXPECT_EQ(fake_.dialogs.messages().size(), 3u);
}

TEST_F(MainWindowTest, ProtectAndUnprotectRoundTripIsByteIdentical) {
  const std::string ann = book(400), family = book(50) + std::string("\0\xff\x01", 3);
  put("ann.wab", ann);
  put("Family.wab", family);
  put("left.wa~", "tmp");
  MainWindow& f = start();
  f.toggleButton->click();
  EXPECT_EQ(names(), (std::vector<std::string>{"ann.qev", "Family.qev"}));
  EXPECT_TRUE(f.isSafe());
  EXPECT_EQ(f.toggleButton->text(), "Decrypt");
  EXPECT_EQ(f.trayTip, "TARNWARD - SAFE ");
  EXPECT_TRUE(f.watchTimer.isActive());
  EXPECT_EQ(f.progressCoverLeft(), 0);  // the engine ends every file at 0 %
  f.toggleButton->click();
  EXPECT_EQ(names(), (std::vector<std::string>{"ann.wab", "Family.wab"}));
  EXPECT_EQ(fake_.readFile(folder_ + "ann.wab"), ann);
  EXPECT_EQ(fake_.readFile(folder_ + "Family.wab"), family);
  EXPECT_EQ(f.toggleButton->text(), "Encrypt");
  EXPECT_TRUE(fake_.dialogs.messages().empty());
}

TEST_F(MainWindowTest, RefusedBooksStayAndAreReported) {
  put("ann.wab", "");  // empty: the engine refuses it
  put("Work.wab", book(20));
  put("Broken.qev", "= QEV ENCDR  QUENTARIVOLD =garbage");
  MainWindow& f = start();
  ASSERT_TRUE(f.isSafe());
  f.toggleButton->click();  // unprotect: the damaged file stays
  EXPECT_TRUE(has("Broken.qev"));
  ASSERT_EQ(fake_.dialogs.messages().size(), 1u);
  EXPECT_NE(
      fake_.dialogs.messages()[0].text.find("Broken.qev: Failed decoding the file (Error 23)"),
      std::string::npos);

  fake_.files.real().removeFile(folder_ + "Broken.qev", nullptr);
  fake_.dialogs.calls.clear();
  f.refreshState();
  f.showState();
  ASSERT_FALSE(f.isSafe());
  f.toggleButton->click();  // protect: the empty book stays, the other is protected
  EXPECT_EQ(names(), (std::vector<std::string>{"ann.wab", "Work.qev"}));
  EXPECT_TRUE(f.isSafe());
  ASSERT_EQ(fake_.dialogs.messages().size(), 1u);
  EXPECT_NE(fake_.dialogs.messages()[0].text.find("ann.wab: Cannot process empty file (Error 6)"),
            std::string::npos);

  // SAFE now: the watch timer takes the empty book, which holds nothing to lose.
  f.removeReappearedBook();
  EXPECT_FALSE(has("ann.wab"));
  EXPECT_EQ(f.lastWatch.result, WatchResult::Removed);
}

TEST_F(MainWindowTest, MessageOfATrayRunIsNotHiddenByTheProgressWindow) {
  platform::QtDialogs real(fake_.files);
  fake_.platform.dialogs = &real;
  put("ann.wab", "");  // refused: the run ends with a message box
  put("Work.wab", book(20));
  MainWindow& f = start();
  f.workingFromTray = true;  // as in the tray: the progress shows on TrayProgressWindow
  bool boxUp = false, progressAside = false;
  auto* timer = new QTimer(&f);
  QObject::connect(timer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    timer->stop();
    boxUp = true;
    QPointer<gui::TrayProgressWindow> progressWindow = f.trayParts->progressWindow;
    progressAside = progressWindow && progressWindow->isVisible() &&
                    !progressWindow->frameGeometry().intersects(box->frameGeometry());
    box->buttons().front()->click();
  });
  timer->start(5);
  f.toggleProtectionFromTray();
  EXPECT_TRUE(boxUp);
  EXPECT_TRUE(progressAside);
  QCoreApplication::processEvents();
  ASSERT_TRUE(f.trayParts->progressWindow);
  EXPECT_TRUE(f.trayParts->progressWindow->isVisible());  // back until the tray menu closes it
  EXPECT_TRUE(has("Work.qev"));
}

TEST_F(MainWindowTest, UndeletableBookShowsTheFailureMessage) {
  put("a.wab", book(5));
  put("b.wab", book(6));
  fake_.files.failOn(fake::FileOp::Remove, folder_ + "a.wab", "Device or resource busy");
  MainWindow& f = start();
  const RunResult r = f.toggleProtection();
  EXPECT_FALSE(r.completed);
  EXPECT_EQ(messageTitles(), (std::vector<std::string>{"Errors encountered"}));
  EXPECT_EQ(fake_.dialogs.messages()[0].text,
            "Unable to perform all the requested tasks.\r\nPlease make sure OUTLOOK EXPRESS "
            "program\r\nis not running and try again.");
  EXPECT_TRUE(has("a.qev"));
  EXPECT_TRUE(has("a.wab"));
  EXPECT_TRUE(has("b.qev"));  // the run went on with the other books
  EXPECT_FALSE(has("b.wab"));
  EXPECT_TRUE(f.isSafe());  // recomputed from the files
  EXPECT_EQ(f.toggleButton->text(), "Decrypt");
  EXPECT_TRUE(f.toggleButton->isEnabled());
  EXPECT_TRUE(f.watchTimer.isActive());
  EXPECT_FALSE(QApplication::overrideCursor());
}

TEST_F(MainWindowTest, WatchTimerRemovesTheDefaultBookOnlyOnceItsBytesAreSafe) {
  // A sound ann.qev, made by a protect run.
  put("ann.wab", book(40));
  MainWindow& f = start();
  f.toggleProtection();
  ASSERT_TRUE(has("ann.qev"));
  const std::string sound = fake_.readFile(folder_ + "ann.qev");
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
    for (const auto& n : names()) fake_.files.real().removeFile(folder_ + n, nullptr);
    if (!c.annQev.empty()) put("ann.qev", c.annQev);
    if (c.other) put(c.other, "x");
    put("ann.wab", "recreated");
    put("Family.wab", "another book");
    f.lastWatch = {};
    f.removeReappearedBook();
    EXPECT_EQ(f.lastWatch.result, c.result) << f.lastWatch.why;
    EXPECT_EQ(has("ann.wab"), c.result == WatchResult::NoBook);
    if (c.result == WatchResult::SetAside) {
      engine::CryptoEngine e(fake_.files);
      const platform::Settings keys;
      const std::string back =
          e.cryptFile(f.lastWatch.setAsideAt, "C:\\back.wab", keys.key1, keys.key2);
      EXPECT_EQ(fake_.readFile(back), "recreated");
    }
    EXPECT_TRUE(has("Family.wab"));  // only the user's default book is watched
    if (!c.annQev.empty()) {
      EXPECT_EQ(fake_.readFile(folder_ + "ann.qev"), c.annQev);
    }
  }
  // The real timer at its test interval; the limit is generous for slow builds. The book
  // holds the bytes of its protected file, so it goes without a copy.
  put("ann.qev", sound);
  put("ann.wab", book(40));
  f.startWatchTimer();
  for (int i = 0; i < 500 && has("ann.wab"); ++i) QTest::qWait(10);
  EXPECT_FALSE(has("ann.wab"));
}

TEST_F(MainWindowTest, TheWatchTimersCheckShowsNothingAndLetsNothingInWhileItWorks) {
  put("ann.wab", book(4000));
  MainWindow& f = start();
  f.toggleProtection();
  ASSERT_TRUE(f.isSafe());
  f.workingFromTray = true;    // in the tray, where a run's progress window would show
  put("ann.wab", book(5000));  // other bytes: compared, then set aside
  int events = 0;
  fake_.events.onProcessEvents = [&] { ++events; };
  const float cover = f.progressCoverLeft();
  f.startWatchTimer();
  for (int i = 0; i < 500 && has("ann.wab"); ++i) QTest::qWait(10);
  fake_.events.onProcessEvents = nullptr;
  EXPECT_FALSE(has("ann.wab"));
  EXPECT_EQ(f.lastWatch.result, WatchResult::SetAside) << f.lastWatch.why;
  EXPECT_EQ(events, 0);  // no event was let in while the books were looked at
  EXPECT_EQ(f.progressCoverLeft(), cover);
  EXPECT_TRUE(!f.trayParts->progressWindow || !f.trayParts->progressWindow->isVisible());
}

TEST_F(MainWindowTest, NoSecondRunWhileOneIsUnderWay) {
  put("a.wab", book(300));
  put("b.wab", book(300));
  MainWindow& f = start();
  int nested = 0, checked = 0;
  fake_.events.onProcessEvents = [&] {
    if (!f.runInProgress()) return;
    ++checked;
    EXPECT_FALSE(f.toggleButton->isEnabled());
    EXPECT_FALSE(f.watchTimer.isActive());
    if (f.toggleProtection().started) ++nested;  // the tray or a backup asking meanwhile
  };
  const RunResult r = f.toggleProtection();
  fake_.events.onProcessEvents = nullptr;
  EXPECT_TRUE(r.completed);
  EXPECT_GT(checked, 0);
  EXPECT_EQ(nested, 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"a.qev", "b.qev"}));
}

// The settings file the window reads (the test main points XDG_CONFIG_HOME at a private
// folder); removed again when the test ends.
struct SettingsFile {
  const QString path = qEnvironmentVariable("XDG_CONFIG_HOME") + "/tarnward/tarnward.conf";
  void write(const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
  }
  ~SettingsFile() { QFile::remove(path); }
};

// The settings are read once, when the window is made: a file that cannot be used then
// stops every book from being handed to the engine (never the built-in phrases in place
// of the user's), and a file spoiled later changes nothing until the next start.
TEST_F(MainWindowTest, SettingsAreReadOnceAndAnUnusableFileProtectsNothing) {
  struct Case {
    const char* what;
    bool spoiledBeforeStart;
    std::vector<std::string> after;
  } cases[] = {
      {"unusable at start-up", true, {"ann.wab", "bob.wab"}},
      {"spoiled after start-up", false, {"ann.qev", "bob.qev"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& n : names()) fake_.files.real().removeFile(folder_ + n, nullptr);
    put("ann.wab", book(40));
    put("bob.wab", book(30));
    SettingsFile settings;
    const QByteArray spoiled = "key1=user's phrase\nkey 2 with no equals sign\n";
    if (c.spoiledBeforeStart) settings.write(spoiled);
    MainWindow& f = start();
    EXPECT_EQ(f.settings().usable(), !c.spoiledBeforeStart);
    if (!c.spoiledBeforeStart) settings.write(spoiled);
    fake_.dialogs.calls.clear();
    const RunResult r = f.toggleProtection();
    EXPECT_EQ(names(), c.after);
    EXPECT_EQ(r.refused().size(), c.spoiledBeforeStart ? 2u : 0u);
    if (c.spoiledBeforeStart) {
      ASSERT_EQ(fake_.dialogs.messages().size(), 1u);
      const std::string text = fake_.dialogs.messages()[0].text;
      EXPECT_NE(text.find("tarnward.conf cannot be used: line 2"), std::string::npos) << text;
      EXPECT_EQ(text.find("user's phrase"), std::string::npos) << text;
    }
  }
}

TEST_F(MainWindowTest, ProgressIsClampedAndMovesTheCover) {
  MainWindow f(fake_.platform, fastTiming());
  const float width = f.progressBarWidth();
  const std::pair<float, float> cases[] = {
      {0, 0}, {50, width / 2}, {100, width}, {250, width}, {-5, 0}};
  for (auto [percent, left] : cases) {
    f.showProgress(percent);
    EXPECT_FLOAT_EQ(f.progressCoverLeft(), left) << percent;
  }
}

TEST_F(MainWindowTest, ExitAsksToEndTheProgram) {
  MainWindow& f = start();
  QSignalSpy spy(&f, &MainWindow::quitRequested);
  f.exitButton->click();
  EXPECT_EQ(spy.count(), 1);
}

TEST(SingleInstanceTest, SecondInstanceIsRefusedAndACrashedOneIsNot) {
  QTemporaryDir dir;
  {
    SingleInstance first(dir.path());
    SingleInstance second(dir.path());
    EXPECT_TRUE(first.acquire());
    EXPECT_FALSE(second.acquire());
  }
  {
    SingleInstance third(dir.path());
    EXPECT_TRUE(third.acquire());  // released with its owner
  }
  // A lock left by a process that no longer exists.
  QFile stale(dir.filePath("tarnward.lock"));
  ASSERT_TRUE(stale.open(QIODevice::WriteOnly | QIODevice::Truncate));
  stale.write("999999999\nmainwindow_tests\n" + QSysInfo::machineHostName().toUtf8() + "\n");
  stale.close();
  SingleInstance afterCrash(dir.path());
  EXPECT_TRUE(afterCrash.acquire());
}

TEST_F(MainWindowTest, SecondInstanceEndsBeforeShowingAnything) {
  MainWindow f(fake_.platform, fastTiming());
  EXPECT_FALSE(f.start(false));
  EXPECT_FALSE(f.isVisible());
  EXPECT_FALSE(f.watchTimer.isActive());
}

}  // namespace
}  // namespace tw::gui
