#pragma once
// The shell's notification-area (tray) icon service: add, modify and delete one icon
// described by a notification record, and mouse notifications on it sent back as the
// shell's mouse-message codes.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tw::platform {

enum class NotifyIconMessage : std::uint32_t { Add = 0, Modify = 1, Delete = 2 };

// uFlags bits.
constexpr std::uint32_t kNifMessage = 1;
constexpr std::uint32_t kNifIcon = 2;
constexpr std::uint32_t kNifTip = 4;

// What the shell reports of the mouse on a present icon; the values are the shell's own
// mouse-message numbers, so that a back end can pass them through unchanged.
enum class TrayMouse : int {
  Move = 512,
  LeftDown = 513,
  LeftUp = 514,
  LeftDoubleClick = 515,
  RightDown = 516,
  RightUp = 517,
  RightDoubleClick = 518,
};

// The notification record in its first version: 88 bytes with a 64-byte ANSI tip.
struct NotifyIconData {
  std::uint32_t cbSize = 88;
  std::uintptr_t hWnd = 0;  // window that receives the mouse notifications
  std::uint32_t uID = 1;
  std::uint32_t uFlags = kNifMessage | kNifIcon | kNifTip;
  std::uint32_t uCallbackMessage = 512;
  std::uint64_t hIcon = 0;  // picture handle, see NotifyIcon::defineIcon
  std::array<char, 64> szTip{};

  // The tip up to its NUL (Latin-1 bytes).
  std::string tip() const {
    std::string s;
    for (char c : szTip) {
      if (c == '\0') break;
      s.push_back(c);
    }
    return s;
  }
};

class NotifyIcon {
 public:
  virtual ~NotifyIcon() = default;

  // True when the desktop has a notification area that can show the icon.
  virtual bool trayAvailable() const = 0;

  // The shell call. Add is refused when an icon with the same hWnd and uID is present or
  // there is no notification area; Modify and Delete are refused when it is absent.
  // Returns true when the shell accepted the message.
  virtual bool notify(NotifyIconMessage message, const NotifyIconData& data) = 0;

  // Pictures travel in the record as handles; the picture behind a handle is handed over
  // once, as PNG bytes, before a record names it.
  virtual void defineIcon(std::uint64_t handle, const std::vector<std::uint8_t>& png) = 0;
  virtual bool iconDefined(std::uint64_t handle) const = 0;

  // Mouse notifications on a present icon: the record's hWnd and uID and what the mouse
  // did. One receiver; a later call replaces it.
  using Receiver = std::function<void(std::uintptr_t hWnd, std::uint32_t uID, TrayMouse mouse)>;
  virtual void setReceiver(Receiver receiver) = 0;

  // A short message beside every present icon (a balloon), where the desktop can show one.
  virtual void showBalloon(const std::string& title, const std::string& text) {
    (void)title;
    (void)text;
  }
};

}  // namespace tw::platform
