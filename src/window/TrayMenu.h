#pragma once
// The tray popup's behaviour: where it opens, which buttons the state allows and in which
// colour, what each button does, and when it closes (after a choice, ten seconds after it
// opened, when it loses the focus).

#include <array>
#include <memory>

#include "window/ViewInterfaces.h"

namespace tw::window {

// The main window's routines that the menu's buttons call.
class TrayMenuCommands {
 public:
  virtual ~TrayMenuCommands() = default;
  virtual void collapseWindow() = 0;  // window normal, visible at zero size
  virtual void mainWindowVisible(bool visible) = 0;
  virtual void bringBack() = 0;     // closes the menu, window shown, icon removed
  virtual void expandWindow() = 0;  // the start-up geometry again
  virtual void endProgram() = 0;
  virtual void toggleProtectionFromTray() = 0;
  virtual void backupFromTray() = 0;
  virtual void restoreFromTray() = 0;
  virtual void closeProgressWindow() = 0;
};

// Colours in 0x00BBGGRR form.
inline constexpr unsigned kUnprotectedBgr = 0x00D5C7FE;  // pink
inline constexpr unsigned kProtectedBgr = 0x00D2F2CC;    // green
inline constexpr unsigned kButtonStartBgr = 0x00EADBDE;

// What the menu shows: the protected flag (0 UNSAFE, 1 SAFE) and whether there is an
// address-book folder to work on.
struct MenuState {
  int protectedFlag = 0;
  bool haveFolder = true;
  bool haveBooks = true;  // false: the folder holds none, only Restore has work
  friend bool operator==(const MenuState&, const MenuState&) = default;
};

struct ButtonLook {
  bool enabled = true;
  unsigned bgr = kButtonStartBgr;
};

// The button rule: every button coloured by the flag (pink for 0, green otherwise) and
// enabled, except the run that does not fit the state (Decrypt for 0, Encrypt for 1); with
// no folder only Maximize and Exit.
std::array<ButtonLook, 6> menuButtons(const MenuState& state);

class TrayMenu {
 public:
  static constexpr int kWidthTwips = 1140, kHeightTwips = 1620, kMarginTwips = 600;
  static constexpr int kCloseIntervalMs = 10000;
  enum Button { Encrypt, Decrypt, Backup, Restore, Maximize, Exit };

  TrayMenu(Toolkit& toolkit, TrayMenuCommands& commands, int closeIntervalMs = kCloseIntervalMs);
  ~TrayMenu();

  // Opens the menu (or places the open one again) with `state`.
  void popUp(const MenuState& state);
  void close();
  bool isOpen() const { return view_ != nullptr; }

  // The view's events.
  void choose(int index);
  void lostFocus();

  bool actionRunning() const { return actionRunning_; }
  const MenuState& state() const { return state_; }
  const Timer* closeTimer() const { return closeTimer_.get(); }
  // Where the menu opens on `screen`: its lower right corner 600 twips from the screen's.
  static Point placeOn(const Rect& screen);

 private:
  Toolkit& toolkit_;
  TrayMenuCommands& commands_;
  int closeIntervalMs_;
  std::unique_ptr<TrayMenuView> view_;
  std::unique_ptr<Timer> closeTimer_;
  MenuState state_;
  bool actionRunning_ = false;
};

}  // namespace tw::window
