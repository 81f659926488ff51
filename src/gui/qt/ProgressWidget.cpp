/*
 * Builds the frameless, always-on-top progress window and the view that the progress logic drives
 * through it. The window shows a title line above a painted bar picture. A white frame lies over
 * that picture, and setProgress slides the frame to the right by the done fraction of the bar's
 * width, so the bar seems to fill from the left. A ModalWatch filter on the whole application
 * tells the logic where the other modal window is whenever one shows, moves, resizes or hides, so
 * the logic can place the progress window beside it. makeQtProgressView reports a dialog that is
 * already up before the view exists, because the filter only sees events that come later.
 */
#include "gui/qt/QtShared.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QEvent>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QListWidget>
#include <QLocale>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include "gui/qt/MainWindowView.h"
#include "window/Layout.h"
#include "window/Texts.h"

namespace tw::gui {

namespace texts = window::texts;
using window::pixelsFromTwips;

namespace {

// The bar picture (290 x 16 pixels) under the progress window's cover.
QPixmap progressBarPicture() {
  // A white picture 290 by 16 pixels, with a row of gradient blocks and a grey frame drawn into
  // it.
  QPixmap bar(290, 16);
  bar.fill(Qt::white);
  QPainter p(&bar);
  QLinearGradient g(0, 0, 0, 16);
  g.setColorAt(0.0, QColor(0x9c, 0xc8, 0xf5));
  g.setColorAt(0.5, QColor(0x1f, 0x6f, 0xd1));
  g.setColorAt(1.0, QColor(0x0c, 0x3f, 0x8c));
  // Blocks 8 pixels wide start every 9 pixels from x 1, at 1, 10 and so on up to 280. That makes
  // 32 blocks, and the last one ends at x 288, inside the frame's right edge at 289.
  for (int x = 1; x < 289; x += 9) p.fillRect(x, 2, 8, 12, g);  // blocks with a gap
  p.setPen(QColor(0x80, 0x80, 0x80));
  // With the default one-pixel pen, this rectangle covers pixels 0 to 289 and 0 to 15, which is
  // the outermost ring of the picture.
  p.drawRect(0, 0, 289, 15);
  return bar;
}

}  // namespace

// ---- The progress window ------------------------------------------------------------

ProgressWidget::ProgressWidget()
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint) {
  // Closing or hiding this tool window does not count towards Qt quitting when the last window
  // closes.
  setAttribute(Qt::WA_QuitOnClose, false);
  setWindowTitle(QLatin1String(texts::kProgressTitle));
  setFixedSize(window::layout::progressWindow().width, window::layout::progressWindow().height);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  auto* title = new QLabel(q(texts::progressLine()), this);
  title->setGeometry(0, 0, width(), window::layout::progressBarTop());
  title->setAlignment(Qt::AlignCenter);
  auto* picture = new QLabel(this);
  picture->setObjectName(QStringLiteral("progressPicture"));
  // The picture label sits right under the title line and is exactly kBarWidthPx wide. The cover
  // slides within this width.
  picture->setGeometry(0, window::layout::progressBarTop(), kBarWidthPx, pixelsFromTwips(255));
  picture->setPixmap(progressBarPicture());
  picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The cover is a child of the picture, so its x is measured from the bar's left edge and any
  // part of it moved past the label is clipped.
  progressCover = new QFrame(picture);
  progressCover->setObjectName(QStringLiteral("progressCover"));
  // As wide as the bar, so that no sliver of it shows while it is covered.
  progressCover->setGeometry(0, 0, kBarWidthPx + 4, pixelsFromTwips(585));
  // It is filled with the same white palette, so wherever it lies the bar is hidden. At x 0 the
  // whole bar is hidden, and at x n the bar's first n pixels show.
  progressCover->setAutoFillBackground(true);
  progressCover->setPalette(pal);
}

namespace {

// Tells the logic where the program's modal dialogs are: every one passes through here when
// it shows, moves or hides.
class ModalWatch : public QObject {
 public:
  // The filter is installed on the application, so it sees the events of every object, not only
  // the dialogs.
  explicit ModalWatch(window::ProgressWindow& logic) : logic_(logic) {
    qApp->installEventFilter(this);
  }
  // Sends the dialog's outer frame, title bar included, and the usable area of its screen. If the
  // dialog has no screen, the primary screen is used.
  static void report(window::ProgressWindow& logic, const QWidget& dialog) {
    logic.dialogAt(rectOf(dialog.frameGeometry()), rectOf(screenOf(dialog)->availableGeometry()));
  }

 protected:
  // Always returns false, so every event still reaches its widget. The filter only watches.
  bool eventFilter(QObject* watched, QEvent* event) override {
    const auto type = event->type();
    if ((type != QEvent::Show && type != QEvent::Hide && type != QEvent::Move &&
         type != QEvent::Resize) ||
        !watched->isWidgetType())
      return false;
    auto* w = static_cast<QWidget*>(watched);
    // Child widgets, windows that are not modal, and the progress window itself are all ignored.
    if (!w->isWindow() || !w->isModal() || qobject_cast<ProgressWidget*>(w)) return false;
    // A dialog counts as gone only once its hide is complete: the next turn of the loop.
    if (type == QEvent::Hide)
      QTimer::singleShot(0, this, [this] {
        // If another modal dialog is still up once this one is gone, the logic follows that dialog
        // instead of being told that no dialog remains.
        if (QWidget* other = QApplication::activeModalWidget(); other && other->isVisible())
          report(logic_, *other);
        else
          logic_.dialogGone();
      });
    else if (type == QEvent::Show || w->isVisible())
      report(logic_, *w);
    return false;
  }

 private:
  // The logic must outlive this watch, which holds only a reference to it.
  window::ProgressWindow& logic_;
};

// Owns the progress widget through a QPointer, so a widget that Qt has already deleted is seen as
// null.
class ProgressViewImpl : public window::ProgressView {
 public:
  explicit ProgressViewImpl(window::ProgressWindow& logic)
      : w_(new ProgressWidget), watch_(logic) {}
  ~ProgressViewImpl() override {
    // If the widget is already gone there is nothing to hide. Otherwise deleteLater defers the
    // deletion to the event loop.
    if (!w_) return;
    w_->hide();
    w_->deleteLater();
  }
  window::Size size() override { return {w_->width(), w_->height()}; }
  void setProgress(double fraction) override {
    // The cover moves to lround(kBarWidthPx × fraction). For a bar 290 pixels wide, 0.5 puts it at
    // x 145 and shows the left 145 pixels.
    w_->fraction = fraction;
    w_->progressCover->move(static_cast<int>(std::lround(ProgressWidget::kBarWidthPx * fraction)),
                            0);
  }
  void showAt(window::Point topLeft) override {
    // The window is moved before it is shown, so it never appears at its old place first.
    w_->move(topLeft.x, topLeft.y);
    w_->show();
  }
  void hide() override { w_->hide(); }

 private:
  QPointer<ProgressWidget> w_;
  ModalWatch watch_;
};

}  // namespace

std::unique_ptr<window::ProgressView> makeQtProgressView(window::ProgressWindow& logic) {
  // A modal dialog may be up already: the window opens beside it.
  if (QWidget* dialog = QApplication::activeModalWidget(); dialog && dialog->isVisible())
    ModalWatch::report(logic, *dialog);
  // The view, and with it the filter, is made only after the report above, so that first report
  // can only come from here.
  return std::make_unique<ProgressViewImpl>(logic);
}

}  // namespace tw::gui
