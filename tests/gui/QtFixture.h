/*
 * Builds a MainWindow on FakePlatform, with the notify icon and opener fields of the platform
 * pointed at this fixture's members before any window exists, so tray clicks and opener answers
 * are scripted per test. Tests call make or start, drive the window through shell.click and
 * inspect view().
 */
#pragma once
// The window logic with the real Qt views, on the fake platform with a scripted tray.

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

#include "gui/qt/MainWindowView.h"
#include "gui/qt/Views.h"
#include "support/FakePlatform.h"
#include "window/FakeNotifyIcon.h"
#include "window/MainWindow.h"
#include "window/RecordingOpener.h"

namespace tw::gui::test {

// Zeroes the startup waits and pauses and shortens the watch interval to 20 ms, so a run finishes
// within a test without real waiting.
inline window::Timing fastTiming() {
  window::Timing t;
  t.watchIntervalMs = 20;
  t.startupFirstWait = t.startupSecondWait = 0;
  t.runPause = t.progressPause = 0;
  return t;
}

class QtWindowTest : public ::testing::Test {
 public:
  void SetUp() override {
    folder = fp.addressBookFolder("ann");
    fp.platform.notifyIcon = &shell;
    fp.platform.opener = &opener;
    opener.accept = false;
    opener.current = "Z:\\tmp\\";
    opener.program = "Z:\\opt\\";
  }
  void TearDown() override {
    // The window goes first so the views it closes are queued for deletion, and the two event
    // calls below then delete them before the next test.
    w.reset();
    QApplication::processEvents();  // views closed by the logic are deleted later
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  window::MainWindow& make(window::Timing t = fastTiming()) {
    w = std::make_unique<window::MainWindow>(fp.platform, kit, t);
    w->quitRequested = [this] { ++quits; };
    return *w;
  }
  window::MainWindow& start(window::Timing t = fastTiming()) {
    make(t);
    EXPECT_TRUE(w->start());
    return *w;
  }
  // static_cast does not check the type: this relies on kit building a MainWindowView as the
  // window's view.
  MainWindowView& view() { return static_cast<MainWindowView&>(w->view()); }
  void put(const std::string& name, const std::string& content) {
    fp.writeFile(folder + name, content);
  }

  fake::FakePlatform fp;
  window::testing::FakeNotifyIcon shell;
  window::testing::RecordingOpener opener;
  QtToolkit kit{fp.platform};
  std::string folder;
  std::unique_ptr<window::MainWindow> w;
  int quits = 0;
};

}  // namespace tw::gui::test
