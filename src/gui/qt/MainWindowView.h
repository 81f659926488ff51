/*
 * Implements window::MainView on a QWidget. MainWindow drives it through the overridden setters
 * and placement calls, and the protected Qt handlers report clicks, drags and state changes back
 * through logic_. The constructor builds every child widget, so the public pointers are set once
 * construction ends and are owned by the window as their parent.
 */
#pragma once
// The main window in Qt Widgets: the frameless window, its pictures, buttons and labels,
// and the title strip. It shows what window::MainWindow tells it and hands every click,
// drag and window-state change back to it.

#include <QIcon>
#include <QPixmap>
#include <QWidget>

#include "platform/Platform.h"
#include "window/Layout.h"
#include "window/MainWindow.h"
#include "window/ViewInterfaces.h"

class QFrame;
class QLabel;
class QPushButton;

namespace tw::gui {

class MainWindowView : public QWidget, public window::MainView {
  Q_OBJECT

 public:
  // Sizes come from window::layout, so the view and the logic share one geometry. kDesignHeightPx
  // is only the starting height, since place and showCollapsed change the size.
  static constexpr int kWidthPx = window::layout::kMainWidth,
                       kDesignHeightPx = window::layout::kMainDesignHeight,
                       kBarWidthPx = window::layout::kBarWidth;

  MainWindowView(window::MainWindow& logic, platform::Platform& platform);
  ~MainWindowView() override;

  // window::MainView
  void showPicture(window::Picture picture) override;
  void setToggleCaption(const std::string& caption) override;
  void setStatus(const std::string& text, const std::string& detail, bool clickable) override;
  void setUserLine(const std::string& text) override;
  void setCommandEnabled(window::Command command, bool enabled) override;
  // Disables the whole window and its children at once; setCommandEnabled switches single buttons.
  void setInputEnabled(bool enabled) override { setEnabled(enabled); }
  void setWarning(const std::string& text) override;
  void setLinksVisible(bool visible) override;
  void setBusyPointer(bool busy) override;
  // Moves the cover right by fraction times kBarWidthPx, rounded: 0 covers the whole bar, and 0.25
  // uncovers its left quarter.
  void setProgress(double fraction) override;
  void setCaption(const std::string& caption) override;
  window::Rect screenArea() override;
  window::Rect frame() override;
  void place(const window::Rect& frame) override;
  void moveTo(window::Point topLeft) override { move(topLeft.x, topLeft.y); }
  void showNormal() override;
  void showCollapsed() override;
  void hide() override;
  void minimize() override;
  void bringToFront() override;
  bool visible() override { return isVisible(); }
  bool onScreen() override;
  std::uintptr_t notificationHandle() override;
  // Returns the icon's cache key as the handle. The first time a key is seen, its 32 x 32 PNG is
  // registered with the notify icon. Returns 0 when the icon is null.
  std::uint64_t trayPicture(window::TrayPicture picture) override;

  // The widgets, for tests.
  QPushButton* toggleButton = nullptr;
  QPushButton* backupButton = nullptr;
  QPushButton* restoreButton = nullptr;
  QPushButton* exitButton = nullptr;
  QPushButton* trayButton = nullptr;
  QPushButton* fixedCopyButton = nullptr;   // outside the visible area
  QPushButton* onlineHelpButton = nullptr;  // outside the visible area
  QLabel* statusLabel = nullptr;
  QLabel* userLabel = nullptr;
  QLabel* statePicture = nullptr;
  QLabel* progressPicture = nullptr;
  QFrame* progressCover = nullptr;
  QFrame* barEdge = nullptr;
  QFrame* warningFrame = nullptr;
  QLabel* warningLabel = nullptr;
  QLabel* helpLink = nullptr;
  QLabel* updatesLink = nullptr;
  QWidget* titleStrip = nullptr;
  QWidget* closeSpot = nullptr;
  int shownPicture() const { return shownPicture_; }

 protected:
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildTitleStrip();
  void buildStatusLines();
  void buildButtons();
  void buildProgressBar();
  void buildLinksAndWarning();
  bool titleStripEvent(QEvent* event);

  window::MainWindow& logic_;
  platform::Platform& platform_;
  QPixmap background_;
  QPixmap pictures_[3];
  QIcon trayIcons_[2];
  // Index into pictures_, set by showPicture from the Picture value.
  int shownPicture_ = 0;
  // Whether an override cursor is pushed, so setBusyPointer pushes and restores it at most once
  // each, and the destructor can pop it.
  bool busyPointer_ = false;
};

}  // namespace tw::gui
