// The main window's Qt view: what the logic tells it is on the widgets, and the user's
// clicks, drags and window changes reach the logic.
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>
#include <filesystem>

#include "gui/QtFixture.h"
#include "gui/qt/SingleInstance.h"
#include "window/Texts.h"

namespace tw::gui::test {
namespace {

// For each case the folder is removed and made again so that only the one book decides the state;
// picture 0 stands for unprotected and 1 for protected, and after start-up the view is hidden with
// one icon in the tray.
TEST_F(QtWindowTest, TheWidgetsShowTheStateAfterStartUp) {
  struct Case {
    const char* file;
    const char* caption;
    const char* status;
    int picture;
  } cases[] = {
      {"ann.wab", "Encrypt", "Please press the ( Encrypt ) button to ENCRYPT", 0},
      {"ANN.QEV", "Decrypt", "Please press the ( Decrypt ) button to DECRYPT", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    std::filesystem::remove_all(fp.host(folder));
    fp.makeFolder(folder);
    put(c.file, "x");
    start();
    MainWindowView& v = view();
    EXPECT_EQ(v.toggleButton->text(), c.caption);
    EXPECT_EQ(v.statusLabel->text(), c.status);
    EXPECT_EQ(v.shownPicture(), c.picture);
    EXPECT_EQ(v.userLabel->text(), "User:  ann");
    EXPECT_FALSE(v.userLabel->isEnabled());  // drawn greyed
    EXPECT_EQ(v.height(), 172);              // 2580 twips
    EXPECT_TRUE(v.warningFrame->isHidden());
    EXPECT_FALSE(v.helpLink->isHidden());
    EXPECT_FALSE(v.updatesLink->isHidden());
    for (QPushButton* b : {v.toggleButton, v.exitButton, v.backupButton, v.restoreButton})
      EXPECT_TRUE(b->isEnabled());
    EXPECT_FALSE(QApplication::overrideCursor());
    EXPECT_FALSE(v.isVisible());  // in the tray
    EXPECT_EQ(shell.present.size(), 1u);
  }
}

// The warning strip of start-up lies below the bar and its outline, not across them.
TEST_F(QtWindowTest, TheWarningStripLeavesTheBarsOutlineWhole) {
  put("ann.wab", "x");
  // A non-zero first wait keeps the warning strip on screen during start-up, so the hook below can
  // see it.
  window::Timing t = fastTiming();
  t.startupFirstWait = 0.05;
  make(t);
  bool checked = false;
  // The hook checks the layout the first time it runs with the strip visible; checked keeps it to
  // one check and proves afterwards that the strip was seen.
  fp.events.onProcessEvents = [&] {
    MainWindowView& v = view();
    if (checked || v.warningFrame->isHidden()) return;
    checked = true;
    EXPECT_FALSE(v.warningFrame->geometry().intersects(v.barEdge->geometry()));
    EXPECT_FALSE(v.warningFrame->geometry().intersects(v.progressPicture->geometry()));
    EXPECT_LE(v.warningFrame->geometry().bottom(), v.height() - 1);  // within the window
    // The whole warning fits in its strip.
    EXPECT_LE(v.warningLabel->heightForWidth(v.warningLabel->width()), v.warningLabel->height());
  };
  ASSERT_TRUE(w->start());
  EXPECT_TRUE(checked);
  fp.events.onProcessEvents = nullptr;
}

// With the folder gone, start-up shows one message, and toggle, backup and restore are off while
// exit stays on.
TEST_F(QtWindowTest, WithoutAFolderTheStatusLineFitsAndTellsTheReasonOnAClick) {
  std::filesystem::remove_all(fp.host(folder));
  window::MainWindow& f = start();
  MainWindowView& v = view();
  ASSERT_EQ(fp.dialogs.messages().size(), 1u);
  const std::string text = fp.dialogs.messages()[0].text;
  EXPECT_TRUE(v.statusLabel->text().startsWith("No address-book folder"));
  EXPECT_LE(v.statusLabel->heightForWidth(v.statusLabel->width()), v.statusLabel->height());
  // The tip holds the whole message, its lines kept.
  EXPECT_EQ(QTextDocumentFragment::fromHtml(v.statusLabel->toolTip()).toPlainText(),
            QString::fromStdString(text).replace("\r\n", "\n"));
  EXPECT_FALSE(v.userLabel->geometry().intersects(v.statusLabel->geometry()));
  EXPECT_FALSE(v.userLabel->geometry().intersects(v.statePicture->geometry()));
  EXPECT_FALSE(v.toggleButton->isEnabled());
  EXPECT_FALSE(v.backupButton->isEnabled());
  EXPECT_FALSE(v.restoreButton->isEnabled());
  EXPECT_TRUE(v.exitButton->isEnabled());
  // Start-up leaves the view in the tray; it must be brought back before the status line can be
  // clicked, and the click adds a second message.
  f.bringBack();
  QTest::mouseClick(v.statusLabel, Qt::LeftButton);
  EXPECT_EQ(fp.dialogs.messages().size(), 2u);
}

// The book is large enough for a real protect run; bringBack and expandWindow make the view
// usable, and quits counts the requests to end the program.
TEST_F(QtWindowTest, ButtonsAndTheTitleStripReachTheLogic) {
  put("ann.wab", std::string(3000, 'a'));
  window::MainWindow& f = start();
  f.bringBack();
  f.expandWindow();
  MainWindowView& v = view();
  v.toggleButton->click();
  EXPECT_TRUE(f.isSafe());
  EXPECT_EQ(v.toggleButton->text(), "Decrypt");
  v.exitButton->click();
  EXPECT_EQ(quits, 1);
  // The close spot asks to quit as the exit button does and also takes the icon out of the tray;
  // the tray button then puts the window back into the tray.
  QTest::mouseClick(v.closeSpot, Qt::LeftButton);
  EXPECT_EQ(quits, 2);
  EXPECT_TRUE(shell.present.empty());
  v.trayButton->click();
  EXPECT_FALSE(v.isVisible());
  EXPECT_EQ(f.place(), window::Place::InTray);
  EXPECT_EQ(shell.present.size(), 1u);
}

TEST_F(QtWindowTest, DraggingTheTitleStripMovesTheWindowByThePointersTravel) {
  put("ann.wab", "x");
  window::MainWindow& f = start();
  f.bringBack();
  f.expandWindow();
  MainWindowView& v = view();
  const auto send = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons,
                        QPoint global) {
    const QPointF local = QPointF(global - v.pos());
    QMouseEvent e(type, local, local, QPointF(global), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(v.titleStrip, &e);
  };
  // The same drag cases as in the tray test, here sent to the view's title strip, with the drag
  // state read from the logic.
  struct Case {
    const char* name;
    Qt::MouseButton button;
    QPoint grab, travel;
  } cases[] = {
      {"left button", Qt::LeftButton, {50, 10}, {30, 20}},
      {"right button", Qt::RightButton, {200, 30}, {-15, 7}},
      {"no movement", Qt::LeftButton, {5, 5}, {0, 0}},
      {"off the screen is allowed", Qt::MiddleButton, {100, 20}, {-400, -500}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    v.move(100, 120);
    const QPoint start = v.pos();
    const QPoint global = start + c.grab;
    send(QEvent::MouseButtonPress, c.button, c.button, global);
    send(QEvent::MouseMove, Qt::NoButton, c.button, global + c.travel / 2);
    send(QEvent::MouseMove, Qt::NoButton, c.button, global + c.travel);
    send(QEvent::MouseButtonRelease, c.button, Qt::NoButton, global + c.travel);
    EXPECT_EQ(v.pos(), start + c.travel) << c.button;
    EXPECT_FALSE(f.dragging());
  }
  const QPoint before = v.pos();
  send(QEvent::MouseMove, Qt::NoButton, Qt::NoButton, before + QPoint(60, 60));
  EXPECT_EQ(v.pos(), before);
}

TEST_F(QtWindowTest, MinimizingTheWindowSendsItToTheTray) {
  put("ann.wab", "x");
  window::MainWindow& f = start();
  f.bringBack();
  f.expandWindow();
  ASSERT_TRUE(view().isVisible());
  // Right after Maximize a minimized state is the window manager's late answer.
  view().setWindowState(Qt::WindowMinimized);
  EXPECT_TRUE(view().isVisible());
  EXPECT_FALSE(view().windowState() & Qt::WindowMinimized);
  EXPECT_TRUE(shell.present.empty());
  // Advancing the fake clock by settleSeconds ends that window, so the same request now sends the
  // window to the tray and adds one icon.
  fp.events.advance(f.timing().settleSeconds);
  view().setWindowState(Qt::WindowMinimized);
  EXPECT_FALSE(view().isVisible());
  EXPECT_EQ(shell.present.size(), 1u);
  // Shown again, it is not minimized.
  f.bringBack();
  EXPECT_TRUE(view().isVisible());
  EXPECT_FALSE(view().windowState() & Qt::WindowMinimized);
}

// With no help file present the Help link opens nothing, while the updates link still opens its
// page when its text is clicked.
TEST_F(QtWindowTest, HelpLinksSitWhereDesignedAndOnlyTheirTextAnswers) {
  put("ann.wab", "x");
  window::MainWindow& f = start();
  f.bringBack();
  f.expandWindow();
  MainWindowView& v = view();
  struct Link {
    QLabel* label;
    QPoint topLeftTwips;
    std::string opens;
  } links[] = {
      {v.helpLink, {180, 2250}, ""},
      {v.updatesLink, {1260, 2250}, "https://www.tarnward.example/pemvoris/index.html"},
  };
  for (const Link& l : links) {
    SCOPED_TRACE(l.label->text().toStdString());
    const QRect r = l.label->geometry();
    EXPECT_EQ(r.topLeft(), QPoint(window::pixelsFromTwips(l.topLeftTwips.x()),
                                  window::pixelsFromTwips(l.topLeftTwips.y())));
    EXPECT_EQ(r.height(), window::pixelsFromTwips(195));
    const int textWidth = l.label->fontMetrics().horizontalAdvance(l.label->text());
    EXPECT_GE(r.width(), textWidth);
    EXPECT_LE(r.width(), textWidth + 3);
    EXPECT_LE(l.label->fontMetrics().height(), r.height());
    const QPoint onText(r.left() + textWidth / 2, r.center().y());
    const QPoint rightOfText(r.left() + textWidth + 6, r.center().y());
    opener.opened.clear();
    QTest::mouseClick(v.windowHandle(), Qt::LeftButton, {}, rightOfText);
    EXPECT_TRUE(opener.opened.empty());
    QTest::mouseClick(v.windowHandle(), Qt::LeftButton, {}, onText);
    // No help file anywhere here: the Help link hands nothing over.
    EXPECT_EQ(opener.opened,
              l.opens.empty() ? std::vector<std::string>{} : std::vector<std::string>{l.opens});
  }
  // The online-help button's page is the last request the opener recorded.
  QTest::mouseClick(v.onlineHelpButton, Qt::LeftButton);
  EXPECT_EQ(opener.opened.back(), "https://www.tarnward.example/hlpbg1.htm");
  for (QWidget* other : v.findChildren<QWidget*>()) {
    if (other == v.helpLink || other == v.updatesLink || other->isHidden() ||
        other->parentWidget() != &v)
      continue;
    EXPECT_FALSE(other->geometry().intersects(v.helpLink->geometry()))
        << other->objectName().toStdString();
    EXPECT_FALSE(other->geometry().intersects(v.updatesLink->geometry()))
        << other->objectName().toStdString();
  }
}

// A second holder of the same folder's lock is refused while the first holds it, and the lock is
// free again once its owner goes out of scope.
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
  // The lock file names this machine's host with a process id that is not running, so it reads as
  // a lock left behind, and acquire must succeed over it.
  QFile stale(dir.filePath("tarnward.lock"));
  ASSERT_TRUE(stale.open(QIODevice::WriteOnly | QIODevice::Truncate));
  stale.write("999999999\nmainwindow_tests\n" + QSysInfo::machineHostName().toUtf8() + "\n");
  stale.close();
  SingleInstance afterCrash(dir.path());
  EXPECT_TRUE(afterCrash.acquire());
}

}  // namespace
}  // namespace tw::gui::test
