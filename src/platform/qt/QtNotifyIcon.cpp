/*
 * Keeps notify-icon records keyed by window handle and id, each shown through a QSystemTrayIcon
 * that this object parents and frees. notify adds, modifies or deletes a record, and apply copies
 * into it the picture and tooltip that the data's flags select; pictures are registered beforehand
 * by handle through defineIcon. Each Qt activation is turned by mouseFor into a sequence of button
 * codes, which activated passes to the receiver one at a time for as long as the record still
 * exists.
 */
#include "platform/qt/QtNotifyIcon.h"

#include <QPixmap>
#include <QString>

namespace tw::platform {

QtNotifyIcon::QtNotifyIcon(QObject* parent) : QObject(parent) {}

QtNotifyIcon::~QtNotifyIcon() {
  // Icons still present at destruction are hidden first, so none lingers in the tray.
  for (auto& [key, icon] : icons_) {
    icon->hide();
    delete icon;
  }
}

bool QtNotifyIcon::trayAvailable() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

std::vector<TrayMouse> QtNotifyIcon::mouseFor(QSystemTrayIcon::ActivationReason reason) {
  switch (reason) {
    case QSystemTrayIcon::Trigger:
      return {TrayMouse::LeftDown, TrayMouse::LeftUp};
    case QSystemTrayIcon::DoubleClick:
      return {TrayMouse::LeftDoubleClick, TrayMouse::LeftUp};
    case QSystemTrayIcon::Context:
      return {TrayMouse::RightDown, TrayMouse::RightUp};
    default:
      return {};
  }
}

void QtNotifyIcon::apply(QSystemTrayIcon& icon, const NotifyIconData& data) {
  if (data.uFlags & kNifIcon) {
    auto it = pictures_.find(data.hIcon);
    // A handle never given to defineIcon clears the picture instead of keeping the previous one.
    icon.setIcon(it != pictures_.end() ? it->second : QIcon());
  }
  if (data.uFlags & kNifTip) icon.setToolTip(QString::fromLatin1(data.tip()));
}

bool QtNotifyIcon::notify(NotifyIconMessage message, const NotifyIconData& data) {
  const Key key{data.hWnd, data.uID};
  auto it = icons_.find(key);
  switch (message) {
    case NotifyIconMessage::Add: {
      // Adding a key that is already present fails, and so does any add while no system tray
      // exists.
      if (it != icons_.end() || !trayAvailable()) return false;
      auto* icon = new QSystemTrayIcon(this);
      apply(*icon, data);
      connect(icon, &QSystemTrayIcon::activated, this,
              [this, key](QSystemTrayIcon::ActivationReason r) { activated(key, r); });
      icons_[key] = icon;
      icon->show();
      return true;
    }
    case NotifyIconMessage::Modify:
      if (it == icons_.end()) return false;
      apply(*it->second, data);
      return true;
    case NotifyIconMessage::Delete: {
      if (it == icons_.end()) return false;
      QSystemTrayIcon* icon = it->second;
      icons_.erase(it);
      icon->hide();
      // The delete may come from inside this icon's own activation signal.
      icon->disconnect(this);
      // deleteLater frees the object only once control is back in the event loop, after its signal
      // has returned.
      icon->deleteLater();
      return true;
    }
  }
  return false;
}

void QtNotifyIcon::defineIcon(std::uint64_t handle, const std::vector<std::uint8_t>& png) {
  QPixmap pixmap;
  // A failed PNG decode leaves a null pixmap; the handle is still recorded and shows an empty
  // icon.
  pixmap.loadFromData(png.data(), static_cast<uint>(png.size()), "PNG");
  pictures_[handle] = QIcon(pixmap);
}

bool QtNotifyIcon::iconDefined(std::uint64_t handle) const { return pictures_.count(handle) != 0; }

void QtNotifyIcon::setReceiver(Receiver receiver) { receiver_ = std::move(receiver); }

QSystemTrayIcon* QtNotifyIcon::trayIcon(std::uintptr_t hWnd, std::uint32_t uID) const {
  auto it = icons_.find({hWnd, uID});
  return it == icons_.end() ? nullptr : it->second;
}

void QtNotifyIcon::activated(Key key, QSystemTrayIcon::ActivationReason reason) {
  for (TrayMouse mouse : mouseFor(reason)) {
    // Only a present icon notifies: a double-click that removed it sends no button-up.
    if (!receiver_ || icons_.count(key) == 0) return;
    Receiver receiver = receiver_;  // the receiver may replace itself meanwhile
    receiver(key.first, key.second, mouse);
  }
}

void QtNotifyIcon::showBalloon(const std::string& title, const std::string& text) {
  // Every present icon shows the same balloon, as an information message.
  for (auto& [key, icon] : icons_)
    icon->showMessage(QString::fromStdString(title), QString::fromStdString(text),
                      QSystemTrayIcon::Information);
}

}  // namespace tw::platform
