#include "gui/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <cctype>

#include "discovery/Discovery.h"
#include "engine/CryptoEngine.h"
#include "platform/EventPump.h"
#include "platform/Settings.h"
#include "platform/WindowsPath.h"
#include "workflows/BookSafety.h"

static void initTarnwardResources() { Q_INIT_RESOURCE(tarnward); }

namespace tw::gui {

namespace {

constexpr int kWindowWidthPx = 304;   // 4560 twips
constexpr int kDesignHeightPx = 234;  // 3510 twips
constexpr int kStartupHeightTwips = 2580;
constexpr int kProgressBarWidthPx = 280;

const char* const kLegalWarning =
    "This program is protected by copyright law. Unauthorised copying or distribution "
    "is prohibited. Offenders will be prosecuted.";

const char* const kWorking = "Working - please wait ....";
// The status line when there is no address-book folder; the reason is far too long for it.
const char* const kNoFolderStatus = "No address-book folder - click to see why";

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
    "QLabel#warningLabel { font: 6pt 'DejaVu Sans'; color: #6b5310; }";

QString q(const std::string& s) { return QString::fromStdString(s); }

// The window's side of a run: its status line, state picture, commands, pointer and
// watch timer; the books left or replaced are told in one message once the run is over.
class WindowRunHost : public RunHost {
 public:
  explicit WindowRunHost(MainWindow& window) : w_(window) {}
  void setBusy(bool busy) override {
    if (busy) {
      w_.watchTimer.stop();
      w_.showBusyPointer();
      w_.setCommandsEnabled(false);
    } else {
      w_.normalPointer();
      // The timer comes back once the run's messages have been answered (MainWindow::run).
      timerWanted = true;
    }
  }
  void showWorking() override { w_.showWorking(); }
  void pause(double seconds) override { w_.WaitSeconds(seconds); }
  discovery::ProtectionState protectionState() override { return w_.protection; }
  std::string bookFolder() override { return w_.addressBookFolder; }
  std::optional<std::vector<std::string>> listBooks(const std::string& pattern,
                                                    std::string* error) override {
    return w_.listBooks(pattern, error);
  }
  EncResult cryptBook(const std::string& source, const std::string& target,
                      const engine::OutputRules& rules) override {
    return w_.cryptBook(source, target, rules);
  }
  void refreshState() override {
    w_.refreshState();
    w_.showState();
  }
  void reportBook(const workflows::FileOutcome& outcome) override {
    if (outcome.left()) left.push_back(outcome.name + ": " + outcome.leftReason());
    if (!outcome.setAsideAt.empty())
      setAside.push_back(
          w_.platform().files->toHost(outcome.setAsideAt).value_or(outcome.setAsideAt));
  }
  void reportFailure(const std::string& text, const std::string& title) override {
    if (auto* d = w_.platform().dialogs) d->messageBox(text, title, platform::MessageIcon::None);
  }
  double lockWaitSeconds() override { return 0; }
  void reportFolderBusy(const std::string& why) override { w_.showFolderBusy(why); }
  workflows::SetAsidePlace* setAsidePlace() override { return w_.setAsidePlace(); }

  // The books left as they were and the older books set aside, in one message.
  std::string summary() const {
    std::string text;
    if (!left.empty()) {
      text = left.size() == 1 ? "This address book was left as it was:\r\n"
                              : "These address books were left as they were:\r\n";
      for (const auto& line : left) text += "\r\n" + line;
    }
    if (!setAside.empty()) {
      if (!text.empty()) text += "\r\n\r\n";
      text += "An older address book had to make way; it was set aside as a protected copy:\r\n";
      for (const auto& path : setAside) text += "\r\n" + path;
      text += "\r\n\r\n" + workflows::howToRecover(setAside.front());
    }
    return text;
  }

  bool timerWanted = false;
  std::vector<std::string> left, setAside;

 private:
  MainWindow& w_;
};

QPushButton* makeButton(QWidget* parent, const QString& text, const QRect& px) {
  auto* b = new QPushButton(text, parent);
  b->setGeometry(px);
  b->setFocusPolicy(Qt::NoFocus);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

}  // namespace

// The engine's progress goes to the window's bar; its event breaks to the platform.
class MainWindow::EngineProgress : public engine::ProgressSink {
 public:
  explicit EngineProgress(MainWindow& form) : f_(form) {}
  void showProgress(float percent) override { f_.showProgress(percent); }
  void processEvents() override {
    if (f_.platform().events) f_.platform().events->processEvents();
  }

 private:
  MainWindow& f_;
};

MainWindow::~MainWindow() { normalPointer(); }

MainWindow::MainWindow(platform::Platform& platform, MainWindowTiming timing, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), platform_(platform), timing_(timing) {
  initTarnwardResources();
  setWindowTitle(QStringLiteral("TARNWARD"));
  setWindowIcon(QIcon(QStringLiteral(":/tarnward/tarnward.svg")));
  setAttribute(Qt::WA_QuitOnClose, false);
  background_ = QPixmap(QStringLiteral(":/tarnward/background.svg"));
  statePictures[0] = QPixmap(QStringLiteral(":/tarnward/state-red.svg"));
  statePictures[1] = QPixmap(QStringLiteral(":/tarnward/state-green.svg"));
  statePictures[2] = QPixmap(QStringLiteral(":/tarnward/state-orange.svg"));
  disabledButtonPicture = QPixmap(QStringLiteral(":/tarnward/disabled-button.svg"));
  traySafeIcon = QIcon(QStringLiteral(":/tarnward/tray-safe.svg"));
  watchTimer.setInterval(timing_.watchIntervalMs);
  connect(&watchTimer, &QTimer::timeout, this, [this] { removeReappearedBook(); });
  buildControls();
}

void MainWindow::buildControls() {
  setFixedSize(kWindowWidthPx, kDesignHeightPx);
  setAutoFillBackground(false);
  setStyleSheet(QString::fromLatin1(kWindowStyle));
  buildTitleStrip();
  buildStatusLines();
  buildButtons();
  buildProgressBar();
  buildLinksAndWarning();
}

// The drag area, the red spot that ends the program and the small send-to-tray button.
void MainWindow::buildTitleStrip() {
  titleStrip = new QWidget(this);  // transparent hit area over the title strip
  titleStrip->setObjectName(QStringLiteral("titleStrip"));
  titleStrip->setGeometry(0, 0, twipsToPixels(4575), twipsToPixels(570));

  closeSpot = new QWidget(this);  // over the red spot
  closeSpot->setObjectName(QStringLiteral("closeSpot"));
  closeSpot->setGeometry(twipsToPixels(4230), twipsToPixels(180), twipsToPixels(195),
                         twipsToPixels(225));
  closeSpot->setCursor(Qt::PointingHandCursor);
  closeSpot->setToolTip(QStringLiteral("Exit"));
  closeSpot->installEventFilter(this);

  trayButton = new QPushButton(this);
  trayButton->setObjectName(QStringLiteral("trayButton"));
  trayButton->setGeometry(twipsToPixels(3870), twipsToPixels(240), twipsToPixels(210),
                          twipsToPixels(135));
  trayButton->setFocusPolicy(Qt::NoFocus);
  trayButton->setToolTip(QStringLiteral("Click to send to TRAY"));
  trayButton->setStyleSheet(QStringLiteral(
      "QPushButton { background: #dedbea; border: 1px solid #0f2547; border-radius: 2px; }"
      "QPushButton:hover { background: #ffffff; }"));
  connect(trayButton, &QPushButton::clicked, this, [this] { sendToTray(); });
}

void MainWindow::buildStatusLines() {
  // Top to bottom: user line, state and status line, buttons, bar, then the help links,
  // whose row (from 150 px) is fixed; nothing overlaps.
  userLabel = new QLabel(this);
  userLabel->setObjectName(QStringLiteral("userLabel"));
  userLabel->setGeometry(12, 42, 280, 14);

  statePicture = new QLabel(this);
  statePicture->setObjectName(QStringLiteral("statePicture"));
  statePicture->setGeometry(12, 61, 16, 16);

  statusLabel = new QLabel(QStringLiteral("Please press the START button to ENCRYPT"), this);
  statusLabel->setObjectName(QStringLiteral("statusLabel"));
  statusLabel->setGeometry(34, 56, 262, 26);
  statusLabel->setWordWrap(true);
  statusLabel->installEventFilter(this);
}

void MainWindow::buildButtons() {
  toggleButton = makeButton(this, QStringLiteral(". . ."), QRect(12, 84, 136, 25));
  toggleButton->setObjectName(QStringLiteral("toggleButton"));
  backupButton = makeButton(this, QStringLiteral("Backup"), QRect(156, 84, 136, 25));
  backupButton->setObjectName(QStringLiteral("backupButton"));
  restoreButton = makeButton(this, QStringLiteral("Restore"), QRect(12, 112, 136, 25));
  restoreButton->setObjectName(QStringLiteral("restoreButton"));
  exitButton = makeButton(this, QStringLiteral("Exit"), QRect(156, 112, 136, 25));
  exitButton->setObjectName(QStringLiteral("exitButton"));
  // Outside the visible area: the fixed-name copy is not a command users are offered.
  fixedCopyButton = makeButton(this, QStringLiteral("fixedCopyButton"), QRect(320, 180, 80, 20));
  fixedCopyButton->setObjectName(QStringLiteral("fixedCopyButton"));
  connect(toggleButton, &QPushButton::clicked, this, [this] { toggleProtection(); });
  connect(backupButton, &QPushButton::clicked, this, [this] { backup(); });
  connect(restoreButton, &QPushButton::clicked, this, [this] { restore(); });
  connect(exitButton, &QPushButton::clicked, this, [this] { exitProgram(); });
  connect(fixedCopyButton, &QPushButton::clicked, this, [this] { copyFixedBooks(); });
}

// The bar: a picture uncovered from the left as the white cover inside it moves right.
void MainWindow::buildProgressBar() {
  progressPicture = new QLabel(this);
  progressPicture->setObjectName(QStringLiteral("progressPicture"));
  progressPicture->setGeometry(12, 141, kProgressBarWidthPx, 8);
  progressPicture->setPixmap(QPixmap(QStringLiteral(":/tarnward/bar.svg")));
  progressPicture->setScaledContents(true);
  progressCover = new QFrame(progressPicture);
  progressCover->setObjectName(QStringLiteral("progressCover"));
  progressCover->setGeometry(0, 0, kProgressBarWidthPx + 4, 8);
  progressCover->setStyleSheet(QStringLiteral("background: #ffffff; border: none;"));
  // A hairline around the bar so that its place shows while it is covered.
  auto* barEdge = new QFrame(this);
  barEdge->setGeometry(11, 140, kProgressBarWidthPx + 2, 10);
  barEdge->setStyleSheet(QStringLiteral("border: 1px solid #c5d1e3; background: transparent;"));
  barEdge->setAttribute(Qt::WA_TransparentForMouseEvents);
  barEdge->lower();
}

void MainWindow::buildLinksAndWarning() {
  // The links sit where they were designed (left, top, height in twips) and are as wide
  // as their text, so that only the text answers a click.
  const auto link = [this](const QString& text, const char* name, int left, int top) {
    auto* label = new QLabel(text, this);
    label->setObjectName(QLatin1String(name));
    label->ensurePolished();  // the style sheet's font decides the text's width
    label->setGeometry(twipsToPixels(left), twipsToPixels(top), label->sizeHint().width(),
                       twipsToPixels(195));
    label->setCursor(Qt::PointingHandCursor);
    label->installEventFilter(this);
    label->hide();
    return label;
  };
  helpLink = link(QStringLiteral("Help"), "helpLink", 180, 2250);
  updatesLink = link(QStringLiteral("Updates/Info"), "updatesLink", 1260, 2250);

  warningFrame = new QFrame(this);
  warningFrame->setObjectName(QStringLiteral("warningFrame"));
  warningFrame->setGeometry(0, 146, kWindowWidthPx, 26);
  warningLabel = new QLabel(warningFrame);
  warningLabel->setObjectName(QStringLiteral("warningLabel"));
  warningLabel->setGeometry(6, 1, kWindowWidthPx - 12, 24);
  warningLabel->setWordWrap(true);
  warningLabel->setAlignment(Qt::AlignCenter);

  // Never seen: they take the keyboard focus so that no button shows a focus mark.
  auto* text1 = new QLineEdit(this);
  text1->setGeometry(330, 10, 60, 20);
  focusSink = text1;
  auto* text5 = new QLineEdit(this);
  text5->setGeometry(330, 40, 60, 20);
  pickerFocus = text5;
}

void MainWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  p.drawPixmap(0, 0, background_);
}

bool MainWindow::start(bool instanceLockHeld) {
  if (!instanceLockHeld) return false;  // another instance runs: end silently
  showBusyPointer();
  setFixedHeight(twipsToPixels(kStartupHeightTwips));
  warningLabel->setText(QString::fromLatin1(kLegalWarning));
  trayCreate();
  styleDisabledButtons();
  setCommandsEnabled(false);
  setEnabled(false);
  statusLabel->setText(QString());
  userLabel->setText(QStringLiteral("Loading IDENTITIES - Please wait...."));
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - rect().center());
  }
  show();
  savedGeometry = geometry();
  userLabel->setEnabled(false);
  refreshState();
  // A run that was killed may have left a half-written plain book behind: it goes now.
  if (!addressBookFolder.empty())
    workflows::removeLeftovers(*platform_.files,
                               discovery::withTrailingBackslash(addressBookFolder));
  showState();
  WaitSeconds(timing_.startupFirstWait);
  setCommandsEnabled(true);
  WaitSeconds(timing_.startupSecondWait);
  warningFrame->hide();
  helpLink->show();
  updatesLink->show();
  watchTimer.start();
  setWindowState(windowState() | Qt::WindowMinimized);
  normalPointer();
  return true;
}

void MainWindow::showState() {
  shownState_ = protection;
  setEnabled(true);
  focusSink->setFocus();
  trayShowState();
  if (isSafe()) {
    statusLabel->setText(QStringLiteral("Please press the ( Decrypt ) button to DECRYPT"));
    toggleButton->setText(QStringLiteral("Decrypt"));
  } else {
    statusLabel->setText(QStringLiteral("Please press the ( Encrypt ) button to ENCRYPT"));
    toggleButton->setText(QStringLiteral("Encrypt"));
  }
  showStatePicture(isSafe() ? 1 : 0);
  setCommandsEnabled(true);
  showFolderProblem();
}

void MainWindow::showFolderProblem() {
  // The status line says what is wrong; the tip and a message box say why. The box comes
  // once for each new reason (start-up is the usual time) and on a click on the line.
  const bool problem = !folderProblem.empty();
  if (problem) statusLabel->setText(QString::fromLatin1(kNoFolderStatus));
  // Rich text, so that the tip is wrapped instead of running off the screen.
  statusLabel->setToolTip(
      problem ? QStringLiteral("<p>%1</p>").arg(q(folderProblem).toHtmlEscaped()) : QString());
  if (problem)
    statusLabel->setCursor(Qt::PointingHandCursor);
  else
    statusLabel->unsetCursor();
  if (folderProblem == explainedProblem_) return;
  explainedProblem_ = folderProblem;
  if (problem) explainFolderProblem();
}

void MainWindow::explainFolderProblem() {
  if (platform_.dialogs)
    platform_.dialogs->messageBox(folderProblem, "TARNWARD", platform::MessageIcon::Exclamation);
}

void MainWindow::showStateInTray() {
  setEnabled(true);
  focusSink->setFocus();
  trayMenuSetState(isSafe());
  trayShowState();
}

void MainWindow::trayShowState() {
  if (!isSafe()) {
    trayIcon = windowIcon();
    trayIconIsSafe = false;
    trayShowIcon();
    trayTip = QStringLiteral("TARNWARD - UNSAFE ");
    trayShowTip();
  } else {
    trayTip = QStringLiteral("TARNWARD - SAFE ");
    trayShowTip();
    trayIcon = traySafeIcon;
    trayIconIsSafe = true;
    trayShowIcon();
  }
}

void MainWindow::showStatePicture(int index) {
  imagePictureIndex = index;
  statePicture->setPixmap(statePictures[index]);
}

void MainWindow::setCommandsEnabled(bool enabled) {
  if (!enabled) {
    for (QPushButton* b : {toggleButton, exitButton, backupButton, restoreButton})
      b->setEnabled(false);
    return;
  }
  // Without an address-book folder the main button has nothing to work on.
  toggleButton->setEnabled(folderProblem.empty());
  for (QPushButton* b : {exitButton, backupButton, restoreButton}) b->setEnabled(true);
}

void MainWindow::styleDisabledButtons() {
  const QString sheet = QStringLiteral(
      "QPushButton:disabled { color: #b4bccb; border: 1px solid #e3e8f0;"
      " background: #ffffff; border-image: url(:/tarnward/disabled-button.svg); }");
  for (QPushButton* b : {toggleButton, exitButton, backupButton, restoreButton})
    b->setStyleSheet(sheet);
}

void MainWindow::showBusyPointer() {
  if (busyDepth_ == 0) QApplication::setOverrideCursor(Qt::WaitCursor);
  busyDepth_ = 1;
}

void MainWindow::normalPointer() {
  if (busyDepth_ != 0) QApplication::restoreOverrideCursor();
  busyDepth_ = 0;
}

void MainWindow::removeReappearedBook() {
  if (runBusy_ || sequenceInProgress()) return;
  // Another program may have changed the folder since it was last looked at: the window
  // shows what is on disk, and the rule below looks at the disk, not at the window.
  refreshState();
  // Not while the restore dialog has the window disabled; the next tick catches up.
  if (protection != shownState_ && isEnabled()) {
    showState();
    emit stateChangedOutside(isSafe());
  }
  if (!isSafe() || userWabPath.empty() || !platform_.files->fileExists(userWabPath)) return;
  workflows::SetAsidePlace* place = setAsidePlace();
  if (!place) return;  // the copy cannot be checked: the book stays
  // Quiet: the comparison and the copy show no progress and process no events, so no
  // window opens and no command can start inside them.
  lastWatch = workflows::removeReappearedBook(*platform_.files, *place, userWabPath);
  if (lastWatch.result == WatchResult::SetAside) {
    const std::string copy =
        platform_.files->toHost(lastWatch.setAsideAt).value_or(lastWatch.setAsideAt);
    tellSetAside(platform::fileNameOf(userWabPath) +
                 " reappeared with contacts that are not in its protected file; it was set "
                 "aside as a protected copy: " +
                 copy);
  }
}

workflows::SetAsidePlace* MainWindow::setAsidePlace() {
  if (!settings_.usable()) return nullptr;
  if (!setAside_) {
    const platform::Settings& keys = settings_.values;
    setAside_ = std::make_unique<workflows::SetAsidePlace>(
        *platform_.files, workflows::setAsideFolder(*platform_.files), keys.key1, keys.key2);
  }
  return setAside_.get();
}

void MainWindow::tellSetAside(const std::string& text) {
  statusLabel->setText(q(text));
  statusLabel->setToolTip(q(text));
  if (platform_.notifyIcon) platform_.notifyIcon->showBalloon("TARNWARD", text);
}

void MainWindow::showFolderBusy(const std::string& why) {
  if (platform_.dialogs)
    platform_.dialogs->messageBox("The address books cannot be changed now: " + why +
                                      ".\r\nPlease try again when it has finished.",
                                  "TARNWARD", platform::MessageIcon::Exclamation);
}

bool MainWindow::sequenceInProgress() const { return backupParts && backupSequenceBusy(); }

void MainWindow::startWatchTimer() {
  if (!runBusy_ && !sequenceInProgress()) watchTimer.start();
}

void MainWindow::exitProgram() {
  focusSink->setFocus();
  emit quitRequested();
}

RunResult MainWindow::toggleProtection() { return run(std::nullopt); }

RunResult MainWindow::runBooks(Direction direction) { return run(direction); }

RunResult MainWindow::run(std::optional<Direction> forced) {
  if (runBusy_) return {};
  runBusy_ = true;
  WindowRunHost host(*this);
  RunResult result = runProtect(host, *platform_.files, timing_.runPause, forced);
  runBusy_ = false;
  if (const std::string text = host.summary(); !text.empty() && platform_.dialogs)
    platform_.dialogs->messageBox(text, "TARNWARD", platform::MessageIcon::Exclamation);
  // Only now, with every message answered, may the watch timer look at the folder again.
  if (host.timerWanted) startWatchTimer();
  return result;
}

void MainWindow::showWorking() {
  statusLabel->setText(kWorking);
  statePicture->setPixmap(statePictures[2]);
  imagePictureIndex = 2;
}

void MainWindow::showProgress(float percent) {
  if (!(percent <= 100)) percent = 100;  // also NaN
  if (percent < 0) percent = 0;
  setProgressCoverLeft(progressBarWidth() * percent / 100);
  if (workingFromTray) mirrorProgressInTrayWindow(progressCoverLeft_);
  WaitSeconds(timing_.progressPause);
}

void MainWindow::setProgressCoverLeft(float twips) {
  progressCoverLeft_ = twips;
  progressCover->move(twipsToPixels(twips), 0);
}

float MainWindow::progressBarWidth() const {
  return static_cast<float>(kProgressBarWidthPx * kTwipsPerPixel);
}

void MainWindow::WaitSeconds(double seconds) {
  if (platform_.events) platform::WaitSeconds(*platform_.events, seconds);
}

void MainWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) windowStateChanged();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // A frameless window closed by the window manager ends the program like Exit.
  event->accept();
  emit quitRequested();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  const auto type = event->type();
  // The title strip's drag handlers get their events from the tray side's filter.
  if (type != QEvent::MouseButtonRelease) return QWidget::eventFilter(watched, event);
  auto* me = static_cast<QMouseEvent*>(event);
  const bool clickInside =
      me->button() == Qt::LeftButton &&
      static_cast<QWidget*>(watched)->rect().contains(me->position().toPoint());
  if (watched == closeSpot && clickInside)
    closeSpotClicked();
  else if (watched == helpLink && clickInside)
    openHelp();
  else if (watched == updatesLink && clickInside)
    openProductPage();
  else if (watched == statusLabel && clickInside && !folderProblem.empty())
    explainFolderProblem();
  return QWidget::eventFilter(watched, event);
}

engine::CryptoEngine& MainWindow::engine() {
  if (!engine_) {
    engineProgress_ = std::make_unique<EngineProgress>(*this);
    engine_ = std::make_unique<engine::CryptoEngine>(*platform_.files, engineProgress_.get());
  }
  return *engine_;
}

EncResult MainWindow::cryptBook(const std::string& sourcefil, const std::string& targetfil,
                                const engine::OutputRules& rules) {
  EncResult r;
  if (!settings_.usable()) {  // never the built-in phrases in place of the user's
    r.errNum = -1;
    r.errText = settings_.error;
    r.written = sourcefil;
    return r;
  }
  const platform::Settings& keys = settings_.values;
  r.written = engine().cryptFile(sourcefil, targetfil, keys.key1, keys.key2, rules);
  r.errNum = engine_->errorCode();
  r.errText = engine_->errorText();
  return r;
}

}  // namespace tw::gui
