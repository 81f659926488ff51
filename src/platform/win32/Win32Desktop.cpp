/*
 * Wraps Windows desktop services behind the platform interfaces: modal message boxes and common
 * file and folder dialogs, a notification-area icon owned by a hidden window, shell opening of web
 * addresses and files, and a PeekMessage-based pump with a performance-counter clock. Paths go out
 * through files_.toHost and come back through files_.toWindows, so callers only ever see
 * Windows-form paths. Win32NotifyIcon keeps the present icons in a map by uID: notify updates it,
 * proc reads it on shell callbacks and taskbar restarts, and the destructor deletes each icon.
 * Win32EventPump latches WM_QUIT so later calls stop draining the queue.
 */
#include "platform/win32/Win32Desktop.h"

#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/win32/Win32Text.h"

namespace tw::platform {

namespace {

// Private message the shell posts to the hidden window for icon mouse events; shellCall sets it as
// uCallbackMessage and proc matches it.
constexpr UINT kTrayCallback = WM_APP + 17;

// MessageIcon::None, or any value not listed, gives 0, which shows the box without an icon.
UINT iconFlags(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Critical:
      return MB_ICONHAND;
    case MessageIcon::Question:
      return MB_ICONQUESTION;
    case MessageIcon::Exclamation:
      return MB_ICONEXCLAMATION;
    case MessageIcon::Information:
      return MB_ICONASTERISK;
    case MessageIcon::None:
      break;
  }
  return 0;
}

// The program's boxes come up over whatever the user looks at: it often sits in the tray.
constexpr UINT kBoxFlags = MB_TASKMODAL | MB_SETFOREGROUND | MB_TOPMOST;

// "C:\\Books" becomes "C:\\Books\\", "C:\\" and "a/" stay as they are, and an empty string becomes
// "\\".
std::string withBackslash(std::string folder) {
  if (folder.empty() || (folder.back() != '\\' && folder.back() != '/')) folder += '\\';
  return folder;
}

}  // namespace

// ---- Dialogs ------------------------------------------------------------------------

void Win32Dialogs::messageBox(const std::string& text, const std::string& title, MessageIcon icon) {
  ::MessageBoxA(nullptr, text.c_str(), title.c_str(), MB_OK | iconFlags(icon) | kBoxFlags);
}

// Only the Yes button gives true; No, or a box that failed to show (0), gives false.
bool Win32Dialogs::askYesNo(const std::string& text, const std::string& title) {
  return ::MessageBoxA(nullptr, text.c_str(), title.c_str(),
                       MB_YESNO | MB_ICONQUESTION | kBoxFlags) == IDYES;
}

// Empty string when the user cancels or the chosen item has no file-system path; an empty title
// shows "Directory".
std::string Win32Dialogs::browseFolder(const std::string& title) {
  const std::string shown = title.empty() ? "Directory" : title;
  BROWSEINFOA info{};
  info.lpszTitle = shown.c_str();
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  PIDLIST_ABSOLUTE list = ::SHBrowseForFolderA(&info);
  if (!list) return {};
  char path[MAX_PATH * 2] = {};
  // The ID list is freed right after conversion, whether or not the conversion succeeded.
  const BOOL ok = ::SHGetPathFromIDListA(list, path);
  ::CoTaskMemFree(list);
  if (!ok || !path[0]) return {};
  // The machine's own path; the file system gives it the program's drive letters.
  return files_.toWindows(path);
}

// Pairs from splitFilter become NUL-ended pieces: ["Text (*.txt)", "*.txt"] gives "Text
// (*.txt)\0*.txt\0\0". An odd trailing piece is dropped, and no pairs gives "\0" alone.
std::string Win32Dialogs::win32Filter(const std::string& filter) {
  const std::vector<std::string> parts = splitFilter(filter);
  std::string out;
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    out += parts[i];
    out += '\0';
    out += parts[i + 1];
    out += '\0';
  }
  // The extra NUL ends the list, so the last pair is followed by two NULs.
  out += '\0';
  return out;
}

std::string Win32Dialogs::fileName(bool save, const std::string& title,
                                   const std::string& initialDir, const std::string& filter) {
  // The zeroed buffer opens the dialog with no preset name and receives the chosen path.
  std::vector<char> buffer(32768, '\0');
  const std::string filters = win32Filter(filter);
  // An initial folder that cannot be mapped to a host path is dropped, leaving the dialog to
  // choose its own start.
  const std::string dir =
      initialDir.empty() ? std::string() : files_.toHost(initialDir).valueOr(std::string());
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  // A size above 1 means at least one pair was written; otherwise no filter is passed.
  ofn.lpstrFilter = filters.size() > 1 ? filters.c_str() : nullptr;
  ofn.lpstrFile = buffer.data();
  ofn.nMaxFile = static_cast<DWORD>(buffer.size());
  ofn.lpstrInitialDir = dir.empty() ? nullptr : dir.c_str();
  ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
  // OFN_NOCHANGEDIR keeps the process's current directory, which currentFolder reports, unchanged
  // by the dialog.
  ofn.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR |
              (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST);
  const BOOL ok = save ? ::GetSaveFileNameA(&ofn) : ::GetOpenFileNameA(&ofn);
  // Cancel and failure both give an empty string.
  return ok ? files_.toWindows(buffer.data()) : std::string();
}

std::string Win32Dialogs::openFileName(const std::string& title, const std::string& initialDir,
                                       const std::string& filter) {
  return fileName(false, title, initialDir, filter);
}

std::string Win32Dialogs::saveFileName(const std::string& title, const std::string& initialDir,
                                       const std::string& filter) {
  return fileName(true, title, initialDir, filter);
}

// ---- Notification-area icon -----------------------------------------------------------

Win32NotifyIcon::Win32NotifyIcon() {
  const HINSTANCE instance = ::GetModuleHandleA(nullptr);
  WNDCLASSA wc{};
  wc.lpfnWndProc = proc;
  wc.hInstance = instance;
  wc.lpszClassName = "TARNWARDNotifyIcon";
  ::RegisterClassA(&wc);  // a second instance of this service finds it registered
  // A zero-size popup window that is never shown; it exists only to receive the shell's callback
  // messages.
  window_ = ::CreateWindowExA(0, wc.lpszClassName, "TARNWARD notify icon", WS_POPUP, 0, 0, 0, 0,
                              nullptr, nullptr, instance, nullptr);
  // Lets the static proc find this object; if creation failed, trayAvailable reports false and
  // notify refuses every call.
  if (window_) ::SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  // Id of the message broadcast when the taskbar is recreated; 0 if registration failed, which
  // proc checks.
  taskbarCreated_ = ::RegisterWindowMessageA("TaskbarCreated");
}

// Each remembered icon is removed from the tray, and the user-data pointer is cleared before the
// window goes so proc ignores messages arriving during destruction.
Win32NotifyIcon::~Win32NotifyIcon() {
  for (const auto& [id, data] : icons_) shellCall(NIM_DELETE, data);
  if (window_) {
    ::SetWindowLongPtrA(window_, GWLP_USERDATA, 0);
    ::DestroyWindow(window_);
  }
}

bool Win32NotifyIcon::shellCall(DWORD message, const NotifyIconData& data, bool balloon,
                                const std::string& title, const std::string& text) {
  NOTIFYICONDATAA nid{};
  // The balloon needs the later record; the icon itself the first one, which every version
  // of the shell takes.
  nid.cbSize = balloon ? sizeof nid : NOTIFYICONDATAA_V1_SIZE;
  nid.hWnd = window_;
  nid.uID = data.uID;
  // Only the message, icon and tip flags pass through; any other bits of data.uFlags are dropped.
  nid.uFlags = data.uFlags & (NIF_MESSAGE | NIF_ICON | NIF_TIP);
  nid.uCallbackMessage = kTrayCallback;
  nid.hIcon = reinterpret_cast<HICON>(static_cast<std::uintptr_t>(data.hIcon));
  // A tip filling the whole array is cut one character short by the forced NUL below rather than
  // left unterminated.
  std::memcpy(nid.szTip, data.szTip.data(), std::min(sizeof nid.szTip, data.szTip.size()));
  nid.szTip[sizeof nid.szTip - 1] = '\0';
  if (balloon) {
    // Flags are replaced by NIF_INFO alone, so the balloon leaves the icon and tip as they are;
    // lstrcpynA truncates long text to fit.
    nid.uFlags = NIF_INFO;
    lstrcpynA(nid.szInfoTitle, title.c_str(), sizeof nid.szInfoTitle);
    lstrcpynA(nid.szInfo, text.c_str(), sizeof nid.szInfo);
    nid.dwInfoFlags = NIIF_INFO;
  }
  return ::Shell_NotifyIconA(message, &nid) != FALSE;
}

// Add refuses a uID already present and Modify refuses an unknown one; both touch the map only
// after the shell call succeeds. Delete forgets the icon before the shell call, so it is gone from
// the map even when the shell refuses.
bool Win32NotifyIcon::notify(NotifyIconMessage message, const NotifyIconData& data) {
  if (!window_) return false;
  const auto it = icons_.find(data.uID);
  switch (message) {
    case NotifyIconMessage::Add:
      if (it != icons_.end() || !shellCall(NIM_ADD, data)) return false;
      icons_[data.uID] = data;
      return true;
    case NotifyIconMessage::Modify: {
      if (it == icons_.end() || !shellCall(NIM_MODIFY, data)) return false;
      NotifyIconData& kept = it->second;
      if (data.uFlags & kNifIcon) kept.hIcon = data.hIcon;
      if (data.uFlags & kNifTip) kept.szTip = data.szTip;
      // hWnd is always taken, since proc hands it to the receiver.
      kept.hWnd = data.hWnd;
      return true;
    }
    case NotifyIconMessage::Delete:
      if (it == icons_.end()) return false;
      icons_.erase(it);
      return shellCall(NIM_DELETE, data);
  }
  return false;
}

void Win32NotifyIcon::showBalloon(const std::string& title, const std::string& text) {
  // The balloon is shown on every present icon; shell failures are ignored.
  for (const auto& [id, data] : icons_) shellCall(NIM_MODIFY, data, true, title, text);
}

LRESULT CALLBACK Win32NotifyIcon::proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = reinterpret_cast<Win32NotifyIcon*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (self && msg == kTrayCallback) {
    // wp carries the icon's uID and the low word of lp the mouse message, as set up through
    // uCallbackMessage.
    const auto id = static_cast<std::uint32_t>(wp);
    const auto mouse = static_cast<int>(LOWORD(lp));
    const auto it = self->icons_.find(id);
    // Only a present icon notifies, and only the codes the record knows (not WM_MOUSEMOVE).
    if (it != self->icons_.end() && self->receiver_ && mouse > WM_MOUSEMOVE &&
        mouse <= WM_RBUTTONDBLCLK) {
      Receiver receiver = self->receiver_;  // it may replace itself meanwhile
      receiver(it->second.hWnd, id, static_cast<TrayMouse>(mouse));
    }
    return 0;
  }
  // The non-zero check keeps a failed registration (id 0) from matching message 0.
  if (self && msg == self->taskbarCreated_ && self->taskbarCreated_ != 0) {
    // Each icon is added again from its kept record, with any modified icon and tip.
    for (const auto& [id, data] : self->icons_) self->shellCall(NIM_ADD, data);
    return 0;
  }
  return ::DefWindowProcA(hwnd, msg, wp, lp);
}

// ---- Opener --------------------------------------------------------------------------

bool Win32Opener::openUrl(const std::string& url) {
  // Only web addresses: anything else (a file, a command) is not handed to the shell.
  const auto scheme = url.find("://");
  if (scheme == std::string::npos) return false;
  std::string s = url.substr(0, scheme);
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  if ((s != "http" && s != "https") || url.size() == scheme + 3) return false;
  const auto result = reinterpret_cast<INT_PTR>(
      ::ShellExecuteA(nullptr, "open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecuteA reports success with a value above 32.
  return result > 32;
}

bool Win32Opener::openFile(const std::string& winPath) {
  const auto host = files_.toHost(winPath);
  // A path that cannot be mapped returns false without calling the shell.
  if (!host) return false;
  const auto result = reinterpret_cast<INT_PTR>(
      ::ShellExecuteA(nullptr, "open", host->c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  return result > 32;
}

std::string Win32Opener::currentFolder() const {
  char buffer[MAX_PATH * 4] = {};
  const DWORD n = ::GetCurrentDirectoryA(sizeof buffer, buffer);
  // A failed call (0) or a path longer than the buffer (a return of its size or more) falls back
  // to ".", which toWindows resolves.
  return withBackslash(files_.toWindows(n > 0 && n < sizeof buffer ? buffer : "."));
}

std::string Win32Opener::programFolder() const {
  char buffer[MAX_PATH * 4] = {};
  const DWORD n = ::GetModuleFileNameA(nullptr, buffer, sizeof buffer);
  // A result filling the whole buffer may be truncated, so it is treated as empty and the "."
  // branch is taken.
  std::string path(buffer, n < sizeof buffer ? n : 0);
  const auto slash = path.find_last_of("\\/");
  return withBackslash(files_.toWindows(slash == std::string::npos ? "." : path.substr(0, slash)));
}

// ---- Event pump ----------------------------------------------------------------------

void Win32EventPump::dispatch(MSG& msg) {
  // Tab, Enter and Escape of a dialog window (the restore dialog) go to it.
  const HWND top = msg.hwnd ? ::GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
  // Only windows marked WS_EX_CONTROLPARENT go through IsDialogMessageA, and a message it handles
  // is neither translated nor dispatched.
  if (top && (::GetWindowLongPtrA(top, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) &&
      ::IsDialogMessageA(top, &msg))
    return;
  ::TranslateMessage(&msg);
  ::DispatchMessageA(&msg);
}

void Win32EventPump::processEvents() {
  // Once WM_QUIT has been seen, later messages stay in the queue.
  if (quitSeen_) return;
  MSG msg;
  while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      quitSeen_ = true;
      // The quit message's wParam is the exit code given to PostQuitMessage.
      quitCode_ = static_cast<int>(msg.wParam);
      return;
    }
    dispatch(msg);
  }
}

double Win32EventPump::monotonicSeconds() {
  // The frequency is read once, on the first call, and reused.
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    ::QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  ::QueryPerformanceCounter(&now);
  // Seconds since the counter's start; only differences between calls are meaningful.
  return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

void Win32EventPump::idle(double seconds) {
  processEvents();
  // Wakes for the next message, or after a couple of milliseconds at most.
  const double nap = std::clamp(seconds, 0.0, 0.002);
  // Zero or negative seconds mean only the pending messages are handled.
  if (nap <= 0) return;
  // 0.0015 s rounds to 2 ms and 0.0004 s to 0 ms, so the wait returns at once.
  const auto ms = static_cast<DWORD>(std::lround(nap * 1000));
  // After WM_QUIT the queue is left alone: the rest of the pause only sleeps.
  if (quitSeen_)
    ::Sleep(ms);
  else
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, ms, QS_ALLINPUT);
}

}  // namespace tw::platform
