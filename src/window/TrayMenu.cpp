#include "window/TrayMenu.h"

namespace tw::window {

std::array<ButtonLook, 6> menuButtons(const MenuState& state) {
  std::array<ButtonLook, 6> b;
  const unsigned colour = state.protectedFlag == 0 ? kUnprotectedBgr : kProtectedBgr;
  for (auto& look : b) look = {true, colour};
  if (state.protectedFlag == 0) b[TrayMenu::Decrypt].enabled = false;
  if (state.protectedFlag == 1) b[TrayMenu::Encrypt].enabled = false;
  if (!state.haveFolder)
    for (int i : {TrayMenu::Encrypt, TrayMenu::Decrypt, TrayMenu::Backup, TrayMenu::Restore})
      b[static_cast<std::size_t>(i)].enabled = false;
  if (!state.haveBooks)
    for (int i : {TrayMenu::Encrypt, TrayMenu::Decrypt, TrayMenu::Backup})
      b[static_cast<std::size_t>(i)].enabled = false;
  return b;
}

TrayMenu::TrayMenu(Toolkit& toolkit, TrayMenuCommands& commands, int closeIntervalMs)
    : toolkit_(toolkit), commands_(commands), closeIntervalMs_(closeIntervalMs) {}

TrayMenu::~TrayMenu() = default;

Point TrayMenu::placeOn(const Rect& s) {
  // In twips, the unit its places are kept in, then back to pixels from the screen's corner.
  const int top = (s.height * kTwipsPerPixel - kHeightTwips - kMarginTwips) / kTwipsPerPixel;
  const int left = (s.width * kTwipsPerPixel - kWidthTwips - kMarginTwips) / kTwipsPerPixel;
  return {s.x + left, s.y + top};
}

void TrayMenu::popUp(const MenuState& state) {
  if (!view_) {
    view_ = toolkit_.makeTrayMenuView(*this);
    closeTimer_ = toolkit_.makeTimer([this] { close(); });
    closeTimer_->start(closeIntervalMs_);
  }
  state_ = state;
  view_->popUpAt(placeOn(view_->screen()));
  const auto looks = menuButtons(state_);
  for (int i = 0; i < 6; ++i)
    view_->setButton(i, looks[static_cast<std::size_t>(i)].enabled,
                     looks[static_cast<std::size_t>(i)].bgr);
}

void TrayMenu::close() {
  if (closeTimer_) closeTimer_->stop();
  closeTimer_.reset();
  view_.reset();
}

void TrayMenu::choose(int index) {
  // One action at a time: the run it starts lets events through, and a second action
  // meanwhile would re-enter the engine halfway through a file.
  if (actionRunning_ || !view_ || index < 0 || index > 5) return;
  if (!menuButtons(state_)[static_cast<std::size_t>(index)].enabled) return;
  actionRunning_ = true;
  commands_.collapseWindow();
  if (closeTimer_) closeTimer_->stop();
  switch (index) {
    case Encrypt:
    case Decrypt:
      commands_.mainWindowVisible(true);
      commands_.toggleProtectionFromTray();
      commands_.mainWindowVisible(false);
      break;
    case Backup:
      commands_.mainWindowVisible(true);
      commands_.backupFromTray();
      commands_.mainWindowVisible(false);
      break;
    case Restore:
      commands_.mainWindowVisible(true);
      commands_.restoreFromTray();
      break;
    case Maximize:
      commands_.bringBack();
      commands_.expandWindow();
      break;
    case Exit:
      commands_.bringBack();
      actionRunning_ = false;
      commands_.endProgram();
      return;
    default:
      break;
  }
  commands_.closeProgressWindow();
  actionRunning_ = false;
  close();
}

void TrayMenu::lostFocus() {
  // An action hides and shows the main window; that must not close the menu under it.
  if (!actionRunning_) close();
}

}  // namespace tw::window
