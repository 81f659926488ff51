#pragma once
// The small progress window shown while the program works from the tray: a bar picture
// uncovered from the left as a white frame inside it moves right. It stays on top of other
// windows, so while a modal dialog (a message box, a picker) is open it moves next to it,
// or hides when there is no room, and goes back to the centre when the dialog closes.

#include <QFrame>
#include <QPoint>
#include <QWidget>

namespace tw::gui {

class TrayProgressWindow : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidthTwips = 3915, kHeightTwips = 705;
  static constexpr int kProgressBarWidthTwips = 3915;

  TrayProgressWindow();

  void present();  // shows the window (not modal), centred on the screen
  // progressCover.Left in twips: 0 covers the bar, progressPicture's width uncovers all of it.
  // The first move shows the window.
  void setProgressCoverLeft(float twips);
  float progressCoverLeft() const { return progressCoverLeft_; }
  QWidget* progressPicture() const { return progressPicture_; }
  QFrame* progressCover() const { return progressCover_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // Once loaded: shown at home, or beside the open modal dialog.
  void place();
  // Above or below `dialog`, clear of it; hidden when neither fits on its screen.
  void stepAsideOf(const QWidget& dialog);

  QWidget* progressPicture_ = nullptr;
  QFrame* progressCover_ = nullptr;
  float progressCoverLeft_ = 0;
  bool loaded_ = false;
  bool closed_ = false;
  QPoint home_;  // centred on the screen
};

// The bar picture (290 x 16 pixels) that TrayProgressWindow shows under its frame.
QPixmap progressBarPicture();

}  // namespace tw::gui
