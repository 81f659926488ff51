#pragma once
// The program's one tray icon: keeps the notification record, sends it to the shell's
// notify-icon service, and turns the shell's mouse notifications into actions (the tray
// menu on a left press, the main window back on a left double-click).

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>

#include "platform/NotifyIcon.h"

namespace tw::gui {

// What the tray class needs of the tray menu window. The window is loaded on demand by
// showAt; the other members act on the open window only.
class TrayMenuPort {
 public:
  virtual ~TrayMenuPort() = default;
  // Opens the menu near the lower right corner of the screen.
  virtual void popUp() = 0;
  virtual void setProtectedFlag(int value) = 0;
  virtual void colourButtonsFor(int func) = 0;
  virtual void unload() = 0;
};

class TrayIcon : public QObject {
  Q_OBJECT

 public:
  // `shell` and `menu` must outlive the instance.
  TrayIcon(tw::platform::NotifyIcon& shell, TrayMenuPort& menu, QObject* parent = nullptr);
  ~TrayIcon() override;

  // Properties.
  void setToolTip(const QString& tip) { ChangeToolTip(tip); }
  QString ToolTip() const { return tipText_; }
  void setIcon(const QIcon& picture) { ChangeIcon(picture); }
  std::uint64_t Icon() const { return record_.hIcon; }
  void setDefaultDblClk(bool on) { defaultDblClk_ = on; }
  bool DefaultDblClk() const { return defaultDblClk_; }
  void setSourceWindow(QWidget* window);
  QWidget* SourceWindow() const { return source_; }

  void RemoveFromSysTray();
  void IconInSysTray();
  // Adds the icon and hides the source window and its task-bar button. When the
  // desktop has no notification area the window is left as it is (so it stays
  // reachable) and false is returned.
  bool MinToSysTray();
  void ChangeIcon(const QIcon& toNewIcon);
  void ChangeToolTip(const QString& cNewTip);
  void setProtectedFlag(int func);

  // Read-only views for the window and the tests.
  const tw::platform::NotifyIconData& record() const { return record_; }
  int protectedFlag() const { return protectedFlag_; }
  bool taskbarButtonVisible() const { return taskbarButton_; }
  QWidget* hook() const { return hook_; }
  bool trayAvailable() const { return shell_.trayAvailable(); }

  // What the mouse did on the icon: the menu on a left press, the window back on a left
  // double-click, and a signal for each.
  void mouseOnIcon(platform::TrayMouse mouse);

 signals:
  void LButtonDblClk();
  void LButtonDown();
  void LButtonUp();
  void RButtonDblClk();
  void RButtonDown();
  void RButtonUp();

 private:
  void CreateHook();
  void OnIconDblClk();
  void shellNotification(std::uintptr_t hWnd, std::uint32_t uID, platform::TrayMouse mouse);
  void setTaskbarButton(bool visible);

  tw::platform::NotifyIcon& shell_;
  TrayMenuPort& menu_;
  tw::platform::NotifyIconData record_;
  QString tipText_;
  QPointer<QWidget> source_;
  QPointer<QWidget> hook_;
  QIcon hookPicture_;
  bool defaultDblClk_ = true;
  int protectedFlag_ = 0;
  bool busy_ = false;
  bool taskbarButton_ = true;
};

// The record's tip field: `tip` (Latin-1) cut to 63 characters, a NUL, then spaces.
std::array<char, 64> makeTipField(const QString& tip);

}  // namespace tw::gui
