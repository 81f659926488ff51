#pragma once
// The notify-icon service on QSystemTrayIcon. A left click arrives as button down and
// up, a double-click as double-click and up, a context click as right down and up.

#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>
#include <map>
#include <memory>
#include <utility>

#include "platform/NotifyIcon.h"

namespace tw::platform {

class QtNotifyIcon : public QObject, public NotifyIcon {
  Q_OBJECT

 public:
  explicit QtNotifyIcon(QObject* parent = nullptr);
  ~QtNotifyIcon() override;

  bool trayAvailable() const override;
  bool notify(NotifyIconMessage message, const NotifyIconData& data) override;
  void defineIcon(std::uint64_t handle, const std::vector<std::uint8_t>& png) override;
  bool iconDefined(std::uint64_t handle) const override;
  void setReceiver(Receiver receiver) override;
  void showBalloon(const std::string& title, const std::string& text) override;

  // The Qt icon of a present record (nullptr when absent), for diagnostics and tests.
  QSystemTrayIcon* trayIcon(std::uintptr_t hWnd, std::uint32_t uID) const;

  // Maps a Qt activation to the shell's codes, in order.
  static std::vector<TrayMouse> mouseFor(QSystemTrayIcon::ActivationReason reason);

 private:
  using Key = std::pair<std::uintptr_t, std::uint32_t>;
  void apply(QSystemTrayIcon& icon, const NotifyIconData& data);
  void activated(Key key, QSystemTrayIcon::ActivationReason reason);

  std::map<Key, QSystemTrayIcon*> icons_;
  std::map<std::uint64_t, QIcon> pictures_;
  Receiver receiver_;
};

}  // namespace tw::platform
