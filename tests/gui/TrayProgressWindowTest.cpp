#include "gui/TrayProgressWindow.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

#include "platform/posix/LinuxFileSystem.h"
#include "platform/qt/QtDialogs.h"

namespace tw::gui {
namespace {

TEST(TrayProgressWindowTest, FirstMoveOfTheFrameShowsTheWindowAndUncoversTheBar) {
  QPointer<TrayProgressWindow> f = new TrayProgressWindow;
  EXPECT_FALSE(f->isVisible());
  EXPECT_EQ(f->size(), QSize(261, 47));
  EXPECT_EQ(f->progressCover()->x(), 0);

  struct Case {
    float twips;
    int pixels;
  } cases[] = {{0, 0}, {3915.0f * 25 / 100, 65}, {3915, 261}};
  for (const Case& c : cases) {
    f->setProgressCoverLeft(c.twips);
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->progressCover()->x(), c.pixels) << c.twips;
  }
  f->close();
}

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

// The window stays on top of everything; a message box opened during a tray command would
// lie under it, centred on the screen as it is.
TEST(TrayProgressWindowTest, StepsAsideOfAMessageBoxAndGoesBackAfterIt) {
  QTemporaryDir c;
  tw::platform::LinuxFileSystem files(tw::platform::DriveMap::standard(c.path().toStdString()));
  tw::platform::QtDialogs dialogs(files);
  struct Case {
    const char* name;
    bool shownBefore;  // the bar moved before the box opened
    std::function<void()> ask;
  } cases[] = {
      {"message box", true, [&] { dialogs.messageBox("Copy failed", "BACKUP failed", {}); }},
      {"yes/no", true, [&] { dialogs.askYesNo("Replace it?", "Restore"); }},
      {"bar first moves while the box is up", false,
       [&] { dialogs.messageBox("Errors", "Errors encountered", {}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QPointer<TrayProgressWindow> f = new TrayProgressWindow;
    if (c.shownBefore) f->setProgressCoverLeft(100);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint home = area.center() - QRect(QPoint(), f->size()).center();
    bool boxShown = false, asideAndShown = false, asideAfterMove = false, hiddenWithoutRoom = false,
         clearAfterProgress = false;
    whileBoxIsUp([&](QMessageBox* box) {
      if (!c.shownBefore) f->setProgressCoverLeft(100);
      boxShown = box->isVisible();
      asideAndShown = f->isVisible() && !f->frameGeometry().intersects(box->frameGeometry());
      box->move(f->pos());  // the user (or a window manager) moves it onto the bar
      asideAfterMove = f->isVisible() && !f->frameGeometry().intersects(box->frameGeometry());
      box->setFixedSize(box->width(), area.height());  // no room above or below
      box->move(box->x(), area.top());
      hiddenWithoutRoom = !f->isVisible();
      f->setProgressCoverLeft(2000);  // progress meanwhile does not bring it back over the box
      QCoreApplication::processEvents();
      clearAfterProgress = !f->isVisible() || !f->frameGeometry().intersects(box->frameGeometry());
    });
    c.ask();
    EXPECT_TRUE(boxShown);
    EXPECT_TRUE(asideAndShown);
    EXPECT_TRUE(asideAfterMove);
    EXPECT_TRUE(hiddenWithoutRoom);
    EXPECT_TRUE(clearAfterProgress);
    QCoreApplication::processEvents();
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->isVisible());  // the command still runs: the bar is back in its place
    EXPECT_EQ(f->pos(), home);
    EXPECT_EQ(f->progressCover()->x(), 133);
    f->close();
  }
}

TEST(TrayProgressWindowTest, ClosedWhileAsideItStaysClosed) {
  QTemporaryDir c;
  tw::platform::LinuxFileSystem files(tw::platform::DriveMap::standard(c.path().toStdString()));
  tw::platform::QtDialogs dialogs(files);
  QPointer<TrayProgressWindow> f = new TrayProgressWindow;
  f->setProgressCoverLeft(100);
  whileBoxIsUp([&](QMessageBox*) { f->close(); });
  dialogs.messageBox("Done", "TARNWARD", {});
  QCoreApplication::processEvents();
  EXPECT_TRUE(!f || !f->isVisible());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(f);
}

}  // namespace
}  // namespace tw::gui
