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
#include "workflows/BookSafety.h"

static void initTarnwardResources() { Q_INIT_RESOURCE(tarnward); }

namespace tw::gui {

namespace {

constexpr int kWindowWidthPx = 304;   // 4560 twips
constexpr int kDesignHeightPx = 234;  // 3510 twips
constexpr int kStartupHeightTwips = 2580;
constexpr int kPicture1WidthPx = 280;

const char* const kLegalWarning =
    "This program is protected by copyright law. Unauthorised copying or distribution "
    "is prohibited. Offenders will be prosecuted.";

const char* const kWorking = "Working - please wait ....";
// The status line when there is no address-book folder; the reason is far too long for it.
const char* const kNoFolderStatus = "No address-book folder - click to see why";

QString q(const std::string& s) { return QString::fromStdString(s); }

// The window's side of a run.
class WindowRunHost : public RunHost {
 public:
  explicit WindowRunHost(MainWindow& form) : f_(form) {}
  void timerOff() override { f_.Timer1.stop(); }
  // The timer comes back once the run's messages have been answered (MainWindow::run).
  void timerOn() override { timerWanted = true; }
  void busyPointer() override { f_.showBusyPointer(); }
  void normalPointer() override { f_.normalPointer(); }
  void disableCommands() override { f_.disall(); }
  void showWorking() override {
    f_.Label1->setText(kWorking);
    f_.Image2->setPixmap(f_.Image1[2]);
    f_.imagePictureIndex = 2;
  }
  void wait(double seconds) override { f_.WaitSeconds(seconds); }
  int protectionState() override { return f_.Check3; }
  std::string listerFolder() override { return f_.addressBookFolder; }
  std::optional<std::vector<std::string>> list(const std::string& pattern,
                                               std::string* error) override {
    return f_.File2List(pattern, error);
  }
  EncResult cryptBook(const std::string& source, const std::string& target,
                      const engine::OutputRules& rules) override {
    return f_.cryptBook(source, target, rules);
  }
  void refreshState() override {
    f_.refreshState();
    f_.showState();
  }
  void showFailure(const std::string& text, const std::string& title) override {
    if (auto* d = f_.platform().dialogs) d->messageBox(text, title, platform::MessageIcon::None);
  }
  void folderBusy(const std::string& why) override { f_.showFolderBusy(why); }

  bool timerWanted = false;

 private:
  MainWindow& f_;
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
  void ShowProgress(float percent) override { f_.ShowProgress(percent); }
  void ProcessEvents() override {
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
  Image1[0] = QPixmap(QStringLiteral(":/tarnward/state-red.svg"));
  Image1[1] = QPixmap(QStringLiteral(":/tarnward/state-green.svg"));
  Image1[2] = QPixmap(QStringLiteral(":/tarnward/state-orange.svg"));
  Image4 = QPixmap(QStringLiteral(":/tarnward/disabled-button.svg"));
  Image6 = QIcon(QStringLiteral(":/tarnward/tray-safe.svg"));
  Timer1.setInterval(timing_.watchIntervalMs);
  connect(&Timer1, &QTimer::timeout, this, [this] { removeReappearedBook(); });
  buildControls();
}

void MainWindow::buildControls() {
  setFixedSize(kWindowWidthPx, kDesignHeightPx);
  setAutoFillBackground(false);
  setStyleSheet(QStringLiteral(
      "QPushButton { font: bold 9pt 'DejaVu Sans'; color: #17325c; border: 1px solid #8fa6c8;"
      " border-radius: 4px; background: qlineargradient(x1:0,y1:0,x2:0,y2:1,"
      " stop:0 #ffffff, stop:1 #dde6f3); }"
      "QPushButton:hover { border-color: #2f5d9e; background: qlineargradient(x1:0,y1:0,x2:0,"
      "y2:1, stop:0 #ffffff, stop:1 #cbd9ee); }"
      "QPushButton:pressed { background: #c2d3ec; }"
      "QPushButton#Command1 { color: #ffffff; border-color: #183766; background:"
      " qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #3f72ba, stop:1 #1f4682); }"
      "QPushButton#Command1:hover { background: qlineargradient(x1:0,y1:0,x2:0,y2:1,"
      " stop:0 #4c80c8, stop:1 #27518f); }"
      "QLabel#Label1 { font: bold 8pt 'DejaVu Sans'; color: #17325c; }"
      "QLabel#Label3 { font: 8pt 'DejaVu Sans'; }"
      "QLabel#Label11, QLabel#Label15 { font: 8pt 'DejaVu Sans'; color: #2f5d9e;"
      " text-decoration: underline; }"
      "QFrame#Frame5 { background: #fff8e6; border-top: 1px solid #e8c77a; }"
      "QLabel#Label6 { font: 6pt 'DejaVu Sans'; color: #6b5310; }"));

  Image3 = new QWidget(this);  // transparent hit area over the title strip
  Image3->setObjectName(QStringLiteral("Image3"));
  Image3->setGeometry(0, 0, twipsToPixels(4575), twipsToPixels(570));

  Image5 = new QWidget(this);  // over the red spot
  Image5->setObjectName(QStringLiteral("Image5"));
  Image5->setGeometry(twipsToPixels(4230), twipsToPixels(180), twipsToPixels(195),
                      twipsToPixels(225));
  Image5->setCursor(Qt::PointingHandCursor);
  Image5->setToolTip(QStringLiteral("Exit"));
  Image5->installEventFilter(this);

  Command12 = new QPushButton(this);
  Command12->setObjectName(QStringLiteral("Command12"));
  Command12->setGeometry(twipsToPixels(3870), twipsToPixels(240), twipsToPixels(210),
                         twipsToPixels(135));
  Command12->setFocusPolicy(Qt::NoFocus);
  Command12->setToolTip(QStringLiteral("Click to send to TRAY"));
  Command12->setStyleSheet(QStringLiteral(
      "QPushButton { background: #dedbea; border: 1px solid #0f2547; border-radius: 2px; }"
      "QPushButton:hover { background: #ffffff; }"));
  connect(Command12, &QPushButton::clicked, this, [this] { sendToTray(); });

  // Top to bottom: user line, state and status line, buttons, bar, then the help links,
  // whose row (from 150 px) is fixed; nothing overlaps.
  Label3 = new QLabel(this);
  Label3->setObjectName(QStringLiteral("Label3"));
  Label3->setGeometry(12, 42, 280, 14);

  Image2 = new QLabel(this);
  Image2->setObjectName(QStringLiteral("Image2"));
  Image2->setGeometry(12, 61, 16, 16);

  Label1 = new QLabel(QStringLiteral("Please press the START button to ENCRYPT"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setGeometry(34, 56, 262, 26);
  Label1->setWordWrap(true);
  Label1->installEventFilter(this);

  Command1 = makeButton(this, QStringLiteral(". . ."), QRect(12, 84, 136, 25));
  Command1->setObjectName(QStringLiteral("Command1"));
  Command7 = makeButton(this, QStringLiteral("Backup"), QRect(156, 84, 136, 25));
  Command7->setObjectName(QStringLiteral("Command7"));
  Command8 = makeButton(this, QStringLiteral("Restore"), QRect(12, 112, 136, 25));
  Command8->setObjectName(QStringLiteral("Command8"));
  Command3 = makeButton(this, QStringLiteral("Exit"), QRect(156, 112, 136, 25));
  Command3->setObjectName(QStringLiteral("Command3"));
  // Outside the visible area: the fixed-name copy is not a command users are offered.
  Command4 = makeButton(this, QStringLiteral("Command4"), QRect(320, 180, 80, 20));
  Command4->setObjectName(QStringLiteral("Command4"));
  connect(Command1, &QPushButton::clicked, this, [this] { toggleProtection(); });
  connect(Command7, &QPushButton::clicked, this, [this] { backup(); });
  connect(Command8, &QPushButton::clicked, this, [this] { restore(); });
  connect(Command3, &QPushButton::clicked, this, [this] { exitProgram(); });
  connect(Command4, &QPushButton::clicked, this, [this] { copyFixedBooks(); });

  Picture1 = new QLabel(this);
  Picture1->setObjectName(QStringLiteral("Picture1"));
  Picture1->setGeometry(12, 141, kPicture1WidthPx, 8);
  Picture1->setPixmap(QPixmap(QStringLiteral(":/tarnward/bar.svg")));
  Picture1->setScaledContents(true);
  Frame1 = new QFrame(Picture1);
  Frame1->setObjectName(QStringLiteral("Frame1"));
  Frame1->setGeometry(0, 0, kPicture1WidthPx + 4, 8);
  Frame1->setStyleSheet(QStringLiteral("background: #ffffff; border: none;"));
  // A hairline around the bar so that its place shows while it is covered.
  auto* barEdge = new QFrame(this);
  barEdge->setGeometry(11, 140, kPicture1WidthPx + 2, 10);
  barEdge->setStyleSheet(QStringLiteral("border: 1px solid #c5d1e3; background: transparent;"));
  barEdge->setAttribute(Qt::WA_TransparentForMouseEvents);
  barEdge->lower();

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
  Label11 = link(QStringLiteral("Help"), "Label11", 180, 2250);
  Label15 = link(QStringLiteral("Updates/Info"), "Label15", 1260, 2250);

  Frame5 = new QFrame(this);
  Frame5->setObjectName(QStringLiteral("Frame5"));
  Frame5->setGeometry(0, 146, kWindowWidthPx, 26);
  Label6 = new QLabel(Frame5);
  Label6->setObjectName(QStringLiteral("Label6"));
  Label6->setGeometry(6, 1, kWindowWidthPx - 12, 24);
  Label6->setWordWrap(true);
  Label6->setAlignment(Qt::AlignCenter);

  // Never seen: they take the keyboard focus so that no button shows a focus mark.
  auto* text1 = new QLineEdit(this);
  text1->setGeometry(330, 10, 60, 20);
  Text1 = text1;
  auto* text5 = new QLineEdit(this);
  text5->setGeometry(330, 40, 60, 20);
  Text5 = text5;
}

void MainWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  p.drawPixmap(0, 0, background_);
}

bool MainWindow::Form_Load(bool instanceLockHeld) {
  if (!instanceLockHeld) return false;  // another instance runs: end silently
  showBusyPointer();
  setFixedHeight(twipsToPixels(kStartupHeightTwips));
  Label6->setText(QString::fromLatin1(kLegalWarning));
  trayCreate();
  dispic();
  disall();
  setEnabled(false);
  Label1->setText(QString());
  Label3->setText(QStringLiteral("Loading IDENTITIES - Please wait...."));
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - rect().center());
  }
  show();
  savedGeometry = geometry();
  Label3->setEnabled(false);
  refreshState();
  showState();
  WaitSeconds(timing_.startupFirstWait);
  enaall();
  WaitSeconds(timing_.startupSecondWait);
  Frame5->hide();
  Label11->show();
  Label15->show();
  Timer1.start();
  setWindowState(windowState() | Qt::WindowMinimized);
  normalPointer();
  return true;
}

void MainWindow::showState() {
  shownState_ = Check3;
  setEnabled(true);
  Text1->setFocus();
  trayShowState();
  if (Check3 == 0) {
    Label1->setText(QStringLiteral("Please press the ( Encrypt ) button to ENCRYPT"));
    Command1->setText(QStringLiteral("Encrypt"));
  } else if (Check3 == 1) {
    Label1->setText(QStringLiteral("Please press the ( Decrypt ) button to DECRYPT"));
    Command1->setText(QStringLiteral("Decrypt"));
  }
  if (Check3 == 0 || Check3 == 1) showStatePicture(Check3);
  enaall();
  showFolderProblem();
}

void MainWindow::showFolderProblem() {
  // The status line says what is wrong; the tip and a message box say why. The box comes
  // once for each new reason (start-up is the usual time) and on a click on the line.
  const bool problem = !folderProblem.empty();
  if (problem) Label1->setText(QString::fromLatin1(kNoFolderStatus));
  // Rich text, so that the tip is wrapped instead of running off the screen.
  Label1->setToolTip(problem ? QStringLiteral("<p>%1</p>").arg(q(folderProblem).toHtmlEscaped())
                             : QString());
  if (problem)
    Label1->setCursor(Qt::PointingHandCursor);
  else
    Label1->unsetCursor();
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
  Text1->setFocus();
  trayMenuSetState(Check3);
  trayShowState();
}

void MainWindow::trayShowState() {
  if (Check3 == 0) {
    trayIcon = windowIcon();
    trayIconIsSafe = false;
    trayShowIcon();
    trayTip = QStringLiteral("TARNWARD - UNSAFE ");
    trayShowTip();
  } else if (Check3 == 1) {
    trayTip = QStringLiteral("TARNWARD - SAFE ");
    trayShowTip();
    trayIcon = Image6;
    trayIconIsSafe = true;
    trayShowIcon();
  }
}

void MainWindow::showStatePicture(int index) {
  imagePictureIndex = index;
  Image2->setPixmap(Image1[index]);
}

void MainWindow::enaall() {
  // Without an address-book folder the main button has nothing to work on.
  Command1->setEnabled(folderProblem.empty());
  Command3->setEnabled(true);
  Command7->setEnabled(true);
  Command8->setEnabled(true);
}

void MainWindow::disall() {
  Command1->setEnabled(false);
  Command3->setEnabled(false);
  Command7->setEnabled(false);
  Command8->setEnabled(false);
}

void MainWindow::dispic() {
  const QString sheet = QStringLiteral(
      "QPushButton:disabled { color: #b4bccb; border: 1px solid #e3e8f0;"
      " background: #ffffff; border-image: url(:/tarnward/disabled-button.svg); }");
  for (QPushButton* b : {Command1, Command3, Command7, Command8}) b->setStyleSheet(sheet);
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
  if (Check3 != shownState_ && isEnabled()) {
    showState();
    emit stateChangedOutside(Check3);
  }
  if (Check3 != 1 || userWabPath.empty() || !platform_.files->fileExists(userWabPath)) return;
  if (!settings_.usable()) return;  // the copy cannot be checked: the book stays
  const platform::Settings& keys = settings_.values;
  lastWatchResult = workflows::removeReappearedBook(*platform_.files, engine(), userWabPath,
                                                    keys.key1, keys.key2);
}

void MainWindow::showFolderBusy(const std::string& why) {
  if (platform_.dialogs)
    platform_.dialogs->messageBox("The address books cannot be changed now: " + why +
                                      ".\r\nPlease try again when it has finished.",
                                  "TARNWARD", platform::MessageIcon::Exclamation);
}

bool MainWindow::sequenceInProgress() const { return backupParts && backupSequenceBusy(); }

void MainWindow::startWatchTimer() {
  if (!runBusy_ && !sequenceInProgress()) Timer1.start();
}

void MainWindow::exitProgram() {
  Text1->setFocus();
  emit quitRequested();
}

RunResult MainWindow::toggleProtection() { return run(std::nullopt); }

RunResult MainWindow::protectRun() { return run(Direction::Protect); }

RunResult MainWindow::run(std::optional<Direction> forced) {
  if (runBusy_) return {};
  runBusy_ = true;
  WindowRunHost host(*this);
  RunResult result = runProtect(host, *platform_.files, timing_.runPause, forced);
  runBusy_ = false;

  if (platform_.dialogs) {
    const auto refused = result.refused();
    const auto replaced = result.replaced();
    std::string text;
    if (!refused.empty()) {
      text = refused.size() == 1 ? "This address book was left as it was:\r\n"
                                 : "These address books were left as they were:\r\n";
      for (const auto& f : refused) text += "\r\n" + f.name + ": " + f.leftReason();
    }
    if (!replaced.empty()) {
      if (!text.empty()) text += "\r\n\r\n";
      text += "An older file was replaced and kept in the trash:\r\n";
      for (const auto& f : replaced) text += "\r\n" + f.replacedKeptAt;
    }
    if (!text.empty())
      platform_.dialogs->messageBox(text, "TARNWARD", platform::MessageIcon::Exclamation);
  }
  // Only now, with every message answered, may the watch timer look at the folder again.
  if (host.timerWanted) startWatchTimer();
  return result;
}

void MainWindow::ShowProgress(float percent) {
  if (!(percent <= 100)) percent = 100;  // also NaN
  if (percent < 0) percent = 0;
  setFrame1Left(picture1Width() * percent / 100);
  if (systraychk == 1) form4SetFrame1Left(frame1Left_);
  WaitSeconds(timing_.progressPause);
}

void MainWindow::setFrame1Left(float twips) {
  frame1Left_ = twips;
  Frame1->move(twipsToPixels(twips), 0);
}

float MainWindow::picture1Width() const {
  return static_cast<float>(kPicture1WidthPx * kTwipsPerPixel);
}

void MainWindow::WaitSeconds(double seconds) {
  if (platform_.events) platform::WaitSeconds(*platform_.events, seconds);
}

void MainWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) Form_Resize();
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
  if (watched == Image5 && clickInside)
    Image5_Click();
  else if (watched == Label11 && clickInside)
    openHelp();
  else if (watched == Label15 && clickInside)
    openProductPage();
  else if (watched == Label1 && clickInside && !folderProblem.empty())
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
  r.written = engine().CryptoFile(sourcefil, targetfil, keys.key1, keys.key2, rules);
  r.errNum = engine_->CryptoErrNum();
  r.errText = engine_->CryptoErrText();
  r.replacedKeptAt = engine_->ReplacedKeptAt();
  return r;
}

}  // namespace tw::gui
