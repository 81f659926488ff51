/*
 * Tests of the main window's tray behaviour, with a FakeNotifyIcon as the shell and a recording
 * opener that refuses every open. SetUp sets the platform's icon and opener, creates the tray,
 * shows the window at (100, 120) and keeps that geometry as savedGeometry, which the tests that
 * bring the window back compare against. Icon clicks are fed through shell.click with a code, and
 * tray-menu entries are pressed by their button index. The tests cover sending to the tray with
 * and without a shell, the menu, exit, bringing the window back, dragging the title strip and the
 * help links.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "gui/FakeNotifyIcon.h"
#include "gui/MainWindowTrayParts.h"
#include "gui/RecordingOpener.h"

namespace tw::gui {
namespace {

using tw::gui::testing::FakeNotifyIcon;

// An opener that refuses everything, in a folder of its own.
struct NullOpener : tw::gui::testing::RecordingOpener {
  // accept stays false so every open is refused, yet each request is still recorded in opened; the
  // help file's path is built on current, as Z:\tmp\TARNHELP.CHM shows.
  NullOpener() {
    accept = false;
    current = "Z:\\tmp\\";
    program = "Z:\\opt\\";
  }
};

class MainWindowTrayTest : public ::testing::Test {
 protected:
  FakeNotifyIcon shell;
  NullOpener opener;
  tw::platform::Platform platform;
  std::unique_ptr<MainWindow> w;

  // The icon and opener go into the platform before the window is built, because the window is
  // given the platform at construction.
  void SetUp() override {
    platform.notifyIcon = &shell;
    platform.opener = &opener;
    w = std::make_unique<MainWindow>(platform);
    w->trayCreate();
    w->move(100, 120);
    w->show();
    w->savedGeometry = w->geometry();
  }
  MainWindow::TrayParts& parts() { return *w->trayParts; }
  // Turns a screen point into window coordinates by subtracting the window's position and sends
  // the event straight to the title strip, so the strip sees a pointer in window coordinates.
  void send(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, QPoint global) {
    const QPointF local = QPointF(global - w->pos());
    QMouseEvent e(type, local, local, QPointF(global), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w->titleStrip, &e);
  }
};

TEST_F(MainWindowTrayTest, StartsWithTheWindowIconAndTipInTheRecord) {
  EXPECT_NE(parts().tray->Icon(), 0u);
  EXPECT_EQ(parts().tray->ToolTip(), "TARNWARD");
  EXPECT_EQ(parts().tray->SourceWindow(), w.get());
}

// With the state set to Safe, the icon carries protected flag 1; the shell holds one icon although
// two Add calls reached it.
TEST_F(MainWindowTrayTest, MinimizingSendsTheWindowToTheTray) {
  w->protection = discovery::ProtectionState::Safe;
  w->sendToTray();  // minimizes (minimizeToTray once from the state change) and minimizeToTray
                    // again
  EXPECT_FALSE(w->isVisible());
  EXPECT_TRUE(w->workingFromTray);
  EXPECT_EQ(parts().tray->protectedFlag(), 1);
  EXPECT_EQ(shell.present.size(), 1u);
  int adds = 0;
  for (const auto& c : shell.calls) adds += c.message == tw::platform::NotifyIconMessage::Add;
  EXPECT_EQ(adds, 2);  // the second add is refused by the shell and changes nothing
}

// Without a tray the window is only minimized, stays visible and says why in the status line; no
// icon is added.
TEST_F(MainWindowTrayTest, WithoutATrayTheWindowStaysReachableAndSaysWhy) {
  shell.available = false;
  w->sendToTray();
  EXPECT_TRUE(w->isVisible());
  EXPECT_TRUE(w->windowState() & Qt::WindowMinimized);
  EXPECT_FALSE(w->workingFromTray);
  EXPECT_EQ(w->statusLabel->text(), QString::fromLatin1(kNoTrayMessage));
  EXPECT_TRUE(shell.present.empty());
}

// Moving the window after it went to the tray shows that menu button 4 puts it back at
// savedGeometry, not at its last position.
TEST_F(MainWindowTrayTest, MaximizeFromTheMenuRestoresTheStartGeometryAndRemovesTheIcon) {
  w->minimizeToTray();
  w->move(500, 400);  // wherever it went meanwhile
  shell.click(513);
  tw::gui::TrayMenu* menu = parts().menu.window();
  ASSERT_NE(menu, nullptr);
  QTest::mouseClick(menu->button(4), Qt::LeftButton);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->geometry(), w->savedGeometry);
  EXPECT_TRUE(shell.present.empty());
  EXPECT_FALSE(w->workingFromTray);
  EXPECT_EQ(parts().menu.window(), nullptr);
}

TEST_F(MainWindowTrayTest, ExitRemovesTheIconBeforeTheProgramEnds) {
  // Route 0 quits through menu button 5, route 1 through the close spot; the slot reads the shell
  // at the moment quitRequested fires, so it proves the icon was removed first.
  for (int route = 0; route < 2; ++route) {
    w->minimizeToTray();
    ASSERT_EQ(shell.present.size(), 1u);
    bool iconGoneAtQuit = false;
    // Destroying ctx at the end of each iteration disconnects the slot, so the second route is not
    // also observed by the first route's lambda.
    QObject ctx;
    QObject::connect(w.get(), &MainWindow::quitRequested, &ctx,
                     [&] { iconGoneAtQuit = shell.present.empty(); });
    if (route == 0) {
      shell.click(513);
      ASSERT_NE(parts().menu.window(), nullptr);
      QTest::mouseClick(parts().menu.window()->button(5), Qt::LeftButton);
    } else {
      w->closeSpotClicked();
    }
    EXPECT_TRUE(iconGoneAtQuit) << route;
  }
}

// The window is left visible at zero size and then hidden; the click sequence must bring it back
// at savedGeometry, remove the icon and close any menu.
TEST_F(MainWindowTrayTest, DoubleClickAfterATrayActionShowsTheWindowAtItsSize) {
  w->minimizeToTray();
  w->collapseWindow();  // as an action leaves it: visible at zero size
  w->hide();
  EXPECT_EQ(w->size(), QSize(0, 0));
  for (int code : {513, 514, 515, 514}) shell.click(code);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->geometry(), w->savedGeometry);
  EXPECT_TRUE(shell.present.empty());
  EXPECT_EQ(parts().menu.window(), nullptr);
}

TEST_F(MainWindowTrayTest, TheMenuShowsTheMainWindowsState) {
  w->protection = discovery::ProtectionState::Safe;
  w->showStateInTray();
  w->minimizeToTray();
  shell.click(513);
  tw::gui::TrayMenu* menu = parts().menu.window();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->protectedFlag, 1);
  EXPECT_FALSE(menu->button(0)->isEnabled());
  EXPECT_TRUE(menu->button(1)->isEnabled());
  EXPECT_EQ(shell.icon()->tip(), "TARNWARD - SAFE ");
}

// The final position must equal start plus the whole travel for any button, so the second move is
// applied relative to where the first left the window and not added to it; a travel of (-400,
// -500) puts the window off the screen.
TEST_F(MainWindowTrayTest, DraggingTheTitleStripMovesTheWindowByThePointersTravel) {
  struct Case {
    Qt::MouseButton button;
    QPoint grab, travel;
  } cases[] = {
      {Qt::LeftButton, {50, 10}, {30, 20}},
      {Qt::RightButton, {200, 30}, {-15, 7}},
      {Qt::LeftButton, {5, 5}, {0, 0}},
      {Qt::MiddleButton, {100, 20}, {-400, -500}},  // off the screen is allowed
  };
  for (const Case& c : cases) {
    w->move(100, 120);
    const QPoint start = w->pos();
    const QPoint global = start + c.grab;
    send(QEvent::MouseButtonPress, c.button, c.button, global);
    // Two steps: the second is measured from where the first left the window.
    send(QEvent::MouseMove, Qt::NoButton, c.button, global + c.travel / 2);
    send(QEvent::MouseMove, Qt::NoButton, c.button, global + c.travel);
    send(QEvent::MouseButtonRelease, c.button, Qt::NoButton, global + c.travel);
    EXPECT_EQ(w->pos(), start + c.travel) << c.button;
    // Release must end the drag, or the next unrelated move would still move the window.
    EXPECT_FALSE(w->dragging);
  }
  // Moves with no drag under way do nothing.
  const QPoint before = w->pos();
  send(QEvent::MouseMove, Qt::NoButton, Qt::NoButton, before + QPoint(60, 60));
  EXPECT_EQ(w->pos(), before);
}

// All three requests are recorded in order although the opener refuses each one, and the window
// stays visible.
TEST_F(MainWindowTrayTest, HelpLinksGoToTheOpenerAndFailQuietly) {
  w->openHelp();
  w->openProductPage();
  QTest::mouseClick(parts().onlineHelpButton, Qt::LeftButton);
  EXPECT_EQ(opener.opened,
            (std::vector<std::string>{"Z:\\tmp\\TARNHELP.CHM",
                                      "https://www.tarnward.example/pemvoris/index.html",
                                      "https://www.tarnward.example/hlpbg1.htm"}));
  EXPECT_TRUE(w->isVisible());
}

// Each link's top left is a twips position converted to pixels, for example (180, 2250) for Help,
// with a height of 195 twips; a link is at most 3 pixels wider than its text, so a click 6 pixels
// past the text lands outside it and opens nothing.
TEST_F(MainWindowTrayTest, HelpLinksSitWhereDesignedAndOnlyTheirTextAnswers) {
  // As start-up leaves the window: warning gone, links shown.
  w->warningFrame->hide();
  w->helpLink->show();
  w->updatesLink->show();
  struct Link {
    QLabel* label;
    QPoint topLeftTwips;
    std::string opens;
  } links[] = {
      {w->helpLink, {180, 2250}, "Z:\\tmp\\TARNHELP.CHM"},
      {w->updatesLink, {1260, 2250}, "https://www.tarnward.example/pemvoris/index.html"},
  };
  for (const Link& l : links) {
    SCOPED_TRACE(l.label->text().toStdString());
    const QRect r = l.label->geometry();
    EXPECT_EQ(r.topLeft(),
              QPoint(twipsToPixels(l.topLeftTwips.x()), twipsToPixels(l.topLeftTwips.y())));
    EXPECT_EQ(r.height(), twipsToPixels(195));
    const int textWidth = l.label->fontMetrics().horizontalAdvance(l.label->text());
    EXPECT_GE(r.width(), textWidth);
    EXPECT_LE(r.width(), textWidth + 3);
    EXPECT_LE(l.label->fontMetrics().height(), r.height());  // the text is not cut

    // Clicks go through the window as the pointer would: text, then blank space to its right.
    const QPoint onText(r.left() + textWidth / 2, r.center().y());
    const QPoint rightOfText(r.left() + textWidth + 6, r.center().y());
    opener.opened.clear();
    QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, rightOfText);
    EXPECT_TRUE(opener.opened.empty());
    QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, onText);
    EXPECT_EQ(opener.opened, std::vector<std::string>{l.opens});
  }
  // Nothing else of the window lies on the links' row.
  for (QWidget* other : w->findChildren<QWidget*>()) {
    if (other == w->helpLink || other == w->updatesLink || other->isHidden() ||
        other->parentWidget() != w.get() || other == w->warningFrame)
      continue;
    EXPECT_FALSE(other->geometry().intersects(w->helpLink->geometry()))
        << other->objectName().toStdString();
    EXPECT_FALSE(other->geometry().intersects(w->updatesLink->geometry()))
        << other->objectName().toStdString();
  }
}

}  // namespace
}  // namespace tw::gui
