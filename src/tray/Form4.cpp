#include "tray/Form4.h"

#include <QApplication>
#include <QCloseEvent>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

namespace tw::tray {

namespace {
constexpr int kTwips = 15;
int px(double twips) { return static_cast<int>(twips / kTwips + 0.5); }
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

Form4::Form4() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint) {
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_QuitOnClose, false);
  setWindowTitle(QStringLiteral("Form4"));
  setFixedSize(px(kWidthTwips), px(kHeightTwips));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);

  auto* title = new QLabel(QStringLiteral("TARNWARD - Working - please wait ...."), this);
  title->setGeometry(0, 0, width(), px(450));
  title->setAlignment(Qt::AlignCenter);

  auto* picture = new QLabel(this);
  picture->setObjectName(QStringLiteral("Picture1"));
  picture->setGeometry(0, px(450), px(kPicture1WidthTwips), px(255));
  picture->setPixmap(progressBarPicture());
  picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  picture1_ = picture;

  frame1_ = new QFrame(picture);
  frame1_->setObjectName(QStringLiteral("Frame1"));
  frame1_->setGeometry(0, 0, px(3855), px(585));
  frame1_->setAutoFillBackground(true);
  frame1_->setPalette(pal);

  // Outside the visible area; keeps the focus away from everything else.
  auto* text1 = new QLineEdit(this);
  text1->setGeometry(width() + 10, 0, 10, 10);

  // Every modal dialog of the application passes through here when it shows or hides.
  qApp->installEventFilter(this);
}

void Form4::Form_Load() {
  loaded_ = true;
  if (const QScreen* s = QGuiApplication::primaryScreen()) {
    const QRect g = s->geometry();
    move(g.x() + (g.width() - width()) / 2, g.y() + (g.height() - height()) / 2);
  }
  showUnlessCovered();
}

void Form4::showUnlessCovered() {
  if (loaded_ && !closed_ && !QApplication::activeModalWidget()) show();
}

bool Form4::eventFilter(QObject* watched, QEvent* event) {
  const auto type = event->type();
  if ((type == QEvent::Show || type == QEvent::Hide) && watched != this && watched->isWidgetType()) {
    auto* w = static_cast<QWidget*>(watched);
    if (w->isWindow() && w->isModal()) {
      // Staying on top, this window would hide the dialog's buttons. The dialog counts as
      // modal only once it is on the screen, and as gone only after its hide is complete:
      // hide at once, come back on the next turn of the event loop.
      if (type == QEvent::Show) hide();
      else QTimer::singleShot(0, this, [this] { showUnlessCovered(); });
    }
  }
  return QWidget::eventFilter(watched, event);
}

void Form4::closeEvent(QCloseEvent* event) {
  closed_ = true;
  QWidget::closeEvent(event);
}

void Form4::setFrame1Left(float twips) {
  if (!loaded_) Form_Load();
  frame1Left_ = twips;
  frame1_->move(px(twips), 0);
}

}  // namespace tw::tray
