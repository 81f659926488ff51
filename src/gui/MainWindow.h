#pragma once
// The main window: start-up, the state display, the watch timer and the
// protect/unprotect run. Backup/restore and tray/frame members live in their own
// sections below and are defined in MainWindowBackup.cpp and MainWindowTray.cpp.
//
// Geometry is kept in twips (15 per pixel) as the window's values are specified;
// widgets are placed at twips / 15 pixels.

#include <QIcon>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "discovery/Discovery.h"
#include "discovery/FileLister.h"
#include "platform/Platform.h"
#include "platform/Settings.h"
#include "workflows/BookSafety.h"
#include "workflows/ProtectRun.h"

class QFrame;
class QLabel;
class QPushButton;

namespace tw::engine {
class CryptoEngine;
}

namespace tw::gui {

using workflows::Direction;
using workflows::EncResult;
using workflows::RunHost;
using workflows::RunResult;
using workflows::WatchOutcome;
using workflows::WatchResult;

constexpr int kTwipsPerPixel = 15;
inline int twipsToPixels(double twips) { return static_cast<int>(twips / kTwipsPerPixel + 0.5); }

// Pauses and intervals; tests shorten them so that nothing sleeps for seconds.
struct MainWindowTiming {
  int watchIntervalMs = 10000;     // watchTimer
  double startupFirstWait = 1.0;   // after the state is shown
  double startupSecondWait = 2.0;  // before the warning frame is hidden
  double runPause = 0.1;           // the run's pauses between files
  double progressPause = 0.02;     // showProgress
};

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  explicit MainWindow(tw::platform::Platform& platform, MainWindowTiming timing = {},
                      QWidget* parent = nullptr);
  ~MainWindow() override;

  // ---- Start-up, state and the run -------------------------------------------------

  // Start-up. Returns false when another instance already runs: the caller then ends
  // the program at once, silently. `instanceLockHeld` is the caller's single-instance
  // answer (SingleInstance), handed in so that tests can start several windows.
  bool start(bool instanceLockHeld = true);

  void refreshState();  // discovery: userName, windowsDrive, userWabPath, protection, userLabel,
                        // bookLister
  void showState();     // shows protection on the window and the tray icon, enables the buttons
  // The full text of folderProblem in a message box (also a click on the status line).
  void explainFolderProblem();
  void showStateInTray();  // shows protection on the tray icon and the tray menu only
  // Encrypt/Decrypt (only with an address-book folder), Exit, Backup and Restore.
  void setCommandsEnabled(bool enabled);
  void styleDisabledButtons();
  void showBusyPointer();  // busy pointer for the whole application
  void normalPointer();    // undoes every showBusyPointer
  void removeReappearedBook();
  void exitProgram();  // Exit
  // The protect/unprotect run (also called by backup, restore and the tray menu).
  // Does nothing and returns {started=false} while another run is under way.
  RunResult toggleProtection();
  // The run in `direction` whatever the state says (backup and restore).
  RunResult runBooks(Direction direction);
  // "Working - please wait ...." and the orange picture.
  void showWorking();
  // Hands one file to the engine with the two pass phrases. Refuses every file (the
  // engine is not run) when the settings file could not be used.
  EncResult cryptBook(const std::string& sourcefil, const std::string& targetfil,
                      const engine::OutputRules& rules = {});
  // The settings, read once when the window is made; the program checks them before the
  // window starts (a file that cannot be used ends it).
  const tw::platform::LoadedSettings& settings() const { return settings_; }
  bool runInProgress() const { return runBusy_; }
  // A backup or restore sequence is under way (the watch timer stays off throughout).
  bool sequenceInProgress() const;
  // Turns the watch timer on unless a run or a sequence is still under way.
  void startWatchTimer();
  // Tells the user that another program is changing the address books.
  void showFolderBusy(const std::string& why);
  // What the watch timer's last look at the user's plain book came to.
  WatchOutcome lastWatch;
  // Where books that must make way are set aside; nullptr while the settings are unusable.
  workflows::SetAsidePlace* setAsidePlace();
  // Tells the user, on the status line and beside the tray icon, that a book was set aside.
  void tellSetAside(const std::string& text);

  // The progress display that the engine drives: clamps at 100, moves progressCover, mirrors
  // it on TrayProgressWindow while workingFromTray is set, then pauses progressPause seconds.
  void showProgress(float percent);
  // The bar itself, for the chunked copy: progressCover.Left and progressPicture.Width in twips.
  void setProgressCoverLeft(float twips);
  float progressCoverLeft() const { return progressCoverLeft_; }
  float progressBarWidth() const;
  void WaitSeconds(double seconds);

  tw::platform::Platform& platform() { return platform_; }
  const MainWindowTiming& timing() const { return timing_; }

  // Visible controls.
  QPushButton* toggleButton = nullptr;     // Encrypt / Decrypt
  QPushButton* backupButton = nullptr;     // Backup
  QPushButton* restoreButton = nullptr;    // Restore
  QPushButton* exitButton = nullptr;       // Exit
  QPushButton* trayButton = nullptr;       // send to tray (title strip)
  QPushButton* fixedCopyButton = nullptr;  // fixed-name copy; outside the visible area
  QLabel* statusLabel = nullptr;           // instruction and status line
  QLabel* userLabel = nullptr;             // "User:  " + name
  QLabel* statePicture = nullptr;          // state picture
  QLabel* progressPicture = nullptr;       // progress bar picture
  QFrame* progressCover = nullptr;         // white cover inside progressPicture
  QFrame* warningFrame = nullptr;          // legal warning during start-up
  QLabel* warningLabel = nullptr;          // the warning text in warningFrame
  QLabel* helpLink = nullptr;              // "Help"
  QLabel* updatesLink = nullptr;           // "Updates/Info"
  QWidget* titleStrip = nullptr;           // drag handle over the title strip (element 2)
  QWidget* closeSpot = nullptr;            // hit area over the red spot
  QWidget* focusSink = nullptr;            // takes the keyboard focus; never seen
  QWidget* pickerFocus = nullptr;          // focus target before the folder picker; never seen

  // Hidden controls, kept as fields.
  QPixmap statePictures[3];       // red (UNSAFE), green (SAFE), orange (working)
  QPixmap disabledButtonPicture;  // white picture of disabled buttons
  QIcon traySafeIcon;             // tray picture for SAFE
  QTimer watchTimer;              // the watch timer
  discovery::ProtectionState protection = discovery::ProtectionState::Unsafe;
  bool isSafe() const { return protection == discovery::ProtectionState::Safe; }
  std::string userName;
  std::string windowsDrive;
  std::string userWabPath;
  std::string addressBookFolder;         // bookLister's current folder
  tw::discovery::FileLister bookLister;  // the address-book folder's lister
  std::string folderProblem;             // why the address-book folder cannot be used; "" when fine
  int imagePictureIndex = 0;             // which of statePictures statePicture shows

  // The tray's picture and tip: showState/showStateInTray write them, then call
  // trayShowIcon()/trayShowTip(), which hand them to the tray object.
  QString trayTip;
  QIcon trayIcon;
  bool trayIconIsSafe = false;

  // Lists bookLister's folder with `pattern`, refreshed (the lister's pattern is left at it).
  std::optional<std::vector<std::string>> listBooks(const std::string& pattern,
                                                    std::string* error = nullptr);

  // ---- Backup and restore (MainWindowBackup.cpp) -----------------------------
  void backup();
  void restore();
  void backupFromTray();
  void restoreFromTray();
  // The folder picker of a backup: the chosen folder with a trailing backslash ("\" when
  // cancelled).
  std::string askBackupFolder();
  // The folder the last backup went to, as the picker gave it.
  const std::string& backupFolder();
  // The books were protected as the open restore began.
  bool restoreStartedSafe();
  void backupBooks();
  void restoreBook(const std::string& source);
  void copyFixedBooks();
  // State of the backup side that needs no field here (the restore dialog and so on).
  struct BackupParts;
  struct BackupPartsDeleter {
    void operator()(BackupParts* p) const;
  };
  std::unique_ptr<BackupParts, BackupPartsDeleter> backupParts;

  // ---- Tray, frame and help (MainWindowTray.cpp) -------------------------------
  void minimizeToTray();
  void refreshTrayIcon();
  void collapseWindow();
  void expandWindow();
  void bringBack();
  void endProgram();
  void toggleProtectionFromTray();
  void sendToTray();
  void windowStateChanged();  // called on every window-state change
  void closeSpotClicked();
  void openHelp();
  void openProductPage();
  // Pointer positions are in twips relative to the image; `shift` as the toolkit's
  // modifier mask.
  void titleStripMouseDown(int index, Qt::MouseButton button, int shift, float x, float y);
  void titleStripMouseMove(int index, Qt::MouseButtons buttons, int shift, float x, float y);
  void titleStripMouseUp(int index, Qt::MouseButton button, int shift, float x, float y);
  // At start-up: the tray object, with this window as its source, the window's icon and
  // the tip "TARNWARD".
  void trayCreate();
  // Push trayIcon / trayTip to the tray object (showState, showStateInTray).
  void trayShowIcon();
  void trayShowTip();
  // The tray menu keeps its own copy of the state, for its buttons' colours.
  void trayMenuSetState(bool safe);
  // The small progress window mirrors the bar while the program works from the tray
  // (workingFromTray is set).
  void mirrorProgressInTrayWindow(float twips);
  bool workingFromTray = false;  // the window is in the tray; the progress window mirrors the bar
  bool dragging = false;         // the title strip is being dragged
  // Where the drag stands, in twips: the window's top-left corner, and the point of the
  // strip that the pointer holds.
  struct DragOrigin {
    QPointF window, grab;
  } dragOrigin;
  QRect savedGeometry;  // saved right after the window first shows itself
  struct TrayParts;
  struct TrayPartsDeleter {
    void operator()(TrayParts* p) const;
  };
  std::unique_ptr<TrayParts, TrayPartsDeleter> trayParts;

 signals:
  // The program should end now (Exit, close spot, second instance).
  void quitRequested();
  // The watch timer found the folder's state changed by another program (1 SAFE, 0 UNSAFE).
  void stateChangedOutside(bool safe);

 protected:
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildControls();
  void buildTitleStrip();
  void buildStatusLines();
  void buildButtons();
  void buildProgressBar();
  void buildLinksAndWarning();
  void showStatePicture(int index);
  // A short status line, the reason as its tip, and the reason in a message box when it
  // is new; clears the tip once the folder is back.
  void showFolderProblem();
  // The state on the tray icon: picture and tip, in the order showState and showStateInTray share.
  void trayShowState();
  RunResult run(std::optional<Direction> forced);

  tw::platform::Platform& platform_;
  MainWindowTiming timing_;
  class EngineProgress;
  std::unique_ptr<EngineProgress> engineProgress_;
  std::unique_ptr<tw::engine::CryptoEngine> engine_;
  std::unique_ptr<workflows::SetAsidePlace> setAside_;
  tw::platform::LoadedSettings settings_ = tw::platform::LoadSettings();
  float progressCoverLeft_ = 0;
  engine::CryptoEngine& engine();
  bool backupSequenceBusy() const;  // defined with the backup members

  bool runBusy_ = false;
  int busyDepth_ = 0;
  std::optional<discovery::ProtectionState> shownState_;  // what showState last showed
  std::string explainedProblem_;  // the folder problem the user was last told about
  QPixmap background_;
};

}  // namespace tw::gui
