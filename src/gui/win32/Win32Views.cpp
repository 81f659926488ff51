/*
 * Windowless timers and the toolkit. Each timer sits in a map under the id that SetTimer returns,
 * so that the shared static callback can find it. The toolkit sets up the common controls before
 * it loads the shared look, and it hands that look to every view it makes. run() then dispatches
 * messages until the quit arrives.
 */
#include "gui/win32/Win32Shared.h"

#include <map>

namespace tw::gui {

// ---- Timers -------------------------------------------------------------------------------

namespace {
// The id is the only thing a windowless timer callback receives. Because stop() erases the entry,
// a WM_TIMER that arrives late for a stopped or destroyed timer finds nothing and does nothing.
std::map<UINT_PTR, Win32Timer*>& timers() {
  static std::map<UINT_PTR, Win32Timer*> all;
  return all;
}
}  // namespace

void Win32Timer::start(int intervalMs) {
  stop();
  interval_ = intervalMs;
  // With no window, each SetTimer call returns a new id. An interval below 1 ms is raised to 1,
  // while interval() still reports the value that was asked for. If SetTimer fails, id_ stays 0,
  // so active() is false and nothing is registered.
  id_ = ::SetTimer(nullptr, 0, static_cast<UINT>(std::max(1, intervalMs)), fire);
  if (id_) timers()[id_] = this;
}

void Win32Timer::stop() {
  if (!id_) return;
  ::KillTimer(nullptr, id_);
  timers().erase(id_);
  id_ = 0;
}

void CALLBACK Win32Timer::fire(HWND, UINT, UINT_PTR id, DWORD) {
  const auto it = timers().find(id);
  if (it == timers().end()) return;
  // The tick may destroy its own timer: the function runs from a copy.
  const std::function<void()> tick = it->second->tick_;
  if (tick) tick();
}

// ---- The toolkit -------------------------------------------------------------------------

Win32Toolkit::Win32Toolkit(platform::Platform& platform) : p_(platform) {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  ::InitCommonControlsEx(&icc);
  look_ = std::make_unique<Win32Look>();
}

Win32Toolkit::~Win32Toolkit() = default;

std::unique_ptr<window::MainView> Win32Toolkit::makeMainView(window::MainWindow& window) {
  return makeWin32MainView(window, *look_);
}

std::unique_ptr<window::Timer> Win32Toolkit::makeTimer(std::function<void()> tick) {
  return std::make_unique<Win32Timer>(std::move(tick));
}

std::unique_ptr<window::TrayMenuView> Win32Toolkit::makeTrayMenuView(window::TrayMenu& menu) {
  return makeWin32TrayMenuView(menu, *look_);
}

std::unique_ptr<window::ProgressView> Win32Toolkit::makeProgressView(
    window::ProgressWindow& window) {
  // A message box or the picker may be up already: the window opens beside it.
  if (const HWND dialog = openDialog()) {
    // The dialog's frame is turned into 96-DPI pixels at the dialog's own DPI, so dialogAt gets
    // the same units as the work area.
    const Scale scale{dpiOf(dialog)};
    RECT r;
    ::GetWindowRect(dialog, &r);
    window.dialogAt(scale.design(r), workArea(scale));
  }
  return makeWin32ProgressView(window, *look_);
}

std::unique_ptr<window::RestoreView> Win32Toolkit::makeRestoreView(window::RestoreDialog& dialog) {
  return makeWin32RestoreView(dialog, p_, *look_);
}

int Win32Toolkit::run(platform::Win32EventPump& pump) {
  MSG msg;
  while (!pump.quitSeen()) {
    // GetMessage returns 0 for WM_QUIT, whose wParam holds the quit code, and -1 on error, which
    // is reported as 1.
    const BOOL got = ::GetMessageA(&msg, nullptr, 0, 0);
    if (got == 0) return static_cast<int>(msg.wParam);
    if (got < 0) return 1;
    platform::Win32EventPump::dispatch(msg);
  }
  return pump.quitCode();
}

}  // namespace tw::gui
