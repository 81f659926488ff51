// The tray icon's record and mouse codes, the tray menu's rule and actions, the window's
// trips into and out of the tray (also with the window manager's late and odd reports),
// and the title strip's drag: all without a toolkit.
#include <algorithm>

#include "window/Texts.h"
#include "window/WindowFixture.h"

namespace tw::window::testing {
namespace {

using platform::NotifyIconMessage;
using platform::TrayMouse;

// ---- The tray icon on its own ------------------------------------------------------

struct RecordingOwner : TrayIconOwner {
  std::vector<std::string> calls;
  std::function<void()> duringMenu;
  void openTrayMenu() override {
    calls.push_back("menu");
    if (duringMenu) duringMenu();
  }
  void iconDoubleClicked(bool bringBack) override {
    calls.push_back(bringBack ? "double-click, back" : "double-click");
  }
};

class TrayIconTest : public ::testing::Test {
 protected:
  FakeNotifyIcon shell;
  RecordingOwner owner;
  TrayIcon tray{shell, owner};
  void SetUp() override { tray.setSourceWindow(0x51); }
  std::string tipField() const { return std::string(tray.record().szTip.data(), 64); }
};

TEST_F(TrayIconTest, StartsWithTheShellRecordOfAnEmptyIcon) {
  FakeNotifyIcon s;
  RecordingOwner o;
  TrayIcon fresh(s, o);
  const auto& r = fresh.record();
  EXPECT_EQ(r.cbSize, 88u);
  EXPECT_EQ(r.hWnd, 0u);
  EXPECT_EQ(r.uID, 1u);
  EXPECT_EQ(r.uFlags, 7u);
  EXPECT_EQ(r.uCallbackMessage, 512u);
  EXPECT_EQ(fresh.icon(), 0u);
  EXPECT_EQ(std::string(r.szTip.data(), 64), std::string(1, '\0') + std::string(63, ' '));
  EXPECT_TRUE(fresh.defaultDoubleClick());
}

TEST_F(TrayIconTest, TipIsCutTo63CharactersSoTheNulFits) {
  struct Case {
    int length;
    int shown;
  } cases[] = {{0, 0}, {16, 16}, {63, 63}, {64, 63}, {200, 63}};
  for (const Case& c : cases) {
    std::string tip;
    for (int i = 0; i < c.length; ++i) tip += static_cast<char>('a' + i % 26);
    tray.changeTip(tip);
    EXPECT_EQ(tray.tip(), tip) << c.length;
    const std::string field = tipField();
    EXPECT_EQ(field.substr(0, c.shown), tip.substr(0, c.shown)) << c.length;
    EXPECT_EQ(field[static_cast<std::size_t>(c.shown)], '\0') << c.length;
    EXPECT_EQ(field.substr(c.shown + 1), std::string(63 - c.shown, ' ')) << c.length;
  }
}

TEST_F(TrayIconTest, SecondSourceWindowKeepsTheFirst) {
  tray.setSourceWindow(0x99);
  EXPECT_EQ(tray.record().hWnd, 0x51u);
}

TEST_F(TrayIconTest, ChangesWhileAbsentTakeEffectAtTheNextAdd) {
  tray.changeIcon(7);
  tray.changeTip("TARNWARD - SAFE ");
  ASSERT_EQ(shell.calls.size(), 2u);
  EXPECT_FALSE(shell.calls[0].accepted);  // modify while absent is refused
  EXPECT_FALSE(shell.calls[1].accepted);
  EXPECT_EQ(tray.icon(), 7u);
  EXPECT_TRUE(tray.add());
  ASSERT_NE(shell.icon(), nullptr);
  EXPECT_EQ(shell.icon()->hIcon, 7u);
  EXPECT_EQ(shell.icon()->tip(), "TARNWARD - SAFE ");
  EXPECT_TRUE(tray.add());  // refused by the shell, but the icon is there
  EXPECT_FALSE(shell.calls.back().accepted);
  EXPECT_EQ(shell.present.size(), 1u);
  tray.remove();
  EXPECT_FALSE(tray.present());
  shell.available = false;
  EXPECT_FALSE(tray.add());
}

TEST_F(TrayIconTest, EachCodeIsRaisedAndOnlyTheLeftPressOpensTheMenu) {
  struct Case {
    int code;
    const char* call;  // nullptr: none
    bool raised;
  } cases[] = {
      {512, nullptr, false},
      {513, "menu", true},
      {514, nullptr, true},
      {516, nullptr, true},
      {517, nullptr, true},
      {518, nullptr, true},
      {515, "double-click, back", true},
      {519, nullptr, false},
      {0, nullptr, false},
  };
  for (const Case& c : cases) {
    tray.add();
    owner.calls.clear();
    std::vector<TrayMouse> raised;
    tray.raised = [&](TrayMouse m) { raised.push_back(m); };
    shell.click(c.code);
    EXPECT_EQ(owner.calls, c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{})
        << c.code;
    EXPECT_EQ(raised.size(), c.raised ? 1u : 0u) << c.code;
    EXPECT_EQ(tray.present(), c.code != 515) << c.code;  // a double-click removes it
  }
}

TEST_F(TrayIconTest, DoubleClickWithoutDefaultOnlyTellsTheOwner) {
  tray.setDefaultDoubleClick(false);
  tray.add();
  shell.click(515);
  EXPECT_EQ(owner.calls, std::vector<std::string>{"double-click"});
  EXPECT_TRUE(tray.present());
}

TEST_F(TrayIconTest, NotificationDuringDispatchIsIgnored) {
  tray.add();
  owner.duringMenu = [this] { shell.click(513); };
  shell.click(513);
  EXPECT_EQ(owner.calls.size(), 1u);
  owner.duringMenu = nullptr;
  shell.click(513);  // the flag is clear again afterwards
  EXPECT_EQ(owner.calls.size(), 2u);
}

// ---- The tray menu on its own ------------------------------------------------------

struct RecordingCommands : TrayMenuCommands {
  std::vector<std::string> calls;
  TrayMenu* menu = nullptr;
  std::function<void()> duringRun;
  void collapseWindow() override { calls.push_back("collapse"); }
  void mainWindowVisible(bool v) override { calls.push_back(v ? "visible" : "invisible"); }
  void bringBack() override {
    calls.push_back("bringBack");
    if (menu) menu->close();
  }
  void expandWindow() override { calls.push_back("expand"); }
  void endProgram() override { calls.push_back("end"); }
  void toggleProtectionFromTray() override {
    calls.push_back("toggle");
    if (duringRun) duringRun();
  }
  void backupFromTray() override { calls.push_back("backup"); }
  void restoreFromTray() override { calls.push_back("restore"); }
  void closeProgressWindow() override { calls.push_back("closeProgress"); }
};

class TrayMenuTest : public ::testing::Test {
 protected:
  fake::FakePlatform fp;
  FakeToolkit kit{fp};
  RecordingCommands commands;
  TrayMenu menu{kit, commands};
  void SetUp() override { commands.menu = &menu; }
};

TEST_F(TrayMenuTest, ColoursAndEnabledButtonsFollowTheState) {
  const unsigned pink = 0x00D5C7FE, green = 0x00D2F2CC;
  struct Case {
    const char* what;
    MenuState state;
    unsigned colour;
    std::vector<int> disabled;
  } cases[] = {
      {"UNSAFE", {0, true}, pink, {1}},
      {"SAFE", {1, true}, green, {0}},
      {"any other flag", {2, true}, green, {}},
      {"no folder", {0, false}, pink, {0, 1, 2, 3}},
      {"a folder without books: only Restore has work", {0, true, false}, pink, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    menu.popUp(c.state);
    ASSERT_NE(kit.menu, nullptr);
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(kit.menu->colour[static_cast<std::size_t>(i)], c.colour) << i;
      const bool off = std::count(c.disabled.begin(), c.disabled.end(), i) > 0;
      EXPECT_EQ(kit.menu->enabled[static_cast<std::size_t>(i)], !off) << i;
    }
    menu.close();
  }
}

TEST_F(TrayMenuTest, OpensFortyPixelsFromTheScreensLowerRightCorner) {
  menu.popUp({});
  const Point at = kit.menu->at;
  EXPECT_EQ(1024 - (at.x + 76), 40);
  EXPECT_EQ(768 - (at.y + 108), 40);
  EXPECT_EQ(TrayMenu::placeOn({100, 50, 800, 600}),
            (Point{100 + 800 - 76 - 40, 50 + 600 - 108 - 40}));
}

TEST_F(TrayMenuTest, ClosesByItselfTenSecondsAfterItOpened) {
  menu.popUp({});
  ASSERT_NE(menu.closeTimer(), nullptr);
  EXPECT_EQ(menu.closeTimer()->interval(), 10000);
  kit.idle(9.9, 0.1);
  EXPECT_TRUE(menu.isOpen());
  kit.idle(0.2, 0.1);
  EXPECT_FALSE(menu.isOpen());
  EXPECT_EQ(kit.menu, nullptr);
  menu.popUp({});  // the next press opens a fresh one
  EXPECT_NE(kit.menu, nullptr);
}

TEST_F(TrayMenuTest, EachButtonRunsItsActionThenCloses) {
  struct Case {
    int index;
    std::vector<std::string> calls;
  } cases[] = {
      {0, {"collapse", "visible", "toggle", "invisible", "closeProgress"}},
      {1, {"collapse", "visible", "toggle", "invisible", "closeProgress"}},
      {2, {"collapse", "visible", "backup", "invisible", "closeProgress"}},
      {3, {"collapse", "visible", "restore", "closeProgress"}},
      {4, {"collapse", "bringBack", "expand", "closeProgress"}},
      {5, {"collapse", "bringBack", "end"}},
  };
  for (const Case& c : cases) {
    menu.popUp({2, true});  // nothing disabled
    commands.calls.clear();
    menu.choose(c.index);
    EXPECT_EQ(commands.calls, c.calls) << c.index;
    EXPECT_FALSE(menu.isOpen()) << c.index;
  }
  // A disabled button does nothing.
  menu.popUp({0, false});
  commands.calls.clear();
  menu.choose(0);
  EXPECT_TRUE(commands.calls.empty());
}

TEST_F(TrayMenuTest, AnActionStopsTheTimerAndIgnoresClicksAndFocusLossUntilItEnds) {
  menu.popUp({0, true});
  int inner = 0;
  commands.duringRun = [&] {
    EXPECT_FALSE(menu.closeTimer()->active());
    EXPECT_TRUE(menu.actionRunning());
    menu.choose(5);  // Exit meanwhile is refused
    menu.lostFocus();
    EXPECT_TRUE(menu.isOpen());
    ++inner;
  };
  menu.choose(0);
  EXPECT_EQ(inner, 1);
  EXPECT_EQ(std::count(commands.calls.begin(), commands.calls.end(), "end"), 0);
  EXPECT_FALSE(menu.isOpen());
}

TEST_F(TrayMenuTest, LosingTheFocusClosesAndClosingTwiceDoesNothing) {
  menu.popUp({});
  menu.lostFocus();
  EXPECT_FALSE(menu.isOpen());
  menu.close();
  menu.lostFocus();
  menu.choose(0);
  EXPECT_TRUE(commands.calls.empty());
}

// ---- The main window's trips into and out of the tray -------------------------------

class WindowTrayTest : public WindowTest {
 public:
  void SetUp() override {
    WindowTest::SetUp();
    put("ann.wab", book(20));
  }
  // Never: no window on the screen and no icon to bring it back.
  void expectReachable(const char* when) {
    EXPECT_TRUE(view().shown || !shell.present.empty()) << when;
  }
  void maximizeFromTheMenu() {
    shell.click(513);
    ASSERT_NE(kit->menu, nullptr);
    w->menu().choose(TrayMenu::Maximize);
  }
};

TEST_F(WindowTrayTest, StartUpEndsInTheTrayAndTheMenuShowsTheState) {
  MainWindow& f = start();
  EXPECT_EQ(f.place(), Place::InTray);
  EXPECT_FALSE(view().shown);
  EXPECT_TRUE(f.workingFromTray());
  shell.click(513);
  ASSERT_NE(kit->menu, nullptr);
  EXPECT_TRUE(kit->menu->enabled[0]);
  EXPECT_FALSE(kit->menu->enabled[1]);
  f.toggleProtection();  // from the window's own button, while in the tray
  shell.click(513);
  EXPECT_FALSE(kit->menu->enabled[0]);
  EXPECT_TRUE(kit->menu->enabled[1]);
  EXPECT_EQ(shell.icon()->tip(), "TARNWARD - SAFE ");
  EXPECT_EQ(shell.icon()->hIcon, 2u);
}

TEST_F(WindowTrayTest, WithoutAFolderTheMenuOffersOnlyMaximizeAndExit) {
  std::filesystem::remove_all(fp.host(folder));
  start();
  shell.click(513);
  ASSERT_NE(kit->menu, nullptr);
  EXPECT_EQ(kit->menu->enabled, (std::array<bool, 6>{false, false, false, false, true, true}));
  w->menu().choose(TrayMenu::Encrypt);
  EXPECT_TRUE(kit->menu != nullptr);  // nothing ran
  EXPECT_FALSE(w->runInProgress());
}

TEST_F(WindowTrayTest, WithoutATrayTheWindowStaysReachableAndSaysWhy) {
  shell.available = false;
  MainWindow& f = start();
  EXPECT_EQ(f.place(), Place::OnTaskBar);
  EXPECT_TRUE(view().shown);
  EXPECT_TRUE(view().minimized);
  EXPECT_FALSE(f.workingFromTray());
  EXPECT_EQ(view().status, texts::kNoTray);
  EXPECT_TRUE(shell.present.empty());
  // Restored from the task bar and minimized again: still no tray, still reachable.
  view().minimized = false;
  f.windowShownNormal();
  f.sendToTray();
  EXPECT_TRUE(view().shown);
  EXPECT_EQ(f.place(), Place::OnTaskBar);
}

TEST_F(WindowTrayTest, MaximizeRestoresTheStartGeometryAndRemovesTheIcon) {
  MainWindow& f = start();
  view().where = {500, 400, 304, 172};  // wherever it went meanwhile
  maximizeFromTheMenu();
  EXPECT_TRUE(view().seen());
  EXPECT_EQ(view().where, f.savedGeometry());
  EXPECT_TRUE(shell.present.empty());
  EXPECT_FALSE(f.workingFromTray());
  EXPECT_EQ(f.place(), Place::OnScreen);
  EXPECT_EQ(kit->menu, nullptr);
  EXPECT_EQ(view().caption, "TARNWARD");
}

// The fault users met: the window manager's answer to the minimize of start-up arrives only
// after Maximize, and hid the window again.
TEST_F(WindowTrayTest, ALateMinimizedReportAfterMaximizeLeavesTheWindowShown) {
  MainWindow& f = start();
  maximizeFromTheMenu();
  ASSERT_TRUE(view().seen());
  kit->idle(0.2);
  view().minimized = true;  // the window manager minimized it on its own
  f.windowMinimized();
  EXPECT_TRUE(view().seen());
  EXPECT_GT(view().fronts, 0);
  EXPECT_TRUE(shell.present.empty());
  EXPECT_EQ(f.place(), Place::OnScreen);
  // Once the window has settled, a minimize is the user's: to the tray.
  kit->idle(f.timing().settleSeconds);
  view().minimize();
  EXPECT_EQ(f.place(), Place::InTray);
  EXPECT_FALSE(view().shown);
  EXPECT_EQ(shell.present.size(), 1u);
}

// A window manager may also hide the window it was just asked to show without a word: once
// the window has settled it is shown again.
TEST_F(WindowTrayTest, AWindowHiddenSilentlyAfterMaximizeComesBack) {
  MainWindow& f = start();
  maximizeFromTheMenu();
  ASSERT_TRUE(view().onScreen());
  view().hiddenByManager = true;
  kit->idle(f.timing().settleSeconds + 0.1);
  EXPECT_TRUE(view().onScreen());
  EXPECT_EQ(f.place(), Place::OnScreen);
  // Should it keep hiding the window, the program gives up after a few tries rather than
  // fight it; the window still counts as shown, and the icon stays away.
  int tries = 0;
  for (int i = 0; i < 10; ++i) {
    view().hiddenByManager = true;
    const auto before = view().log.size();
    kit->idle(f.timing().settleSeconds + 0.1);
    tries += view().log.size() != before;
  }
  EXPECT_LE(tries, 4);
}

// Reports in the orders window managers send them, after each way back from the tray.
TEST_F(WindowTrayTest, OddStreamsOfWindowManagerReportsNeverLoseTheWindow) {
  using Step = std::function<void(WindowTrayTest&)>;
  const Step minimized = [](WindowTrayTest& t) {
    t.view().minimized = true;
    t.w->windowMinimized();
  };
  const Step normal = [](WindowTrayTest& t) {
    t.view().minimized = false;
    t.w->windowShownNormal();
  };
  const Step pause = [](WindowTrayTest& t) { t.kit->idle(0.1); };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  } streams[] = {
      {"minimized", {minimized}},
      {"minimized twice", {minimized, pause, minimized}},
      {"normal, then minimized", {normal, minimized}},
      {"minimized, normal, minimized", {minimized, normal, pause, minimized}},
      {"a burst", {minimized, minimized, normal, minimized, normal, normal, minimized}},
  };
  const std::function<void(WindowTrayTest&)> ways[] = {
      [](WindowTrayTest& t) { t.maximizeFromTheMenu(); },
      [](WindowTrayTest& t) {
        for (int code : {513, 514, 515, 514}) t.shell.click(code);
      },
  };
  for (int way = 0; way < 2; ++way) {
    for (const auto& s : streams) {
      SCOPED_TRACE(std::string(s.what) + (way ? " after a double-click" : " after Maximize"));
      start();
      ways[way](*this);
      ASSERT_TRUE(view().seen());
      for (const Step& step : s.steps) {
        step(*this);
        expectReachable("during the stream");
      }
      if (view().minimized) normal(*this);  // the toolkit's own restore, if it came
      EXPECT_TRUE(view().seen());
      EXPECT_EQ(w->place(), Place::OnScreen);
      // The title strip's button still sends it to the tray at once.
      w->sendToTray();
      EXPECT_FALSE(view().shown);
      EXPECT_EQ(shell.present.size(), 1u);
      expectReachable("in the tray");
    }
  }
}

TEST_F(WindowTrayTest, MinimizingByAnyMeansPutsTheWindowIntoTheTray) {
  MainWindow& f = start();
  maximizeFromTheMenu();
  kit->idle(f.timing().settleSeconds);
  int adds = 0;
  f.sendToTray();
  for (const auto& c : shell.calls) adds += c.message == NotifyIconMessage::Add && c.accepted;
  EXPECT_EQ(adds, 2);  // one at start-up, one now
  EXPECT_FALSE(view().shown);
  EXPECT_EQ(shell.present.size(), 1u);
  EXPECT_EQ(view().caption, "TARNWARD - UNSAFE ");
}

TEST_F(WindowTrayTest, DoubleClickAfterATrayActionShowsTheWindowAtItsSize) {
  MainWindow& f = start();
  shell.click(513);
  f.menu().choose(TrayMenu::Backup);  // cancelled picker: nothing copied
  EXPECT_TRUE(view().collapsed);
  EXPECT_FALSE(view().shown);
  EXPECT_EQ(shell.present.size(), 1u);
  for (int code : {513, 514, 515, 514}) shell.click(code);
  EXPECT_TRUE(view().seen());
  EXPECT_EQ(view().where, f.savedGeometry());
  EXPECT_TRUE(shell.present.empty());
  EXPECT_EQ(kit->menu, nullptr);
}

TEST_F(WindowTrayTest, EncryptFromTheTrayLeavesTheWindowHiddenAndTheIconThere) {
  MainWindow& f = start();
  shell.click(513);
  f.menu().choose(TrayMenu::Encrypt);
  EXPECT_EQ(names(), std::vector<std::string>{"ann.qev"});
  EXPECT_FALSE(view().shown);
  EXPECT_EQ(shell.present.size(), 1u);
  EXPECT_EQ(kit->menu, nullptr);
  EXPECT_EQ(kit->progress, nullptr);  // closed at the end of the action
  shell.click(513);
  EXPECT_FALSE(kit->menu->enabled[0]);
}

TEST_F(WindowTrayTest, ExitRemovesTheIconBeforeTheProgramEnds) {
  for (int route = 0; route < 2; ++route) {
    start();
    ASSERT_EQ(shell.present.size(), 1u);
    bool iconGoneAtQuit = false;
    w->quitRequested = [&] { iconGoneAtQuit = shell.present.empty(); };
    if (route == 0) {
      shell.click(513);
      w->menu().choose(TrayMenu::Exit);
    } else {
      w->closeSpotClicked();
    }
    EXPECT_TRUE(iconGoneAtQuit) << route;
  }
}

// ---- The drag ----------------------------------------------------------------------

TEST_F(WindowTest, TheDragFollowsThePointerExactly) {
  MainWindow& f = make();
  struct Case {
    const char* what;
    Point start, grab;
    std::vector<Point> travel;  // the pointer's moves, from where it went down
  } cases[] = {
      {"two steps", {100, 120}, {50, 10}, {{15, 10}, {30, 20}}},
      {"back and forth", {100, 120}, {200, 30}, {{-15, 7}, {40, -3}, {-15, 7}}},
      {"a press and release without a move", {100, 120}, {5, 5}, {}},
      {"off the screen", {100, 120}, {100, 20}, {{-400, -500}}},
      {"the first drag that went astray", {360, 298}, {60, 12}, {{100, 90}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view().where = {c.start.x, c.start.y, 304, 172};
    const Point pointer = c.start + c.grab;
    f.dragStart(c.grab);
    EXPECT_TRUE(f.dragging());
    // Nothing is read back from the window on the way: where it says it is may lag.
    for (const Point& t : c.travel) f.dragTo(pointer + t);
    f.dragEnd();
    const Point moved = c.travel.empty() ? Point{} : c.travel.back();
    EXPECT_EQ(view().where.topLeft(), c.start + moved);
    EXPECT_FALSE(f.dragging());
  }
  // Moves with no drag under way do nothing.
  const Rect before = view().where;
  f.dragTo({600, 600});
  EXPECT_EQ(view().where, before);
}

}  // namespace
}  // namespace tw::window::testing
