#include "gui/qt/MainWindowView.h"

#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include "window/Layout.h"
#include "window/Texts.h"

static void initTarnwardResources() { Q_INIT_RESOURCE(tarnward); }

namespace tw::gui {

namespace texts = window::texts;
namespace layout = window::layout;

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// The window's look: blue-grey buttons, the main button filled, small underlined links.
const char* const kWindowStyle =
    "QPushButton { font: bold 9pt 'DejaVu Sans'; color: #17325c; border: 1px solid #8fa6c8;"
    " border-radius: 4px; background: qlineargradient(x1:0,y1:0,x2:0,y2:1,"
    " stop:0 #ffffff, stop:1 #dde6f3); }"
    "QPushButton:hover { border-color: #2f5d9e; background: qlineargradient(x1:0,y1:0,x2:0,"
    "y2:1, stop:0 #ffffff, stop:1 #cbd9ee); }"
    "QPushButton:pressed { background: #c2d3ec; }"
    "QPushButton#toggleButton { color: #ffffff; border-color: #183766; background:"
    " qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #3f72ba, stop:1 #1f4682); }"
    "QPushButton#toggleButton:hover { background: qlineargradient(x1:0,y1:0,x2:0,y2:1,"
    " stop:0 #4c80c8, stop:1 #27518f); }"
    "QLabel#statusLabel { font: bold 8pt 'DejaVu Sans'; color: #17325c; }"
    "QLabel#userLabel { font: 8pt 'DejaVu Sans'; }"
    "QLabel#helpLink, QLabel#updatesLink { font: 8pt 'DejaVu Sans'; color: #2f5d9e;"
    " text-decoration: underline; }"
    "QFrame#warningFrame { background: #fff8e6; border-top: 1px solid #e8c77a; }"
    "QLabel#warningLabel { font: 6pt 'DejaVu Sans'; color: #6b5310; }"
    // The keyboard's place (only once Tab was pressed): an amber edge.
    "QPushButton:focus, QPushButton#toggleButton:focus { border: 2px solid #f0a030; }";

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text, const QRect& px) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QLatin1String(name));
  b->setGeometry(px);
  // Tab and Shift+Tab reach it, Space and Enter press it; a click does not move the focus,
  // so the window looks as before until the keyboard is used.
  b->setFocusPolicy(Qt::TabFocus);
  b->setAutoDefault(true);  // its text names it for screen readers
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

QRect q(const window::Rect& r) { return {r.x, r.y, r.width, r.height}; }

}  // namespace

MainWindowView::MainWindowView(window::MainWindow& logic, platform::Platform& platform)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), logic_(logic), platform_(platform) {
  initTarnwardResources();
  setWindowTitle(QLatin1String(texts::kTitle));
  setWindowIcon(QIcon(QStringLiteral(":/tarnward/tarnward.svg")));
  setAttribute(Qt::WA_QuitOnClose, false);
  background_ = QPixmap(QStringLiteral(":/tarnward/background.svg"));
  pictures_[0] = QPixmap(QStringLiteral(":/tarnward/state-red.svg"));
  pictures_[1] = QPixmap(QStringLiteral(":/tarnward/state-green.svg"));
  pictures_[2] = QPixmap(QStringLiteral(":/tarnward/state-orange.svg"));
  trayIcons_[0] = windowIcon();
  trayIcons_[1] = QIcon(QStringLiteral(":/tarnward/tray-safe.svg"));
  setFixedSize(kWidthPx, kDesignHeightPx);
  setStyleSheet(QLatin1String(kWindowStyle));
  buildTitleStrip();
  buildStatusLines();
  buildButtons();
  buildProgressBar();
  buildLinksAndWarning();
  // The keyboard's order: the commands as they read, then the send-to-tray button.
  setTabOrder(toggleButton, backupButton);
  setTabOrder(backupButton, restoreButton);
  setTabOrder(restoreButton, exitButton);
  setTabOrder(exitButton, trayButton);
}

MainWindowView::~MainWindowView() { setBusyPointer(false); }

// The drag area, the red spot that ends the program and the small send-to-tray button.
void MainWindowView::buildTitleStrip() {
  titleStrip = new QWidget(this);  // transparent hit area over the title strip
  titleStrip->setObjectName(QStringLiteral("titleStrip"));
  titleStrip->setGeometry(q(layout::titleStrip()));
  titleStrip->installEventFilter(this);

  closeSpot = new QWidget(this);  // over the red spot
  closeSpot->setObjectName(QStringLiteral("closeSpot"));
  closeSpot->setGeometry(q(layout::closeSpot()));
  closeSpot->setCursor(Qt::PointingHandCursor);
  closeSpot->setToolTip(QLatin1String(texts::kExit));
  closeSpot->setAccessibleName(QLatin1String(texts::kExit));
  closeSpot->installEventFilter(this);

  trayButton = makeButton(this, "trayButton", {}, q(layout::trayButton()));
  trayButton->setToolTip(QLatin1String(texts::kToTrayTip));
  trayButton->setAccessibleName(QLatin1String(texts::kToTrayTip));
  trayButton->setStyleSheet(QStringLiteral(
      "QPushButton { background: #dedbea; border: 1px solid #0f2547; border-radius: 2px; }"
      "QPushButton:hover { background: #ffffff; }"));
  connect(trayButton, &QPushButton::clicked, this, [this] { logic_.sendToTray(); });
}

void MainWindowView::buildStatusLines() {
  // Top to bottom: user line, state and status line, buttons, bar, then the help links,
  // whose row (from 150 px) is fixed; nothing overlaps.
  userLabel = new QLabel(this);
  userLabel->setObjectName(QStringLiteral("userLabel"));
  userLabel->setGeometry(q(layout::kUserLine));
  userLabel->setEnabled(false);  // drawn greyed

  statePicture = new QLabel(this);
  statePicture->setObjectName(QStringLiteral("statePicture"));
  statePicture->setGeometry(q(layout::kStatePicture));
  statePicture->setAccessibleName(QStringLiteral("State"));

  statusLabel = new QLabel(QLatin1String(texts::kFirstStatus), this);
  statusLabel->setObjectName(QStringLiteral("statusLabel"));
  statusLabel->setGeometry(q(layout::kStatusLine));
  statusLabel->setWordWrap(true);
  statusLabel->installEventFilter(this);
}

void MainWindowView::buildButtons() {
  toggleButton =
      makeButton(this, "toggleButton", QLatin1String(texts::kNoCaption), q(layout::kToggleButton));
  backupButton =
      makeButton(this, "backupButton", QLatin1String(texts::kBackup), q(layout::kBackupButton));
  restoreButton =
      makeButton(this, "restoreButton", QLatin1String(texts::kRestore), q(layout::kRestoreButton));
  exitButton = makeButton(this, "exitButton", QLatin1String(texts::kExit), q(layout::kExitButton));
  // Outside the visible area (Layout.h says why): the fixed-name copy and the online help page.
  fixedCopyButton = makeButton(this, "fixedCopyButton", {}, q(layout::kFixedCopyButton));
  fixedCopyButton->setAccessibleName(QLatin1String(texts::kFixedCopyName));
  onlineHelpButton = makeButton(this, "onlineHelpButton", QLatin1String(texts::kOnlineHelp),
                                q(layout::onlineHelpButton()));
  // Outside the window: the keyboard does not go there.
  fixedCopyButton->setFocusPolicy(Qt::NoFocus);
  onlineHelpButton->setFocusPolicy(Qt::NoFocus);
  // Disabled, the four commands show the plain white picture.
  const QString disabled = QStringLiteral(
      "QPushButton:disabled { color: #b4bccb; border: 1px solid #e3e8f0;"
      " background: #ffffff; border-image: url(:/tarnward/disabled-button.svg); }");
  for (QPushButton* b : {toggleButton, exitButton, backupButton, restoreButton})
    b->setStyleSheet(disabled);
  connect(toggleButton, &QPushButton::clicked, this, [this] { logic_.toggleProtection(); });
  connect(backupButton, &QPushButton::clicked, this, [this] { logic_.backup(); });
  connect(restoreButton, &QPushButton::clicked, this, [this] { logic_.restore(); });
  connect(exitButton, &QPushButton::clicked, this, [this] { logic_.exit(); });
  connect(fixedCopyButton, &QPushButton::clicked, this, [this] { logic_.copyFixedBooks(); });
  connect(onlineHelpButton, &QPushButton::clicked, this, [this] { logic_.openOnlineHelp(); });
}

// The bar: a picture uncovered from the left as the white cover inside it moves right.
void MainWindowView::buildProgressBar() {
  // A hairline around the bar so that its place shows while it is covered.
  barEdge = new QFrame(this);
  barEdge->setObjectName(QStringLiteral("barEdge"));
  barEdge->setGeometry(q(layout::kBarEdge));
  barEdge->setStyleSheet(QStringLiteral("border: 1px solid #c5d1e3; background: transparent;"));
  barEdge->setAttribute(Qt::WA_TransparentForMouseEvents);
  progressPicture = new QLabel(this);
  progressPicture->setObjectName(QStringLiteral("progressPicture"));
  progressPicture->setGeometry(q(layout::kBar));
  progressPicture->setPixmap(QPixmap(QStringLiteral(":/tarnward/bar.svg")));
  progressPicture->setScaledContents(true);
  progressCover = new QFrame(progressPicture);
  progressCover->setObjectName(QStringLiteral("progressCover"));
  progressCover->setGeometry(0, 0, kBarWidthPx + 4, 8);
  progressCover->setStyleSheet(QStringLiteral("background: #ffffff; border: none;"));
}

void MainWindowView::buildLinksAndWarning() {
  // The links sit at their places in Layout.h (left, top, height in twips) and are as wide
  // as their text, so that only the text answers a click.
  const auto link = [this](const char* text, const char* name, window::Point at) {
    auto* label = new QLabel(QLatin1String(text), this);
    label->setObjectName(QLatin1String(name));
    label->ensurePolished();  // the style sheet's font decides the text's width
    label->setGeometry(at.x, at.y, label->sizeHint().width(), layout::linkHeight());
    label->setCursor(Qt::PointingHandCursor);
    label->installEventFilter(this);
    label->hide();
    return label;
  };
  helpLink = link(texts::kHelp, "helpLink", layout::helpLink());
  updatesLink = link(texts::kUpdates, "updatesLink", layout::updatesLink());

  // Below the bar's outline, over the links' row until start-up ends.
  warningFrame = new QFrame(this);
  warningFrame->setObjectName(QStringLiteral("warningFrame"));
  warningFrame->setGeometry(q(layout::kWarningStrip));
  warningLabel = new QLabel(warningFrame);
  warningLabel->setObjectName(QStringLiteral("warningLabel"));
  warningLabel->setGeometry(6, 1, kWidthPx - 12, 20);
  warningLabel->setWordWrap(true);
  warningLabel->setAlignment(Qt::AlignCenter);
  warningFrame->hide();
}

void MainWindowView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  p.drawPixmap(0, 0, background_);
}

void MainWindowView::showPicture(window::Picture picture) {
  shownPicture_ = static_cast<int>(picture);
  statePicture->setPixmap(pictures_[shownPicture_]);
}

void MainWindowView::setToggleCaption(const std::string& caption) {
  toggleButton->setText(q(caption));
}

void MainWindowView::setStatus(const std::string& text, const std::string& detail, bool clickable) {
  statusLabel->setText(q(text));
  // Rich text, so that a long tip is wrapped instead of running off the screen.
  QString tip = q(detail).toHtmlEscaped();
  tip.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
  statusLabel->setToolTip(detail.empty()
                              ? QString()
                              : QStringLiteral("<p style='white-space:pre-wrap'>%1</p>").arg(tip));
  if (clickable)
    statusLabel->setCursor(Qt::PointingHandCursor);
  else
    statusLabel->unsetCursor();
}

void MainWindowView::setUserLine(const std::string& text) { userLabel->setText(q(text)); }

void MainWindowView::setCommandEnabled(window::Command command, bool enabled) {
  switch (command) {
    case window::Command::Toggle:
      toggleButton->setEnabled(enabled);
      break;
    case window::Command::Backup:
      backupButton->setEnabled(enabled);
      break;
    case window::Command::Restore:
      restoreButton->setEnabled(enabled);
      break;
    case window::Command::Exit:
      exitButton->setEnabled(enabled);
      break;
  }
}

void MainWindowView::setWarning(const std::string& text) {
  warningLabel->setText(q(text));
  warningFrame->setVisible(!text.empty());
}

void MainWindowView::setLinksVisible(bool visible) {
  helpLink->setVisible(visible);
  updatesLink->setVisible(visible);
}

void MainWindowView::setBusyPointer(bool busy) {
  if (busy == busyPointer_) return;
  busyPointer_ = busy;
  if (busy)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

void MainWindowView::setProgress(double fraction) {
  progressCover->move(static_cast<int>(std::lround(kBarWidthPx * fraction)), 0);
}

void MainWindowView::setCaption(const std::string& caption) { setWindowTitle(q(caption)); }

window::Rect MainWindowView::screenArea() {
  const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  const QRect a = s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
  return {a.x(), a.y(), a.width(), a.height()};
}

window::Rect MainWindowView::frame() {
  const QRect g = geometry();
  return {g.x(), g.y(), g.width(), g.height()};
}

void MainWindowView::place(const window::Rect& frame) {
  setFixedSize(frame.width, frame.height);
  move(frame.x, frame.y);
}

void MainWindowView::showNormal() {
  // Not minimized before it is mapped: a window manager would minimize it again.
  setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
  show();
}

bool MainWindowView::onScreen() {
  return isVisible() && !(windowState() & Qt::WindowMinimized) && windowHandle() &&
         windowHandle()->isExposed();
}

void MainWindowView::showCollapsed() {
  showNormal();
  setMinimumSize(0, 0);
  resize(width(), 0);
  resize(0, 0);
}

void MainWindowView::hide() { QWidget::hide(); }

void MainWindowView::minimize() {
  if (!(windowState() & Qt::WindowMinimized)) setWindowState(windowState() | Qt::WindowMinimized);
}

void MainWindowView::bringToFront() {
  raise();
  activateWindow();
  setFocus();
}

std::uintptr_t MainWindowView::notificationHandle() {
  return reinterpret_cast<std::uintptr_t>(this);
}

std::uint64_t MainWindowView::trayPicture(window::TrayPicture picture) {
  const QIcon& icon = trayIcons_[picture == window::TrayPicture::Safe ? 1 : 0];
  const auto handle = static_cast<std::uint64_t>(icon.cacheKey());
  if (icon.isNull() || handle == 0) return 0;
  if (platform_.notifyIcon && !platform_.notifyIcon->iconDefined(handle)) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    icon.pixmap(32, 32).save(&buffer, "PNG");
    platform_.notifyIcon->defineIcon(handle, std::vector<std::uint8_t>(png.begin(), png.end()));
  }
  return handle;
}

void MainWindowView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange) return;
  if (windowState() & Qt::WindowMinimized)
    logic_.windowMinimized();
  else if (isVisible())
    logic_.windowShownNormal();
}

void MainWindowView::closeEvent(QCloseEvent* event) {
  // A frameless window closed by the window manager ends the program like Exit.
  event->accept();
  logic_.windowClosed();
}

bool MainWindowView::titleStripEvent(QEvent* event) {
  const auto type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
      type != QEvent::MouseButtonRelease)
    return false;
  auto* me = static_cast<QMouseEvent*>(event);
  switch (type) {
    case QEvent::MouseButtonPress:
      // Where the pointer holds the window, from the event itself; the window's reported
      // position may lag behind the moves.
      logic_.dragStart({static_cast<int>(std::lround(me->position().x())) + titleStrip->x(),
                        static_cast<int>(std::lround(me->position().y())) + titleStrip->y()});
      return true;
    case QEvent::MouseMove:
      logic_.dragTo({static_cast<int>(std::lround(me->globalPosition().x())),
                     static_cast<int>(std::lround(me->globalPosition().y()))});
      return true;
    case QEvent::MouseButtonRelease:
      logic_.dragEnd();
      return true;
    default:
      return false;
  }
}

bool MainWindowView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == titleStrip) return titleStripEvent(event) || QWidget::eventFilter(watched, event);
  if (event->type() != QEvent::MouseButtonRelease) return QWidget::eventFilter(watched, event);
  auto* me = static_cast<QMouseEvent*>(event);
  const bool clickInside =
      me->button() == Qt::LeftButton &&
      static_cast<QWidget*>(watched)->rect().contains(me->position().toPoint());
  if (!clickInside) return QWidget::eventFilter(watched, event);
  if (watched == closeSpot)
    logic_.closeSpotClicked();
  else if (watched == helpLink)
    logic_.openHelp();
  else if (watched == updatesLink)
    logic_.openProductPage();
  else if (watched == statusLabel)
    logic_.statusClicked();
  return QWidget::eventFilter(watched, event);
}

}  // namespace tw::gui
