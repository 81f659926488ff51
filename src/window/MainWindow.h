#pragma once
// What the main window does, for every toolkit: start-up and its pauses, the state on the
// window and the tray icon, which commands are enabled, the watch timer's decisions, the
// protect/unprotect run and the backup and restore sequences (as the hosts of the
// workflows), the tray's comings and goings, and the title strip's drag. The view
// (MainView) only shows what it is told and hands the user's actions back here.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/Settings.h"
#include "discovery/Discovery.h"
#include "platform/Platform.h"
#include "window/ProgressWindow.h"
#include "window/RestoreDialog.h"
#include "window/TrayIcon.h"
#include "window/TrayMenu.h"
#include "window/ViewInterfaces.h"
#include "workflows/BookSafety.h"
#include "workflows/ProtectRun.h"

namespace tw::engine {
class CryptoEngine;
}

namespace tw::window {

using workflows::Direction;
using workflows::RunResult;

// Pauses and intervals; tests shorten them so that nothing waits for seconds.
struct Timing {
  int watchIntervalMs = 10000;     // the watch timer
  double startupFirstWait = 1.0;   // after the state is shown
  double startupSecondWait = 2.0;  // before the warning strip goes
  double runPause = 0.1;           // the run's pauses between books
  double progressPause = 0.02;     // after each step of the engine's progress
  int menuCloseMs = TrayMenu::kCloseIntervalMs;
  // After the window is brought back from the tray, a "minimized" report within this many
  // seconds is the window manager's late answer to an earlier minimize, not the user's; and
  // at the end of it the window must be on the screen (else it is shown again).
  double settleSeconds = 1.5;
};

// The defaults, but for TARNWARD_WATCH_INTERVAL_MS (milliseconds above 0): tests watch the
// timer at work without waiting ten seconds a tick.
Timing timingFromEnvironment();

// Where the window is, as far as the tray is concerned.
enum class Place {
  Starting,   // before start-up sends it to the tray
  OnScreen,   // shown; no icon (after Maximize or a double-click)
  InTray,     // hidden, the icon present
  OnTaskBar,  // minimized, because the desktop has no notification area
};

class MainWindow : private TrayIconOwner, private TrayMenuCommands {
 public:
  // The design's width and the height start-up gives the window (2580 twips).
  static constexpr int kStartupHeightTwips = 2580;
  // The bar's width in the workflows' units (twips of the main window's bar).
  static constexpr float kBarWidthTwips = 280.0f * kTwipsPerPixel;

  MainWindow(platform::Platform& platform, Toolkit& toolkit, Timing timing = {});
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Start-up. False when another instance already runs (`instanceLockHeld` false): the
  // caller then ends the program at once, silently, and nothing was shown.
  bool start(bool instanceLockHeld = true);

  // ---- The user's actions on the main window ------------------------------------
  // Encrypt / Decrypt. Does nothing and returns {started=false} while a run is under way.
  RunResult toggleProtection();
  void backup();
  void restore();
  void exit();
  // The three fixed-name books of the program's BUP folder into the program folder.
  void copyFixedBooks();
  void sendToTray();  // the title strip's button
  void closeSpotClicked();
  void statusClicked();  // tells the folder problem again, when there is one
  void openHelp();
  void openProductPage();
  void openOnlineHelp();
  // The title strip's drag: the pointer's place in the window when a button went down, then
  // the pointer's place on the screen at each move.
  void dragStart(Point grabInWindow);
  void dragTo(Point pointerOnScreen);
  void dragEnd();

  // ---- What the toolkit reports ----------------------------------------------------
  void windowMinimized();    // the window became minimized, by whatever means
  void windowShownNormal();  // it is shown at its size again (restored from the task bar)
  void windowClosed();       // closed by the window manager: the program ends

  // ---- The state -------------------------------------------------------------------
  void refreshState();     // discovery, from the disk
  void showState();        // on the window and the tray icon; enables the commands
  void showStateInTray();  // on the tray icon only
  // The watch timer's tick.
  void removeReappearedBook();
  // The run in `direction` whatever the state says (backup and restore).
  RunResult runBooks(Direction direction);
  // The engine's progress (percent, clamped) and the copy's (0..1).
  void showProgress(float percent);
  void setProgress(double fraction);

  discovery::ProtectionState protection() const { return state_.protection; }
  bool isSafe() const { return state_.safe(); }
  const std::string& folderProblem() const { return state_.problem; }
  const std::string& userName() const { return state_.userName; }
  const std::string& userWabPath() const { return state_.userWabPath; }
  const std::string& addressBookFolder() const { return state_.addressBookFolder(); }
  bool haveFolder() const { return state_.problem.empty() && !addressBookFolder().empty(); }
  Place place() const { return place_; }
  bool workingFromTray() const { return workingFromTray_; }
  bool dragging() const { return dragging_; }
  bool runInProgress() const { return runBusy_; }
  bool sequenceInProgress() const { return sequenceBusy_; }
  double progress() const { return progress_; }
  const Rect& savedGeometry() const { return savedGeometry_; }
  const workflows::WatchOutcome& lastWatch() const { return lastWatch_; }
  Timer& watchTimer() { return *watchTimer_; }
  const Timing& timing() const { return timing_; }
  const platform::LoadedSettings& settings() const { return settings_; }
  platform::Platform& platform() { return p_; }

  MainView& view() { return *view_; }
  TrayIcon& tray() { return *tray_; }
  TrayMenu& menu() { return menu_; }
  ProgressWindow& progressWindow() { return progressWindow_; }
  RestoreDialog& restoreDialog() { return restoreDialog_; }

  // Where books that must make way go; nullptr while the settings are unusable.
  workflows::SetAsidePlace* setAsidePlace();

  // The program should end now (Exit, close spot, the window manager's close).
  std::function<void()> quitRequested;
  // The watch timer found the folder changed by another program (true: now SAFE).
  std::function<void(bool safe)> stateChangedOutside;

  // ---- The tray's routines (the menu's buttons call them) -------------------------
  void minimizeToTray();
  void bringBack() override;
  void expandWindow() override;
  void collapseWindow() override;

 private:
  class RunHostImpl;
  class BackupHostImpl;
  class EngineProgress;

  // TrayIconOwner
  void openTrayMenu() override;
  void iconDoubleClicked(bool bringBack) override;
  // TrayMenuCommands
  void mainWindowVisible(bool visible) override;
  void endProgram() override { quit(); }
  void toggleProtectionFromTray() override;
  void backupFromTray() override;
  void restoreFromTray() override;
  void closeProgressWindow() override { progressWindow_.close(); }

  RunResult run(std::optional<Direction> forced);
  template <typename F>
  void exclusive(F&& f);
  void restoreBook(const std::string& source);
  void setCommandsEnabled(bool enabled);
  void setInputEnabled(bool enabled);
  void setBusy(bool busy);
  void showWorking();
  void trayShowState();
  void showFolderProblem();
  // Reads the settings file again, so that a run uses the phrases in force now.
  void reloadSettings();
  // Once, at the first start with the built-in phrases: a note beside the tray icon.
  void noteBuiltInPhrases();
  void tell(const std::string& text, const std::string& title, platform::MessageIcon icon);
  void tellSetAside(const std::string& name, const std::string& text);
  void setStatus(const std::string& text, const std::string& detail = {});
  void showFolderBusy();
  void pause(double seconds);
  double now();
  bool settling();
  void settle();
  void settled();
  // Never neither window nor icon: a hidden window without an icon comes back.
  void ensureReachable();
  void quit();
  std::string hostPath(const std::string& winPath);
  std::string programFolder();
  std::string currentFolder();
  engine::CryptoEngine& engine();
  engine::EngineResult cryptBook(const std::string& source, const std::string& target,
                                 const engine::OutputRules& rules);

  platform::Platform& p_;
  Toolkit& toolkit_;
  Timing timing_;
  platform::LoadedSettings settings_;
  std::unique_ptr<platform::NotifyIcon> noTray_;  // when the platform has no tray service
  std::unique_ptr<MainView> view_;
  std::unique_ptr<Timer> watchTimer_;
  std::unique_ptr<Timer> settleCheck_;  // looks once the window has settled after coming back
  int reshows_ = 0;                     // times it had to be shown again since it came back
  std::unique_ptr<TrayIcon> tray_;
  TrayMenu menu_;
  ProgressWindow progressWindow_;
  RestoreDialog restoreDialog_;
  std::unique_ptr<BackupHostImpl> backupHost_;
  std::unique_ptr<EngineProgress> engineProgress_;
  std::unique_ptr<engine::CryptoEngine> engine_;
  std::unique_ptr<workflows::SetAsidePlace> setAside_;

  discovery::DiscoveryState state_;
  std::optional<discovery::ProtectionState> shownState_;  // what showState last showed
  std::string explainedProblem_;  // the folder problem the user was last told about
  std::string statusDetail_;      // what a click on the status line tells
  bool noBooks_ = false;          // the folder holds no address book at all
  workflows::WatchOutcome lastWatch_;
  Place place_ = Place::Starting;
  Rect savedGeometry_;
  Point dragGrab_;
  double progress_ = 0;
  double settleUntil_ = -1;
  bool dragging_ = false;
  bool workingFromTray_ = false;
  bool collapsed_ = false;
  bool runBusy_ = false;
  bool sequenceBusy_ = false;
  bool busyPointer_ = false;
};

}  // namespace tw::window
