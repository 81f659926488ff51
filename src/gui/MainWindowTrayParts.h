#pragma once
// The main window's tray side: the tray object, the tray menu and progress window it
// opens, and the desktop services it uses. Tests include this to reach them.

#include <QObject>
#include <QPointer>
#include <memory>

#include <string>
#include "gui/MainWindow.h"
#include "gui/TrayIcon.h"
#include "gui/TrayMenu.h"
#include "gui/TrayProgressWindow.h"
#include "platform/NotifyIcon.h"
#include "platform/Opener.h"
#include "platform/Settings.h"

class QPushButton;

namespace tw::gui {

struct MainWindow::TrayParts : tw::gui::TrayMenuCommands {
  explicit TrayParts(MainWindow& window);
  ~TrayParts() override;

  MainWindow& w;
  std::unique_ptr<tw::platform::NotifyIcon> ownNotifyIcon;  // when the platform has none
  std::unique_ptr<tw::platform::Opener> ownOpener;
  tw::platform::NotifyIcon* notifyIcon = nullptr;
  tw::platform::Opener* opener = nullptr;
  std::string webHost;  // the product's web site (setting "webHost")
  tw::gui::TrayMenuHost menu{*this};
  std::unique_ptr<tw::gui::TrayIcon> tray;
  QPointer<tw::gui::TrayProgressWindow> progressWindow;
  QPushButton* onlineHelpButton = nullptr;  // "Online HELP", below the visible area
  std::unique_ptr<QObject> dragFilter;

  void openOnlineHelp();

  // TrayMenuCommands
  void mainWindowNormal() override;
  void mainWindowVisible(bool visible) override;
  void collapseWindow() override { w.collapseWindow(); }
  void expandWindow() override { w.expandWindow(); }
  void bringBack() override { w.bringBack(); }
  void endProgram() override { w.endProgram(); }
  void toggleProtectionFromTray() override { w.toggleProtectionFromTray(); }
  void backupFromTray() override { w.backupFromTray(); }
  void restoreFromTray() override { w.restoreFromTray(); }
  void refreshTrayIcon() override { w.refreshTrayIcon(); }
  void closeProgressWindow() override;
  void showStateInTray() override { w.showStateInTray(); }
};

// The status line's text when minimizing finds no notification area.
inline constexpr const char* kNoTrayMessage =
    "No system tray is available - TARNWARD stays on the task bar";

}  // namespace tw::gui
