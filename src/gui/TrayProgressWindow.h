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
  static constexpr int kPicture1WidthTwips = 3915;

  TrayProgressWindow();

  void Form_Load();  // shows the window (not modal), centred on the screen
  // Frame1.Left in twips: 0 covers the bar, Picture1's width uncovers all of it.
  // The first move shows the window.
  void setFrame1Left(float twips);
  float frame1Left() const { return frame1Left_; }
  QWidget* Picture1() const { return picture1_; }
  QFrame* Frame1() const { return frame1_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // Once loaded: shown at home, or beside the open modal dialog.
  void place();
  // Above or below `dialog`, clear of it; hidden when neither fits on its screen.
  void stepAsideOf(const QWidget& dialog);

  QWidget* picture1_ = nullptr;
  QFrame* frame1_ = nullptr;
  float frame1Left_ = 0;
  bool loaded_ = false;
  bool closed_ = false;
  QPoint home_;  // centred on the screen
};

// The bar picture (290 x 16 pixels) that TrayProgressWindow shows under its frame.
QPixmap progressBarPicture();

}  // namespace tw::gui
