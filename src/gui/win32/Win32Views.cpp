#include "gui/win32/Win32Views.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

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

namespace {

constexpr UINT kDestroyLater = WM_APP + 1;  // a closed view's window goes
constexpr UINT kMinimized = WM_APP + 2;     // WM_SIZE's news, handed on outside ShowWindow
constexpr UINT kRestored = WM_APP + 3;
constexpr UINT kDialogChanged = WM_APP + 4;  // a message box or picker showed, moved or went
constexpr UINT kFocusFirst = WM_APP + 5;     // the keyboard focus to the first enabled button

// The DPI of the primary screen, which Windows versions before per-monitor DPI use for all.
int systemDpi() {
  const HDC dc = ::GetDC(nullptr);
  const int dpi = dc ? ::GetDeviceCaps(dc, LOGPIXELSY) : 96;
  if (dc) ::ReleaseDC(nullptr, dc);
  return dpi > 0 ? dpi : 96;
}

// The DPI of the monitor that `hwnd` is on (Windows 10 and later), else the system's.
int dpiOf(HWND hwnd) {
  using ForWindow = UINT(WINAPI*)(HWND);
  static const auto forWindow = reinterpret_cast<ForWindow>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleA("user32.dll"), "GetDpiForWindow")));
  if (hwnd && forWindow)
    if (const UINT dpi = forWindow(hwnd); dpi > 0) return static_cast<int>(dpi);
  return systemDpi();
}

// The windows' logic works in pixels of 96 DPI, the design's; the views turn them into the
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

// The part of the screen windows may use, in the design's pixels at `scale`.
window::Rect workArea(const Scale& scale) {
  RECT r{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &r, 0);
  return scale.design(r);
}

// Where each window shows, for the end-to-end tests (TARNWARD_WINDOW_LOG names the file):
// its frame, then the top left corner of its client area, in screen pixels.
void logWindow(const char* name, HWND hwnd) {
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
void logAsked(const char* name, int x, int y, int w = -1, int h = -1) {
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
T* objectOf(HWND hwnd, UINT msg, LPARAM lp) {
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
LRESULT endOfMessage(T* self, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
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

void registerClass(const char* name, WNDPROC proc, HICON icon) {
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

void fill(HDC dc, const RECT& r, COLORREF colour) {
  const HBRUSH b = ::CreateSolidBrush(colour);
  ::FillRect(dc, &r, b);
  ::DeleteObject(b);
}

void frameRect(HDC dc, const RECT& r, COLORREF colour) {
  const HBRUSH b = ::CreateSolidBrush(colour);
  ::FrameRect(dc, &r, b);
  ::DeleteObject(b);
}

void verticalGradient(HDC dc, const RECT& r, COLORREF top, COLORREF bottom) {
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
void drawBitmap(HDC dc, HBITMAP bitmap, const RECT& to, int fromWidth = -1, int fromHeight = -1) {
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

void drawText(HDC dc, const std::string& text, RECT r, HFONT font, COLORREF colour, UINT format) {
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

RECT box(int x, int y, int w, int h) { return {x, y, x + w, y + h}; }

bool inside(const RECT& r, POINT p) { return ::PtInRect(&r, p) != FALSE; }

HWND makeChild(const char* cls, const char* text, DWORD style, const RECT& r, HWND parent, int id,
               HFONT font) {
  const HWND h = ::CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top,
                                   r.right - r.left, r.bottom - r.top, parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                   ::GetModuleHandleA(nullptr), nullptr);
  if (font) ::SendMessageA(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return h;
}

std::string windowText(HWND h) {
  const int n = ::GetWindowTextLengthA(h);
  std::string s(static_cast<std::size_t>(std::max(0, n)) + 1, '\0');
  ::GetWindowTextA(h, s.data(), n + 1);
  s.resize(static_cast<std::size_t>(std::max(0, n)));
  return s;
}

// The keyboard focus onto the first enabled button of `parent` when no child of it has it
// (a window that is not a dialog does not do that by itself).
void focusFirstButton(HWND parent) {
  const HWND focus = ::GetFocus();
  if (focus && focus != parent && ::IsChild(parent, focus) && ::IsWindowEnabled(focus)) return;
  if (::GetActiveWindow() != parent) return;
  if (const HWND first = ::GetNextDlgTabItem(parent, nullptr, FALSE);
      first && ::IsWindowEnabled(first))
    ::SetFocus(first);
}

// Enter on the focused button presses it (the dialog manager sends IDOK for a button that is
// not a push button, as owner-drawn ones are not).
void pressFocusedButton(HWND parent) {
  const HWND focus = ::GetFocus();
  if (focus && ::IsChild(parent, focus) && ::IsWindowEnabled(focus))
    ::SendMessageA(focus, BM_CLICK, 0, 0);
}

// The focus frame of an owner-drawn button, unless the keyboard was not used yet.
void drawFocus(const DRAWITEMSTRUCT& d, int inset) {
  if (!(d.itemState & ODS_FOCUS) || (d.itemState & ODS_NOFOCUSRECT)) return;
  RECT r = d.rcItem;
  ::InflateRect(&r, -inset, -inset);
  ::SetTextColor(d.hDC, RGB(0, 0, 0));
  ::SetBkColor(d.hDC, RGB(255, 255, 255));
  ::DrawFocusRect(d.hDC, &r);
}

}  // namespace

// ---- Timers -------------------------------------------------------------------------------

namespace {
std::map<UINT_PTR, Win32Timer*>& timers() {
  static std::map<UINT_PTR, Win32Timer*> all;
  return all;
}
}  // namespace

void Win32Timer::start(int intervalMs) {
  stop();
  interval_ = intervalMs;
  id_ = ::SetTimer(nullptr, 0, static_cast<UINT>(std::max(1, intervalMs)), fire);
  if (id_) timers()[id_] = this;
}

void Win32Timer::stop() {
  if (!id_) return;
  ::KillTimer(nullptr, id_);
  timers().erase(id_);
  id_ = 0;
}

void CALLBACK Win32Timer::fire(HWND, UINT, UINT_PTR id, DWORD) {
  const auto it = timers().find(id);
  if (it == timers().end()) return;
  // The tick may destroy its own timer: the function runs from a copy.
  const std::function<void()> tick = it->second->tick_;
  if (tick) tick();
}

// ---- The main window ----------------------------------------------------------------------

namespace {

enum ButtonId { kToggle = 101, kBackup, kRestore, kExitButton, kTray, kFixedCopy, kOnlineHelp };
enum LineId { kUserLineId = 120, kStatusLineId };

class MainViewImpl : public window::MainView {
 public:
  static constexpr int kWidthPx = layout::kMainWidth, kDesignHeightPx = layout::kMainDesignHeight;
  static constexpr const char* kClass = "TARNWARDMainWindow";

  MainViewImpl(window::MainWindow& logic, Win32Look& look) : logic_(logic), look_(look) {
    registerClass(kClass, proc, look.appIcon);
    scale_.dpi = systemDpi();
    // A control parent: Tab and Shift+Tab move between the buttons, Enter presses one.
    ::CreateWindowExA(WS_EX_APPWINDOW | WS_EX_CONTROLPARENT, kClass, texts::kTitle,
                      WS_POPUP | WS_CLIPCHILDREN, 0, 0, scale_.px(kWidthPx),
                      scale_.px(kDesignHeightPx), nullptr, nullptr, look.instance, this);
    if (!hwnd) return;
    scale_.dpi = dpiOf(hwnd);
    ::SendMessageA(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(look.appIcon));
    ::SendMessageA(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(look.appIconSmall));
    const auto button = [this](int id, const char* text) {
      return makeChild("BUTTON", text, BS_OWNERDRAW | WS_TABSTOP, RECT{}, hwnd, id, nullptr);
    };
    toggle_ = button(kToggle, texts::kNoCaption);
    backup_ = button(kBackup, texts::kBackup);
    restore_ = button(kRestore, texts::kRestore);
    exit_ = button(kExitButton, texts::kExit);
    // Its text is not drawn; it names the button for screen readers.
    tray_ = button(kTray, texts::kToTrayTip);
    // Outside the visible area, as designed: the fixed-name copy and the online help page.
    fixedCopy_ = makeChild("BUTTON", texts::kFixedCopyName, BS_PUSHBUTTON, RECT{}, hwnd, kFixedCopy,
                           nullptr);
    onlineHelp_ =
        makeChild("BUTTON", texts::kOnlineHelp, BS_PUSHBUTTON, RECT{}, hwnd, kOnlineHelp, nullptr);
    // The user and status lines are static controls, so that screen readers read them; they
    // let the mouse through to the window (no SS_NOTIFY), which answers clicks and tips.
    userLine_ = makeChild("STATIC", "", SS_OWNERDRAW, RECT{}, hwnd, kUserLineId, nullptr);
    statusLine_ =
        makeChild("STATIC", status_.c_str(), SS_OWNERDRAW, RECT{}, hwnd, kStatusLineId, nullptr);
    makeTips();
    layOut();
  }

  ~MainViewImpl() override {
    if (hwnd) {
      ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
      ::DestroyWindow(hwnd);
    }
  }

  HWND hwnd = nullptr;

  // window::MainView
  void showPicture(window::Picture picture) override {
    picture_ = static_cast<int>(picture);
    invalidate(stateRect());
  }
  void setToggleCaption(const std::string& caption) override {
    ::SetWindowTextA(toggle_, caption.c_str());
    ::InvalidateRect(toggle_, nullptr, FALSE);
  }
  void setStatus(const std::string& text, const std::string& detail, bool clickable) override {
    status_ = text;
    statusClickable_ = clickable;
    detail_ = detail;
    setTip(kStatusTip, detail_);
    ::SetWindowTextA(statusLine_, text.c_str());
    ::InvalidateRect(statusLine_, nullptr, FALSE);
  }
  void setUserLine(const std::string& text) override {
    user_ = text;
    ::SetWindowTextA(userLine_, text.c_str());
    ::InvalidateRect(userLine_, nullptr, FALSE);
  }
  void setCommandEnabled(window::Command command, bool enabled) override {
    HWND b = command == window::Command::Toggle    ? toggle_
             : command == window::Command::Backup  ? backup_
             : command == window::Command::Restore ? restore_
                                                   : exit_;
    ::EnableWindow(b, enabled);
    if (enabled) focusFirstButton(hwnd);
  }
  void setInputEnabled(bool enabled) override {
    ::EnableWindow(hwnd, enabled);
    // Greyed while a dialog keeps it from input, as a disabled window looks elsewhere.
    ::InvalidateRect(hwnd, nullptr, FALSE);
    ::RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
  }
  void setWarning(const std::string& text) override {
    warning_ = text;
    ::InvalidateRect(hwnd, nullptr, FALSE);
  }
  void setLinksVisible(bool visible) override {
    linksVisible_ = visible;
    ::InvalidateRect(hwnd, nullptr, FALSE);
  }
  void setBusyPointer(bool busy) override {
    look_.busy = busy;
    POINT p;
    ::GetCursorPos(&p);
    const HWND under = ::WindowFromPoint(p);
    DWORD pid = 0;
    if (under) ::GetWindowThreadProcessId(under, &pid);
    if (pid == ::GetCurrentProcessId()) look_.showPointer();
  }
  void setProgress(double fraction) override {
    fraction_ = std::clamp(fraction, 0.0, 1.0);
    invalidate(barRect());
    ::UpdateWindow(hwnd);
  }
  void setCaption(const std::string& caption) override { ::SetWindowTextA(hwnd, caption.c_str()); }

  window::Rect screenArea() override { return workArea(scale_); }
  window::Rect frame() override {
    RECT r;
    ::GetWindowRect(hwnd, &r);
    return scale_.design(r);
  }
  void place(const window::Rect& f) override {
    const RECT r = scale_.px(f);
    logAsked("main", r.left, r.top, r.right - r.left, r.bottom - r.top);
    ::SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
  }
  void moveTo(window::Point p) override {
    ::SetWindowPos(hwnd, nullptr, scale_.px(p.x), scale_.px(p.y), 0, 0,
                   SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  void showNormal() override {
    ::ShowWindow(hwnd, SW_SHOWNORMAL);
    ::UpdateWindow(hwnd);
    logWindow("main", hwnd);
  }
  void showCollapsed() override {
    ::ShowWindow(hwnd, IsIconic(hwnd) ? SW_RESTORE : SW_SHOWNOACTIVATE);
    ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
  }
  void hide() override { ::ShowWindow(hwnd, SW_HIDE); }
  void minimize() override {
    if (!::IsIconic(hwnd)) ::ShowWindow(hwnd, SW_MINIMIZE);
  }
  void bringToFront() override {
    ::SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ::SetForegroundWindow(hwnd);
    ::SetFocus(hwnd);
    ::RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  }
  bool visible() override { return ::IsWindowVisible(hwnd) != FALSE; }
  bool onScreen() override { return ::IsWindowVisible(hwnd) && !::IsIconic(hwnd); }
  std::uintptr_t notificationHandle() override { return reinterpret_cast<std::uintptr_t>(hwnd); }
  std::uint64_t trayPicture(window::TrayPicture picture) override {
    const HICON icon =
        picture == window::TrayPicture::Safe ? look_.safeIconSmall : look_.appIconSmall;
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(icon));
  }

 private:
  // Areas of the window, in the monitor's pixels.
  RECT userRect() const { return scale_.px(layout::kUserLine); }
  RECT stateRect() const { return scale_.px(layout::kStatePicture); }
  RECT statusRect() const { return scale_.px(layout::kStatusLine); }
  RECT barRect() const { return scale_.px(layout::kBarEdge); }
  RECT warningRect() const { return scale_.px(layout::kWarningStrip); }
  RECT titleStrip() const { return scale_.px(layout::titleStrip()); }
  RECT closeSpot() const { return scale_.px(layout::closeSpot()); }
  const Win32Fonts& fonts() const { return look_.fonts(scale_.dpi); }
  enum Tip { kStatusTip = 1, kCloseTip = 2 };
  enum class Spot { None, Close, Status, Help, Updates };

  void invalidate(const RECT& r) { ::InvalidateRect(hwnd, &r, FALSE); }

  // The buttons, fonts, links and tips at the window's DPI.
  void layOut() {
    const std::pair<HWND, window::Rect> places[] = {{toggle_, layout::kToggleButton},
                                                    {backup_, layout::kBackupButton},
                                                    {restore_, layout::kRestoreButton},
                                                    {exit_, layout::kExitButton},
                                                    {tray_, layout::trayButton()},
                                                    {fixedCopy_, layout::kFixedCopyButton},
                                                    {onlineHelp_, layout::onlineHelpButton()},
                                                    {userLine_, layout::kUserLine},
                                                    {statusLine_, layout::kStatusLine}};
    for (const auto& [button, at] : places) {
      const RECT r = scale_.px(at);
      ::SetWindowPos(button, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      const HFONT font =
          button == fixedCopy_ || button == onlineHelp_ ? fonts().text : fonts().button;
      ::SendMessageA(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    measureLinks();
    if (tips_) {
      moveTip(kStatusTip, statusRect());
      moveTip(kCloseTip, closeSpot());
    }
    ::InvalidateRect(hwnd, nullptr, FALSE);
    ::RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
  }

  // The monitor's DPI changed (or the window moved to another): everything scales.
  void dpiChanged(int dpi, const RECT& suggested) {
    scale_.dpi = dpi;
    ::SetWindowPos(hwnd, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                   suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    layOut();
    logWindow("main", hwnd);
  }

  // The links are as wide as their text, so that only the text answers a click.
  void measureLinks() {
    const HDC dc = ::GetDC(hwnd);
    const HGDIOBJ old = ::SelectObject(dc, fonts().link);
    const auto link = [&](const char* text, window::Point at) {
      SIZE s{};
      ::GetTextExtentPoint32A(dc, text, static_cast<int>(std::string(text).size()), &s);
      return box(scale_.px(at.x), scale_.px(at.y), s.cx, scale_.px(layout::linkHeight()));
    };
    helpRect_ = link(texts::kHelp, layout::helpLink());
    updatesRect_ = link(texts::kUpdates, layout::updatesLink());
    ::SelectObject(dc, old);
    ::ReleaseDC(hwnd, dc);
  }

  void makeTips() {
    tips_ = ::CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr,
                              WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, hwnd, nullptr, look_.instance, nullptr);
    if (!tips_) return;
    ::SendMessageA(tips_, TTM_SETMAXTIPWIDTH, 0, 420);
    ::SendMessageA(tips_, TTM_SETDELAYTIME, TTDT_AUTOPOP, 30000);
    addTip(kStatusTip, statusRect(), "");
    addTip(kCloseTip, closeSpot(), texts::kExit);
    TTTOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = hwnd;
    ti.uId = reinterpret_cast<UINT_PTR>(tray_);
    ti.lpszText = const_cast<char*>(texts::kToTrayTip);
    ::SendMessageA(tips_, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
  }
  void addTip(UINT id, const RECT& r, const char* text) {
    TTTOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    ti.uFlags = TTF_SUBCLASS;
    ti.hwnd = hwnd;
    ti.uId = id;
    ti.rect = r;
    ti.lpszText = const_cast<char*>(text);
    ::SendMessageA(tips_, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
  }
  void moveTip(UINT id, const RECT& r) {
    TTTOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    ti.hwnd = hwnd;
    ti.uId = id;
    ti.rect = r;
    ::SendMessageA(tips_, TTM_NEWTOOLRECTA, 0, reinterpret_cast<LPARAM>(&ti));
  }
  void setTip(UINT id, const std::string& text) {
    if (!tips_) return;
    TTTOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    ti.hwnd = hwnd;
    ti.uId = id;
    ti.lpszText = const_cast<char*>(text.c_str());
    ::SendMessageA(tips_, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&ti));
  }

  void paint() {
    BufferedPaint p(hwnd);
    fill(p.dc, p.client, RGB(255, 255, 255));
    drawBitmap(p.dc, Win32Look::sharpest(look_.background, scale_.dpi),
               box(0, 0, scale_.px(kWidthPx), scale_.px(kDesignHeightPx)));
    drawBitmap(p.dc, look_.states[scale_.dpi > 96 ? 1 : 0][picture_], stateRect());
    // The bar: its picture uncovered from the left, a hairline around its place.
    frameRect(p.dc, barRect(), RGB(0xc5, 0xd1, 0xe3));
    const RECT bar = scale_.px(layout::kBar);
    drawBitmap(p.dc, Win32Look::sharpest(look_.bar, scale_.dpi), bar);
    const int uncovered = static_cast<int>(std::lround((bar.right - bar.left) * fraction_));
    fill(p.dc, RECT{bar.left + uncovered, bar.top, bar.right, bar.bottom}, RGB(255, 255, 255));
    if (linksVisible_) {
      drawText(p.dc, texts::kHelp, helpRect_, fonts().link, RGB(0x2f, 0x5d, 0x9e),
               DT_LEFT | DT_SINGLELINE | DT_VCENTER);
      drawText(p.dc, texts::kUpdates, updatesRect_, fonts().link, RGB(0x2f, 0x5d, 0x9e),
               DT_LEFT | DT_SINGLELINE | DT_VCENTER);
    }
    if (!warning_.empty()) {
      const RECT strip = warningRect();
      fill(p.dc, strip, RGB(0xff, 0xf8, 0xe6));
      fill(p.dc, RECT{0, strip.top, strip.right, strip.top + scale_.px(1)}, RGB(0xe8, 0xc7, 0x7a));
      RECT text{scale_.px(6), strip.top + scale_.px(1), strip.right - scale_.px(6), strip.bottom};
      RECT m = text;
      const HGDIOBJ o = ::SelectObject(p.dc, fonts().warning);
      ::DrawTextA(p.dc, warning_.c_str(), static_cast<int>(warning_.size()), &m,
                  DT_WORDBREAK | DT_CENTER | DT_CALCRECT | DT_NOPREFIX);
      ::SelectObject(p.dc, o);
      text.top += std::max(0L, ((text.bottom - text.top) - (m.bottom - m.top)) / 2);
      drawText(p.dc, warning_, text, fonts().warning, RGB(0x6b, 0x53, 0x10),
               DT_WORDBREAK | DT_CENTER);
    }
  }

  // The user or the status line, over the window's background, in the window's coordinates.
  void drawLine(const DRAWITEMSTRUCT& d) {
    RECT at;
    ::GetWindowRect(d.hwndItem, &at);
    ::MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&at), 2);
    POINT origin;
    ::SetViewportOrgEx(d.hDC, -at.left, -at.top, &origin);
    fill(d.hDC, at, RGB(255, 255, 255));
    drawBitmap(d.hDC, Win32Look::sharpest(look_.background, scale_.dpi),
               box(0, 0, scale_.px(kWidthPx), scale_.px(kDesignHeightPx)));
    if (d.CtlID == kUserLineId) {
      drawText(d.hDC, user_, userRect(), fonts().text, ::GetSysColor(COLOR_GRAYTEXT),
               DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    } else {
      // Up to two lines, centred on its height as the Linux label is.
      const RECT statusArea = statusRect();
      RECT measure = statusArea;
      const HGDIOBJ old = ::SelectObject(d.hDC, fonts().status);
      ::DrawTextA(d.hDC, status_.c_str(), static_cast<int>(status_.size()), &measure,
                  DT_WORDBREAK | DT_CALCRECT | DT_NOPREFIX);
      ::SelectObject(d.hDC, old);
      RECT status = statusArea;
      status.top +=
          std::max(0L, ((statusArea.bottom - statusArea.top) - (measure.bottom - measure.top)) / 2);
      const bool enabled = ::IsWindowEnabled(hwnd) != FALSE;
      drawText(d.hDC, status_, status, fonts().status,
               enabled ? RGB(0x17, 0x32, 0x5c) : ::GetSysColor(COLOR_GRAYTEXT), DT_WORDBREAK);
    }
    ::SetViewportOrgEx(d.hDC, origin.x, origin.y, nullptr);
  }

  void drawButton(const DRAWITEMSTRUCT& d) {
    const RECT r = d.rcItem;
    // A window kept from input by a dialog shows every button greyed.
    const bool enabled = !(d.itemState & ODS_DISABLED) && ::IsWindowEnabled(hwnd);
    const bool pressed = (d.itemState & ODS_SELECTED) != 0;
    const std::string text = windowText(d.hwndItem);
    fill(d.hDC, r, RGB(255, 255, 255));
    if (d.CtlID == kTray) {
      fill(d.hDC, r, pressed ? RGB(255, 255, 255) : RGB(0xde, 0xdb, 0xea));
      frameRect(d.hDC, r, RGB(0x0f, 0x25, 0x47));
      drawFocus(d, scale_.px(1));
      return;
    }
    if (!enabled) {  // the plain white picture of a disabled command
      drawBitmap(d.hDC, Win32Look::sharpest(look_.disabledButton, scale_.dpi), r);
      frameRect(d.hDC, r, RGB(0xe3, 0xe8, 0xf0));
      drawText(d.hDC, text, r, fonts().button, RGB(0xb4, 0xbc, 0xcb),
               DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      return;
    }
    const bool main = d.CtlID == kToggle;
    const HRGN round =
        ::CreateRoundRectRgn(r.left, r.top, r.right + 1, r.bottom + 1, scale_.px(8), scale_.px(8));
    ::SelectClipRgn(d.hDC, round);
    if (pressed)
      fill(d.hDC, r, main ? RGB(0x1f, 0x46, 0x82) : RGB(0xc2, 0xd3, 0xec));
    else if (main)
      verticalGradient(d.hDC, r, RGB(0x3f, 0x72, 0xba), RGB(0x1f, 0x46, 0x82));
    else
      verticalGradient(d.hDC, r, RGB(0xff, 0xff, 0xff), RGB(0xdd, 0xe6, 0xf3));
    ::SelectClipRgn(d.hDC, nullptr);
    const HBRUSH edge = ::CreateSolidBrush(main ? RGB(0x18, 0x37, 0x66) : RGB(0x8f, 0xa6, 0xc8));
    ::FrameRgn(d.hDC, round, edge, 1, 1);
    ::DeleteObject(edge);
    ::DeleteObject(round);
    drawText(d.hDC, text, r, fonts().button, main ? RGB(255, 255, 255) : RGB(0x17, 0x32, 0x5c),
             DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    drawFocus(d, scale_.px(3));
  }

  Spot spotAt(POINT p) const {
    if (inside(closeSpot(), p)) return Spot::Close;
    if (inside(statusRect(), p)) return Spot::Status;
    if (linksVisible_ && inside(helpRect_, p)) return Spot::Help;
    if (linksVisible_ && inside(updatesRect_, p)) return Spot::Updates;
    return Spot::None;
  }

  bool handCursor(POINT p) const {
    const Spot s = spotAt(p);
    return s == Spot::Close || s == Spot::Help || s == Spot::Updates ||
           (s == Spot::Status && statusClickable_);
  }

  void buttonDown(POINT p, bool left) {
    const Spot s = spotAt(p);
    if (left && s == Spot::Close) {
      pressed_ = s;
      ::SetCapture(hwnd);
      return;
    }
    if (inside(titleStrip(), p)) {  // any button drags
      dragging_ = true;
      ::SetCapture(hwnd);
      logic_.dragStart(scale_.design(p));
      return;
    }
    if (left && s != Spot::None) {
      pressed_ = s;
      ::SetCapture(hwnd);
    }
  }

  void buttonUp(POINT p) {
    if (dragging_) {
      dragging_ = false;
      ::ReleaseCapture();
      logic_.dragEnd();
      return;
    }
    const Spot pressed = pressed_;
    pressed_ = Spot::None;
    if (pressed == Spot::None) return;
    ::ReleaseCapture();
    if (spotAt(p) != pressed) return;
    switch (pressed) {
      case Spot::Close:
        logic_.closeSpotClicked();
        break;
      case Spot::Status:
        logic_.statusClicked();
        break;
      case Spot::Help:
        logic_.openHelp();
        break;
      case Spot::Updates:
        logic_.openProductPage();
        break;
      case Spot::None:
        break;
    }
  }

  void command(int id) {
    switch (id) {
      case kToggle:
        logic_.toggleProtection();
        break;
      case kBackup:
        logic_.backup();
        break;
      case kRestore:
        logic_.restore();
        break;
      case kExitButton:
        logic_.exit();
        break;
      case kTray:
        logic_.sendToTray();
        break;
      case kFixedCopy:
        logic_.copyFixedBooks();
        break;
      case kOnlineHelp:
        logic_.openOnlineHelp();
        break;
      case IDOK:  // Enter
        pressFocusedButton(hwnd);
        break;
      default:
        break;
    }
  }

  // The mouse on the window itself (not on its buttons); true when `msg` was one of it.
  bool mouse(UINT msg, LPARAM lp) {
    const POINT at{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    switch (msg) {
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
        buttonDown(at, true);
        return true;
      case WM_RBUTTONDOWN:
      case WM_MBUTTONDOWN:
        buttonDown(at, false);
        return true;
      case WM_LBUTTONUP:
      case WM_RBUTTONUP:
      case WM_MBUTTONUP:
        buttonUp(at);
        return true;
      case WM_MOUSEMOVE:
        if (dragging_) {
          // Where the pointer is on the screen now, not where the moved window puts it.
          const DWORD pos = ::GetMessagePos();
          logic_.dragTo(scale_.design(POINT{GET_X_LPARAM(pos), GET_Y_LPARAM(pos)}));
        }
        return true;
      case WM_CAPTURECHANGED:
        if (dragging_ && reinterpret_cast<HWND>(lp) != hwnd) {
          dragging_ = false;
          logic_.dragEnd();
        }
        pressed_ = Spot::None;
        return true;
      default:
        return false;
    }
  }

  bool setCursor(WPARAM wp, LPARAM lp) {
    if (look_.busy) {
      look_.showPointer();
      return true;
    }
    if (reinterpret_cast<HWND>(wp) != hwnd) {  // a button
      ::SetCursor(::LoadCursorA(nullptr, IDC_HAND));
      return true;
    }
    if (LOWORD(lp) != HTCLIENT) return false;
    POINT p;
    ::GetCursorPos(&p);
    ::ScreenToClient(hwnd, &p);
    ::SetCursor(::LoadCursorA(nullptr, handCursor(p) ? IDC_HAND : IDC_ARROW));
    return true;
  }

  // Minimized and restored, handed on once ShowWindow has returned.
  void sized(WPARAM wp) {
    if (wp == SIZE_MINIMIZED) {
      minimized_ = true;
      ::PostMessageA(hwnd, kMinimized, 0, 0);
    } else if (wp == SIZE_RESTORED && minimized_) {
      minimized_ = false;
      ::PostMessageA(hwnd, kRestored, 0, 0);
    }
  }

  static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = objectOf<MainViewImpl>(hwnd, msg, lp);
    if (!self) return ::DefWindowProcA(hwnd, msg, wp, lp);
    if (self->mouse(msg, lp)) return 0;
    switch (msg) {
      case WM_ERASEBKGND:
        return 1;
      case WM_PAINT:
        self->paint();
        return 0;
      case WM_DRAWITEM: {
        const auto& d = *reinterpret_cast<DRAWITEMSTRUCT*>(lp);
        if (d.CtlID == kUserLineId || d.CtlID == kStatusLineId)
          self->drawLine(d);
        else
          self->drawButton(d);
        return TRUE;
      }
      case WM_COMMAND:
        if (HIWORD(wp) == BN_CLICKED) self->command(LOWORD(wp));
        return 0;
      case WM_SETCURSOR:
        if (self->setCursor(wp, lp)) return TRUE;
        break;
      case WM_SIZE:
        self->sized(wp);
        return 0;
      case WM_SETFOCUS:
      case kFocusFirst:
        focusFirstButton(hwnd);
        return 0;
      case WM_DPICHANGED:
        self->dpiChanged(HIWORD(wp), *reinterpret_cast<const RECT*>(lp));
        return 0;
      case kMinimized:
        if (::IsIconic(hwnd)) self->logic_.windowMinimized();
        return 0;
      case kRestored:
        if (::IsWindowVisible(hwnd) && !::IsIconic(hwnd)) self->logic_.windowShownNormal();
        return 0;
      case WM_CLOSE:  // Alt+F4, the task bar's Close: the program ends
        self->logic_.windowClosed();
        return 0;
      default:
        break;
    }
    return ::DefWindowProcA(hwnd, msg, wp, lp);
  }

  window::MainWindow& logic_;
  Win32Look& look_;
  HWND toggle_ = nullptr, backup_ = nullptr, restore_ = nullptr, exit_ = nullptr, tray_ = nullptr,
       fixedCopy_ = nullptr, onlineHelp_ = nullptr, userLine_ = nullptr, statusLine_ = nullptr,
       tips_ = nullptr;
  Scale scale_;
  RECT helpRect_{}, updatesRect_{};
  std::string status_ = texts::kFirstStatus, detail_, user_, warning_;
  int picture_ = 0;
  double fraction_ = 0;
  bool statusClickable_ = false, linksVisible_ = false, dragging_ = false, minimized_ = false;
  Spot pressed_ = Spot::None;
};

// ---- The tray menu -----------------------------------------------------------------------

struct MenuWindow {
  window::TrayMenu& logic;
  Win32Look& look;
  HWND hwnd = nullptr;
  HWND buttons[6] = {};
  COLORREF colours[6] = {};
  bool detached = false;
  Scale scale{};

  static constexpr const char* kClass = "TARNWARDTrayMenu";
  static constexpr int kFirstId = 200;

  // The window's size and its buttons' places and font at its DPI.
  void layOut(bool resize) {
    if (resize)
      ::SetWindowPos(hwnd, nullptr, 0, 0,
                     scale.px(window::pixelsFromTwips(window::TrayMenu::kWidthTwips)),
                     scale.px(window::pixelsFromTwips(window::TrayMenu::kHeightTwips)),
                     SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    for (int i = 0; i < 6; ++i) {
      const RECT r = scale.px(layout::menuButton(i));
      ::SetWindowPos(buttons[i], nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      ::SendMessageA(buttons[i], WM_SETFONT, reinterpret_cast<WPARAM>(look.fonts(scale.dpi).menu),
                     TRUE);
    }
  }

  // One case per message; to be split like the other windows' procedures.
  // NOLINTNEXTLINE(readability-function-size,readability-function-cognitive-complexity)
  static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = objectOf<MenuWindow>(hwnd, msg, lp);
    if (!self) return ::DefWindowProcA(hwnd, msg, wp, lp);
    switch (msg) {
      case WM_ERASEBKGND: {
        RECT r;
        ::GetClientRect(hwnd, &r);
        fill(reinterpret_cast<HDC>(wp), r, RGB(0, 0, 0));  // black where no button covers
        return 1;
      }
      case WM_COMMAND: {
        if (LOWORD(wp) == IDOK) {  // Enter
          pressFocusedButton(hwnd);
          return 0;
        }
        if (LOWORD(wp) == IDCANCEL) {  // Escape closes it, as a click elsewhere does
          if (!self->detached) self->logic.lostFocus();
          return 0;
        }
        const int index = LOWORD(wp) - kFirstId;
        if (HIWORD(wp) == BN_CLICKED && index >= 0 && index < 6 && !self->detached)
          self->logic.choose(index);
        return 0;
      }
      case WM_ACTIVATE:
        if (LOWORD(wp) == WA_INACTIVE && !self->detached) self->logic.lostFocus();
        return 0;
      case WM_CLOSE:  // Alt+F4: closed as when it loses the focus; its view ends the window
        if (!self->detached) self->logic.lostFocus();
        return 0;
      case WM_DRAWITEM: {
        const auto& d = *reinterpret_cast<DRAWITEMSTRUCT*>(lp);
        const int index = static_cast<int>(d.CtlID) - kFirstId;
        if (index < 0 || index >= 6) return FALSE;
        RECT r = d.rcItem;
        fill(d.hDC, r, self->colours[index]);
        const bool pressed = (d.itemState & ODS_SELECTED) != 0;
        frameRect(d.hDC, r, pressed ? RGB(0x30, 0x30, 0x30) : RGB(0x6f, 0x6f, 0x6f));
        if (pressed) ::OffsetRect(&r, 1, 1);
        const bool enabled = !(d.itemState & ODS_DISABLED);
        drawText(d.hDC, texts::kMenuCaptions[index], r, self->look.fonts(self->scale.dpi).menu,
                 enabled ? RGB(0, 0, 0) : RGB(0x8c, 0x8c, 0x8c),
                 DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        drawFocus(d, self->scale.px(2));
        return TRUE;
      }
      case WM_SETFOCUS:
      case kFocusFirst:
        focusFirstButton(hwnd);
        return 0;
      case WM_DPICHANGED: {
        self->scale.dpi = HIWORD(wp);
        const RECT& r = *reinterpret_cast<const RECT*>(lp);
        ::SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
        self->layOut(false);
        return 0;
      }
      case WM_UPDATEUISTATE: {  // its focus frame shows from the first key on
        const LRESULT r = ::DefWindowProcA(hwnd, msg, wp, lp);
        for (HWND b : self->buttons) ::InvalidateRect(b, nullptr, FALSE);
        return r;
      }
      case WM_SETCURSOR:
        self->look.showPointer();
        return TRUE;
      default:
        break;
    }
    return endOfMessage(self, hwnd, msg, wp, lp);
  }
};

class TrayMenuViewImpl : public window::TrayMenuView {
 public:
  TrayMenuViewImpl(window::TrayMenu& logic, Win32Look& look) {
    registerClass(MenuWindow::kClass, MenuWindow::proc, nullptr);
    auto* w = new MenuWindow{logic, look};
    if (!::CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_CONTROLPARENT,
                           MenuWindow::kClass, texts::kMenuTitle, WS_POPUP | WS_CLIPCHILDREN, 0, 0,
                           0, 0, nullptr, nullptr, look.instance, w)) {
      delete w;
      return;
    }
    w_ = w;
    w->scale.dpi = dpiOf(w->hwnd);
    for (int i = 0; i < 6; ++i) {
      // Neighbours overlap by a pixel.
      w->buttons[i] = makeChild("BUTTON", texts::kMenuCaptions[i], BS_OWNERDRAW | WS_TABSTOP,
                                RECT{}, w->hwnd, MenuWindow::kFirstId + i, nullptr);
      w->colours[i] = window::kButtonStartBgr;
    }
    w->layOut(true);
  }
  ~TrayMenuViewImpl() override {
    if (!w_) return;
    w_->detached = true;
    ::ShowWindow(w_->hwnd, SW_HIDE);
    // It may be closed from inside its own button's click: the window goes afterwards.
    ::PostMessageA(w_->hwnd, kDestroyLater, 0, 0);
  }
  window::Rect screen() override {
    const Scale scale = w_ ? w_->scale : Scale{systemDpi()};
    return scale.design(
        RECT{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)});
  }
  void popUpAt(window::Point topLeft) override {
    if (!w_) return;
    const int x = w_->scale.px(topLeft.x), y = w_->scale.px(topLeft.y);
    logAsked("menu", x, y);
    ::SetWindowPos(w_->hwnd, HWND_TOPMOST, x, y, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    ::SetForegroundWindow(w_->hwnd);
    ::SetFocus(w_->hwnd);
    w_->look.busy = false;  // the normal pointer while the menu is open
    w_->look.showPointer();
    logWindow("menu", w_->hwnd);
  }
  void setButton(int index, bool enabled, unsigned bgr) override {
    if (!w_ || index < 0 || index >= 6) return;
    w_->colours[index] = bgr;  // 0x00BBGGRR is a COLORREF already
    ::EnableWindow(w_->buttons[index], enabled);
    ::InvalidateRect(w_->buttons[index], nullptr, TRUE);
    // Once every button has its state, the keyboard starts on the first enabled one.
    ::PostMessageA(w_->hwnd, kFocusFirst, 0, 0);
  }

 private:
  MenuWindow* w_ = nullptr;
};

// ---- The progress window -----------------------------------------------------------------

struct ProgressWin {
  window::ProgressWindow& logic;
  Win32Look& look;
  HWND hwnd = nullptr;
  HWND dialog = nullptr;  // the program's message box or picker beside which it stays
  double fraction = 0;
  bool detached = false;
  Scale scale{};

  static constexpr const char* kClass = "TARNWARDProgress";
  static constexpr int kBarWidthPx = layout::kProgressBarWidth;
  static inline ProgressWin* open = nullptr;  // the one the hook tells
  static inline HHOOK hook = nullptr;

  // Message boxes and the folder picker are dialogs of class "#32770": the hook sees
  // them come, move and go, and the window looks at them once the change is done.
  static LRESULT CALLBACK cbt(int code, WPARAM wp, LPARAM lp) {
    if (open && !open->detached &&
        (code == HCBT_ACTIVATE || code == HCBT_MOVESIZE || code == HCBT_DESTROYWND)) {
      const HWND w = reinterpret_cast<HWND>(wp);
      char cls[16] = {};
      ::GetClassNameA(w, cls, sizeof cls);
      if (std::string(cls) == "#32770")
        ::PostMessageA(open->hwnd, kDialogChanged, wp, code == HCBT_DESTROYWND);
    }
    return ::CallNextHookEx(hook, code, wp, lp);
  }

  void dialogChanged(HWND w, bool destroyed) {
    if (destroyed || !::IsWindow(w) || !::IsWindowVisible(w)) {
      if (w != dialog) return;
      dialog = nullptr;
      logic.dialogGone();
      return;
    }
    dialog = w;
    RECT r;
    ::GetWindowRect(w, &r);
    logic.dialogAt(scale.design(r), workArea(scale));
  }

  void paint() {
    BufferedPaint p(hwnd);
    fill(p.dc, p.client, RGB(255, 255, 255));
    const int top = scale.px(layout::progressBarTop());
    drawText(p.dc, texts::progressLine(), RECT{0, 0, p.client.right, top},
             look.fonts(scale.dpi).text, RGB(0, 0, 0), DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // The 290 x 16 bar picture, cut at the window's edge; the cover from the right.
    drawBitmap(p.dc, Win32Look::sharpest(look.bar, scale.dpi),
               box(0, top, scale.px(290), scale.px(16)));
    const int uncovered = static_cast<int>(std::lround(scale.px(kBarWidthPx) * fraction));
    fill(p.dc, RECT{uncovered, top, p.client.right, p.client.bottom}, RGB(255, 255, 255));
  }

  static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = objectOf<ProgressWin>(hwnd, msg, lp);
    if (!self) return ::DefWindowProcA(hwnd, msg, wp, lp);
    switch (msg) {
      case WM_ERASEBKGND:
        return 1;
      case WM_PAINT:
        self->paint();
        return 0;
      case WM_SETCURSOR:
        self->look.showPointer();
        return TRUE;
      case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
      case WM_CLOSE:  // only its view closes it
        return 0;
      case WM_DPICHANGED: {
        self->scale.dpi = HIWORD(wp);
        const RECT& r = *reinterpret_cast<const RECT*>(lp);
        ::SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
        ::InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
      }
      case kDialogChanged:
        if (!self->detached) self->dialogChanged(reinterpret_cast<HWND>(wp), lp != 0);
        return 0;
      default:
        break;
    }
    return endOfMessage(self, hwnd, msg, wp, lp);
  }
};

// A dialog of the program that is up already (the window opens beside it).
HWND openDialog() {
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

class ProgressViewImpl : public window::ProgressView {
 public:
  ProgressViewImpl(window::ProgressWindow& logic, Win32Look& look) {
    registerClass(ProgressWin::kClass, ProgressWin::proc, nullptr);
    auto* w = new ProgressWin{logic, look};
    w->scale.dpi = systemDpi();
    if (!::CreateWindowExA(
            WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, ProgressWin::kClass,
            texts::kProgressTitle, WS_POPUP, 0, 0, w->scale.px(layout::progressWindow().width),
            w->scale.px(layout::progressWindow().height), nullptr, nullptr, look.instance, w)) {
      delete w;
      return;
    }
    w_ = w;
    if (const int dpi = dpiOf(w->hwnd); dpi != w->scale.dpi) {
      w->scale.dpi = dpi;
      ::SetWindowPos(w->hwnd, nullptr, 0, 0, w->scale.px(layout::progressWindow().width),
                     w->scale.px(layout::progressWindow().height),
                     SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    }
    w->dialog = openDialog();
    ProgressWin::open = w;
    if (!ProgressWin::hook)
      ProgressWin::hook =
          ::SetWindowsHookExA(WH_CBT, ProgressWin::cbt, nullptr, ::GetCurrentThreadId());
  }
  ~ProgressViewImpl() override {
    if (!w_) return;
    if (ProgressWin::open == w_) {
      ProgressWin::open = nullptr;
      if (ProgressWin::hook) ::UnhookWindowsHookEx(ProgressWin::hook);
      ProgressWin::hook = nullptr;
    }
    w_->detached = true;
    ::ShowWindow(w_->hwnd, SW_HIDE);
    ::PostMessageA(w_->hwnd, kDestroyLater, 0, 0);
  }
  window::Size size() override {
    RECT r{};
    if (!w_) return {0, 0};
    ::GetWindowRect(w_->hwnd, &r);
    return {w_->scale.design(r.right - r.left), w_->scale.design(r.bottom - r.top)};
  }
  void setProgress(double fraction) override {
    if (!w_) return;
    w_->fraction = std::clamp(fraction, 0.0, 1.0);
    ::InvalidateRect(w_->hwnd, nullptr, FALSE);
    ::UpdateWindow(w_->hwnd);
  }
  void showAt(window::Point topLeft) override {
    if (!w_) return;
    const int x = w_->scale.px(topLeft.x), y = w_->scale.px(topLeft.y);
    logAsked("progress", x, y);
    ::SetWindowPos(w_->hwnd, HWND_TOPMOST, x, y, 0, 0,
                   SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    logWindow("progress", w_->hwnd);
  }
  void hide() override {
    if (w_) ::ShowWindow(w_->hwnd, SW_HIDE);
  }

 private:
  ProgressWin* w_ = nullptr;
};

// ---- The restore dialog ------------------------------------------------------------------

enum RestoreId { kDrives = 301, kFolders, kFiles, kInfo, kPicture };

struct RestoreWin {
  window::RestoreDialog& logic;
  platform::Platform& p;
  Win32Look& look;
  HWND hwnd = nullptr, drives = nullptr, folders = nullptr, files = nullptr, info = nullptr,
       ok = nullptr, cancel = nullptr;
  HWND picture = nullptr;
  std::vector<std::string> folderPaths;  // the folder list's lines
  bool detached = false, syncing = false;
  Scale scale{};

  RestoreWin(window::RestoreDialog& l, platform::Platform& platform, Win32Look& lk)
      : logic(l), p(platform), look(lk) {}

  static constexpr const char* kClass = "TARNWARDRestore";
  static constexpr int kWidth = 520, kHeight = 328;  // client area

  void build() {
    picture = makeChild("STATIC", "", SS_ICON, RECT{}, hwnd, kPicture, nullptr);
    ::SendMessageA(picture, STM_SETICON, reinterpret_cast<WPARAM>(look.appIcon), 0);
    drives = makeChild("COMBOBOX", "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, RECT{}, hwnd,
                       kDrives, nullptr);
    folders = makeChild("LISTBOX", "", LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, RECT{},
                        hwnd, kFolders, nullptr);
    files = makeChild("LISTBOX", "", LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, RECT{}, hwnd,
                      kFiles, nullptr);
    info = makeChild("STATIC", "-", SS_LEFT | SS_NOPREFIX, RECT{}, hwnd, kInfo, nullptr);
    ok = makeChild("BUTTON", texts::kOk, BS_PUSHBUTTON | WS_TABSTOP, RECT{}, hwnd, IDOK, nullptr);
    cancel = makeChild("BUTTON", texts::kCancel, BS_PUSHBUTTON | WS_TABSTOP, RECT{}, hwnd, IDCANCEL,
                       nullptr);
    layOut();
    syncing = true;
    for (const auto& d : window::driveNames(p))
      ::SendMessageA(drives, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(d.c_str()));
    syncing = false;
  }

  // The controls' places (in the design's pixels, scaled) and font at the window's DPI.
  void layOut() {
    const std::pair<HWND, window::Rect> places[] = {
        {picture, {8, 8, 32, 32}},   {drives, {48, 12, 200, 240}}, {folders, {8, 48, 240, 220}},
        {files, {256, 8, 256, 260}}, {info, {8, 276, 504, 16}},    {ok, {352, 296, 76, 24}},
        {cancel, {436, 296, 76, 24}}};
    for (const auto& [control, at] : places) {
      const RECT r = scale.px(at);
      ::SetWindowPos(control, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      ::SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(look.fonts(scale.dpi).text),
                     TRUE);
    }
  }

  void chooseFolderLine() {
    const auto line = ::SendMessageA(folders, LB_GETCURSEL, 0, 0);
    if (line >= 0 && static_cast<std::size_t>(line) < folderPaths.size())
      logic.folderChosen(folderPaths[static_cast<std::size_t>(line)]);
  }

  void command(int id, int code) {
    if (detached) return;
    switch (id) {
      case IDOK:
        // Enter in the folder list opens the folder, as a double-click does.
        if (code == BN_CLICKED && ::GetFocus() == folders)
          chooseFolderLine();
        else if (::IsWindowEnabled(ok))
          logic.ok();
        break;
      case IDCANCEL:
        logic.cancel();
        break;
      case kFolders:
        if (code == LBN_DBLCLK) chooseFolderLine();
        break;
      case kFiles:
        if (code == LBN_SELCHANGE && ::SendMessageA(files, LB_GETCURSEL, 0, 0) >= 0)
          logic.fileClicked();
        else if (code == LBN_DBLCLK)
          logic.fileDoubleClicked();
        break;
      case kDrives:
        if (code == CBN_SELCHANGE && !syncing) logic.driveChosen(windowText(drives));
        break;
      default:
        break;
    }
  }

  static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = objectOf<RestoreWin>(hwnd, msg, lp);
    if (!self) return ::DefWindowProcA(hwnd, msg, wp, lp);
    switch (msg) {
      case WM_ERASEBKGND: {
        RECT r;
        ::GetClientRect(hwnd, &r);
        ::FillRect(reinterpret_cast<HDC>(wp), &r, ::GetSysColorBrush(COLOR_BTNFACE));
        return 1;
      }
      case WM_CTLCOLORSTATIC:
        ::SetBkColor(reinterpret_cast<HDC>(wp), ::GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
      case WM_COMMAND:
        self->command(LOWORD(wp), HIWORD(wp));
        return 0;
      case WM_CLOSE:  // the frame's close button acts as Cancel
        if (!self->detached) self->logic.cancel();
        return 0;
      case WM_DPICHANGED: {
        self->scale.dpi = HIWORD(wp);
        const RECT& r = *reinterpret_cast<const RECT*>(lp);
        ::SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
        self->layOut();
        return 0;
      }
      case WM_SETCURSOR:
        if (self->look.busy) {
          self->look.showPointer();
          return TRUE;
        }
        break;
      default:
        break;
    }
    return endOfMessage(self, hwnd, msg, wp, lp);
  }
};

class RestoreViewImpl : public window::RestoreView {
 public:
  RestoreViewImpl(window::RestoreDialog& logic, platform::Platform& p, Win32Look& look) {
    registerClass(RestoreWin::kClass, RestoreWin::proc, look.appIcon);
    auto* w = new RestoreWin(logic, p, look);
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    const DWORD ex = WS_EX_CONTROLPARENT | WS_EX_DLGMODALFRAME;
    w->scale.dpi = systemDpi();
    RECT r{0, 0, w->scale.px(RestoreWin::kWidth), w->scale.px(RestoreWin::kHeight)};
    ::AdjustWindowRectEx(&r, style, FALSE, ex);
    const window::Rect area = workArea(Scale{});  // the screen's own pixels
    const window::Point at = area.centred({r.right - r.left, r.bottom - r.top});
    if (!::CreateWindowExA(ex, RestoreWin::kClass, texts::kRestoreTitle, style, at.x, at.y,
                           r.right - r.left, r.bottom - r.top, nullptr, nullptr, look.instance,
                           w)) {
      delete w;
      return;
    }
    w_ = w;
    w->build();
  }
  ~RestoreViewImpl() override {
    if (!w_) return;
    w_->detached = true;
    ::ShowWindow(w_->hwnd, SW_HIDE);
    ::PostMessageA(w_->hwnd, kDestroyLater, 0, 0);
  }
  void show() override {
    if (!w_) return;
    ::ShowWindow(w_->hwnd, SW_SHOWNORMAL);
    ::SetFocus(w_->files);
    logWindow("restore", w_->hwnd);
  }
  void bringToFront() override {
    if (!w_) return;
    ::SetWindowPos(w_->hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    ::SetForegroundWindow(w_->hwnd);
  }
  void showDrive(const std::string& drive) override {
    if (!w_) return;
    w_->syncing = true;
    const auto i = ::SendMessageA(w_->drives, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                  reinterpret_cast<LPARAM>(drive.c_str()));
    ::SendMessageA(w_->drives, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
    w_->syncing = false;
  }
  bool listFolder(const std::string& folder) override {
    if (!w_) return false;
    const auto entries = window::folderEntries(*w_->p.files, folder);
    if (!entries) return false;
    ::SendMessageA(w_->folders, WM_SETREDRAW, FALSE, 0);
    ::SendMessageA(w_->folders, LB_RESETCONTENT, 0, 0);
    w_->folderPaths.clear();
    for (const auto& e : *entries) {
      const std::string line = std::string(static_cast<std::size_t>(e.depth) * 2, ' ') +
                               (e.open ? "[-] " : "[+] ") + e.name;
      const auto i =
          ::SendMessageA(w_->folders, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
      w_->folderPaths.push_back(e.path);
      if (e.current) ::SendMessageA(w_->folders, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
    }
    ::SendMessageA(w_->folders, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(w_->folders, nullptr, TRUE);
    return true;
  }
  std::optional<int> listFiles(const std::string& folder, const std::string& pattern) override {
    if (!w_) return std::nullopt;
    const auto names = window::listMatching(*w_->p.files, folder, pattern);
    if (!names) return std::nullopt;
    ::SendMessageA(w_->files, LB_RESETCONTENT, 0, 0);
    for (const auto& n : *names)
      ::SendMessageA(w_->files, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n.c_str()));
    return static_cast<int>(names->size());
  }
  void selectFile(int index) override {
    if (w_) ::SendMessageA(w_->files, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
  }
  std::string selectedFile() override {
    if (!w_) return {};
    const auto i = ::SendMessageA(w_->files, LB_GETCURSEL, 0, 0);
    if (i < 0) return {};
    const auto n = ::SendMessageA(w_->files, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
    std::string s(static_cast<std::size_t>(std::max<LRESULT>(0, n)) + 1, '\0');
    ::SendMessageA(w_->files, LB_GETTEXT, static_cast<WPARAM>(i),
                   reinterpret_cast<LPARAM>(s.data()));
    s.resize(static_cast<std::size_t>(std::max<LRESULT>(0, n)));
    return s;
  }
  void setOkEnabled(bool enabled) override {
    if (w_) ::EnableWindow(w_->ok, enabled);
  }
  void setInfo(const std::string& text) override {
    if (w_) ::SetWindowTextA(w_->info, text.c_str());
  }
  std::string dateTimeText(const platform::FileTime& t) override {
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(t.year);
    st.wMonth = static_cast<WORD>(t.month);
    st.wDay = static_cast<WORD>(t.day);
    st.wHour = static_cast<WORD>(t.hour);
    st.wMinute = static_cast<WORD>(t.minute);
    st.wSecond = static_cast<WORD>(t.second);
    wchar_t date[80] = {}, time[80] = {};
    if (!::GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, date, 80) ||
        !::GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &st, nullptr, time, 80))
      return window::RestoreView::dateTimeText(t);
    const std::wstring both = std::wstring(date) + L" " + time;
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, both.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(std::max(n, 1)), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, both.c_str(), -1, out.data(), n, nullptr, nullptr);
    out.pop_back();  // the terminating zero
    return out;
  }

 private:
  RestoreWin* w_ = nullptr;
};

}  // namespace

// ---- The toolkit -------------------------------------------------------------------------

Win32Toolkit::Win32Toolkit(platform::Platform& platform) : p_(platform) {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  ::InitCommonControlsEx(&icc);
  look_ = std::make_unique<Win32Look>();
}

Win32Toolkit::~Win32Toolkit() = default;

std::unique_ptr<window::MainView> Win32Toolkit::makeMainView(window::MainWindow& window) {
  return std::make_unique<MainViewImpl>(window, *look_);
}

std::unique_ptr<window::Timer> Win32Toolkit::makeTimer(std::function<void()> tick) {
  return std::make_unique<Win32Timer>(std::move(tick));
}

std::unique_ptr<window::TrayMenuView> Win32Toolkit::makeTrayMenuView(window::TrayMenu& menu) {
  return std::make_unique<TrayMenuViewImpl>(menu, *look_);
}

std::unique_ptr<window::ProgressView> Win32Toolkit::makeProgressView(
    window::ProgressWindow& window) {
  // A message box or the picker may be up already: the window opens beside it.
  if (const HWND dialog = openDialog()) {
    const Scale scale{dpiOf(dialog)};
    RECT r;
    ::GetWindowRect(dialog, &r);
    window.dialogAt(scale.design(r), workArea(scale));
  }
  return std::make_unique<ProgressViewImpl>(window, *look_);
}

std::unique_ptr<window::RestoreView> Win32Toolkit::makeRestoreView(window::RestoreDialog& dialog) {
  return std::make_unique<RestoreViewImpl>(dialog, p_, *look_);
}

int Win32Toolkit::run(platform::Win32EventPump& pump) {
  MSG msg;
  while (!pump.quitSeen()) {
    const BOOL got = ::GetMessageA(&msg, nullptr, 0, 0);
    if (got == 0) return static_cast<int>(msg.wParam);
    if (got < 0) return 1;
    platform::Win32EventPump::dispatch(msg);
  }
  return pump.quitCode();
}

}  // namespace tw::gui
