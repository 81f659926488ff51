#pragma once
// What the Win32 views share: the pictures, icons and fonts loaded once, the DPI scale,
// the painting helpers and the small routines of their window procedures.

#include <windows.h>

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "gui/win32/Win32Views.h"
#include "window/Layout.h"
#include "window/MainWindow.h"
#include "window/ProgressWindow.h"
#include "window/RestoreDialog.h"
#include "window/Texts.h"
#include "window/TrayMenu.h"

namespace tw::gui {

namespace texts = window::texts;
namespace layout = window::layout;

// ---- Shared look --------------------------------------------------------------------------

// The fonts of one DPI: pixel heights of the Linux window's point sizes at 96 dots per inch,
// scaled.
struct Win32Fonts {
  HFONT button = nullptr, status = nullptr, text = nullptr, link = nullptr, warning = nullptr,
        menu = nullptr;

  explicit Win32Fonts(int dpi) {
    const auto font = [dpi](int height, int weight, bool underline = false) {
      return ::CreateFontA(::MulDiv(height, dpi, 96), 0, 0, 0, weight, FALSE, underline, FALSE,
                           DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_SWISS,
                           "Tahoma");  // on every Windows
    };
    button = font(-12, FW_BOLD);
    status = font(-11, FW_BOLD);
    text = font(-11, FW_NORMAL);
    link = font(-11, FW_NORMAL, true);
    warning = font(-8, FW_NORMAL);
    menu = font(-11, FW_NORMAL);
  }
  ~Win32Fonts() {
    for (HFONT f : {button, status, text, link, warning, menu})
      if (f) ::DeleteObject(f);
  }
  Win32Fonts(const Win32Fonts&) = delete;
  Win32Fonts& operator=(const Win32Fonts&) = delete;
};

struct Win32Look {
  HINSTANCE instance = ::GetModuleHandleA(nullptr);
  // The pictures at their design size and at twice that, for DPIs above 96.
  HBITMAP background[2] = {}, states[2][3] = {}, bar[2] = {}, disabledButton[2] = {};
  HICON appIcon = nullptr, appIconSmall = nullptr, safeIconSmall = nullptr;
  bool busy = false;  // the busy pointer over every window of the program

  Win32Look() {
    const auto bitmap = [this](const std::string& name) {
      return static_cast<HBITMAP>(
          ::LoadImageA(instance, name.c_str(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    };
    for (int big = 0; big < 2; ++big) {
      const std::string suffix = big ? "_2X" : "";
      background[big] = bitmap("BACKGROUND" + suffix);
      states[big][0] = bitmap("STATE_RED" + suffix);
      states[big][1] = bitmap("STATE_GREEN" + suffix);
      states[big][2] = bitmap("STATE_ORANGE" + suffix);
      bar[big] = bitmap("BAR" + suffix);
      disabledButton[big] = bitmap("DISABLED_BUTTON" + suffix);
    }
    const int small = ::GetSystemMetrics(SM_CXSMICON);
    appIcon = static_cast<HICON>(::LoadImageA(instance, MAKEINTRESOURCEA(1), IMAGE_ICON,
                                              ::GetSystemMetrics(SM_CXICON),
                                              ::GetSystemMetrics(SM_CYICON), 0));
    appIconSmall = static_cast<HICON>(
        ::LoadImageA(instance, MAKEINTRESOURCEA(1), IMAGE_ICON, small, small, 0));
    safeIconSmall =
        static_cast<HICON>(::LoadImageA(instance, "TRAY_SAFE", IMAGE_ICON, small, small, 0));
  }
  ~Win32Look() {
    for (int big = 0; big < 2; ++big)
      for (HBITMAP b : {background[big], states[big][0], states[big][1], states[big][2], bar[big],
                        disabledButton[big]})
        if (b) ::DeleteObject(b);
    for (HICON i : {appIcon, appIconSmall, safeIconSmall})
      if (i) ::DestroyIcon(i);
  }
  Win32Look(const Win32Look&) = delete;
  Win32Look& operator=(const Win32Look&) = delete;

  // The fonts for `dpi`, made on first use and kept while the program runs.
  const Win32Fonts& fonts(int dpi) {
    auto& f = fonts_[dpi];
    if (!f) f = std::make_unique<Win32Fonts>(dpi);
    return *f;
  }
  // The picture that is drawn sharpest at `dpi`: the big one is scaled down, never up.
  static HBITMAP sharpest(const HBITMAP (&pair)[2], int dpi) {
    return dpi > 96 && pair[1] ? pair[1] : pair[0];
  }

  void showPointer() const { ::SetCursor(::LoadCursorA(nullptr, busy ? IDC_WAIT : IDC_ARROW)); }

 private:
  std::map<int, std::unique_ptr<Win32Fonts>> fonts_;
};

inline constexpr UINT kDestroyLater = WM_APP + 1;  // a closed view's window goes
inline constexpr UINT kMinimized = WM_APP + 2;     // WM_SIZE's news, handed on outside ShowWindow
inline constexpr UINT kRestored = WM_APP + 3;
inline constexpr UINT kDialogChanged = WM_APP + 4;  // a message box or picker showed, moved or went
inline constexpr UINT kFocusFirst = WM_APP + 5;  // the keyboard focus to the first enabled button

// The DPI of the primary screen, which Windows versions before per-monitor DPI use for all.
inline int systemDpi() {
  const HDC dc = ::GetDC(nullptr);
  const int dpi = dc ? ::GetDeviceCaps(dc, LOGPIXELSY) : 96;
  if (dc) ::ReleaseDC(nullptr, dc);
  return dpi > 0 ? dpi : 96;
}

// The DPI of the monitor that `hwnd` is on (Windows 10 and later), else the system's.
inline int dpiOf(HWND hwnd) {
  using ForWindow = UINT(WINAPI*)(HWND);
  static const auto forWindow = reinterpret_cast<ForWindow>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleA("user32.dll"), "GetDpiForWindow")));
  if (hwnd && forWindow)
    if (const UINT dpi = forWindow(hwnd); dpi > 0) return static_cast<int>(dpi);
  return systemDpi();
}

// The windows' logic works in pixels of 96 DPI; the views turn them into the
// monitor's pixels and back.
struct Scale {
  int dpi = 96;
  int px(int v) const { return ::MulDiv(v, dpi, 96); }
  RECT px(const window::Rect& r) const {
    return {px(r.x), px(r.y), px(r.x + r.width), px(r.y + r.height)};
  }
  int design(int v) const { return ::MulDiv(v, 96, dpi); }
  window::Rect design(const RECT& r) const {
    return {design(r.left), design(r.top), design(r.right - r.left), design(r.bottom - r.top)};
  }
  window::Point design(POINT p) const { return {design(p.x), design(p.y)}; }
};

// The part of the screen windows may use, in pixels of 96 DPI, from the screen's at `scale`.
inline window::Rect workArea(const Scale& scale) {
  RECT r{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &r, 0);
  return scale.design(r);
}

// Where each window shows, for the end-to-end tests (TARNWARD_WINDOW_LOG names the file):
// its frame, then the top left corner of its client area, in screen pixels.
inline void logWindow(const char* name, HWND hwnd) {
  static const char* path = std::getenv("TARNWARD_WINDOW_LOG");
  if (!path || !*path || !hwnd) return;
  RECT r;
  ::GetWindowRect(hwnd, &r);
  POINT client{0, 0};
  ::ClientToScreen(hwnd, &client);
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s %ld %ld %ld %ld %ld %ld\n", name, r.left, r.top, r.right - r.left,
                 r.bottom - r.top, client.x, client.y);
    std::fclose(f);
  }
}

// What the window logic asked for: "asked-NAME x y [w h]", for the tests to compare.
inline void logAsked(const char* name, int x, int y, int w = -1, int h = -1) {
  static const char* path = std::getenv("TARNWARD_WINDOW_LOG");
  if (!path || !*path) return;
  if (FILE* f = std::fopen(path, "a")) {
    if (w < 0)
      std::fprintf(f, "asked-%s %d %d\n", name, x, y);
    else
      std::fprintf(f, "asked-%s %d %d %d %d\n", name, x, y, w, h);
    std::fclose(f);
  }
}

// The window's object, kept in its user data from WM_NCCREATE on.
template <typename T>
inline T* objectOf(HWND hwnd, UINT msg, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* self = static_cast<T*>(reinterpret_cast<CREATESTRUCTA*>(lp)->lpCreateParams);
    ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    self->hwnd = hwnd;
    return self;
  }
  return reinterpret_cast<T*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
}

// What every view window but the main one does last: it goes when its view closed it (after
// the handler that closed it has returned), its object goes with it, and Windows does the rest.
template <typename T>
inline LRESULT endOfMessage(T* self, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case kDestroyLater:
      ::DestroyWindow(hwnd);
      return 0;
    case WM_NCDESTROY:
      ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
      delete self;
      return 0;
    default:
      return ::DefWindowProcA(hwnd, msg, wp, lp);
  }
}

inline void registerClass(const char* name, WNDPROC proc, HICON icon) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = proc;
  wc.hInstance = ::GetModuleHandleA(nullptr);
  wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
  wc.hIcon = icon;
  wc.hbrBackground = nullptr;  // every window paints its whole area
  wc.lpszClassName = name;
  ::RegisterClassExA(&wc);
}

inline void fill(HDC dc, const RECT& r, COLORREF colour) {
  const HBRUSH b = ::CreateSolidBrush(colour);
  ::FillRect(dc, &r, b);
  ::DeleteObject(b);
}

inline void frameRect(HDC dc, const RECT& r, COLORREF colour) {
  const HBRUSH b = ::CreateSolidBrush(colour);
  ::FrameRect(dc, &r, b);
  ::DeleteObject(b);
}

inline void verticalGradient(HDC dc, const RECT& r, COLORREF top, COLORREF bottom) {
  const int h = std::max(1L, r.bottom - r.top);
  for (int y = 0; y < h; ++y) {
    const auto mix = [&](int a, int b) { return a + (b - a) * y / std::max(1, h - 1); };
    const RECT line{r.left, r.top + y, r.right, r.top + y + 1};
    fill(dc, line,
         RGB(mix(GetRValue(top), GetRValue(bottom)), mix(GetGValue(top), GetGValue(bottom)),
             mix(GetBValue(top), GetBValue(bottom))));
  }
}

// `bitmap` stretched into `to`, or only its part `fromWidth` wide when that is given.
inline void drawBitmap(HDC dc, HBITMAP bitmap, const RECT& to, int fromWidth = -1,
                       int fromHeight = -1) {
  if (!bitmap) return;
  BITMAP info;
  ::GetObjectA(bitmap, sizeof info, &info);
  const HDC src = ::CreateCompatibleDC(dc);
  const HGDIOBJ old = ::SelectObject(src, bitmap);
  ::SetStretchBltMode(dc, HALFTONE);
  ::StretchBlt(dc, to.left, to.top, to.right - to.left, to.bottom - to.top, src, 0, 0,
               fromWidth < 0 ? info.bmWidth : fromWidth,
               fromHeight < 0 ? info.bmHeight : fromHeight, SRCCOPY);
  ::SelectObject(src, old);
  ::DeleteDC(src);
}

inline void drawText(HDC dc, const std::string& text, RECT r, HFONT font, COLORREF colour,
                     UINT format) {
  const HGDIOBJ old = ::SelectObject(dc, font);
  ::SetTextColor(dc, colour);
  ::SetBkMode(dc, TRANSPARENT);
  ::DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, format | DT_NOPREFIX);
  ::SelectObject(dc, old);
}

// Paints through a memory bitmap, so that nothing flickers while the bar moves.
class BufferedPaint {
 public:
  explicit BufferedPaint(HWND hwnd) : hwnd_(hwnd) {
    target_ = ::BeginPaint(hwnd, &ps_);
    ::GetClientRect(hwnd, &client);
    dc = ::CreateCompatibleDC(target_);
    bitmap_ =
        ::CreateCompatibleBitmap(target_, std::max(1L, client.right), std::max(1L, client.bottom));
    old_ = ::SelectObject(dc, bitmap_);
  }
  ~BufferedPaint() {
    ::BitBlt(target_, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
    ::SelectObject(dc, old_);
    ::DeleteObject(bitmap_);
    ::DeleteDC(dc);
    ::EndPaint(hwnd_, &ps_);
  }
  BufferedPaint(const BufferedPaint&) = delete;
  BufferedPaint& operator=(const BufferedPaint&) = delete;
  HDC dc;
  RECT client;

 private:
  HWND hwnd_;
  PAINTSTRUCT ps_;
  HDC target_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
};

inline RECT box(int x, int y, int w, int h) { return {x, y, x + w, y + h}; }

inline bool inside(const RECT& r, POINT p) { return ::PtInRect(&r, p) != FALSE; }

inline HWND makeChild(const char* cls, const char* text, DWORD style, const RECT& r, HWND parent,
                      int id, HFONT font) {
  const HWND h = ::CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top,
                                   r.right - r.left, r.bottom - r.top, parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                   ::GetModuleHandleA(nullptr), nullptr);
  if (font) ::SendMessageA(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return h;
}

inline std::string windowText(HWND h) {
  const int n = ::GetWindowTextLengthA(h);
  std::string s(static_cast<std::size_t>(std::max(0, n)) + 1, '\0');
  ::GetWindowTextA(h, s.data(), n + 1);
  s.resize(static_cast<std::size_t>(std::max(0, n)));
  return s;
}

// The keyboard focus onto the first enabled button of `parent` when no child of it has it
// (a window that is not a dialog does not do that by itself).
inline void focusFirstButton(HWND parent) {
  const HWND focus = ::GetFocus();
  if (focus && focus != parent && ::IsChild(parent, focus) && ::IsWindowEnabled(focus)) return;
  if (::GetActiveWindow() != parent) return;
  if (const HWND first = ::GetNextDlgTabItem(parent, nullptr, FALSE);
      first && ::IsWindowEnabled(first))
    ::SetFocus(first);
}

// Enter on the focused button presses it (the dialog manager sends IDOK for a button that is
// not a push button, as owner-drawn ones are not).
inline void pressFocusedButton(HWND parent) {
  const HWND focus = ::GetFocus();
  if (focus && ::IsChild(parent, focus) && ::IsWindowEnabled(focus))
    ::SendMessageA(focus, BM_CLICK, 0, 0);
}

// The focus frame of an owner-drawn button, unless the keyboard was not used yet.
inline void drawFocus(const DRAWITEMSTRUCT& d, int inset) {
  if (!(d.itemState & ODS_FOCUS) || (d.itemState & ODS_NOFOCUSRECT)) return;
  RECT r = d.rcItem;
  ::InflateRect(&r, -inset, -inset);
  ::SetTextColor(d.hDC, RGB(0, 0, 0));
  ::SetBkColor(d.hDC, RGB(255, 255, 255));
  ::DrawFocusRect(d.hDC, &r);
}

// A dialog of the program that is up already (the window opens beside it).
inline HWND openDialog() {
  HWND found = nullptr;
  ::EnumThreadWindows(
      ::GetCurrentThreadId(),
      [](HWND w, LPARAM out) -> BOOL {
        char cls[16] = {};
        ::GetClassNameA(w, cls, sizeof cls);
        if (std::string(cls) == "#32770" && ::IsWindowVisible(w)) {
          *reinterpret_cast<HWND*>(out) = w;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// The views, one file each; the toolkit makes them.
std::unique_ptr<window::MainView> makeWin32MainView(window::MainWindow& logic, Win32Look& look);
std::unique_ptr<window::TrayMenuView> makeWin32TrayMenuView(window::TrayMenu& logic,
                                                            Win32Look& look);
std::unique_ptr<window::ProgressView> makeWin32ProgressView(window::ProgressWindow& logic,
                                                            Win32Look& look);
std::unique_ptr<window::RestoreView> makeWin32RestoreView(window::RestoreDialog& logic,
                                                          platform::Platform& p, Win32Look& look);

}  // namespace tw::gui
