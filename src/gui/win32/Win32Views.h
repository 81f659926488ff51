#pragma once
// The windows in plain Win32: the frameless main window painted from its pictures, the
// tray popup, the progress window and the restore dialog, the timers, and the toolkit that
// makes them. Each view shows what window/ tells it and hands the user's actions back;
// closing one is destroying its view (the window itself goes once its handler returned).

#include <windows.h>

#include <functional>
#include <memory>

#include "platform/Platform.h"
#include "platform/win32/Win32Desktop.h"
#include "window/ViewInterfaces.h"

namespace tw::gui {

// SetTimer without a window: the thread's WM_TIMER calls the function.
class Win32Timer : public window::Timer {
 public:
  explicit Win32Timer(std::function<void()> tick) : tick_(std::move(tick)) {}
  ~Win32Timer() override { stop(); }
  void start(int intervalMs) override;
  void stop() override;
  bool active() const override { return id_ != 0; }
  int interval() const override { return interval_; }

 private:
  static void CALLBACK fire(HWND, UINT, UINT_PTR id, DWORD);
  std::function<void()> tick_;
  UINT_PTR id_ = 0;
  int interval_ = 0;
};

// The pictures, icons and fonts every window shares, loaded once from the program's
// resources.
struct Win32Look;

class Win32Toolkit : public window::Toolkit {
 public:
  explicit Win32Toolkit(platform::Platform& platform);
  ~Win32Toolkit() override;
  std::unique_ptr<window::MainView> makeMainView(window::MainWindow& window) override;
  std::unique_ptr<window::Timer> makeTimer(std::function<void()> tick) override;
  std::unique_ptr<window::TrayMenuView> makeTrayMenuView(window::TrayMenu& menu) override;
  std::unique_ptr<window::ProgressView> makeProgressView(window::ProgressWindow& window) override;
  std::unique_ptr<window::RestoreView> makeRestoreView(window::RestoreDialog& dialog) override;

  // The program's main loop: until WM_QUIT, or until `pump` met it inside a pause.
  // Returns the quit code.
  static int run(platform::Win32EventPump& pump);

 private:
  platform::Platform& p_;
  std::unique_ptr<Win32Look> look_;
};

}  // namespace tw::gui
