#include "window/MainWindow.h"

#include <algorithm>
#include <cstdlib>

#include "engine/CryptoEngine.h"
#include "names/WindowsPath.h"
#include "platform/EventPump.h"
#include "sysinfo/SystemInfo.h"
#include "window/HelpLinks.h"
#include "window/Texts.h"
#include "workflows/BackupRestore.h"
#include "workflows/SetAside.h"

namespace tw::window {

Timing timingFromEnvironment() {
  Timing timing;
  if (const char* ms = std::getenv("TARNWARD_WATCH_INTERVAL_MS"); ms && std::atoi(ms) > 0)
    timing.watchIntervalMs = std::atoi(ms);
  return timing;
}

namespace {

// The shell's part on a desktop without a notification-area service.
class NoTray : public platform::NotifyIcon {
 public:
  bool trayAvailable() const override { return false; }
  bool notify(platform::NotifyIconMessage, const platform::NotifyIconData&) override {
    return false;
  }
  void defineIcon(std::uint64_t, const std::vector<std::uint8_t>&) override {}
  bool iconDefined(std::uint64_t) const override { return false; }
  void setReceiver(Receiver) override {}
};

}  // namespace

// The window's side of a run: status line, state picture, commands, pointer and watch
// timer; the books left or set aside are told in one message once the run is over.
class MainWindow::RunHostImpl : public workflows::RunHost {
 public:
  explicit RunHostImpl(MainWindow& w) : w_(w) {}
  void setBusy(bool busy) override {
    if (busy) {
      w_.watchTimer_->stop();
      w_.setBusy(true);
      w_.setCommandsEnabled(false);
    } else {
      w_.setBusy(false);
      timerWanted = true;  // back on once the run's messages are answered (MainWindow::run)
    }
  }
  void showWorking() override { w_.showWorking(); }
  void pause(double seconds) override { w_.pause(seconds); }
  discovery::ProtectionState protectionState() override { return w_.protection(); }
  std::string bookFolder() override { return w_.addressBookFolder(); }
  void refreshState() override {
    w_.refreshState();
    w_.showState();
  }
  void reportBook(const workflows::FileOutcome& outcome) override {
    if (outcome.left()) left.push_back(texts::bookLeft(outcome, platform::settingsFilePath()));
    if (!outcome.setAsideAt.empty()) setAside.push_back(w_.hostPath(outcome.setAsideAt));
  }
  void reportFailure(const std::string& text, const std::string& title) override {
    w_.tell(text, title, platform::MessageIcon::None);
  }
  double lockWaitSeconds() override { return 0; }
  void reportFolderBusy(const std::string&) override { w_.showFolderBusy(); }

  bool timerWanted = false;
  std::vector<std::string> left, setAside;

 private:
  MainWindow& w_;
};

// The window's side of backup and restore: the bar (mirrored on the progress window while
// working from the tray), the folder picker, the folders.
class MainWindow::BackupHostImpl : public workflows::BackupHost, public workflows::ProgressBar {
  MainWindow& w_;

 public:
  explicit BackupHostImpl(MainWindow& w) : w_(w), flows(*this) {}

  platform::Platform& platform() override { return w_.p_; }
  workflows::ProgressBar& progressBar() override { return *this; }
  discovery::ProtectionState protectionState() override { return w_.protection(); }
  void runBooks(Direction direction) override { w_.runBooks(direction); }
  void setBusy(bool busy) override {
    if (busy) w_.setCommandsEnabled(false);
    w_.setBusy(busy);
  }
  void showWorking() override { w_.setStatus(texts::kWorking); }
  void refreshState() override {
    w_.refreshState();
    w_.showState();
  }
  std::string askFolder() override {
    return w_.p_.dialogs ? workflows::askFolder(*w_.p_.dialogs, "") : std::string();
  }
  void hideProgress() override { w_.progressWindow_.close(); }
  std::string userName() override { return w_.userName(); }
  std::string bookFolder() override { return w_.addressBookFolder(); }
  std::string programFolder() override {
    std::string f = w_.programFolder();
    if (f.size() > 3 && f.back() == '\\') f.pop_back();
    return f;
  }
  double lockWaitSeconds() override { return 0; }
  void reportFolderBusy(const std::string&) override { w_.showFolderBusy(); }
  workflows::BackupKeys* backupKeys() override {
    if (!w_.settings_.usable())
      return nullptr;  // never the built-in phrases in place of the user's
    if (!keys_) {
      keys_ = std::make_unique<workflows::BackupKeys>(*w_.p_.files, w_.settings_.values.ring());
    }
    return keys_.get();
  }
  workflows::SetAsidePlace* restoreSetAside() override { return w_.setAsidePlace(); }
  bool confirmRestore(const std::string& question) override {
    return w_.p_.dialogs && w_.p_.dialogs->askYesNo(question, texts::kRestoreTitle);
  }
  void reportBackup(const std::string& summary) override {
    std::string line;
    for (char c : summary) {
      if (c == '\n') line += "  ";
      if (c != '\r' && c != '\n') line += c;
    }
    // The status line only: a balloon would cover the tray after every backup.
    w_.view_->setStatus(line, line, false);
  }

  float width() const override { return MainWindow::kBarWidthTwips; }
  void setFrameLeft(float left) override { w_.setProgress(left / MainWindow::kBarWidthTwips); }

  // The phrases may have changed since the last sequence: the next one reads them afresh.
  // Never during a sequence, which holds on to the keys it was given.
  void forgetKeys() { keys_.reset(); }

  workflows::BackupRestore flows;

 private:
  std::unique_ptr<workflows::BackupKeys> keys_;
};

// The engine's progress goes to the bar; its event breaks to the platform.
class MainWindow::EngineProgress : public engine::ProgressSink {
 public:
  explicit EngineProgress(MainWindow& w) : w_(w) {}
  void showProgress(float percent) override { w_.showProgress(percent); }
  void processEvents() override {
    if (w_.p_.events) w_.p_.events->processEvents();
  }

 private:
  MainWindow& w_;
};

MainWindow::MainWindow(platform::Platform& platform, Toolkit& toolkit, Timing timing)
    : p_(platform),
      toolkit_(toolkit),
      timing_(timing),
      settings_(platform::readSettings()),
      menu_(toolkit, *this, timing.menuCloseMs),
      progressWindow_(toolkit),
      restoreDialog_(platform, toolkit) {
  view_ = toolkit_.makeMainView(*this);
  watchTimer_ = toolkit_.makeTimer([this] { removeReappearedBook(); });
  settleCheck_ = toolkit_.makeTimer([this] { settled(); });
  platform::NotifyIcon* shell = p_.notifyIcon;
  if (!shell) {
    noTray_ = std::make_unique<NoTray>();
    shell = noTray_.get();
  }
  tray_ = std::make_unique<TrayIcon>(*shell, static_cast<TrayIconOwner&>(*this));
  backupHost_ = std::make_unique<BackupHostImpl>(*this);
}

MainWindow::~MainWindow() {
  watchTimer_->stop();
  settleCheck_->stop();
  menu_.close();
  progressWindow_.close();
  restoreDialog_.closeAfterRestore();
  if (busyPointer_) view_->setBusyPointer(false);
  tray_.reset();  // removes the icon while the view still exists
}

// ---- Start-up and the state -------------------------------------------------------

bool MainWindow::start(bool instanceLockHeld) {
  if (!instanceLockHeld) return false;  // another instance runs: end silently
  setBusy(true);
  view_->setWarning(texts::kLegalWarning);
  tray_->setSourceWindow(view_->notificationHandle());
  tray_->changeIcon(view_->trayPicture(TrayPicture::Plain));
  tray_->changeTip(texts::kTipStart);
  setCommandsEnabled(false);
  setInputEnabled(false);
  setStatus({});
  view_->setUserLine(texts::kLoading);
  Rect frame = view_->frame();
  frame.height = pixelsFromTwips(kStartupHeightTwips);
  const Point at = view_->screenArea().centred(frame.size());
  frame.x = at.x;
  frame.y = at.y;
  view_->place(frame);
  view_->showNormal();
  savedGeometry_ = frame;
  refreshState();
  // A run that was killed may have left a half-written plain book behind: it goes now.
  if (haveFolder())
    workflows::removeLeftovers(*p_.files, discovery::withTrailingBackslash(addressBookFolder()));
  // And a backup that was killed, what it left in its backup folder.
  workflows::removeUnfinishedBackup(*p_.files, workflows::backupNotePath(*p_.files));
  showState();
  pause(timing_.startupFirstWait);
  setCommandsEnabled(true);
  pause(timing_.startupSecondWait);
  view_->setWarning({});
  view_->setLinksVisible(true);
  watchTimer_->start(timing_.watchIntervalMs);
  view_->minimize();
  if (place_ == Place::Starting) minimizeToTray();
  noteBuiltInPhrases();
  setBusy(false);
  return true;
}

void MainWindow::noteBuiltInPhrases() {
  if (!settings_.usable() || !settings_.values.ring().builtInInForce() ||
      settings_.values.builtInNoticeShown || !tray_->present() || !p_.notifyIcon)
    return;
  p_.notifyIcon->showBalloon(texts::kTitle, texts::builtInPhrasesNotice());
  // Remembered, so that it is said once; when it cannot be, it is said again next time.
  // The file as it is now, not as it was at start-up, and under its lock: own phrases set
  // meanwhile must not be written over.
  bool remembered = false;
  const auto written = platform::updateSettings([&](platform::Settings& now) {
    if (!now.ring().builtInInForce()) return false;
    now.builtInNoticeShown = remembered = true;
    return true;
  });
  if (written.ok() && remembered) settings_.values.builtInNoticeShown = true;
}

void MainWindow::reloadSettings() {
  platform::LoadedSettings fresh = platform::readSettings();
  const bool sameRing =
      fresh.usable() && settings_.usable() && fresh.values.ring() == settings_.values.ring();
  if (!sameRing) setAside_.reset();
  settings_ = std::move(fresh);
}

void MainWindow::refreshState() {
  if (p_.system) {
    sysinfo::SystemInfo system(*p_.system);
    discovery::refreshState(system, *p_.files, state_);
  } else {
    state_ = discovery::DiscoveryState();
    state_.problem =
        "The Windows user name could not be found, so the address-book folder is unknown.";
  }
  view_->setUserLine(state_.userCaption);
  // A folder without a single book: nothing to protect or back up, and the user is told
  // where it was looked for.
  noBooks_ = false;
  if (haveFolder() && !isSafe()) {
    const auto books =
        p_.files->listFiles(discovery::withTrailingBackslash(addressBookFolder()), "*.wab");
    noBooks_ = books && books->empty();
  }
}

void MainWindow::showState() {
  shownState_ = state_.protection;
  setInputEnabled(true);
  trayShowState();
  if (noBooks_) {
    setStatus(texts::kNoBooksStatus, texts::noBooks(hostPath(addressBookFolder())));
  } else {
    // The tip says which pass phrases are in force; the line keeps its own text.
    statusDetail_.clear();
    view_->setStatus(
        isSafe() ? texts::kPressDecrypt : texts::kPressEncrypt,
        settings_.usable() ? texts::phrasesTip(settings_.values.ring()) : std::string(), false);
  }
  view_->setToggleCaption(isSafe() ? texts::kDecrypt : texts::kEncrypt);
  view_->showPicture(isSafe() ? Picture::Safe : Picture::Unsafe);
  setCommandsEnabled(true);
  showFolderProblem();
}

void MainWindow::showFolderProblem() {
  // The status line says what is wrong; its tip and a message box say why and what to do.
  // The box comes once for each new reason (start-up is the usual time) and on a click.
  const bool problem = !state_.problem.empty();
  if (problem) setStatus(texts::kNoFolderStatus, texts::noFolder(state_.problem));
  if (state_.problem == explainedProblem_) return;
  explainedProblem_ = state_.problem;
  if (problem) statusClicked();
}

void MainWindow::statusClicked() {
  if (!statusDetail_.empty())
    tell(statusDetail_, texts::kTitle,
         state_.problem.empty() ? platform::MessageIcon::Information
                                : platform::MessageIcon::Exclamation);
}

void MainWindow::setStatus(const std::string& text, const std::string& detail) {
  // A detail is what a click on the line tells in full.
  statusDetail_ = detail;
  view_->setStatus(text, detail, !detail.empty());
}

void MainWindow::showStateInTray() {
  setInputEnabled(true);
  trayShowState();
}

void MainWindow::trayShowState() {
  const std::string tip = isSafe() ? texts::kTipSafe : texts::kTipUnsafe;
  if (!isSafe()) tray_->changeIcon(view_->trayPicture(TrayPicture::Plain));
  tray_->changeTip(tip);
  if (isSafe()) tray_->changeIcon(view_->trayPicture(TrayPicture::Safe));
  // While minimized, the tip is the window's caption as well.
  if (place_ == Place::InTray || place_ == Place::OnTaskBar) view_->setCaption(tip);
}

void MainWindow::setCommandsEnabled(bool enabled) {
  // Without an address-book folder only Exit has something to do.
  const bool folder = enabled && haveFolder();
  view_->setCommandEnabled(Command::Toggle, folder && !noBooks_);
  view_->setCommandEnabled(Command::Backup, folder && !noBooks_);
  view_->setCommandEnabled(Command::Restore, folder);
  view_->setCommandEnabled(Command::Exit, enabled);
}

void MainWindow::setInputEnabled(bool enabled) {
  // The restore dialog keeps the window from input until it closes.
  view_->setInputEnabled(enabled && !restoreDialog_.isOpen());
}

void MainWindow::setBusy(bool busy) {
  if (busy == busyPointer_) return;
  busyPointer_ = busy;
  view_->setBusyPointer(busy);
}

void MainWindow::showWorking() {
  setStatus(texts::kWorking);
  view_->showPicture(Picture::Working);
}

void MainWindow::tell(const std::string& text, const std::string& title,
                      platform::MessageIcon icon) {
  if (p_.dialogs) p_.dialogs->messageBox(text, title, icon);
}

void MainWindow::tellSetAside(const std::string& name, const std::string& text) {
  // The line only has room for the name; the whole message, with the copy's path, is in
  // the balloon (in the tray) or a message box (on the screen), and a click on the line.
  setStatus(texts::reappearedStatus(name), text);
  if (tray_->present() && p_.notifyIcon) {
    p_.notifyIcon->showBalloon(texts::kTitle, text);
  } else if (view_->onScreen()) {
    watchTimer_->stop();  // no second tick while the box waits
    tell(text, texts::kTitle, platform::MessageIcon::Information);
    watchTimer_->start(timing_.watchIntervalMs);
  }
}

void MainWindow::showFolderBusy() {
  tell(texts::folderBusy(hostPath(addressBookFolder())), texts::kTitle,
       platform::MessageIcon::Exclamation);
}

void MainWindow::pause(double seconds) {
  if (p_.events) platform::pauseSeconds(*p_.events, seconds);
}

std::string MainWindow::hostPath(const std::string& winPath) {
  return p_.files->toHost(winPath).valueOr(winPath);
}

std::string MainWindow::programFolder() {
  if (p_.environment) return p_.environment->programFolder();
  return p_.opener ? p_.opener->programFolder() : std::string();
}

std::string MainWindow::currentFolder() {
  return p_.opener ? p_.opener->currentFolder() : programFolder();
}

// ---- The watch timer --------------------------------------------------------------

void MainWindow::removeReappearedBook() {
  if (runBusy_ || sequenceBusy_) return;
  // Another program may have changed the folder since it was last looked at: the window
  // shows what is on disk, and the rule below looks at the disk, not at the window.
  refreshState();
  // Not while the restore dialog is open; the next tick catches up.
  if (state_.protection != shownState_ && !restoreDialog_.isOpen()) {
    showState();
    if (stateChangedOutside) stateChangedOutside(isSafe());
  }
  if (!isSafe() || userWabPath().empty() || !p_.files->fileExists(userWabPath())) return;
  reloadSettings();  // the phrases in force now decide whether the book is safe
  workflows::SetAsidePlace* place = setAsidePlace();
  if (!place) return;  // the copy cannot be checked: the book stays
  // Quiet: the comparison and the copy show no progress and process no events, so no
  // window opens and no command can start inside them.
  lastWatch_ = workflows::removeReappearedBook(*p_.files, *place, userWabPath());
  if (lastWatch_.result == workflows::WatchResult::SetAside)
    tellSetAside(platform::fileNameOf(userWabPath()),
                 texts::reappearedSetAside(platform::fileNameOf(userWabPath()),
                                           hostPath(lastWatch_.setAsideAt)));
}

workflows::SetAsidePlace* MainWindow::setAsidePlace() {
  if (!settings_.usable()) return nullptr;
  if (!setAside_) {
    const platform::Settings& keys = settings_.values;
    setAside_ = std::make_unique<workflows::SetAsidePlace>(
        *p_.files, workflows::setAsideFolder(*p_.files), keys.ring());
  }
  return setAside_.get();
}

// ---- Runs, backup and restore -----------------------------------------------------

RunResult MainWindow::toggleProtection() { return run(std::nullopt); }

RunResult MainWindow::runBooks(Direction direction) { return run(direction); }

RunResult MainWindow::run(std::optional<Direction> forced) {
  if (runBusy_) return {};
  runBusy_ = true;
  reloadSettings();
  RunHostImpl host(*this);
  const workflows::RunTools tools{engine(), keyRing(), setAsidePlace()};
  RunResult result = workflows::runProtect(host, *p_.files, tools, timing_.runPause, forced);
  runBusy_ = false;
  if (const std::string text = texts::runSummary(host.left, host.setAside); !text.empty())
    tell(text, texts::kTitle, platform::MessageIcon::Exclamation);
  // Only now, with every message answered, may the watch timer look at the folder again.
  if (host.timerWanted && !sequenceBusy_) watchTimer_->start(timing_.watchIntervalMs);
  return result;
}

// One backup or restore sequence at a time; a click that arrives while one is under way
// (the pauses process events) is ignored rather than nested inside it. The watch timer stays
// off for the whole sequence and comes back only after its last message was answered.
template <typename F>
void MainWindow::exclusive(F&& f) {
  if (sequenceBusy_) return;
  sequenceBusy_ = true;
  watchTimer_->stop();
  reloadSettings();
  backupHost_->forgetKeys();
  f(backupHost_->flows);
  sequenceBusy_ = false;
  if (!runBusy_) watchTimer_->start(timing_.watchIntervalMs);
  setBusy(false);
}

void MainWindow::backup() {
  if (!haveFolder() || noBooks_) return;
  exclusive([](workflows::BackupRestore& flows) { flows.backup(); });
}

void MainWindow::restore() {
  if (restoreDialog_.isOpen()) return restoreDialog_.bringToFront();
  if (sequenceBusy_ || !haveFolder()) return;
  pause(0.01);
  backupHost_->flows.noteRestoreState();
  restoreDialog_.open(
      currentFolder(), programFolder(), [this](const std::string& source) { restoreBook(source); },
      [this](bool enabled) { view_->setInputEnabled(enabled); });
}

void MainWindow::copyFixedBooks() { backupHost_->flows.copyFixedBooks(); }

void MainWindow::restoreBook(const std::string& source) {
  exclusive([&](workflows::BackupRestore& flows) {
    flows.restoreBook(source, [this] { restoreDialog_.closeAfterRestore(); });
  });
}

engine::CryptoEngine& MainWindow::engine() {
  if (!engine_) {
    engineProgress_ = std::make_unique<EngineProgress>(*this);
    engine_ = std::make_unique<engine::CryptoEngine>(*p_.files, engineProgress_.get());
  }
  return *engine_;
}

platform::Result<platform::KeyRing> MainWindow::keyRing() const {
  if (!settings_.usable()) return platform::makeError(platform::ErrorCode::Other, settings_.error);
  return settings_.values.ring();
}

void MainWindow::showProgress(float percent) {
  if (!(percent <= 100)) percent = 100;  // also NaN
  if (percent < 0) percent = 0;
  setProgress(percent / 100.0);
  pause(timing_.progressPause);
}

void MainWindow::setProgress(double fraction) {
  progress_ = std::clamp(fraction, 0.0, 1.0);
  view_->setProgress(progress_);
  if (workingFromTray_) progressWindow_.setProgress(progress_, view_->screenArea());
}

// ---- Exit, help ------------------------------------------------------------------------

void MainWindow::exit() { quit(); }

void MainWindow::closeSpotClicked() {
  tray_->remove();
  quit();
}

void MainWindow::windowClosed() { quit(); }

void MainWindow::quit() {
  if (quitRequested) quitRequested();
}

void MainWindow::openHelp() {
  if (p_.opener) openHelpFile(*p_.opener, p_.files);
}

void MainWindow::openProductPage() {
  if (p_.opener) openWebPage(*p_.opener, settings_.values.webHost);
}

void MainWindow::openOnlineHelp() {
  if (p_.opener) window::openOnlineHelp(*p_.opener, settings_.values.webHost);
}

// ---- The drag ----------------------------------------------------------------------

void MainWindow::dragStart(Point grabInWindow) {
  dragging_ = true;
  dragGrab_ = grabInWindow;
}

void MainWindow::dragTo(Point pointerOnScreen) {
  // The grabbed point of the strip stays under the pointer; nothing is read back from the
  // window, whose reported place may lag behind the moves.
  if (dragging_) view_->moveTo(pointerOnScreen - dragGrab_);
}

void MainWindow::dragEnd() { dragging_ = false; }

// ---- The tray ----------------------------------------------------------------------

double MainWindow::now() { return p_.events ? p_.events->monotonicSeconds() : 0; }

void MainWindow::settle() {
  settleUntil_ = now() + timing_.settleSeconds;
  settleCheck_->start(static_cast<int>(timing_.settleSeconds * 1000));
}

void MainWindow::settled() {
  settleCheck_->stop();
  if (place_ != Place::OnScreen || view_->onScreen()) {
    reshows_ = 0;
    return;
  }
  // The window manager hid the window the user asked for without a word: it comes back
  // (a few times at most, should something keep hiding it).
  if (++reshows_ > 3) return;
  view_->hide();  // a fresh start: the toolkit may still think it is shown
  view_->showNormal();
  view_->bringToFront();
  settle();
}

bool MainWindow::settling() { return place_ == Place::OnScreen && now() < settleUntil_; }

void MainWindow::ensureReachable() {
  if (view_->visible() || tray_->present()) return;
  if (collapsed_) {
    expandWindow();
  } else {
    view_->showNormal();
    place_ = Place::OnScreen;
  }
}

void MainWindow::minimizeToTray() {
  if (place_ == Place::InTray && tray_->present()) {
    view_->hide();
    return;
  }
  if (!tray_->trayAvailable() || !tray_->add()) {
    // No notification area: hiding the window would lose it, so it stays minimized on the
    // task bar and says why (a missing address-book folder matters more).
    place_ = Place::OnTaskBar;
    if (haveFolder()) setStatus(texts::kNoTray);
    view_->minimize();
    return;
  }
  place_ = Place::InTray;
  workingFromTray_ = true;
  view_->hide();
  view_->setCaption(tray_->tip());
}

void MainWindow::sendToTray() {
  settleUntil_ = -1;  // the user asked for it
  settleCheck_->stop();
  view_->minimize();
  minimizeToTray();
}

void MainWindow::windowMinimized() {
  if (settling()) {
    // The window manager's late answer to the minimize of start-up or of an earlier trip to
    // the tray: the window the user asked for stays.
    view_->showNormal();
    view_->bringToFront();
    return;
  }
  if (place_ == Place::OnTaskBar) return;
  minimizeToTray();
  ensureReachable();
}

void MainWindow::windowShownNormal() {
  if (place_ == Place::OnTaskBar) place_ = Place::OnScreen;
}

void MainWindow::collapseWindow() {
  collapsed_ = true;
  view_->showCollapsed();
}

void MainWindow::mainWindowVisible(bool visible) {
  if (visible) {
    if (collapsed_)
      view_->showCollapsed();
    else
      view_->showNormal();
  } else {
    view_->hide();
  }
  ensureReachable();
}

void MainWindow::expandWindow() {
  collapsed_ = false;
  view_->place(savedGeometry_);
  view_->showNormal();
  workingFromTray_ = false;
  place_ = Place::OnScreen;
  settle();
}

void MainWindow::bringBack() {
  menu_.close();
  view_->showNormal();
  tray_->remove();
  place_ = Place::OnScreen;
  view_->setCaption(texts::kTitle);
  view_->bringToFront();
  settle();
}

void MainWindow::openTrayMenu() {
  showStateInTray();
  menu_.popUp({isSafe() ? 1 : 0, haveFolder(), !noBooks_});
}

void MainWindow::iconDoubleClicked(bool bringBackWindow) {
  menu_.close();  // the button-down of the same double-click opened it
  if (!bringBackWindow) return;
  workingFromTray_ = false;
  place_ = Place::OnScreen;
  view_->setCaption(texts::kTitle);
  // After a tray action the window is collapsed: its start-up geometry brings it back.
  if (collapsed_) {
    expandWindow();
  } else {
    view_->showNormal();
    view_->bringToFront();
    settle();
  }
}

void MainWindow::toggleProtectionFromTray() {
  toggleProtection();
  showState();
}

void MainWindow::backupFromTray() {
  view_->showNormal();
  backup();
}

void MainWindow::restoreFromTray() {
  mainWindowVisible(true);
  restore();
  mainWindowVisible(false);
}

}  // namespace tw::window
