#pragma once
// The main window's tray side: the tray object, the tray menu and progress window it
// opens, and the desktop services it uses. Tests include this to reach them.

#include <QObject>
#include <QPointer>
#include <memory>

#include "mainwindow/Form1.h"
#include "platform/NotifyIcon.h"
#include "platform/Opener.h"
#include "platform/Settings.h"
#include <string>
#include "tray/Form4.h"
#include "tray/clsSysTray.h"
#include "tray/traymenu.h"

class QPushButton;

namespace tw::mainwindow {

struct Form1::TrayParts : tw::tray::TrayMenuCommands {
  explicit TrayParts(Form1& window);
  ~TrayParts() override;

  Form1& w;
  std::unique_ptr<tw::platform::NotifyIcon> ownNotifyIcon;  // when the platform has none
  std::unique_ptr<tw::platform::Opener> ownOpener;
  tw::platform::NotifyIcon* notifyIcon = nullptr;
  tw::platform::Opener* opener = nullptr;
  std::string webHost;  // the product's web site (setting "webHost")
  tw::tray::TrayMenuHost menu{*this};
  std::unique_ptr<tw::tray::clsSysTray> tray;
  QPointer<tw::tray::Form4> form4;
  QPushButton* Command11 = nullptr;  // "Online HELP", below the visible area
  std::unique_ptr<QObject> dragFilter;

  void Command11_Click();

  // TrayMenuCommands
  void mainWindowNormal() override;
  void mainWindowVisible(bool visible) override;
  void traystatshid() override { w.traystatshid(); }
  void traystatshow() override { w.traystatshow(); }
  void rfrsh() override { w.rfrsh(); }
  void endprog() override { w.endprog(); }
  void trayencfile() override { w.trayencfile(); }
  void backuptray() override { w.backuptray(); }
  void restoretray() override { w.restoretray(); }
  void newicon() override { w.newicon(); }
  void closeForm4() override;
  void traymode() override { w.traymode(); }
};

// The status line's text when minimizing finds no notification area.
inline constexpr const char* kNoTrayMessage =
    "No system tray is available - TARNWARD stays on the task bar";

}  // namespace tw::mainwindow
