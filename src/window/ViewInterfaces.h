#pragma once
// What a toolkit gives the window logic: small views that show what they are told and
// hand the user's actions back, timers, and a factory for the windows that open on demand.
// Each can be built from plain controls: buttons, labels, pictures, list boxes (drives,
// folders, files), a timer, a notification-area icon. Message boxes, the folder picker,
// pauses and the clock come from the platform (Dialogs, EventPump).

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/FileSystem.h"
#include "window/Geometry.h"

namespace tw::window {

class MainWindow;
class TrayMenu;
class ProgressWindow;
class RestoreDialog;

enum class Picture { Unsafe = 0, Safe = 1, Working = 2 };  // the state picture
enum class TrayPicture { Plain, Safe };                    // the window's icon; the SAFE one
enum class Command { Toggle, Backup, Restore, Exit };      // the main window's buttons

// A repeating timer (QTimer, SetTimer); it calls the function it was made with.
class Timer {
 public:
  virtual ~Timer() = default;
  virtual void start(int intervalMs) = 0;
  virtual void stop() = 0;
  virtual bool active() const = 0;
  virtual int interval() const = 0;
};

// The main window: a frameless window with the state picture, the status and user lines,
// four command buttons, a progress bar, a warning strip shown at start-up, two links, a
// title strip (drag, send to tray, close spot).
class MainView {
 public:
  virtual ~MainView() = default;
  virtual void showPicture(Picture picture) = 0;
  virtual void setToggleCaption(const std::string& caption) = 0;
  // The status line. `detail`: a longer text its tip shows ("" none); `clickable`: a click
  // on it tells more (MainWindow::statusClicked).
  virtual void setStatus(const std::string& text, const std::string& detail, bool clickable) = 0;
  virtual void setUserLine(const std::string& text) = 0;  // drawn greyed
  virtual void setCommandEnabled(Command command, bool enabled) = 0;
  // The whole window takes input (false while the restore dialog is open, at start-up).
  virtual void setInputEnabled(bool enabled) = 0;
  virtual void setWarning(const std::string& text) = 0;  // "" hides the warning strip
  virtual void setLinksVisible(bool visible) = 0;
  virtual void setBusyPointer(bool busy) = 0;
  // How much of the progress bar is uncovered, 0 to 1.
  virtual void setProgress(double fraction) = 0;
  virtual void setCaption(const std::string& caption) = 0;  // the window's title

  // Frame, in screen pixels.
  virtual Rect screenArea() = 0;  // the part of the screen windows may use
  virtual Rect frame() = 0;       // where the window is and how large
  virtual void place(const Rect& frame) = 0;
  virtual void moveTo(Point topLeft) = 0;
  virtual void showNormal() = 0;     // visible at its size, not minimized
  virtual void showCollapsed() = 0;  // visible at zero size
  virtual void hide() = 0;           // no window, no task-bar button
  virtual void minimize() = 0;       // task-bar button only
  virtual void bringToFront() = 0;   // top of the others, with the focus
  virtual bool visible() = 0;
  // The window system shows it: mapped, not minimized. A window manager may have hidden a
  // window that was shown without telling (visible() is then still true).
  virtual bool onScreen() = 0;

  // The tray icon: the handle the shell notifies, and the pictures as the shell's handles.
  virtual std::uintptr_t notificationHandle() = 0;
  virtual std::uint64_t trayPicture(TrayPicture picture) = 0;
};

// The tray popup: six buttons in a column, a window without frame near the lower right
// corner of the screen. Hands clicks to TrayMenu::choose and the loss of the focus to
// TrayMenu::lostFocus.
class TrayMenuView {
 public:
  virtual ~TrayMenuView() = default;
  virtual Rect screen() = 0;  // the whole screen it opens on
  // Shows the window at `topLeft` on top, with the focus, and the normal pointer.
  virtual void popUpAt(Point topLeft) = 0;
  // Button `index` (0..5): enabled or greyed, background colour in 0x00BBGGRR form.
  virtual void setButton(int index, bool enabled, unsigned bgr) = 0;
};

// The small progress window while the program works from the tray: a bar under a line of
// text. Tells ProgressWindow when a modal dialog of the program shows, moves or goes.
class ProgressView {
 public:
  virtual ~ProgressView() = default;
  virtual Size size() = 0;
  virtual void setProgress(double fraction) = 0;
  virtual void showAt(Point topLeft) = 0;
  virtual void hide() = 0;
};

// "Restore Address Book": a drive list, a folder list, a file list, OK, Cancel and a line
// of file information. The lists can be filled by the toolkit itself (DlgDirList,
// DlgDirListComboBox) or from listFolderEntries below.
class RestoreView {
 public:
  virtual ~RestoreView() = default;
  virtual void show() = 0;
  virtual void bringToFront() = 0;
  // The drive list holds every drive of the machine, `drive` ("C:") chosen.
  virtual void showDrive(const std::string& drive) = 0;
  // The folder list shows `folder` (ending in "\"): its path and its sub-folders. False,
  // and the list unchanged, when the folder cannot be listed.
  virtual bool listFolder(const std::string& folder) = 0;
  // The file list shows the names in `folder` that match `pattern`, nothing selected: how
  // many, or nullopt (the list unchanged) when the folder cannot be listed.
  virtual std::optional<int> listFiles(const std::string& folder, const std::string& pattern) = 0;
  virtual void selectFile(int index) = 0;
  virtual std::string selectedFile() = 0;  // "" when none
  virtual void setOkEnabled(bool enabled) = 0;
  virtual void setInfo(const std::string& text) = 0;
  // A file's date and time as the system shows them (its short forms); the toolkit's own.
  virtual std::string dateTimeText(const platform::FileTime& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    return text;
  }
};

// Makes the views. Views made here are closed by destroying them.
class Toolkit {
 public:
  virtual ~Toolkit() = default;
  virtual std::unique_ptr<MainView> makeMainView(MainWindow& window) = 0;
  virtual std::unique_ptr<Timer> makeTimer(std::function<void()> tick) = 0;
  virtual std::unique_ptr<TrayMenuView> makeTrayMenuView(TrayMenu& menu) = 0;
  virtual std::unique_ptr<ProgressView> makeProgressView(ProgressWindow& window) = 0;
  virtual std::unique_ptr<RestoreView> makeRestoreView(RestoreDialog& dialog) = 0;
};

}  // namespace tw::window
