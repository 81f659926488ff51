/*
 * Shared fixture for the window tests, running the main window's logic over a fake toolkit, the
 * fake platform and a fake tray shell. SetUp makes an address book folder for "ann" and hands the
 * fake tray shell and recording opener to the platform. Tests then place books with put and build
 * a window with make, or with start to make it and start it. view() and kit always refer to the
 * latest window, since each make throws away the previous window and toolkit.
 */
#pragma once
// The main window's logic over fake views, the fake platform and the real engine.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/FakePlatform.h"
#include "window/FakeNotifyIcon.h"
#include "window/FakeToolkit.h"
#include "window/MainWindow.h"
#include "window/RecordingOpener.h"

namespace tw::window::testing {

// Shortens the waits so runs end at once in tests: the watch timer ticks every 50 ms, and the
// start-up waits and pauses are zero.
inline Timing fastTiming() {
  Timing t;
  t.watchIntervalMs = 50;
  t.startupFirstWait = 0;
  t.startupSecondWait = 0;
  t.runPause = 0;
  t.progressPause = 0;
  return t;
}

inline std::string book(int n, const std::string& who = "Contact") {
  std::ostringstream s;
  for (int i = 0; i < n; ++i) s << who << " " << i << ";c" << i * 7 << "@example.org\n";
  return s.str();
}

class WindowTest : public ::testing::Test {
 public:
  void SetUp() override {
    folder = fp.addressBookFolder("ann");
    fp.platform.notifyIcon = &shell;
    fp.platform.opener = &opener;
  }
  void put(const std::string& name, const std::string& content) {
    fp.writeFile(folder + name, content);
  }
  bool has(const std::string& name) { return fp.exists(folder + name); }
  std::vector<std::string> names() { return *fp.files.real().listFiles(folder, "*"); }
  void clearFolder() {
    for (const auto& n : names()) (void)fp.files.real().removeFile(folder + n);
  }
  // A window made (not started).
  MainWindow& make(Timing t = fastTiming()) {
    // The old window goes before the toolkit is replaced, so a window never outlives the toolkit
    // it holds.
    w.reset();
    kit = std::make_unique<FakeToolkit>(fp);
    w = std::make_unique<MainWindow>(fp.platform, *kit, t);
    // Counts quit requests instead of letting the program end.
    w->quitRequested = [this] { ++quits; };
    return *w;
  }
  MainWindow& start(Timing t = fastTiming()) {
    make(t);
    // A failed start is reported as a test failure, but the window is still returned.
    EXPECT_TRUE(w->start());
    return *w;
  }
  // Valid only after make, while the toolkit holds a main view.
  FakeMainView& view() { return *kit->main; }
  std::vector<std::string> messageTexts() {
    std::vector<std::string> t;
    for (const auto& m : fp.dialogs.messages()) t.push_back(m.text);
    return t;
  }

  fake::FakePlatform fp;
  FakeNotifyIcon shell;
  RecordingOpener opener;
  std::string folder;
  std::unique_ptr<FakeToolkit> kit;
  // Declared after kit, so the window is destroyed before its toolkit when the fixture ends.
  std::unique_ptr<MainWindow> w;
  int quits = 0;
};

}  // namespace tw::window::testing
