/*
 * Builds the Qt tray menu: a frameless black window that stays on top, holding six buttons placed
 * by window::layout::menuButton. It also builds the view that the tray-menu logic drives. A click
 * hands the button's index to choose. Losing activation and pressing Escape both report lostFocus,
 * and every report is skipped once the widget is detached. setButton keeps each button's colour
 * and rebuilds its style sheet. popUpAt moves, shows, raises and focuses the window.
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

// ---- The tray menu ----------------------------------------------------------------

TrayMenuWidget::TrayMenuWidget(window::TrayMenu& logic)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint),
      logic_(logic) {
  setAttribute(Qt::WA_QuitOnClose, false);
  setWindowTitle(QLatin1String(texts::kMenuTitle));
  setFixedSize(pixelsFromTwips(window::TrayMenu::kWidthTwips),
               pixelsFromTwips(window::TrayMenu::kHeightTwips));
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::black);
  setPalette(pal);
  setAutoFillBackground(true);
  // Six buttons, matching the size of buttons_ and colours_.
  for (int i = 0; i < 6; ++i) {
    auto* b = new QPushButton(QLatin1String(texts::kMenuCaptions[i]), this);
    b->setObjectName(QStringLiteral("menuButton%1").arg(i));
    // Neighbours overlap by a pixel.
    const window::Rect r = window::layout::menuButton(i);
    b->setGeometry(r.x, r.y, r.width, r.height);
    // Tab, Shift+Tab and the arrows move between them, Space and Enter press one.
    b->setFocusPolicy(Qt::TabFocus);
    // Auto-default lets Enter press whichever button has the focus.
    b->setAutoDefault(true);
    connect(b, &QPushButton::clicked, this, [this, i] {
      if (!detached) logic_.choose(i);
    });
    // The button is stored before setButton is called, because setButton finds it through
    // button(i).
    buttons_[static_cast<std::size_t>(i)] = b;
    // Every button starts enabled in the start colour until the logic sets it.
    setButton(i, true, window::kButtonStartBgr);
  }
}

void TrayMenuWidget::setButton(int index, bool enabled, unsigned bgr) {
  QPushButton* b = button(index);
  // The colour is kept for colour(), since the style sheet does not give it back.
  colours_[static_cast<std::size_t>(index)] = bgr;
  b->setEnabled(enabled);
  // The whole style sheet is replaced each time, with the colour turned from BGR into a name. For
  // example, 0x0000FF becomes red 255 and the name #ff0000.
  b->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: black; border: 1px "
                                  "solid #6f6f6f; padding: 0px; font-size: 11px; }"
                                  "QPushButton:disabled { color: #8c8c8c; }"
                                  "QPushButton:pressed { border: 1px inset #303030; }"
                                  "QPushButton:focus { border: 2px solid #f0a030; }")
                       .arg(fromBgr(bgr).name()));
}

bool TrayMenuWidget::event(QEvent* e) {
  // Deactivation comes when the user clicks elsewhere. The event still passes on to QWidget.
  if (e->type() == QEvent::WindowDeactivate && !detached) logic_.lostFocus();
  return QWidget::event(e);
}

void TrayMenuWidget::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Escape:  // closed, as a click elsewhere closes it
      if (!detached) logic_.lostFocus();
      return;
    case Qt::Key_Down:
      // Down and Up move the focus like Tab and Shift+Tab, wrapping through the focus chain.
      focusNextPrevChild(true);
      return;
    case Qt::Key_Up:
      focusNextPrevChild(false);
      return;
    default:
      QWidget::keyPressEvent(e);
  }
}

namespace {

class TrayMenuViewImpl : public window::TrayMenuView {
 public:
  explicit TrayMenuViewImpl(window::TrayMenu& logic) : w_(new TrayMenuWidget(logic)) {}
  ~TrayMenuViewImpl() override { dispose(w_); }
  // The area of the widget's screen, or of the primary screen if it has none.
  window::Rect screen() override { return rectOf(screenOf(*w_)->geometry()); }
  void popUpAt(window::Point topLeft) override {
    w_->move(topLeft.x, topLeft.y);
    w_->show();
    w_->raise();
    // Activation is needed so that a later click elsewhere brings WindowDeactivate, which closes
    // the menu.
    w_->activateWindow();
    w_->setFocus();  // Tab or Down goes to the first enabled button
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  }
  void setButton(int index, bool enabled, unsigned bgr) override {
    w_->setButton(index, enabled, bgr);
  }

 private:
  QPointer<TrayMenuWidget> w_;
};

}  // namespace

std::unique_ptr<window::TrayMenuView> makeQtTrayMenuView(window::TrayMenu& logic) {
  return std::make_unique<TrayMenuViewImpl>(logic);
}

}  // namespace tw::gui
