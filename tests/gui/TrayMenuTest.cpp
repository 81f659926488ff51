/*
 * Tests TrayMenuHost and its TrayMenu window, with RecordingCommands logging each command the menu
 * issues. open() pops the menu, whose load calls showStateInTray to copy check3 into the protected
 * flag, then sets the tray's own flag and colours by it, and clears the log so tests see only what
 * follows. A button runs its command sequence and then unloads the window; a watch timer closes it
 * after an interval, and losing the focus closes it unless an action is running.
 */
#include "gui/TrayMenu.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <string>
#include <vector>

namespace tw::gui {
namespace {

// bringBack unloads the host and showStateInTray sets its flag, so both commands reach back into
// the host while the menu is handling them.
struct RecordingCommands : TrayMenuCommands {
  std::vector<std::string> calls;
  TrayMenuHost* host = nullptr;
  int check3 = 0;
  std::function<void()> duringRun;
  void mainWindowNormal() override { calls.push_back("normal"); }
  void mainWindowVisible(bool v) override { calls.push_back(v ? "visible" : "invisible"); }
  void collapseWindow() override { calls.push_back("collapseWindow"); }
  void expandWindow() override { calls.push_back("expandWindow"); }
  void bringBack() override {
    calls.push_back("bringBack");
    if (host) host->unload();
  }
  void endProgram() override { calls.push_back("endProgram"); }
  void toggleProtectionFromTray() override {
    calls.push_back("toggleProtectionFromTray");
    if (duringRun) duringRun();
  }
  void backupFromTray() override { calls.push_back("backupFromTray"); }
  void restoreFromTray() override { calls.push_back("restoreFromTray"); }
  void refreshTrayIcon() override { calls.push_back("refreshTrayIcon"); }
  void closeProgressWindow() override { calls.push_back("closeProgressWindow"); }
  void showStateInTray() override {
    calls.push_back("showStateInTray");
    if (host) host->setProtectedFlag(check3);
  }
};

class TrayMenuTest : public ::testing::Test {
 protected:
  RecordingCommands commands;
  TrayMenuHost host{commands};
  void SetUp() override { commands.host = &host; }
  TrayMenu* open(int check3, int flag) {
    commands.check3 = check3;
    host.popUp();
    host.setProtectedFlag(flag);
    host.colourButtonsFor(flag);
    commands.calls.clear();
    return host.window();
  }
  // The state colour is read from the stateColour property, not from the palette.
  static QColor colourOf(QPushButton* b) { return b->property("stateColour").value<QColor>(); }
};

TEST_F(TrayMenuTest, ColoursAndDisabledButtonFollowTheState) {
  // Flag 0 gives pink with button 1 disabled, flag 1 green with button 0 disabled, flag 2 green
  // with none disabled.
  const QColor pink(254, 199, 213), green(204, 242, 210);
  struct Case {
    int flag;
    QColor colour;
    int disabled;  // -1: none
  } cases[] = {{0, pink, 1}, {1, green, 0}, {2, green, -1}};
  for (const Case& c : cases) {
    TrayMenu* m = open(c.flag, c.flag);
    ASSERT_NE(m, nullptr);
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(colourOf(m->button(i)), c.colour) << c.flag << " button " << i;
      EXPECT_EQ(m->button(i)->isEnabled(), i != c.disabled) << c.flag << " button " << i;
    }
    host.unload();
  }
}

TEST_F(TrayMenuTest, LoadAppliesTheMainWindowStateThenTheTrayFlagWins) {
  // Load: showStateInTray copies the main window's state (1) into protectedFlag and colours by it.
  commands.check3 = 1;
  host.popUp();
  TrayMenu* m = host.window();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(commands.calls, std::vector<std::string>{"showStateInTray"});
  EXPECT_FALSE(m->button(0)->isEnabled());
  // The tray object then sets its own copy; that is what the user sees.
  host.setProtectedFlag(0);
  host.colourButtonsFor(0);
  EXPECT_TRUE(m->button(0)->isEnabled());
  EXPECT_FALSE(m->button(1)->isEnabled());
  EXPECT_TRUE(m->isVisible());
  EXPECT_EQ(m->size(), QSize(76, 108));
  EXPECT_TRUE(m->windowFlags() & Qt::FramelessWindowHint);
}

TEST_F(TrayMenuTest, OpensFortyPixelsFromTheScreensLowerRightCorner) {
  TrayMenu* m = open(0, 0);
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  const QRect g = m->frameGeometry();
  // The frame's right and bottom edges each end 40 pixels before the screen's.
  EXPECT_EQ(screen.right() + 1 - (g.x() + g.width()), 40);
  EXPECT_EQ(screen.bottom() + 1 - (g.y() + g.height()), 40);
}

TEST_F(TrayMenuTest, ClosesByItselfAfterTheInterval) {
  // The interval set on the host applies to the window loaded next.
  host.setCloseIntervalMs(30);
  TrayMenu* m = open(0, 0);
  EXPECT_EQ(m->watchTimer().interval(), 30);
  EXPECT_TRUE(m->watchTimer().isActive());
  QTRY_VERIFY_WITH_TIMEOUT(host.window() == nullptr, 5000);
  // The next press loads a fresh window.
  host.popUp();
  ASSERT_NE(host.window(), nullptr);
  // A new window is loaded; only the pointer value of the closed one is compared.
  EXPECT_NE(host.window(), m);
}

TEST_F(TrayMenuTest, DefaultCloseIntervalIsTenSeconds) {
  // 10000 ms when no interval is set.
  EXPECT_EQ(open(0, 0)->watchTimer().interval(), 10000);
}

TEST_F(TrayMenuTest, EachButtonRunsItsActionThenCloses) {
  struct Case {
    int index;
    std::vector<std::string> calls;
  } cases[] = {
      {0,
       {"normal", "collapseWindow", "visible", "toggleProtectionFromTray", "invisible",
        "refreshTrayIcon", "closeProgressWindow"}},
      {1,
       {"normal", "collapseWindow", "visible", "toggleProtectionFromTray", "invisible",
        "refreshTrayIcon", "closeProgressWindow"}},
      {2,
       {"normal", "collapseWindow", "visible", "backupFromTray", "invisible", "refreshTrayIcon",
        "closeProgressWindow"}},
      {3,
       {"normal", "collapseWindow", "visible", "restoreFromTray", "refreshTrayIcon",
        "closeProgressWindow"}},
      {4,
       {"normal", "collapseWindow", "bringBack", "expandWindow", "refreshTrayIcon",
        "closeProgressWindow"}},
      {5, {"normal", "collapseWindow", "bringBack", "endProgram"}},
  };
  // Buttons 0 to 2 show the window around their command and hide it after; 3 leaves it shown; 4
  // and 5 go through bringBack, and Exit ends the program with no icon refresh or progress close.
  for (const Case& c : cases) {
    // Flag 2 disables no button, so each of the six can be clicked.
    TrayMenu* m = open(2, 2);  // nothing disabled
    QTest::mouseClick(m->button(c.index), Qt::LeftButton);
    EXPECT_EQ(commands.calls, c.calls) << c.index;
    EXPECT_EQ(host.window(), nullptr) << c.index;
  }
}

TEST_F(TrayMenuTest, ActionStopsTheTimerAndIgnoresClicksAndFocusLossUntilItEnds) {
  TrayMenu* m = open(0, 0);
  int innerRuns = 0;
  // While the action runs the timer is stopped, Exit and focus loss are ignored and the window
  // stays; it closes once the action returns.
  commands.duringRun = [&] {
    EXPECT_FALSE(m->watchTimer().isActive());
    EXPECT_TRUE(m->actionRunning());
    m->choose(5);  // Exit meanwhile is refused
    m->lostFocus();
    EXPECT_NE(host.window(), nullptr);
    ++innerRuns;
  };
  m->choose(0);
  EXPECT_EQ(innerRuns, 1);
  EXPECT_EQ(std::count(commands.calls.begin(), commands.calls.end(), "endProgram"), 0);
  EXPECT_EQ(host.window(), nullptr);
}

TEST_F(TrayMenuTest, LosingTheFocusCloses) {
  TrayMenu* m = open(0, 0);
  m->lostFocus();
  EXPECT_EQ(host.window(), nullptr);
}

TEST_F(TrayMenuTest, UnloadWithoutAMenuDoesNothing) {
  // With no window loaded these calls change nothing.
  host.unload();
  host.colourButtonsFor(1);
  host.setProtectedFlag(1);
  EXPECT_EQ(host.window(), nullptr);
}

}  // namespace
}  // namespace tw::gui
