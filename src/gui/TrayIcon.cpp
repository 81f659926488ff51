#include "gui/TrayIcon.h"

#include <QBuffer>
#include <QByteArray>
#include <QPixmap>
#include <cmath>

namespace tw::gui {

using tw::platform::NotifyIconMessage;

std::array<char, 64> makeTipField(const QString& tip) {
  std::array<char, 64> field;
  field.fill(' ');
  const QByteArray bytes = tip.left(63).toLatin1();
  std::size_t n = 0;
  for (; n < static_cast<std::size_t>(bytes.size()); ++n) field[n] = bytes[static_cast<int>(n)];
  field[n] = '\0';
  return field;
}

TrayIcon::TrayIcon(tw::platform::NotifyIcon& shell, TrayMenuPort& menu, QObject* parent)
    : QObject(parent), shell_(shell), menu_(menu) {
  record_.szTip = makeTipField(QString());
  shell_.setReceiver([this](std::uintptr_t hWnd, std::uint32_t uID, platform::TrayMouse mouse) {
    shellNotification(hWnd, uID, mouse);
  });
}

TrayIcon::~TrayIcon() {
  shell_.setReceiver(nullptr);
  // An icon left behind would point at a receiver that no longer exists.
  if (record_.hWnd != 0) {
    RemoveFromSysTray();
  }
}

void TrayIcon::setSourceWindow(QWidget* window) {
  source_ = window;
  CreateHook();
}

void TrayIcon::CreateHook() {
  if (!source_) return;
  // A second call finds the hook already there and keeps it (and the record's hWnd).
  if (source_->findChild<QWidget*>(QStringLiteral("pichook"), Qt::FindDirectChildrenOnly)) return;
  auto* hook = new QWidget(source_);
  hook->setObjectName(QStringLiteral("pichook"));
  hook->setVisible(false);
  hook_ = hook;
  hookPicture_ = source_->windowIcon();
  record_.hWnd = reinterpret_cast<std::uintptr_t>(hook);
}

void TrayIcon::ChangeIcon(const QIcon& toNewIcon) {
  hookPicture_ = toNewIcon;
  std::uint64_t handle = 0;
  if (!toNewIcon.isNull()) {
    handle = static_cast<std::uint64_t>(toNewIcon.cacheKey());
    if (handle != 0 && !shell_.iconDefined(handle)) {
      QByteArray png;
      QBuffer buffer(&png);
      buffer.open(QIODevice::WriteOnly);
      toNewIcon.pixmap(32, 32).save(&buffer, "PNG");
      shell_.defineIcon(handle, std::vector<std::uint8_t>(png.begin(), png.end()));
    }
  }
  record_.hIcon = handle;
  shell_.notify(NotifyIconMessage::Modify, record_);
}

void TrayIcon::ChangeToolTip(const QString& cNewTip) {
  tipText_ = cNewTip;
  record_.szTip = makeTipField(cNewTip);
  shell_.notify(NotifyIconMessage::Modify, record_);
  if (source_ && (source_->windowState() & Qt::WindowMinimized)) source_->setWindowTitle(cNewTip);
}

void TrayIcon::IconInSysTray() { shell_.notify(NotifyIconMessage::Add, record_); }

void TrayIcon::RemoveFromSysTray() {
  record_.cbSize = 88;
  if (hook_) record_.hWnd = reinterpret_cast<std::uintptr_t>(hook_.data());
  record_.uID = 1;
  shell_.notify(NotifyIconMessage::Delete, record_);
}

bool TrayIcon::MinToSysTray() {
  if (!shell_.trayAvailable()) return false;
  IconInSysTray();
  if (source_) source_->hide();
  setTaskbarButton(false);
  return true;
}

void TrayIcon::setProtectedFlag(int func) { protectedFlag_ = func; }

void TrayIcon::setTaskbarButton(bool visible) {
  // A hidden top-level window has no task-bar button on X11; the flag records the
  // request so that a back end with separate buttons can follow it.
  taskbarButton_ = visible;
}

void TrayIcon::shellNotification(std::uintptr_t hWnd, std::uint32_t uID,
                                 platform::TrayMouse mouse) {
  if (hWnd != record_.hWnd || uID != record_.uID || !hook_) return;
  mouseOnIcon(mouse);
}

void TrayIcon::mouseOnIcon(platform::TrayMouse mouse) {
  using platform::TrayMouse;
  // A notification that arrives while one is handled (a menu's events) is dropped.
  if (busy_) return;
  busy_ = true;
  QPointer<TrayIcon> self(this);
  switch (mouse) {
    case TrayMouse::LeftDown: {
      // The flag goes through its decimal text, as the menu's check box holds it.
      const int flag = QString::number(protectedFlag_).toInt();
      menu_.popUp();
      menu_.setProtectedFlag(flag);
      menu_.colourButtonsFor(flag);
      emit LButtonDown();
      break;
    }
    case TrayMouse::LeftUp:
      emit LButtonUp();
      break;
    case TrayMouse::LeftDoubleClick:
      OnIconDblClk();
      break;
    case TrayMouse::RightDown:
      emit RButtonDown();
      break;
    case TrayMouse::RightUp:
      emit RButtonUp();
      break;
    case TrayMouse::RightDoubleClick:
      emit RButtonDblClk();
      break;
    default:
      break;
  }
  if (self) busy_ = false;
}

void TrayIcon::OnIconDblClk() {
  if (defaultDblClk_) {
    if (source_) {
      source_->setWindowState(source_->windowState() &
                              ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
      source_->show();
    }
    setTaskbarButton(true);
    RemoveFromSysTray();
  }
  // The button-down of the same double-click opened the menu.
  menu_.unload();
  emit LButtonDblClk();
}

}  // namespace tw::gui
