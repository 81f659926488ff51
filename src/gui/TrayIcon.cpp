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
  shell_.setReceiver([this](std::uintptr_t hWnd, std::uint32_t uID, int code) {
    shellNotification(hWnd, uID, code);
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

void TrayIcon::shellNotification(std::uintptr_t hWnd, std::uint32_t uID, int code) {
  if (hWnd != record_.hWnd || uID != record_.uID || !hook_) return;
  // The shell's code reaches the hook as a mouse move whose X is the code in twips.
  hookMouseMove(0, 0, static_cast<float>(code * kTwipsPerPixelX), 0.0f);
}

void TrayIcon::hookMouseMove(int /*button*/, int /*shift*/, float X, float Y) {
  const long code = std::lround(X / kTwipsPerPixelX);
  if (busy_) return;
  busy_ = true;
  QPointer<TrayIcon> self(this);
  switch (code) {
    case tw::platform::kLButtonDown: {
      // The flag goes through its decimal text, as the menu's check box holds it.
      const int flag = QString::number(protectedFlag_).toInt();
      menu_.showAt(X, Y);
      menu_.setProtectedFlag(flag);
      menu_.colourButtonsFor(flag);
      emit LButtonDown();
      break;
    }
    case tw::platform::kLButtonUp:
      emit LButtonUp();
      break;
    case tw::platform::kLButtonDblClk:
      OnIconDblClk();
      break;
    case tw::platform::kRButtonDown:
      emit RButtonDown();
      break;
    case tw::platform::kRButtonUp:
      emit RButtonUp();
      break;
    case tw::platform::kRButtonDblClk:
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
