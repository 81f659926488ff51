#pragma once
// Views that remember what they were told, timers on the fake platform's virtual clock, and
// the toolkit that makes them: the window logic runs with no toolkit at all.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/FakePlatform.h"
#include "window/MainWindow.h"
#include "window/ViewInterfaces.h"

namespace tw::window::testing {

class FakeToolkit;

// Timers fire when the virtual clock passes their time: during pauses (each processed
// event moves the clock) and when a test lets time pass.
class FakeTimer : public Timer {
 public:
  FakeTimer(FakeToolkit& kit, std::function<void()> tick) : kit_(kit), tick_(std::move(tick)) {}
  ~FakeTimer() override;
  void start(int intervalMs) override;
  void stop() override { active_ = false; }
  bool active() const override { return active_; }
  int interval() const override { return interval_; }
  // Fires once when due; true when it fired.
  bool poll(double now);

 private:
  FakeToolkit& kit_;
  std::function<void()> tick_;
  bool active_ = false;
  int interval_ = 0;
  double due_ = 0;
};

class FakeMainView : public MainView {
 public:
  explicit FakeMainView(MainWindow& logic, fake::FakePlatform& fp) : logic_(logic), fp_(fp) {}
  Picture picture = Picture::Unsafe;
  std::string toggleCaption = ". . .", status, detail, userLine, warning, caption = "TARNWARD";
  bool clickable = false, inputEnabled = true, linksVisible = false, busy = false;
  std::map<Command, bool> enabled{{Command::Toggle, true},
                                  {Command::Backup, true},
                                  {Command::Restore, true},
                                  {Command::Exit, true}};
  double progress = 0;
  Rect screen{0, 0, 1024, 768};
  Rect where{0, 0, 304, 234};
  bool shown = false, minimized = false, collapsed = false;
  int fronts = 0;
  // minimize() reports the change back at once, as toolkits do.
  bool echoMinimize = true;
  std::vector<std::string> log;  // window operations in order

  void showPicture(Picture p) override { picture = p; }
  void setToggleCaption(const std::string& c) override { toggleCaption = c; }
  void setStatus(const std::string& t, const std::string& d, bool c) override {
    status = t;
    detail = d;
    clickable = c;
  }
  void setUserLine(const std::string& t) override { userLine = t; }
  void setCommandEnabled(Command c, bool e) override { enabled[c] = e; }
  void setInputEnabled(bool e) override { inputEnabled = e; }
  void setWarning(const std::string& t) override { warning = t; }
  void setLinksVisible(bool v) override { linksVisible = v; }
  void setBusyPointer(bool b) override { busy = b; }
  void setProgress(double f) override { progress = f; }
  void setCaption(const std::string& c) override { caption = c; }
  Rect screenArea() override { return screen; }
  Rect frame() override { return where; }
  void place(const Rect& f) override {
    where = f;
    collapsed = false;
  }
  void moveTo(Point p) override {
    where.x = p.x;
    where.y = p.y;
  }
  void showNormal() override {
    log.push_back("showNormal");
    shown = true;
    minimized = false;
    hiddenByManager = false;
  }
  void showCollapsed() override {
    log.push_back("showCollapsed");
    shown = true;
    minimized = false;
    collapsed = true;
  }
  void hide() override {
    log.push_back("hide");
    shown = false;
    minimized = false;
  }
  void minimize() override {
    log.push_back("minimize");
    if (minimized) return;
    minimized = true;
    if (echoMinimize) logic_.windowMinimized();
  }
  void bringToFront() override { ++fronts; }
  bool visible() override { return shown; }
  bool onScreen() override { return seen() && !hiddenByManager; }
  bool hiddenByManager = false;  // a window manager hid it without telling
  std::uintptr_t notificationHandle() override { return 0x51; }
  std::uint64_t trayPicture(TrayPicture p) override { return p == TrayPicture::Safe ? 2 : 1; }

  // On the screen for the user: shown, at a size, not minimized.
  bool seen() const { return shown && !minimized && !collapsed && where.width > 0; }
  bool isEnabled(Command c) const { return enabled.at(c); }

 private:
  MainWindow& logic_;
  fake::FakePlatform& fp_;
};

class FakeTrayMenuView : public TrayMenuView {
 public:
  explicit FakeTrayMenuView(FakeToolkit& kit);
  ~FakeTrayMenuView() override;
  Rect screen() override { return {0, 0, 1024, 768}; }
  void popUpAt(Point p) override {
    at = p;
    ++popUps;
  }
  void setButton(int i, bool e, unsigned bgr) override {
    enabled[static_cast<std::size_t>(i)] = e;
    colour[static_cast<std::size_t>(i)] = bgr;
  }
  Point at;
  int popUps = 0;
  std::array<bool, 6> enabled{};
  std::array<unsigned, 6> colour{};

 private:
  FakeToolkit& kit_;
};

class FakeProgressView : public ProgressView {
 public:
  explicit FakeProgressView(FakeToolkit& kit);
  ~FakeProgressView() override;
  Size size() override { return {261, 47}; }
  void setProgress(double f) override { fraction = f; }
  void showAt(Point p) override {
    at = p;
    shown = true;
  }
  void hide() override { shown = false; }
  double fraction = 0;
  std::optional<Point> at;
  bool shown = false;

 private:
  FakeToolkit& kit_;
};

// The lists as the toolkit would fill them, from the platform's files.
class FakeRestoreView : public RestoreView {
 public:
  FakeRestoreView(FakeToolkit& kit, platform::Platform& p);
  ~FakeRestoreView() override;
  void show() override { shown = true; }
  void bringToFront() override { ++fronts; }
  void showDrive(const std::string& d) override { drive = d; }
  bool listFolder(const std::string& folder) override;
  std::optional<int> listFiles(const std::string& folder, const std::string& pattern) override;
  void selectFile(int i) override { selected = i; }
  std::string selectedFile() override {
    return selected >= 0 && selected < static_cast<int>(files.size())
               ? files[static_cast<std::size_t>(selected)]
               : std::string();
  }
  void setOkEnabled(bool e) override { okEnabled = e; }
  void setInfo(const std::string& t) override { info = t; }

  bool shown = false;
  int fronts = 0;
  std::string drive, info = "-";
  std::vector<std::string> folders, files;  // as listed
  int selected = -1;
  bool okEnabled = false;

 private:
  FakeToolkit& kit_;
  platform::Platform& p_;
};

class FakeToolkit : public Toolkit {
 public:
  explicit FakeToolkit(fake::FakePlatform& fp);
  ~FakeToolkit() override;

  std::unique_ptr<MainView> makeMainView(MainWindow& window) override;
  std::unique_ptr<Timer> makeTimer(std::function<void()> tick) override;
  std::unique_ptr<TrayMenuView> makeTrayMenuView(TrayMenu& menu) override;
  std::unique_ptr<ProgressView> makeProgressView(ProgressWindow& window) override;
  std::unique_ptr<RestoreView> makeRestoreView(RestoreDialog& dialog) override;

  // Lets `seconds` of virtual time pass with the program idle, firing due timers.
  void idle(double seconds, double step = 0.01);
  // Fires the timers due now (also on every processed event).
  void pollTimers();

  fake::FakePlatform& fp;
  FakeMainView* main = nullptr;
  FakeTrayMenuView* menu = nullptr;  // the open ones, nullptr when closed
  FakeProgressView* progress = nullptr;
  FakeRestoreView* restore = nullptr;
  std::vector<FakeTimer*> timers;
  std::function<void()> onTimerTick;  // before each tick (tests note what was under way)
};

}  // namespace tw::window::testing
