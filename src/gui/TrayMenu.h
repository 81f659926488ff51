#pragma once
// The tray popup: a borderless column of six buttons near the screen's lower right
// corner, coloured and enabled by the protected state; each hands its work to the main
// window. It closes itself after a choice, ten seconds after it opened, and when it
// loses the focus.

#include <QColor>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <array>

#include "gui/TrayIcon.h"

class QPushButton;

namespace tw::gui {

// The main window's routines that the menu calls.
class TrayMenuCommands {
 public:
  virtual ~TrayMenuCommands() = default;
  virtual void mainWindowNormal() = 0;  // window state normal
  virtual void mainWindowVisible(bool) = 0;
  virtual void collapseWindow() = 0;
  virtual void expandWindow() = 0;
  virtual void bringBack() = 0;
  virtual void endProgram() = 0;
  virtual void toggleProtectionFromTray() = 0;
  virtual void backupFromTray() = 0;
  virtual void restoreFromTray() = 0;
  virtual void refreshTrayIcon() = 0;
  virtual void closeProgressWindow() = 0;
  virtual void
  showStateInTray() = 0;  // refreshes the tray state; sets the open menu's protectedFlag
};

// Colours in 0x00BBGGRR form, as the window's design gives them.
QColor colorFromBgr(unsigned bgr);
constexpr unsigned kUnprotectedBgr = 0x00D5C7FE;  // protectedFlag's background
constexpr unsigned kProtectedBgr = 0x00D2F2CC;    // Check2's background
constexpr unsigned kButtonStartBgr = 0x00EADBDE;

class TrayMenu : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kCloseIntervalMs = 10000;
  static constexpr int kWidthTwips = 1140, kHeightTwips = 1620, kMarginTwips = 600;

  explicit TrayMenu(TrayMenuCommands& commands, int closeIntervalMs = kCloseIntervalMs);

  void present();  // shows the window, then colourButtons
  void popUp();
  void colourButtonsFor(int func);
  void colourButtons();
  void choose(int index);
  void closeAfterTimeout();
  void lostFocus();

  int protectedFlag = 0;  // the protected flag
  QPushButton* button(int index) const { return buttons_[static_cast<std::size_t>(index)]; }
  QWidget* focusSink() const { return focusSink_; }
  const QTimer& watchTimer() const { return closeTimer_; }
  bool actionRunning() const { return actionRunning_; }
  bool unloaded() const { return unloaded_; }

 protected:
  bool event(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void applyRule(int f);
  void setButtonColour(QPushButton* b, const QColor& c);

  TrayMenuCommands& commands_;
  std::array<QPushButton*, 6> buttons_{};
  QWidget* focusSink_ = nullptr;
  QTimer closeTimer_;
  bool actionRunning_ = false;
  bool unloaded_ = false;
};

// Loads the menu on demand and forgets it when it closes, so that the next press on the
// tray icon loads a fresh window.
class TrayMenuHost : public TrayMenuPort {
 public:
  explicit TrayMenuHost(TrayMenuCommands& commands) : commands_(commands) {}
  ~TrayMenuHost() override;

  void popUp() override;
  void setProtectedFlag(int value) override;
  void colourButtonsFor(int func) override;
  void unload() override;

  // The open menu, nullptr when none is loaded.
  TrayMenu* window() const { return menu_ && !menu_->unloaded() ? menu_.data() : nullptr; }
  void setCloseIntervalMs(int ms) { closeIntervalMs_ = ms; }

 private:
  TrayMenuCommands& commands_;
  QPointer<TrayMenu> menu_;
  int closeIntervalMs_ = TrayMenu::kCloseIntervalMs;
};

}  // namespace tw::gui
