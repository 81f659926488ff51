// The windows that open on demand, in Qt: the tray menu, the progress window beside the
// program's message boxes, the restore dialog; and the Qt tray service's mouse codes.
#include <QAbstractButton>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <functional>

#include "gui/QtFixture.h"
#include "platform/qt/QtDialogs.h"
#include "platform/qt/QtNotifyIcon.h"

namespace tw::gui::test {
namespace {

using platform::NotifyIconMessage;

// Runs `act` on the message box as soon as it is up, then presses its first button.
void whileBoxIsUp(std::function<void(QMessageBox*)> act) {
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    act(box);
    box->buttons().front()->click();
  });
  timer->start(5);
}

TEST_F(QtWindowTest, TheTrayMenuShowsTheStateAndRunsTheChosenAction) {
  put("ann.wab", std::string(3000, 'a'));
  start();
  shell.click(513);
  TrayMenuWidget* m = openTrayMenu();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->size(), QSize(76, 108));
  EXPECT_TRUE(m->windowFlags() & Qt::FramelessWindowHint);
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  EXPECT_EQ(screen.right() + 1 - m->frameGeometry().right() - 1, 40);
  EXPECT_EQ(screen.bottom() + 1 - m->frameGeometry().bottom() - 1, 40);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(m->colour(i), window::kUnprotectedBgr) << i;
    EXPECT_EQ(m->button(i)->isEnabled(), i != 1) << i;
  }
  QTest::mouseClick(m->button(0), Qt::LeftButton);  // Encrypt
  EXPECT_TRUE(w->isSafe());
  EXPECT_EQ(openTrayMenu(), nullptr);  // closed after the choice
  EXPECT_FALSE(view().isVisible());
  shell.click(513);
  m = openTrayMenu();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->colour(0), window::kProtectedBgr);
  EXPECT_FALSE(m->button(0)->isEnabled());
  QTest::mouseClick(m->button(4), Qt::LeftButton);  // Maximize
  EXPECT_TRUE(view().isVisible());
  EXPECT_EQ(view().geometry(), QRect(w->savedGeometry().x, w->savedGeometry().y, 304, 172));
  EXPECT_TRUE(shell.present.empty());
}

TEST_F(QtWindowTest, TheTrayMenuClosesWhenItLosesTheFocus) {
  put("ann.wab", "x");
  start();
  shell.click(513);
  TrayMenuWidget* m = openTrayMenu();
  ASSERT_NE(m, nullptr);
  QEvent deactivate(QEvent::WindowDeactivate);
  QCoreApplication::sendEvent(m, &deactivate);
  EXPECT_FALSE(w->menu().isOpen());
  EXPECT_EQ(openTrayMenu(), nullptr);
}

// A run from the tray ends with a message box: the progress window stays on top of
// everything, so it steps aside, right beside the box, and comes back afterwards.
TEST_F(QtWindowTest, TheProgressWindowStepsAsideOfAMessageBoxRightBesideIt) {
  platform::QtDialogs real(fp.files);
  fp.platform.dialogs = &real;
  put("ann.wab", "");  // refused: the run ends with a message box
  put("Work.wab", std::string(30000, 'w'));
  start();
  bool boxUp = false, aside = false, near = false;
  whileBoxIsUp([&](QMessageBox* box) {
    boxUp = true;
    ProgressWidget* p = openProgressWindow();
    if (!p) return;
    const QRect b = box->frameGeometry(), g = p->frameGeometry();
    aside = !g.intersects(b);
    // Right below (or above) it, centred on it.
    near = (g.top() - b.bottom() - 1 == window::ProgressWindow::kGap ||
            b.top() - g.bottom() - 1 == window::ProgressWindow::kGap) &&
           std::abs(g.center().x() - b.center().x()) <= 1;
  });
  shell.click(513);
  ASSERT_NE(openTrayMenu(), nullptr);
  // The action closes the progress window at its end; look while the box is up.
  w->menu().choose(window::TrayMenu::Encrypt);
  EXPECT_TRUE(boxUp);
  EXPECT_TRUE(aside);
  EXPECT_TRUE(near);
  EXPECT_TRUE(fp.exists(folder + "Work.qev"));
}

TEST_F(QtWindowTest, TheProgressWindowGoesBackHomeWhenTheBoxGoes) {
  platform::QtDialogs dialogs(fp.files);
  window::ProgressWindow logic(kit);
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const window::Rect a{area.x(), area.y(), area.width(), area.height()};
  logic.setProgress(0.25, a);
  ProgressWidget* p = openProgressWindow();
  ASSERT_NE(p, nullptr);
  const QPoint home = p->pos();
  EXPECT_EQ(p->progressCover->x(), 65);  // a quarter of 261 pixels
  const std::function<void()> asks[] = {
      [&] { dialogs.messageBox("Copy failed", "BACKUP failed", {}); },
      [&] { dialogs.askYesNo("Replace it?", "Restore"); },
  };
  for (const auto& ask : asks) {
    bool asideAndShown = false, hiddenWithoutRoom = false;
    whileBoxIsUp([&](QMessageBox* box) {
      asideAndShown = p->isVisible() && !p->frameGeometry().intersects(box->frameGeometry());
      box->setFixedSize(area.width(), area.height());  // no room anywhere
      box->move(area.left(), area.top());
      hiddenWithoutRoom = !p->isVisible();
    });
    ask();
    QCoreApplication::processEvents();
    EXPECT_TRUE(asideAndShown);
    EXPECT_TRUE(hiddenWithoutRoom);
    EXPECT_TRUE(p->isVisible());
    EXPECT_EQ(p->pos(), home);
  }
  logic.close();
}

TEST_F(QtWindowTest, TheRestoreDialogsListsAndButtonsReachTheLogic) {
  fp.mapDriveD();
  fp.system.roots = {"C:\\", "D:\\"};
  fp.platform.system = &fp.system;
  fp.writeFile("D:\\bk\\ann-05-03-2004.wab", "backup one");
  fp.writeFile("D:\\bk\\zed.wab", "backup two");
  fp.writeFile("D:\\bk\\old\\x.wab", "deeper");
  put("ann.wab", "the contacts of ann");
  opener.current = "D:\\bk\\";
  window::MainWindow& f = start();
  f.bringBack();
  f.restore();
  RestoreDialogWidget* d = openRestoreDialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->windowTitle(), "Restore Address Book");
  EXPECT_FALSE(view().isEnabled());
  EXPECT_EQ(d->driveList->currentText(), "D:");
  EXPECT_EQ(d->folderList->count(), 3);  // D:\, bk, old
  EXPECT_EQ(d->fileList->count(), 2);
  EXPECT_EQ(d->fileList->currentItem()->text(), "ann-05-03-2004.wab");
  // The file's date in the system's short date and time form.
  const auto t = fp.files.lastModified("D:\\bk\\ann-05-03-2004.wab");
  ASSERT_TRUE(t);
  const QDateTime when(QDate(t->year, t->month, t->day), QTime(t->hour, t->minute, t->second));
  EXPECT_EQ(d->fileDateLabel->text(),
            "File info: " + QLocale::system().toString(when, QLocale::ShortFormat));
  // Into the sub-folder and back, through the folder list.
  d->folderList->setCurrentRow(2);
  emit d->folderList->itemActivated(d->folderList->currentItem());
  EXPECT_EQ(d->fileList->count(), 1);
  emit d->folderList->itemActivated(d->folderList->item(1));
  d->fileList->setCurrentRow(1);
  EXPECT_EQ(f.restoreDialog().folder(), "D:\\bk\\");
  fp.dialogs.yesNoAnswers = {true};  // ann.wab is set aside first
  d->okButton->click();
  EXPECT_EQ(openRestoreDialog(), nullptr);
  EXPECT_TRUE(view().isEnabled());
  EXPECT_EQ(fp.readFile(folder + "ann.wab"), "backup two");
  // Escape cancels.
  f.restore();
  d = openRestoreDialog();
  ASSERT_NE(d, nullptr);
  QTest::keyClick(d, Qt::Key_Escape);
  EXPECT_FALSE(f.restoreDialog().isOpen());
  EXPECT_TRUE(view().isEnabled());
}

TEST(QtNotifyIconTest, MapsActivationsToMouseMessages) {
  using R = QSystemTrayIcon::ActivationReason;
  using tw::platform::QtNotifyIcon;
  using M = tw::platform::TrayMouse;
  EXPECT_EQ(QtNotifyIcon::mouseFor(R::Trigger), (std::vector<M>{M::LeftDown, M::LeftUp}));
  EXPECT_EQ(QtNotifyIcon::mouseFor(R::DoubleClick),
            (std::vector<M>{M::LeftDoubleClick, M::LeftUp}));
  EXPECT_EQ(QtNotifyIcon::mouseFor(R::Context), (std::vector<M>{M::RightDown, M::RightUp}));
  EXPECT_TRUE(QtNotifyIcon::mouseFor(R::MiddleClick).empty());
}

TEST(QtNotifyIconTest, RefusesEverythingWithoutATray) {
  tw::platform::QtNotifyIcon shell;  // offscreen: no notification area
  ASSERT_FALSE(shell.trayAvailable());
  tw::platform::NotifyIconData d;
  d.hWnd = 42;
  EXPECT_FALSE(shell.notify(NotifyIconMessage::Add, d));
  EXPECT_FALSE(shell.notify(NotifyIconMessage::Modify, d));
  EXPECT_FALSE(shell.notify(NotifyIconMessage::Delete, d));
}

}  // namespace
}  // namespace tw::gui::test
