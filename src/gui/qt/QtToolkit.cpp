/*
 * Puts the Qt toolkit's factory methods into effect, each handing the work to the maker of one
 * window's view and passing on the platform where the view needs it. Also wires QtTimer to its
 * tick and gives tests lookups for whichever window is open.
 */
#include "gui/qt/QtShared.h"

#include <QApplication>

#include "gui/qt/MainWindowView.h"

namespace tw::gui {

QtTimer::QtTimer(std::function<void()> tick) {
  // The lambda owns the moved tick function, and the connection lasts as long as timer_. Each
  // timeout calls tick once.
  QObject::connect(&timer_, &QTimer::timeout, [tick = std::move(tick)] { tick(); });
}

// ---- The toolkit ----------------------------------------------------------------------

std::unique_ptr<window::MainView> QtToolkit::makeMainView(window::MainWindow& window) {
  return std::make_unique<MainWindowView>(window, p_);
}

std::unique_ptr<window::Timer> QtToolkit::makeTimer(std::function<void()> tick) {
  return std::make_unique<QtTimer>(std::move(tick));
}

std::unique_ptr<window::TrayMenuView> QtToolkit::makeTrayMenuView(window::TrayMenu& menu) {
  return makeQtTrayMenuView(menu);
}

std::unique_ptr<window::ProgressView> QtToolkit::makeProgressView(window::ProgressWindow& window) {
  return makeQtProgressView(window);
}

std::unique_ptr<window::RestoreView> QtToolkit::makeRestoreView(window::RestoreDialog& dialog) {
  return makeQtRestoreView(dialog, p_);
}

TrayMenuWidget* openTrayMenu() { return openOne<TrayMenuWidget>(); }

ProgressWidget* openProgressWindow() {
  // ProgressWidget has no detached flag, so this lookup goes by visibility alone. A progress
  // window that its view has hidden and is waiting to delete is not returned.
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* w = qobject_cast<ProgressWidget*>(top); w && w->isVisible()) return w;
  return nullptr;
}

RestoreDialogWidget* openRestoreDialog() { return openOne<RestoreDialogWidget>(); }

}  // namespace tw::gui
