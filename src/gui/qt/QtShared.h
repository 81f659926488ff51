#pragma once
// What the Qt views of the windows share: text and colour conversions, the screen, and the
// deferred deletion of a closed view's widget.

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

#include "gui/qt/Views.h"
#include "window/Geometry.h"

namespace tw::gui {

inline QString q(const std::string& s) { return QString::fromStdString(s); }

inline QColor fromBgr(unsigned bgr) {
  return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                static_cast<int>((bgr >> 16) & 0xFF));
}

inline window::Rect rectOf(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }

inline const QScreen* screenOf(const QWidget& w) {
  return w.screen() ? w.screen() : QGuiApplication::primaryScreen();
}

// Deletes a view's widget once control is back in the event loop: a view is closed from
// inside its own widget's handlers (a button's click, the loss of the focus).
template <typename W>
inline void dispose(QPointer<W>& widget) {
  if (!widget) return;
  widget->detached = true;
  widget->hide();
  widget->deleteLater();
}

// The open window of type W that no view has let go, if any.
template <typename W>
W* openOne() {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* w = qobject_cast<W*>(top); w && !w->detached && w->isVisible()) return w;
  return nullptr;
}

// The views, one file each; the toolkit makes them.
std::unique_ptr<window::TrayMenuView> makeQtTrayMenuView(window::TrayMenu& logic);
std::unique_ptr<window::ProgressView> makeQtProgressView(window::ProgressWindow& logic);
std::unique_ptr<window::RestoreView> makeQtRestoreView(window::RestoreDialog& logic,
                                                       platform::Platform& p);

}  // namespace tw::gui
