// The Qt windows without a mouse: Tab, Enter, Space and Escape, and the names and roles
// that screen readers are given for every control; the set-aside message in full.
#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "gui/QtFixture.h"
#include "window/Texts.h"

namespace tw::gui::test {
namespace {

// Every control in `top` answers a screen reader with a name and a role; returns the
// controls that do not, as "objectName: what is missing".
std::vector<std::string> unnamed(QWidget* top) {
  std::vector<std::string> missing;
  for (QWidget* w : top->findChildren<QWidget*>()) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    const std::string who =
        w->objectName().toStdString() + " (" + w->metaObject()->className() + ")";
    if (!a) {
      missing.push_back(who + ": no accessible object");
      continue;
    }
    const bool control = qobject_cast<QPushButton*>(w) || w->objectName() == "closeSpot";
    if (control && a->text(QAccessible::Name).trimmed().isEmpty())
      missing.push_back(who + ": no name");
    if (qobject_cast<QPushButton*>(w) && a->role() != QAccessible::Button)
      missing.push_back(who + ": not a button");
  }
  return missing;
}

TEST_F(QtWindowTest, EveryButtonHasAnAccessibleNameAndRole) {
  put("ann.wab", "x");
  start();
  EXPECT_EQ(unnamed(&view()), std::vector<std::string>{});
  QAccessibleInterface* toggle = QAccessible::queryAccessibleInterface(view().toggleButton);
  EXPECT_EQ(toggle->text(QAccessible::Name), "Encrypt");
  EXPECT_EQ(QAccessible::queryAccessibleInterface(view().trayButton)->text(QAccessible::Name),
            window::texts::kToTrayTip);
  shell.click(513);
  TrayMenuWidget* m = openTrayMenu();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(unnamed(m), std::vector<std::string>{});
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(QAccessible::queryAccessibleInterface(m->button(i))->text(QAccessible::Name),
              window::texts::kMenuCaptions[i]);
}

TEST_F(QtWindowTest, TabMovesBetweenTheEnabledButtonsAndEnterOrSpacePresses) {
  put("ann.wab", std::string(2000, 'a'));
  start();
  w->bringBack();
  MainWindowView& v = view();
  v.activateWindow();
  v.setFocus();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&v));
  // A click does not take the focus: nothing shows a focus frame until the keyboard is used.
  for (QPushButton* b : {v.toggleButton, v.backupButton, v.restoreButton, v.exitButton})
    EXPECT_EQ(b->focusPolicy(), Qt::TabFocus);
  // The commands as they read, then the send-to-tray button, and round again.
  v.toggleButton->setFocus(Qt::TabFocusReason);
  const std::vector<QWidget*> order = {v.backupButton, v.restoreButton, v.exitButton, v.trayButton,
                                       v.toggleButton};
  for (QWidget* expected : order) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), expected) << expected->objectName().toStdString();
  }
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), v.trayButton);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), v.exitButton);
  // Disabled buttons are passed over.
  v.backupButton->setEnabled(false);
  v.toggleButton->setFocus(Qt::TabFocusReason);
  QTest::keyClick(v.toggleButton, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), v.restoreButton);
  v.backupButton->setEnabled(true);
  // Space and Enter press the focused button.
  v.toggleButton->setFocus(Qt::TabFocusReason);
  QTest::keyClick(v.toggleButton, Qt::Key_Space);
  EXPECT_TRUE(w->isSafe());
  QTest::keyClick(v.toggleButton, Qt::Key_Return);
  EXPECT_FALSE(w->isSafe());
  v.exitButton->setFocus(Qt::TabFocusReason);
  QTest::keyClick(v.exitButton, Qt::Key_Enter);
  EXPECT_EQ(quits, 1);
}

TEST_F(QtWindowTest, TheTrayMenuTakesTheKeyboardAndEscapeClosesIt) {
  put("ann.wab", "x");
  start();
  shell.click(513);
  TrayMenuWidget* m = openTrayMenu();
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowActive(m));
  // Encrypt is enabled (UNSAFE), Decrypt is not: Down goes from Encrypt to Backup.
  QTest::keyClick(m, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), m->button(0));
  QTest::keyClick(m->button(0), Qt::Key_Down);
  EXPECT_EQ(QApplication::focusWidget(), m->button(2));
  QTest::keyClick(m->button(2), Qt::Key_Up);
  EXPECT_EQ(QApplication::focusWidget(), m->button(0));
  QTest::keyClick(m->button(0), Qt::Key_Escape);
  EXPECT_FALSE(w->menu().isOpen());
  QApplication::processEvents();
  EXPECT_EQ(openTrayMenu(), nullptr);
  // Opened again, Enter on the focused button runs it.
  shell.click(513);
  m = openTrayMenu();
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowActive(m));
  QTest::keyClick(m, Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), m->button(0));
  QTest::keyClick(m->button(0), Qt::Key_Return);
  EXPECT_TRUE(w->isSafe());
}

// The watch timer's message fits the status line in short, and a click shows it whole
// with the copy's path.
TEST_F(QtWindowTest, TheSetAsideMessageIsShownWholeWithItsPath) {
  put("ann.wab", "first contacts");
  window::MainWindow& f = start();
  f.toggleProtection();
  ASSERT_TRUE(f.isSafe());
  put("ann.wab", "contacts typed in since");
  f.removeReappearedBook();
  ASSERT_EQ(f.lastWatch().result, workflows::WatchResult::SetAside) << f.lastWatch().why;
  MainWindowView& v = view();
  EXPECT_EQ(v.statusLabel->text(), "ann.wab was set aside - click to see where");
  // Two lines at most fit the label.
  EXPECT_LE(v.statusLabel->heightForWidth(v.statusLabel->width()), v.statusLabel->height());
  const std::string copy = fp.host(f.lastWatch().setAsideAt);
  ASSERT_FALSE(shell.balloons.empty());
  EXPECT_NE(shell.balloons.back().find(copy), std::string::npos) << shell.balloons.back();
  const std::size_t before = fp.dialogs.messages().size();
  QTest::mouseClick(v.statusLabel, Qt::LeftButton);
  ASSERT_EQ(fp.dialogs.messages().size(), before + 1);
  EXPECT_NE(fp.dialogs.messages().back().text.find(copy), std::string::npos);
  EXPECT_NE(fp.dialogs.messages().back().text.find("set aside as a protected copy"),
            std::string::npos);
}

}  // namespace
}  // namespace tw::gui::test
