#pragma once
// The program's one tray icon: keeps the notification record, sends it to the shell's
// notify-icon service, knows whether the icon is present, and turns the shell's mouse
// notifications into the window's actions (the menu on a left press, the window back on a
// left double-click).

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/NotifyIcon.h"

namespace tw::window {

// What the icon's owner does on the mouse's actions.
class TrayIconOwner {
 public:
  virtual ~TrayIconOwner() = default;
  virtual void openTrayMenu() = 0;  // left press
  // Left double-click; `bringBack`: the window comes back (the icon is already removed).
  virtual void iconDoubleClicked(bool bringBack) = 0;
};

class TrayIcon {
 public:
  // `shell` and `owner` must outlive the instance.
  TrayIcon(platform::NotifyIcon& shell, TrayIconOwner& owner);
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  // The handle that the shell notifies; a second call keeps the first.
  void setSourceWindow(std::uintptr_t handle);
  void changeIcon(std::uint64_t picture);
  void changeTip(const std::string& tip);
  const std::string& tip() const { return tip_; }
  std::uint64_t icon() const { return record_.hIcon; }
  void setDefaultDoubleClick(bool on) { defaultDoubleClick_ = on; }
  bool defaultDoubleClick() const { return defaultDoubleClick_; }

  bool trayAvailable() const { return shell_.trayAvailable(); }
  // Adds the icon; true when it is present afterwards (also when it already was).
  bool add();
  void remove();
  bool present() const { return present_; }

  // The shell reporting the mouse on the icon. A notification that arrives while another
  // is handled is dropped.
  void mouse(platform::TrayMouse what);
  // Each notification, for whoever listens (tests); the window listens to none.
  std::function<void(platform::TrayMouse)> raised;

  const platform::NotifyIconData& record() const { return record_; }

 private:
  platform::NotifyIcon& shell_;
  TrayIconOwner& owner_;
  platform::NotifyIconData record_;
  std::string tip_;
  bool defaultDoubleClick_ = true;
  bool present_ = false;
  bool busy_ = false;
};

// The record's tip field: `tip` (Latin-1) cut to 63 characters, a NUL, then spaces.
std::array<char, 64> tipField(const std::string& tip);

}  // namespace tw::window
