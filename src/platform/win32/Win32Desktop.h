#pragma once
// The desktop's services on Windows for the window program: message boxes and the folder
// picker, the notification-area icon, the shell's opener and the message pump of pauses.
// Paths cross in Windows form; the file system maps them (a --root drive C: included).

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>

#include "platform/Dialogs.h"
#include "platform/EventPump.h"
#include "platform/FileSystem.h"
#include "platform/NotifyIcon.h"
#include "platform/Opener.h"

namespace tw::platform {

// MessageBoxA, SHBrowseForFolderA, GetOpenFileNameA and GetSaveFileNameA.
class Win32Dialogs : public Dialogs {
 public:
  explicit Win32Dialogs(const FileSystem& files) : files_(files) {}
  void messageBox(const std::string& text, const std::string& title, MessageIcon icon) override;
  bool askYesNo(const std::string& text, const std::string& title) override;
  std::string browseFolder(const std::string& title) override;
  std::string openFileName(const std::string& title, const std::string& initialDir,
                           const std::string& filter) override;
  std::string saveFileName(const std::string& title, const std::string& initialDir,
                           const std::string& filter) override;

  // "Text (*.txt)|*.txt|All|*.*" in the common dialogs' form, pieces ended by NULs.
  static std::string win32Filter(const std::string& filter);

 private:
  std::string fileName(bool save, const std::string& title, const std::string& initialDir,
                       const std::string& filter);
  const FileSystem& files_;
};

// Shell_NotifyIconA. The icons belong to a hidden window of this service, which receives
// the shell's callback message and hands the mouse codes on under the record's own hWnd;
// the record's hIcon is an HICON. After Explorer restarts ("TaskbarCreated") the present
// icons are added again.
class Win32NotifyIcon : public NotifyIcon {
 public:
  Win32NotifyIcon();
  ~Win32NotifyIcon() override;
  Win32NotifyIcon(const Win32NotifyIcon&) = delete;
  Win32NotifyIcon& operator=(const Win32NotifyIcon&) = delete;

  bool trayAvailable() const override { return window_ != nullptr; }
  bool notify(NotifyIconMessage message, const NotifyIconData& data) override;
  // The pictures are HICONs already: nothing to hand over.
  void defineIcon(std::uint64_t, const std::vector<std::uint8_t>&) override {}
  bool iconDefined(std::uint64_t handle) const override { return handle != 0; }
  void setReceiver(Receiver receiver) override { receiver_ = std::move(receiver); }
  void showBalloon(const std::string& title, const std::string& text) override;

 private:
  static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  bool shellCall(DWORD message, const NotifyIconData& data, bool balloon = false,
                 const std::string& title = {}, const std::string& text = {});

  HWND window_ = nullptr;
  UINT taskbarCreated_ = 0;
  std::map<std::uint32_t, NotifyIconData> icons_;  // by uID: the present icons
  Receiver receiver_;
};

// ShellExecuteA with the verb "open".
class Win32Opener : public Opener {
 public:
  explicit Win32Opener(const FileSystem& files) : files_(files) {}
  bool openUrl(const std::string& url) override;
  bool openFile(const std::string& winPath) override;
  std::string currentFolder() const override;
  std::string programFolder() const override;

 private:
  const FileSystem& files_;
};

// PeekMessage with the dialogs' keys (IsDialogMessage) and a monotonic clock. A WM_QUIT
// met inside a pause is kept for the main loop.
class Win32EventPump : public EventPump {
 public:
  void processEvents() override;
  double monotonicSeconds() override;
  void idle(double seconds) override;
  bool quitSeen() const { return quitSeen_; }
  int quitCode() const { return quitCode_; }

  // Dispatches one message as the main loop does (keys of a dialog window to it).
  static void dispatch(MSG& msg);

 private:
  bool quitSeen_ = false;
  int quitCode_ = 0;
};

}  // namespace tw::platform
