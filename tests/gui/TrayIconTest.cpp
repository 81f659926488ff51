/*
 * Tests TrayIcon against FakeNotifyIcon: the icon keeps a shell record with window handle, id,
 * icon and a 64-byte tip field, sends it as add, modify or delete, and gets mouse codes back
 * through shell.click. RecordingMenu logs what the icon asks of the tray menu, so the tests can
 * check the order: a left press pops the menu up, then sets and colours it by the protected flag,
 * and a double click unloads it. Before each test the fixture sets a plain QWidget as the source
 * window, which fills the record's window handle.
 */
#include "gui/TrayIcon.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QWidget>
#include <string>
#include <vector>

#include "gui/FakeNotifyIcon.h"
#include "platform/qt/QtNotifyIcon.h"

namespace tw::gui {
namespace {

using testing::FakeNotifyIcon;
using tw::platform::NotifyIconMessage;

// Logs each menu call in order; duringShowme runs inside popUp so a test can send a second
// notification while the first is still being handled.
struct RecordingMenu : TrayMenuPort {
  std::vector<std::string> calls;
  std::function<void()> duringShowme;
  void popUp() override {
    calls.push_back("popUp");
    if (duringShowme) duringShowme();
  }
  void setProtectedFlag(int v) override { calls.push_back("protectedFlag=" + std::to_string(v)); }
  void colourButtonsFor(int f) override {
    calls.push_back("colourButtonsFor " + std::to_string(f));
  }
  void unload() override { calls.push_back("unload"); }
};

class SysTrayTest : public ::testing::Test {
 protected:
  FakeNotifyIcon shell;
  RecordingMenu menu;
  QWidget window;
  TrayIcon tray{shell, menu};

  void SetUp() override {
    window.setWindowIcon(QIcon(":/nonexistent"));  // null picture is fine for the record
    tray.setSourceWindow(&window);
  }
  // All 64 bytes are read, so the NUL and the padding behind the tip are compared too.
  std::string tipField() const { return std::string(tray.record().szTip.data(), 64); }
};

TEST_F(SysTrayTest, StartsWithTheShellRecordOfAnEmptyIcon) {
  FakeNotifyIcon s;
  RecordingMenu m;
  TrayIcon fresh(s, m);
  const auto& r = fresh.record();
  // The record's starting values; hWnd stays 0 because this icon has no source window, and no icon
  // handle exists yet.
  EXPECT_EQ(r.cbSize, 88u);
  EXPECT_EQ(r.hWnd, 0u);
  EXPECT_EQ(r.uID, 1u);
  EXPECT_EQ(r.uFlags, 7u);
  EXPECT_EQ(r.uCallbackMessage, 512u);
  EXPECT_EQ(fresh.Icon(), 0u);
  // An empty tip is a NUL followed by 63 spaces.
  EXPECT_EQ(std::string(r.szTip.data(), 64), std::string(1, '\0') + std::string(63, ' '));
  EXPECT_TRUE(fresh.DefaultDblClk());
}

TEST_F(SysTrayTest, TipIsCutTo63CharactersSoTheNulFits) {
  struct Case {
    int length;
    int shown;
  } cases[] = {{0, 0}, {16, 16}, {63, 63}, {64, 63}, {200, 63}};
  for (const Case& c : cases) {
    QString tip;
    for (int i = 0; i < c.length; ++i) tip += QChar('a' + i % 26);
    tray.ChangeToolTip(tip);
    // ToolTip returns the whole text; only the record's field is cut.
    EXPECT_EQ(tray.ToolTip(), tip) << c.length;
    const std::string field = tipField();
    EXPECT_EQ(field.substr(0, c.shown), tip.left(c.shown).toStdString()) << c.length;
    EXPECT_EQ(field[static_cast<std::size_t>(c.shown)], '\0') << c.length;
    EXPECT_EQ(field.substr(c.shown + 1), std::string(63 - c.shown, ' ')) << c.length;
  }
}

TEST_F(SysTrayTest, SecondSourceWindowKeepsTheFirstHook) {
  const auto hWnd = tray.record().hWnd;
  ASSERT_NE(hWnd, 0u);
  // The hook is a hidden child named pichook of the first window; a second call reuses it and its
  // handle instead of adding another child.
  QWidget* hook = tray.hook();
  tray.setSourceWindow(&window);
  EXPECT_EQ(tray.record().hWnd, hWnd);
  EXPECT_EQ(tray.hook(), hook);
  EXPECT_EQ(window.findChildren<QWidget*>("pichook").size(), 1);
  EXPECT_FALSE(hook->isVisible());
}

TEST_F(SysTrayTest, ChangesWhileAbsentTakeEffectAtTheNextAdd) {
  QPixmap green(16, 16);
  green.fill(Qt::green);
  const QIcon picture(green);
  tray.ChangeIcon(picture);
  tray.ChangeToolTip("TARNWARD - SAFE ");
  ASSERT_EQ(shell.calls.size(), 2u);
  // Icon and tip are sent as modifies, which the shell refuses while no icon is present; both are
  // still stored, and the icon handle is defined with the shell.
  EXPECT_FALSE(shell.calls[0].accepted);  // modify while absent is refused
  EXPECT_FALSE(shell.calls[1].accepted);
  EXPECT_NE(tray.Icon(), 0u);
  EXPECT_TRUE(shell.iconDefined(tray.Icon()));

  // The add carries the icon and tip stored while absent.
  tray.IconInSysTray();
  ASSERT_NE(shell.icon(), nullptr);
  EXPECT_EQ(shell.icon()->hIcon, tray.Icon());
  EXPECT_EQ(shell.icon()->tip(), "TARNWARD - SAFE ");

  tray.IconInSysTray();  // a second add is refused and changes nothing
  EXPECT_FALSE(shell.calls.back().accepted);
  EXPECT_EQ(shell.present.size(), 1u);
}

TEST_F(SysTrayTest, MinToSysTrayHidesTheWindowOnlyWhenThereIsATray) {
  window.show();
  EXPECT_TRUE(tray.MinToSysTray());
  EXPECT_FALSE(window.isVisible());
  // Hiding to the tray also hides the taskbar button; RemoveFromSysTray then deletes the icon.
  EXPECT_FALSE(tray.taskbarButtonVisible());
  EXPECT_EQ(shell.present.size(), 1u);
  tray.RemoveFromSysTray();
  EXPECT_TRUE(shell.present.empty());

  // Without a tray the add fails, so the window stays shown and nothing is present.
  shell.available = false;
  window.show();
  EXPECT_FALSE(tray.MinToSysTray());
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(shell.present.empty());
}

TEST_F(SysTrayTest, TipBecomesTheCaptionWhileMinimized) {
  window.setWindowTitle("TARNWARD");
  tray.ChangeToolTip("TARNWARD - UNSAFE ");
  EXPECT_EQ(window.windowTitle(), "TARNWARD");
  // The tip is copied to the caption only while the window is minimized.
  window.setWindowState(Qt::WindowMinimized);
  tray.ChangeToolTip("TARNWARD - SAFE ");
  EXPECT_EQ(window.windowTitle(), "TARNWARD - SAFE ");
}

TEST_F(SysTrayTest, DoubleClickOpensThenClosesTheMenuAndBringsTheWindowBack) {
  // The flag set on the tray is the one passed to the menu after popUp.
  tray.setProtectedFlag(1);
  window.show();
  tray.MinToSysTray();
  QSignalSpy down(&tray, &TrayIcon::LButtonDown), up(&tray, &TrayIcon::LButtonUp),
      dbl(&tray, &TrayIcon::LButtonDblClk);
  window.setWindowState(Qt::WindowMinimized);

  // 513 pops the menu, 514 raises LButtonUp, 515 unloads the menu, brings the window back and
  // deletes the icon, so the final 514 raises nothing.
  for (int code : {513, 514, 515, 514}) shell.click(code);

  EXPECT_EQ(menu.calls,
            (std::vector<std::string>{"popUp", "protectedFlag=1", "colourButtonsFor 1", "unload"}));
  EXPECT_EQ(down.count(), 1);
  EXPECT_EQ(up.count(), 1);  // the last button-up comes after the icon is gone
  EXPECT_EQ(dbl.count(), 1);
  EXPECT_TRUE(window.isVisible());
  EXPECT_FALSE(window.windowState() & Qt::WindowMinimized);
  EXPECT_TRUE(tray.taskbarButtonVisible());
  EXPECT_TRUE(shell.present.empty());
}

TEST_F(SysTrayTest, DoubleClickWithoutDefaultOnlyClosesTheMenu) {
  // With the default off, 515 only unloads the menu; the icon stays and the window stays hidden.
  tray.setDefaultDblClk(false);
  tray.MinToSysTray();
  shell.click(515);
  EXPECT_EQ(menu.calls, std::vector<std::string>{"unload"});
  EXPECT_EQ(shell.present.size(), 1u);
  EXPECT_FALSE(window.isVisible());
}

TEST_F(SysTrayTest, EachCodeRaisesItsNotificationAndOnlyTheLeftPressOpensTheMenu) {
  struct Case {
    int code;
    bool opensMenu;
    const char* signal;  // nullptr: none
  } cases[] = {
      {512, false, nullptr},       {513, true, "LButtonDown"}, {514, false, "LButtonUp"},
      {516, false, "RButtonDown"}, {517, false, "RButtonUp"},  {518, false, "RButtonDblClk"},
      {519, false, nullptr},       {0, false, nullptr},
  };
  tray.setProtectedFlag(0);
  tray.MinToSysTray();
  for (const Case& c : cases) {
    menu.calls.clear();
    std::vector<std::string> raised;
    auto record = [&raised](const char* name) {
      return [&raised, name] { raised.push_back(name); };
    };
    // The connections are tied to ctx, which is destroyed at the end of each case, so no slot from
    // an earlier case fires.
    QObject ctx;
    QObject::connect(&tray, &TrayIcon::LButtonDown, &ctx, record("LButtonDown"));
    QObject::connect(&tray, &TrayIcon::LButtonUp, &ctx, record("LButtonUp"));
    QObject::connect(&tray, &TrayIcon::RButtonDown, &ctx, record("RButtonDown"));
    QObject::connect(&tray, &TrayIcon::RButtonUp, &ctx, record("RButtonUp"));
    QObject::connect(&tray, &TrayIcon::RButtonDblClk, &ctx, record("RButtonDblClk"));
    QObject::connect(&tray, &TrayIcon::LButtonDblClk, &ctx, record("LButtonDblClk"));
    shell.click(c.code);
    // Only 513 opens the menu; 512, 519 and 0 raise no signal, and no code removes the icon.
    EXPECT_EQ(!menu.calls.empty(), c.opensMenu) << c.code;
    if (c.opensMenu) {
      EXPECT_EQ(menu.calls,
                (std::vector<std::string>{"popUp", "protectedFlag=0", "colourButtonsFor 0"}));
    }
    EXPECT_EQ(raised, c.signal ? std::vector<std::string>{c.signal} : std::vector<std::string>{})
        << c.code;
    EXPECT_EQ(shell.present.size(), 1u) << c.code;
  }
}

TEST_F(SysTrayTest, NotificationDuringDispatchIsIgnored) {
  tray.MinToSysTray();
  // The 513 sent from inside popUp arrives while the first is being handled and is dropped, so
  // popUp is logged once.
  menu.duringShowme = [this] { shell.click(513); };
  shell.click(513);
  EXPECT_EQ(std::count(menu.calls.begin(), menu.calls.end(), "popUp"), 1);
  menu.duringShowme = nullptr;
  shell.click(513);  // the flag is clear again afterwards
  EXPECT_EQ(std::count(menu.calls.begin(), menu.calls.end(), "popUp"), 2);
}

TEST_F(SysTrayTest, OnlyALeftPressOpensTheMenuAndUnknownMessagesAreIgnored) {
  using tw::platform::TrayMouse;
  // mouseOnIcon pops the menu on each LeftDown, with no check for a menu already open.
  tray.mouseOnIcon(TrayMouse::LeftDown);
  tray.mouseOnIcon(TrayMouse::LeftDown);
  EXPECT_EQ(std::count(menu.calls.begin(), menu.calls.end(), "popUp"), 2);
  tray.mouseOnIcon(TrayMouse::LeftUp);
  tray.mouseOnIcon(TrayMouse::Move);
  // A value outside the enumeration is ignored without effect.
  tray.mouseOnIcon(static_cast<TrayMouse>(999));
  EXPECT_EQ(std::count(menu.calls.begin(), menu.calls.end(), "popUp"), 2);
}

TEST(QtNotifyIconTest, MapsActivationsToMouseMessages) {
  using R = QSystemTrayIcon::ActivationReason;
  using tw::platform::QtNotifyIcon;
  using M = tw::platform::TrayMouse;
  // Each Qt activation reason becomes a down-and-up pair; a double click is followed by a left up,
  // and a middle click maps to nothing.
  EXPECT_EQ(QtNotifyIcon::mouseFor(R::Trigger), (std::vector<M>{M::LeftDown, M::LeftUp}));
  EXPECT_EQ(QtNotifyIcon::mouseFor(R::DoubleClick),
            (std::vector<M>{M::LeftDoubleClick, M::LeftUp}));
  EXPECT_EQ(QtNotifyIcon::mouseFor(R::Context), (std::vector<M>{M::RightDown, M::RightUp}));
  EXPECT_TRUE(QtNotifyIcon::mouseFor(R::MiddleClick).empty());
}

TEST(QtNotifyIconTest, RefusesEverythingWithoutATray) {
  // Offscreen there is no tray, so add, modify and delete all fail even with a window handle set.
  tw::platform::QtNotifyIcon shell;  // offscreen: no notification area
  ASSERT_FALSE(shell.trayAvailable());
  tw::platform::NotifyIconData d;
  d.hWnd = 42;
  EXPECT_FALSE(shell.notify(NotifyIconMessage::Add, d));
  EXPECT_FALSE(shell.notify(NotifyIconMessage::Modify, d));
  EXPECT_FALSE(shell.notify(NotifyIconMessage::Delete, d));
}

}  // namespace
}  // namespace tw::gui
