#pragma once
// The windows that open on demand, in Qt Widgets: the tray menu, the progress window and
// the restore dialog, and the toolkit that makes them and the timers. Each hands its
// user's actions to its window/ logic; closing one is destroying its view.

#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <array>

#include "platform/Platform.h"
#include "window/Layout.h"
#include "window/ProgressWindow.h"
#include "window/RestoreDialog.h"
#include "window/TrayMenu.h"
#include "window/ViewInterfaces.h"

class QComboBox;
class QFrame;
class QLabel;
class QListWidget;
class QPushButton;

namespace tw::gui {

class QtTimer : public window::Timer {
 public:
  explicit QtTimer(std::function<void()> tick);
  void start(int intervalMs) override { timer_.start(intervalMs); }
  void stop() override { timer_.stop(); }
  bool active() const override { return timer_.isActive(); }
  int interval() const override { return timer_.interval(); }

 private:
  QTimer timer_;
};

class TrayMenuWidget : public QWidget {
  Q_OBJECT

 public:
  explicit TrayMenuWidget(window::TrayMenu& logic);
  QPushButton* button(int index) const { return buttons_[static_cast<std::size_t>(index)]; }
  unsigned colour(int index) const { return colours_[static_cast<std::size_t>(index)]; }
  void setButton(int index, bool enabled, unsigned bgr);
  bool detached = false;  // its view is gone: it only waits to be deleted

 protected:
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  window::TrayMenu& logic_;
  std::array<QPushButton*, 6> buttons_{};
  std::array<unsigned, 6> colours_{};
};

class ProgressWidget : public QWidget {
  Q_OBJECT

 public:
  ProgressWidget();
  static constexpr int kBarWidthPx = window::layout::kProgressBarWidth;
  QFrame* progressCover = nullptr;
  double fraction = 0;
};

class RestoreDialogWidget : public QDialog {
  Q_OBJECT

 public:
  RestoreDialogWidget(window::RestoreDialog& logic, platform::Platform& platform);
  QLabel* picture = nullptr;
  QPushButton* cancelButton = nullptr;
  QPushButton* okButton = nullptr;
  QListWidget* fileList = nullptr;
  QListWidget* folderList = nullptr;
  QComboBox* driveList = nullptr;
  QLabel* fileDateLabel = nullptr;
  bool detached = false;
  bool syncingDrive = false;

 public slots:
  void reject() override;  // Escape and the frame's close button act as Cancel

 private:
  window::RestoreDialog& logic_;
};

class QtToolkit : public window::Toolkit {
 public:
  explicit QtToolkit(platform::Platform& platform) : p_(platform) {}
  std::unique_ptr<window::MainView> makeMainView(window::MainWindow& window) override;
  std::unique_ptr<window::Timer> makeTimer(std::function<void()> tick) override;
  std::unique_ptr<window::TrayMenuView> makeTrayMenuView(window::TrayMenu& menu) override;
  std::unique_ptr<window::ProgressView> makeProgressView(window::ProgressWindow& window) override;
  std::unique_ptr<window::RestoreView> makeRestoreView(window::RestoreDialog& dialog) override;

 private:
  platform::Platform& p_;
};

// The open windows, for tests: nullptr when none is open.
TrayMenuWidget* openTrayMenu();
ProgressWidget* openProgressWindow();
RestoreDialogWidget* openRestoreDialog();

}  // namespace tw::gui
