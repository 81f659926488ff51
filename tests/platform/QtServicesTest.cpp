// The real Qt dialogs and event pump, driven as a user would (offscreen).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

#include "platform/linux/LinuxFileSystem.h"
#include "platform/qt/QtDialogs.h"
#include "platform/qt/QtEventPump.h"

using namespace tw::platform;

namespace {

// Runs `act` on the modal dialog as soon as it is up.
template <class Dialog>
void whenShown(std::function<void(Dialog*)> act) {
  // The timer is heap-allocated so it outlives this function. The dialog call under test blocks in
  // its own event loop, which fires the timer every 5 ms. Polling continues until a modal widget
  // of the wanted type is active, and deleteLater frees the timer afterward.
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    if (auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      act(d);
    }
  });
  timer->start(5);
}

class QtServicesTest : public ::testing::Test {
 protected:
  // Members are built in declaration order. c_ must exist before fs_ reads its path, and fs_ must
  // exist before dialogs_ is built from it.
  QTemporaryDir c_;
  LinuxFileSystem fs_{DriveMap::standard(c_.path().toStdString())};
  QtDialogs dialogs_{fs_};
};

TEST_F(QtServicesTest, MessageBoxShowsTitleTextAndIcon) {
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  whenShown<QMessageBox>([&](QMessageBox* box) {
    title = box->windowTitle();
    text = box->text();
    icon = box->icon();
    box->accept();
  });
  // The "\r\n" must reach the box as "\n", and the non-ASCII text must survive the UTF-8 round
  // trip.
  dialogs_.messageBox("First line\r\nSecond – línea", "BACKUP failed", MessageIcon::Critical);
  EXPECT_EQ(title, "BACKUP failed");
  EXPECT_EQ(text, QString::fromUtf8("First line\nSecond – línea"));
  EXPECT_EQ(icon, QMessageBox::Critical);
}

TEST_F(QtServicesTest, BoxesShowTheArrowOverABusyPointer) {
  // This pushes one busy cursor. Each box, whether a message box or a yes/no question, must show
  // the arrow while open and return to the busy cursor once closed. The final restore pops this
  // push, leaving no override.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  for (int kind = 0; kind < 2; ++kind) {
    Qt::CursorShape during = Qt::WaitCursor;
    whenShown<QMessageBox>([&](QMessageBox* box) {
      during = QApplication::overrideCursor()->shape();
      // Clicking the first button is enough to close either kind of box.
      box->buttons().front()->click();
    });
    if (kind == 0)
      dialogs_.messageBox("No folder", "TARNWARD", MessageIcon::Exclamation);
    else
      dialogs_.askYesNo("Go on?", "TARNWARD");
    EXPECT_EQ(during, Qt::ArrowCursor) << kind;
    ASSERT_TRUE(QApplication::overrideCursor());
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor) << kind;  // still busy after
  }
  QApplication::restoreOverrideCursor();
  EXPECT_FALSE(QApplication::overrideCursor());
}

TEST_F(QtServicesTest, YesNoAnswersWhatWasClicked) {
  for (auto button : {QMessageBox::Yes, QMessageBox::No}) {
    whenShown<QMessageBox>([button](QMessageBox* box) { box->button(button)->click(); });
    EXPECT_EQ(dialogs_.askYesNo("Restore?", "Restore"), button == QMessageBox::Yes);
  }
}

TEST_F(QtServicesTest, FolderPickerAnswersInWindowsForm) {
  // A name with spaces, digits and an accented letter checks the conversion back to a C: path.
  const QString picked = c_.path() + QString::fromUtf8("/Backups 2026 é");
  ASSERT_TRUE(QDir().mkpath(picked));
  whenShown<QFileDialog>([&](QFileDialog* d) {
    d->setDirectory(picked);
    static_cast<QDialog*>(d)->accept();  // QFileDialog hides it
  });
  EXPECT_EQ(dialogs_.browseFolder("Pick a folder"), "C:\\Backups 2026 é");
  // A cancelled picker answers with an empty string.
  whenShown<QFileDialog>([](QFileDialog* d) { d->reject(); });
  EXPECT_EQ(dialogs_.browseFolder("Pick a folder"), "");
}

TEST(QtEventPump, PauseLetsQueuedWorkRun) {
  QtEventPump pump;
  bool ran = false;
  // A zero-delay single shot runs only if pauseSeconds processes queued events while it waits. The
  // monotonic clock must also show at least the requested 0.01 seconds passed.
  QTimer::singleShot(0, [&] { ran = true; });
  const double before = pump.monotonicSeconds();
  pauseSeconds(pump, 0.01);
  EXPECT_TRUE(ran);
  EXPECT_GE(pump.monotonicSeconds() - before, 0.01);
}

}  // namespace
