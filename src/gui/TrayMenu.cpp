/*
 * A frameless, always-on-top window of six buttons that the tray icon opens near the lower right
 * of the screen. Each button runs one action through TrayMenuCommands, then the menu closes and
 * deletes itself. It also closes when a single-shot timer ends, when it loses activation while no
 * action runs, or through TrayMenuHost::unload. TrayMenuHost creates it on the first popUp and
 * forwards calls only while it exists. Flag 0 disables Decrypt and flag 1 disables Encrypt.
 */
#include "gui/TrayMenu.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QScreen>

namespace tw::gui {

namespace {
// px truncates: 285 twips give 19 pixels and 270 give 18.
constexpr int kTwips = 15;  // twips per pixel
constexpr int px(int twips) { return twips / kTwips; }
// The order matches the cases in choose.
const char* const kCaptions[6] = {"Encrypt", "Decrypt", "Backup", "Restore", "Maximize", "Exit"};
}  // namespace

// The value carries red in its low byte and blue in its third, so 0x0000FF is pure red.
QColor colorFromBgr(unsigned bgr) {
  return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                static_cast<int>((bgr >> 16) & 0xFF));
}

TrayMenu::TrayMenu(TrayMenuCommands& commands, int closeIntervalMs)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint),
      commands_(commands) {
  setAttribute(Qt::WA_DeleteOnClose);
  // The main window may be hidden in the tray, so closing the menu must not end the application.
  setAttribute(Qt::WA_QuitOnClose, false);
  setWindowTitle(QStringLiteral("TARNWARD tray menu"));
  setFixedSize(px(kWidthTwips), px(kHeightTwips));
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::black);
  setPalette(pal);
  setAutoFillBackground(true);

  for (int i = 0; i < 6; ++i) {
    auto* b = new QPushButton(QString::fromLatin1(kCaptions[i]), this);
    b->setObjectName(QStringLiteral("buttons_%1").arg(i));
    // 1155 x 285 twips, each 270 twips below the last: neighbours overlap by a pixel.
    b->setGeometry(0, px(270 * i), px(1155), px(285));
    b->setFocusPolicy(Qt::NoFocus);
    // The start colour stays until applyRule recolours the buttons.
    setButtonColour(b, colorFromBgr(kButtonStartBgr));
    connect(b, &QPushButton::clicked, this, [this, i] { choose(i); });
    buttons_[static_cast<std::size_t>(i)] = b;
  }
  // Lies outside the visible area; holds the focus so that no button shows a focus mark.
  auto* text1 = new QLineEdit(QStringLiteral("focusSink"), this);
  text1->setGeometry(px(2040), px(90), px(1335), px(315));
  focusSink_ = text1;

  // The timer starts at construction, so an unused menu closes by itself.
  closeTimer_.setInterval(closeIntervalMs);
  closeTimer_.setSingleShot(true);
  connect(&closeTimer_, &QTimer::timeout, this, &TrayMenu::closeAfterTimeout);
  closeTimer_.start();
}

void TrayMenu::setButtonColour(QPushButton* b, const QColor& c) {
  b->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: black; border: 1px "
                                  "solid #6f6f6f; padding: 0px; font-size: 11px; }"
                                  "QPushButton:disabled { color: #8c8c8c; }"
                                  "QPushButton:pressed { border: 1px inset #303030; }")
                       .arg(c.name()));
  // The colour is also kept as a property so it can be read back from the button.
  b->setProperty("stateColour", c);
}

void TrayMenu::present() {
  show();
  // Fetches the state through the commands and then applies the stored protectedFlag.
  colourButtons();
}

void TrayMenu::popUp() {
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  const QRect s = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
  // Worked in twips and divided back, so the menu's lower right corner sits kMarginTwips inside
  // the screen's.
  const int top = (s.height() * kTwips - kHeightTwips - kMarginTwips) / kTwips;
  const int left = (s.width() * kTwips - kWidthTwips - kMarginTwips) / kTwips;
  move(s.x() + left, s.y() + top);
  show();
  raise();
  activateWindow();
  focusSink_->setFocus();
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

// Any flag other than 0 or 1 leaves all six buttons enabled.
void TrayMenu::applyRule(int f) {
  const QColor colour = colorFromBgr(f == 0 ? kUnprotectedBgr : kProtectedBgr);
  for (QPushButton* b : buttons_) {
    b->setEnabled(true);
    setButtonColour(b, colour);
  }
  if (f == 0) buttons_[1]->setEnabled(false);
  if (f == 1) buttons_[0]->setEnabled(false);
}

void TrayMenu::colourButtonsFor(int func) { applyRule(func); }

void TrayMenu::colourButtons() {
  commands_.showStateInTray();
  applyRule(protectedFlag);
}

void TrayMenu::choose(int index) {
  // One action at a time: the run it starts lets events through, and a second action
  // meanwhile would re-enter the engine halfway through a file.
  if (actionRunning_ || index < 0 || index > 5) return;
  QPointer<TrayMenu> self(this);
  actionRunning_ = true;
  commands_.mainWindowNormal();
  commands_.collapseWindow();
  // Collapsing the window can run events that close and delete the menu. The QPointer notices
  // that.
  if (!self) return;
  focusSink_->setFocus();
  // Stopped so the menu cannot close itself during a long action.
  closeTimer_.stop();
  switch (index) {
    case 0:
    case 1:
      commands_.mainWindowVisible(true);
      commands_.toggleProtectionFromTray();
      commands_.mainWindowVisible(false);
      break;
    case 2:
      commands_.mainWindowVisible(true);
      commands_.backupFromTray();
      commands_.mainWindowVisible(false);
      break;
    case 3:
      commands_.mainWindowVisible(true);
      commands_.restoreFromTray();
      break;
    case 4:
      commands_.bringBack();
      commands_.expandWindow();
      break;
    case 5:
      commands_.bringBack();
      commands_.endProgram();
      // After endProgram the menu may already be gone, so the flag is reset only through the
      // pointer.
      if (self) self->actionRunning_ = false;
      return;
  }
  commands_.refreshTrayIcon();
  commands_.closeProgressWindow();
  if (!self) return;
  actionRunning_ = false;
  close();
}

void TrayMenu::closeAfterTimeout() { close(); }

void TrayMenu::lostFocus() {
  // An action hides and shows the main window; that must not close the menu under it.
  if (actionRunning_) return;
  close();
}

void TrayMenu::closeEvent(QCloseEvent* e) {
  unloaded_ = true;
  closeTimer_.stop();
  QWidget::closeEvent(e);
}

bool TrayMenu::event(QEvent* e) {
  // Losing activation to another window is treated as losing focus.
  if (e->type() == QEvent::WindowDeactivate) lostFocus();
  return QWidget::event(e);
}

TrayMenuHost::~TrayMenuHost() {
  // A menu already closed has deleted itself, leaving the QPointer null.
  if (menu_) delete menu_.data();
}

void TrayMenuHost::popUp() {
  if (!window()) {
    menu_ = new TrayMenu(commands_, closeIntervalMs_);
    // present runs only for a new window, while every call repositions and raises it.
    menu_->present();
  }
  menu_->popUp();
}

void TrayMenuHost::setProtectedFlag(int value) {
  if (TrayMenu* m = window()) m->protectedFlag = value;
}

void TrayMenuHost::colourButtonsFor(int func) {
  if (TrayMenu* m = window()) m->colourButtonsFor(func);
}

void TrayMenuHost::unload() {
  if (TrayMenu* m = window()) m->close();
}

}  // namespace tw::gui
