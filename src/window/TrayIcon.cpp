/*
 * Keeps one notification record and sends it to the shell on each icon or tip change and on add
 * and remove, tracking whether the icon is present. The shell's mouse reports reach mouse()
 * through the receiver set in the constructor, and the owner acts on them.
 */
#include "window/TrayIcon.h"

namespace tw::window {

using platform::NotifyIconMessage;
using platform::TrayMouse;

std::array<char, 64> tipField(const std::string& tip) {
  std::array<char, 64> field;
  field.fill(' ');
  // At most 63 characters are copied, so the NUL always fits: a 4-character tip puts the NUL at
  // index 4 and leaves 59 spaces.
  const std::size_t n = std::min<std::size_t>(tip.size(), 63);
  for (std::size_t i = 0; i < n; ++i) field[i] = tip[i];
  field[n] = '\0';
  return field;
}

TrayIcon::TrayIcon(platform::NotifyIcon& shell, TrayIconOwner& owner)
    : shell_(shell), owner_(owner) {
  record_.szTip = tipField({});
  shell_.setReceiver([this](std::uintptr_t hWnd, std::uint32_t uID, TrayMouse what) {
    // Reports for another handle or id, or any that arrive before setSourceWindow gave a nonzero
    // handle, are dropped.
    if (hWnd == record_.hWnd && uID == record_.uID && hWnd != 0) mouse(what);
  });
}

TrayIcon::~TrayIcon() {
  // The receiver is cleared first, so no report reaches this object while or after it is
  // destroyed.
  shell_.setReceiver(nullptr);
  // An icon left behind would point at a receiver that no longer exists.
  if (present_) remove();
}

void TrayIcon::setSourceWindow(std::uintptr_t handle) {
  if (record_.hWnd == 0) record_.hWnd = handle;
}

void TrayIcon::changeIcon(std::uint64_t picture) {
  record_.hIcon = picture;
  shell_.notify(NotifyIconMessage::Modify, record_);
}

void TrayIcon::changeTip(const std::string& tip) {
  tip_ = tip;
  record_.szTip = tipField(tip);
  shell_.notify(NotifyIconMessage::Modify, record_);
}

bool TrayIcon::add() {
  if (shell_.notify(NotifyIconMessage::Add, record_)) present_ = true;
  return present_;
}

void TrayIcon::remove() {
  record_.cbSize = 88;
  record_.uID = 1;
  shell_.notify(NotifyIconMessage::Delete, record_);
  present_ = false;
}

void TrayIcon::mouse(TrayMouse what) {
  if (busy_) return;
  busy_ = true;
  // The guard's destructor clears busy_ on every way out of the function, including the early
  // return below.
  struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
  } clear{busy_};
  switch (what) {
    case TrayMouse::LeftDown:
      owner_.openTrayMenu();
      break;
    case TrayMouse::LeftDoubleClick:
      if (defaultDoubleClick_) remove();
      owner_.iconDoubleClicked(defaultDoubleClick_);
      break;
    case TrayMouse::LeftUp:
    case TrayMouse::RightDown:
    case TrayMouse::RightUp:
    case TrayMouse::RightDoubleClick:
      break;
    default:
      return;  // the pointer moving over the icon, or a code the shell does not send
  }
  if (raised) raised(what);
}

}  // namespace tw::window
