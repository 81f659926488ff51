#include "gui/TrayProgressWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace tw::gui {

namespace {
constexpr int kTwips = 15;
int px(double twips) { return static_cast<int>(std::lround(twips / kTwips)); }
}  // namespace

QPixmap progressBarPicture() {
  QPixmap bar(290, 16);
  bar.fill(Qt::white);
  QPainter p(&bar);
  QLinearGradient g(0, 0, 0, 16);
  g.setColorAt(0.0, QColor(0x9c, 0xc8, 0xf5));
  g.setColorAt(0.5, QColor(0x1f, 0x6f, 0xd1));
  g.setColorAt(1.0, QColor(0x0c, 0x3f, 0x8c));
  // Blocks with a one-pixel gap, as a classic bar shows them.
  for (int x = 1; x < 289; x += 9) p.fillRect(x, 2, 8, 12, g);
  p.setPen(QColor(0x80, 0x80, 0x80));
  p.drawRect(0, 0, 289, 15);
  return bar;
}

TrayProgressWindow::TrayProgressWindow()
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint) {
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_QuitOnClose, false);
  setWindowTitle(QStringLiteral("TARNWARD progress"));
  setFixedSize(px(kWidthTwips), px(kHeightTwips));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);

  auto* title = new QLabel(QStringLiteral("TARNWARD - Working - please wait ...."), this);
  title->setGeometry(0, 0, width(), px(450));
  title->setAlignment(Qt::AlignCenter);

  auto* picture = new QLabel(this);
  picture->setObjectName(QStringLiteral("progressPicture"));
  picture->setGeometry(0, px(450), px(kProgressBarWidthTwips), px(255));
  picture->setPixmap(progressBarPicture());
  picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  progressPicture_ = picture;

  progressCover_ = new QFrame(picture);
  progressCover_->setObjectName(QStringLiteral("progressCover"));
  progressCover_->setGeometry(0, 0, px(3855), px(585));
  progressCover_->setAutoFillBackground(true);
  progressCover_->setPalette(pal);

  // Outside the visible area; keeps the focus away from everything else.
  auto* text1 = new QLineEdit(this);
  text1->setGeometry(width() + 10, 0, 10, 10);

  // Every modal dialog of the application passes through here when it shows or hides.
  qApp->installEventFilter(this);
}

void TrayProgressWindow::present() {
  loaded_ = true;
  if (const QScreen* s = QGuiApplication::primaryScreen()) {
    const QRect g = s->geometry();
    home_ = QPoint(g.x() + (g.width() - width()) / 2, g.y() + (g.height() - height()) / 2);
  }
  place();
}

void TrayProgressWindow::place() {
  if (!loaded_ || closed_) return;
  QWidget* dialog = QApplication::activeModalWidget();
  if (dialog && dialog != this && dialog->isVisible()) {
    stepAsideOf(*dialog);
  } else {
    move(home_);
    show();
  }
}

void TrayProgressWindow::stepAsideOf(const QWidget& dialog) {
  if (!loaded_ || closed_) return;
  const QScreen* screen = dialog.screen();
  if (!screen) {
    hide();
    return;
  }
  const QRect area = screen->availableGeometry();
  // Room for the frame that a window manager may still put around the dialog.
  const QRect keepClear = dialog.frameGeometry().adjusted(-8, -32, 8, 8);
  const int x = std::clamp(keepClear.center().x() - width() / 2, area.left(),
                           std::max(area.left(), area.right() + 1 - width()));
  for (const int y : {keepClear.top() - height(), keepClear.bottom() + 1}) {
    const QRect spot(QPoint(x, y), size());
    if (area.contains(spot)) {
      move(spot.topLeft());
      show();
      return;
    }
  }
  hide();  // no room beside it: out of the way altogether
}

bool TrayProgressWindow::eventFilter(QObject* watched, QEvent* event) {
  const auto type = event->type();
  if (type != QEvent::Show && type != QEvent::Hide && type != QEvent::Move &&
      type != QEvent::Resize)
    return QWidget::eventFilter(watched, event);
  if (watched == this || !watched->isWidgetType()) return QWidget::eventFilter(watched, event);
  auto* w = static_cast<QWidget*>(watched);
  if (!w->isWindow() || !w->isModal()) return QWidget::eventFilter(watched, event);
  // Staying on top, this window would cover the dialog's buttons. A dialog counts as the
  // modal one only once it is on the screen and as gone only after its hide is complete:
  // step aside of it at once, go home on the next turn of the event loop.
  if (type == QEvent::Hide)
    QTimer::singleShot(0, this, [this] { place(); });
  else if (type == QEvent::Show || w->isVisible())
    stepAsideOf(*w);
  return QWidget::eventFilter(watched, event);
}

void TrayProgressWindow::closeEvent(QCloseEvent* event) {
  closed_ = true;
  QWidget::closeEvent(event);
}

void TrayProgressWindow::setProgressCoverLeft(float twips) {
  if (!loaded_) present();
  progressCoverLeft_ = twips;
  progressCover_->move(px(twips), 0);
}

}  // namespace tw::gui
