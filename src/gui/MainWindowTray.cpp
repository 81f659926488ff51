// Tray, frame and help members of the main window.
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <cmath>

#include "gui/HelpLinks.h"
#include "gui/MainWindowTrayParts.h"
#include "platform/qt/QtNotifyIcon.h"
#include "platform/qt/QtOpener.h"

namespace tw::gui {

namespace {

// Feeds the title strip's mouse events to the drag handlers with the pointer taken from
// its screen position: the window moves under the pointer, and a position relative to
// where the window was when the event was queued would make it jump.
class TitleStripFilter : public QObject {
 public:
  explicit TitleStripFilter(MainWindow& w) : w_(w) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const auto type = event->type();
    if (watched != w_.titleStrip ||
        (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
         type != QEvent::MouseButtonRelease))
      return false;
    auto* me = static_cast<QMouseEvent*>(event);
    const QPointF local = me->globalPosition() - QPointF(w_.pos()) - QPointF(w_.titleStrip->pos());
    const float x = static_cast<float>(local.x() * kTwipsPerPixel);
    const float y = static_cast<float>(local.y() * kTwipsPerPixel);
    const int shift = static_cast<int>(me->modifiers());
    if (type == QEvent::MouseButtonPress)
      w_.titleStripMouseDown(2, me->button(), shift, x, y);
    else if (type == QEvent::MouseMove)
      w_.titleStripMouseMove(2, me->buttons(), shift, x, y);
    else
      w_.titleStripMouseUp(2, me->button(), shift, x, y);
    return true;
  }

 private:
  MainWindow& w_;
};

float twipsOf(int pixels) { return static_cast<float>(pixels * kTwipsPerPixel); }
// Positions may be negative: the window can be dragged off the screen.
int pixelsOf(float twips) { return static_cast<int>(std::lround(twips / kTwipsPerPixel)); }

}  // namespace

MainWindow::TrayParts::TrayParts(MainWindow& window) : w(window) {
  tw::platform::Platform& p = w.platform();
  notifyIcon = p.notifyIcon;
  if (!notifyIcon) {
    ownNotifyIcon = std::make_unique<tw::platform::QtNotifyIcon>();
    notifyIcon = ownNotifyIcon.get();
  }
  opener = p.opener;
  if (!opener && p.files) {
    ownOpener = std::make_unique<tw::platform::QtOpener>(*p.files);
    opener = ownOpener.get();
  }
  webHost = w.settings().values.webHost;

  tray = std::make_unique<tw::gui::TrayIcon>(*notifyIcon, menu);
  QObject::connect(tray.get(), &tw::gui::TrayIcon::LButtonDblClk, &w, [this] {
    if (!tray->DefaultDblClk()) return;
    w.workingFromTray = false;
    // After a tray action the window is shown at zero size: bring back its geometry so
    // that the double-click really shows it.
    if (w.width() == 0 || w.height() == 0) w.expandWindow();
  });

  onlineHelpButton = new QPushButton(QStringLiteral("Online HELP"), &w);
  onlineHelpButton->setObjectName(QStringLiteral("onlineHelpButton"));
  onlineHelpButton->setGeometry(twipsToPixels(1170), twipsToPixels(4320), twipsToPixels(1635),
                                twipsToPixels(285));
  onlineHelpButton->setStyleSheet(
      QStringLiteral("QPushButton#onlineHelpButton { background: white; }"));
  QObject::connect(onlineHelpButton, &QPushButton::clicked, &w, [this] { openOnlineHelp(); });

  if (w.titleStrip) {
    dragFilter = std::make_unique<TitleStripFilter>(w);
    w.titleStrip->installEventFilter(dragFilter.get());
  }
}

MainWindow::TrayParts::~TrayParts() {
  if (progressWindow) delete progressWindow.data();
  tray.reset();  // removes the icon while its service still exists
}

void MainWindow::TrayParts::mainWindowNormal() {
  w.setWindowState(w.windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
}

void MainWindow::TrayParts::mainWindowVisible(bool visible) { w.setVisible(visible); }

void MainWindow::TrayParts::closeProgressWindow() {
  if (progressWindow) progressWindow->close();
}

void MainWindow::TrayParts::openOnlineHelp() {
  if (opener) tw::gui::openOnlineHelp(*opener, webHost);
}

void MainWindow::TrayPartsDeleter::operator()(TrayParts* p) const { delete p; }

void MainWindow::trayCreate() {
  if (!trayParts) trayParts.reset(new TrayParts(*this));
  trayParts->tray->setSourceWindow(this);
  trayIcon = windowIcon();
  trayTip = QStringLiteral("TARNWARD");
  trayParts->tray->ChangeIcon(trayIcon);
  trayParts->tray->setToolTip(trayTip);
}

void MainWindow::trayShowIcon() {
  if (trayParts) trayParts->tray->ChangeIcon(trayIcon);
}

void MainWindow::trayShowTip() {
  if (trayParts) trayParts->tray->setToolTip(trayTip);
}

void MainWindow::trayMenuSetState(bool safe) {
  if (trayParts) trayParts->menu.setProtectedFlag(safe);
}

void MainWindow::mirrorProgressInTrayWindow(float twips) {
  if (!trayParts) return;
  if (!trayParts->progressWindow) trayParts->progressWindow = new tw::gui::TrayProgressWindow;
  trayParts->progressWindow->setProgressCoverLeft(twips);
}

void MainWindow::minimizeToTray() {
  if (!trayParts) return;
  if (!trayParts->tray->MinToSysTray()) {
    // No notification area: hiding the window would lose it, so it stays minimized on
    // the task bar and says why.
    // A missing address-book folder matters more than the missing tray.
    if (folderProblem.empty()) statusLabel->setText(QString::fromLatin1(kNoTrayMessage));
    if (!(windowState() & Qt::WindowMinimized)) setWindowState(windowState() | Qt::WindowMinimized);
    return;
  }
  trayParts->tray->setProtectedFlag(isSafe());
  workingFromTray = true;
}

void MainWindow::refreshTrayIcon() {
  if (trayParts) trayParts->tray->setProtectedFlag(isSafe());
}

void MainWindow::collapseWindow() {
  setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
  show();
  setMinimumSize(0, 0);
  resize(width(), 0);
  resize(0, 0);
}

void MainWindow::expandWindow() {
  setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
  show();
  setFixedSize(savedGeometry.size());
  move(savedGeometry.topLeft());
  workingFromTray = false;
}

void MainWindow::bringBack() {
  if (trayParts) trayParts->menu.unload();
  show();
  setUpdatesEnabled(true);
  if (trayParts) trayParts->tray->RemoveFromSysTray();
  raise();
  update();
  activateWindow();
  setFocus();
}

void MainWindow::endProgram() { emit quitRequested(); }

void MainWindow::toggleProtectionFromTray() {
  toggleProtection();
  showState();
}

void MainWindow::sendToTray() {
  setWindowState(windowState() | Qt::WindowMinimized);
  minimizeToTray();
}

void MainWindow::windowStateChanged() {
  if (windowState() & Qt::WindowMinimized) minimizeToTray();
}

void MainWindow::closeSpotClicked() {
  if (trayParts) trayParts->tray->RemoveFromSysTray();
  emit quitRequested();
}

void MainWindow::openHelp() {
  if (trayParts && trayParts->opener) tw::gui::openHelpFile(*trayParts->opener, platform().files);
}

void MainWindow::openProductPage() {
  if (trayParts && trayParts->opener) tw::gui::openWebPage(*trayParts->opener, trayParts->webHost);
}

void MainWindow::titleStripMouseDown(int, Qt::MouseButton, int, float x, float y) {
  dragging = true;
  dragOrigin.window = QPointF(twipsOf(this->x()), twipsOf(this->y()));
  dragOrigin.grab = QPointF(x, y);
}

void MainWindow::titleStripMouseMove(int, Qt::MouseButtons, int, float x, float y) {
  if (!dragging) return;
  // The pointer's position is relative to the strip, which moved with the window: each
  // step is measured from where the previous one left it.
  const QPointF to = dragOrigin.window + (QPointF(x, y) - dragOrigin.grab);
  move(pixelsOf(float(to.x())), pixelsOf(float(to.y())));
  dragOrigin.window = QPointF(twipsOf(this->x()), twipsOf(this->y()));
}

void MainWindow::titleStripMouseUp(int, Qt::MouseButton, int, float, float) { dragging = false; }

}  // namespace tw::gui
