// The main window in plain Win32: frameless, painted from its pictures.
#include "gui/win32/Win32Shared.h"

namespace tw::gui {

namespace {

// ---- The main window ----------------------------------------------------------------------

enum ButtonId { kToggle = 101, kBackup, kRestore, kExitButton, kTray, kFixedCopy, kOnlineHelp };
// Control ids for the two static lines. WM_DRAWITEM uses them to tell lines apart from buttons.
enum LineId { kUserLineId = 120, kStatusLineId };

// The Win32 main view. Its window class routes messages through proc to this object, which paints
// the window from look_'s pictures and hands clicks, drags and commands to the logic.
class MainViewImpl : public window::MainView {
 public:
  // Sizes in design units. scale_.px turns them into pixels at the current DPI.
  static constexpr int kWidthPx = layout::kMainWidth, kDesignHeightPx = layout::kMainDesignHeight;
  static constexpr const char* kClass = "TARNWARDMainWindow";

  MainViewImpl(window::MainWindow& logic, Win32Look& look) : logic_(logic), look_(look) {
    registerClass(kClass, proc, look.appIcon);
    // The system DPI sizes the window when it is created. Once the window exists, its own
    // monitor's DPI replaces it.
    scale_.dpi = systemDpi();
    // A control parent: Tab and Shift+Tab move between the buttons, Enter presses one.
    ::CreateWindowExA(WS_EX_APPWINDOW | WS_EX_CONTROLPARENT, kClass, texts::kTitle,
                      WS_POPUP | WS_CLIPCHILDREN, 0, 0, scale_.px(kWidthPx),
                      scale_.px(kDesignHeightPx), nullptr, nullptr, look.instance, this);
    // With no window, no children, tips or layout are made.
    if (!hwnd) return;
    scale_.dpi = dpiOf(hwnd);
    ::SendMessageA(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(look.appIcon));
    ::SendMessageA(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(look.appIconSmall));
    // Owner-drawn tab stops. They are made with empty rectangles and placed later by layOut.
    const auto button = [this](int id, const char* text) {
      return makeChild("BUTTON", text, BS_OWNERDRAW | WS_TABSTOP, RECT{}, hwnd, id, nullptr);
    };
    // Starts with kNoCaption until the logic calls setToggleCaption.
    toggle_ = button(kToggle, texts::kNoCaption);
    backup_ = button(kBackup, texts::kBackup);
    restore_ = button(kRestore, texts::kRestore);
    exit_ = button(kExitButton, texts::kExit);
    // Its text is not drawn; it names the button for screen readers.
    tray_ = button(kTray, texts::kToTrayTip);
    // Outside the visible area (Layout.h says why): the fixed-name copy and the online help page.
    fixedCopy_ = makeChild("BUTTON", texts::kFixedCopyName, BS_PUSHBUTTON, RECT{}, hwnd, kFixedCopy,
                           nullptr);
    onlineHelp_ =
        makeChild("BUTTON", texts::kOnlineHelp, BS_PUSHBUTTON, RECT{}, hwnd, kOnlineHelp, nullptr);
    // The user and status lines are static controls, so that screen readers read them; they
    // let the mouse through to the window (no SS_NOTIFY), which answers clicks and tips.
    userLine_ = makeChild("STATIC", "", SS_OWNERDRAW, RECT{}, hwnd, kUserLineId, nullptr);
    statusLine_ =
        makeChild("STATIC", status_.c_str(), SS_OWNERDRAW, RECT{}, hwnd, kStatusLineId, nullptr);
    // The tips are made before layOut, which moves them only when tips_ exists.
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
    // Only the state picture's rectangle is repainted.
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
    // The detail text becomes the status line's tooltip.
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
    // Any command other than the first three maps to the exit button.
    HWND b = command == window::Command::Toggle    ? toggle_
             : command == window::Command::Backup  ? backup_
             : command == window::Command::Restore ? restore_
                                                   : exit_;
    ::EnableWindow(b, enabled);
    // Enabling a command moves the focus to the first enabled button.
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
    // The busy flag lives in look_. The pointer changes at once only when it is over a window of
    // this process. Elsewhere it changes at the next WM_SETCURSOR.
    look_.busy = busy;
    POINT p;
    ::GetCursorPos(&p);
    const HWND under = ::WindowFromPoint(p);
    DWORD pid = 0;
    if (under) ::GetWindowThreadProcessId(under, &pid);
    if (pid == ::GetCurrentProcessId()) look_.showPointer();
  }
  void setProgress(double fraction) override {
    // Clamped to 0..1, so 1.4 draws a full bar and -0.2 an empty one. UpdateWindow paints the bar
    // at once rather than when the message queue gets to it.
    fraction_ = std::clamp(fraction, 0.0, 1.0);
    invalidate(barRect());
    ::UpdateWindow(hwnd);
  }
  void setCaption(const std::string& caption) override { ::SetWindowTextA(hwnd, caption.c_str()); }

  window::Rect screenArea() override { return workArea(scale_); }
  window::Rect frame() override {
    RECT r;
    ::GetWindowRect(hwnd, &r);
    // The window's pixel rectangle turned back into design units.
    return scale_.design(r);
  }
  void place(const window::Rect& f) override {
    const RECT r = scale_.px(f);
    // Logs the pixel rectangle asked for, before the system applies it.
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
    // Only a window that is not already minimized is minimized.
    if (!::IsIconic(hwnd)) ::ShowWindow(hwnd, SW_MINIMIZE);
  }
  void bringToFront() override {
    ::SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ::SetForegroundWindow(hwnd);
    ::SetFocus(hwnd);
    ::RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  }
  bool visible() override { return ::IsWindowVisible(hwnd) != FALSE; }
  // A minimized window counts as visible but not as on screen.
  bool onScreen() override { return ::IsWindowVisible(hwnd) && !::IsIconic(hwnd); }
  std::uintptr_t notificationHandle() override { return reinterpret_cast<std::uintptr_t>(hwnd); }
  std::uint64_t trayPicture(window::TrayPicture picture) override {
    // Safe picks the safe icon; every other picture picks the application icon. The handle is
    // passed on as an integer.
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
  // Ids of the tooltip tools that cover rectangles of this window. The tray button's tool is keyed
  // by its window handle instead.
  enum Tip { kStatusTip = 1, kCloseTip = 2 };
  enum class Spot { None, Close, Status, Help, Updates };

  void invalidate(const RECT& r) { ::InvalidateRect(hwnd, &r, FALSE); }

  // The buttons, fonts, links and tips at the window's DPI.
  void layOut() {
    // Each child with its design rectangle. These are scaled again on every DPI change.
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
      // The fixed-copy and online-help buttons use the text font, and every other child the button
      // font. The owner-drawn lines pick their own fonts when drawn.
      const HFONT font =
          button == fixedCopy_ || button == onlineHelp_ ? fonts().text : fonts().button;
      ::SendMessageA(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    measureLinks();
    // tips_ is null if the tooltip window could not be made.
    if (tips_) {
      moveTip(kStatusTip, statusRect());
      moveTip(kCloseTip, closeSpot());
    }
    ::InvalidateRect(hwnd, nullptr, FALSE);
    ::RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
  }

  // The monitor's DPI changed (or the window moved to another): everything scales.
  void dpiChanged(int dpi, const RECT& suggested) {
    // The new DPI comes first, so the later scaling uses it. The window takes the rectangle the
    // system suggests, and then every child is laid out again.
    scale_.dpi = dpi;
    ::SetWindowPos(hwnd, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                   suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    layOut();
    logWindow("main", hwnd);
  }

  // The links are as wide as their text, so that only the text answers a click.
  void measureLinks() {
    // The text is measured with the link font actually selected in the DC. The width s.cx is
    // already in pixels, while the position and height are scaled from design units.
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
    // The tooltip window belongs to the main window and stays topmost above it.
    tips_ = ::CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr,
                              WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, hwnd, nullptr, look_.instance, nullptr);
    if (!tips_) return;
    ::SendMessageA(tips_, TTM_SETMAXTIPWIDTH, 0, 420);
    ::SendMessageA(tips_, TTM_SETDELAYTIME, TTDT_AUTOPOP, 30000);
    // The status tip starts empty, and setStatus fills it.
    addTip(kStatusTip, statusRect(), "");
    addTip(kCloseTip, closeSpot(), texts::kExit);
    TTTOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    // TTF_IDISHWND makes uId the tray button's handle, so the tool is the whole button.
    // TTF_SUBCLASS lets the tooltip see the mouse without help from proc.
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
  // Moves an existing rectangle tool to its newly scaled place.
  void moveTip(UINT id, const RECT& r) {
    TTTOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    ti.hwnd = hwnd;
    ti.uId = id;
    ti.rect = r;
    ::SendMessageA(tips_, TTM_NEWTOOLRECTA, 0, reinterpret_cast<LPARAM>(&ti));
  }
  void setTip(UINT id, const std::string& text) {
    // Nothing is done while no tooltip window exists.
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
    // The whole client area is painted, white first, so WM_ERASEBKGND can be suppressed without
    // leaving gaps.
    fill(p.dc, p.client, RGB(255, 255, 255));
    drawBitmap(p.dc, Win32Look::sharpest(look_.background, scale_.dpi),
               box(0, 0, scale_.px(kWidthPx), scale_.px(kDesignHeightPx)));
    // Above 96 DPI the second set of state pictures is used.
    drawBitmap(p.dc, look_.states[scale_.dpi > 96 ? 1 : 0][picture_], stateRect());
    // The bar: its picture uncovered from the left, a hairline around its place.
    frameRect(p.dc, barRect(), RGB(0xc5, 0xd1, 0xe3));
    const RECT bar = scale_.px(layout::kBar);
    drawBitmap(p.dc, Win32Look::sharpest(look_.bar, scale_.dpi), bar);
    // The picture is drawn in full and its right part painted white again. For a bar 300 pixels
    // wide at fraction 0.25, uncovered is 75, so pixels 75 to 300 turn white.
    const int uncovered = static_cast<int>(std::lround((bar.right - bar.left) * fraction_));
    fill(p.dc, RECT{bar.left + uncovered, bar.top, bar.right, bar.bottom}, RGB(255, 255, 255));
    if (linksVisible_) {
      drawText(p.dc, texts::kHelp, helpRect_, fonts().link, RGB(0x2f, 0x5d, 0x9e),
               DT_LEFT | DT_SINGLELINE | DT_VCENTER);
      drawText(p.dc, texts::kUpdates, updatesRect_, fonts().link, RGB(0x2f, 0x5d, 0x9e),
               DT_LEFT | DT_SINGLELINE | DT_VCENTER);
    }
    // The warning strip is drawn only while there is warning text.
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
      // Centres the text vertically. A 40-pixel area with 24 pixels of text moves the top down 8.
      // Text taller than the area starts at its top, because the shift never goes below 0.
      text.top += std::max(0L, ((text.bottom - text.top) - (m.bottom - m.top)) / 2);
      drawText(p.dc, warning_, text, fonts().warning, RGB(0x6b, 0x53, 0x10),
               DT_WORDBREAK | DT_CENTER);
    }
  }

  // The user or the status line, over the window's background, in the window's coordinates.
  void drawLine(const DRAWITEMSTRUCT& d) {
    // The line's rectangle in the main window's coordinates. The window background is then drawn
    // behind it, so the control blends with the window.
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
      // While a dialog keeps the window from input, the status text turns grey.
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
    // The tray button is a plain framed box with no text, light until pressed.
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
    // The region's right and bottom edges are exclusive, hence the +1. The region clips the fill
    // and is then framed.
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
    // The brush and region are made for each draw and deleted right after.
    const HBRUSH edge = ::CreateSolidBrush(main ? RGB(0x18, 0x37, 0x66) : RGB(0x8f, 0xa6, 0xc8));
    ::FrameRgn(d.hDC, round, edge, 1, 1);
    ::DeleteObject(edge);
    ::DeleteObject(round);
    drawText(d.hDC, text, r, fonts().button, main ? RGB(255, 255, 255) : RGB(0x17, 0x32, 0x5c),
             DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    drawFocus(d, scale_.px(3));
  }

  // Checked in order, so where the close spot overlaps the status line the close spot wins. The
  // links count only while they are shown.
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
    // The close spot is checked before the title strip, so a left press on it is a click rather
    // than a drag.
    if (left && s == Spot::Close) {
      pressed_ = s;
      ::SetCapture(hwnd);
      return;
    }
    if (inside(titleStrip(), p)) {  // any button drags
      dragging_ = true;
      ::SetCapture(hwnd);
      // The drag starts at the press point in design units. While it lasts, the capture sends
      // every move here.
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
    // A click counts only when the button is released over the spot where it was pressed. A press
    // on Help released over Status does nothing.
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
      // Enter in a control parent arrives as IDOK and presses the focused button.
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
      // A double click acts as a second press.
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
        // Capture taken by another window, which lp names, ends the drag the way a release would.
        if (dragging_ && reinterpret_cast<HWND>(lp) != hwnd) {
          dragging_ = false;
          logic_.dragEnd();
        }
        // Any pending click is dropped when the capture goes.
        pressed_ = Spot::None;
        return true;
      default:
        return false;
    }
  }

  bool setCursor(WPARAM wp, LPARAM lp) {
    // A busy pointer overrides every other pointer.
    if (look_.busy) {
      look_.showPointer();
      return true;
    }
    // wp is the window under the pointer. A child means one of the buttons.
    if (reinterpret_cast<HWND>(wp) != hwnd) {  // a button
      ::SetCursor(::LoadCursorA(nullptr, IDC_HAND));
      return true;
    }
    // Outside the client area the default handling picks the pointer.
    if (LOWORD(lp) != HTCLIENT) return false;
    POINT p;
    ::GetCursorPos(&p);
    ::ScreenToClient(hwnd, &p);
    ::SetCursor(::LoadCursorA(nullptr, handCursor(p) ? IDC_HAND : IDC_ARROW));
    return true;
  }

  // Minimized and restored, handed on once ShowWindow has returned.
  void sized(WPARAM wp) {
    // Both states are posted so the logic runs after ShowWindow has returned. minimized_ makes
    // sure a restore is reported only after a minimize, not after every resize.
    if (wp == SIZE_MINIMIZED) {
      minimized_ = true;
      ::PostMessageA(hwnd, kMinimized, 0, 0);
    } else if (wp == SIZE_RESTORED && minimized_) {
      minimized_ = false;
      ::PostMessageA(hwnd, kRestored, 0, 0);
    }
  }

  static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // Messages that come before the object is known go to the default handling.
    auto* self = objectOf<MainViewImpl>(hwnd, msg, lp);
    if (!self) return ::DefWindowProcA(hwnd, msg, wp, lp);
    // Mouse messages on the window itself are dealt with before anything else.
    if (self->mouse(msg, lp)) return 0;
    switch (msg) {
      case WM_ERASEBKGND:
        // The background is not erased, because paint covers everything and erasing first would
        // flicker.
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
        // Only button clicks are acted on. Other notifications are ignored.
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
        // Focus given to the window passes on to the first button.
        focusFirstButton(hwnd);
        return 0;
      case WM_DPICHANGED:
        self->dpiChanged(HIWORD(wp), *reinterpret_cast<const RECT*>(lp));
        return 0;
      case kMinimized:
        // Checked again when the posted message is handled, since the window may have been
        // restored in the meantime.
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
  // status_ is set before the constructor body runs, because the status line is created with its
  // text.
  std::string status_ = texts::kFirstStatus, detail_, user_, warning_;
  int picture_ = 0;
  double fraction_ = 0;
  // minimized_ pairs each restore with an earlier minimize. pressed_ holds the spot of a press
  // awaiting release.
  bool statusClickable_ = false, linksVisible_ = false, dragging_ = false, minimized_ = false;
  Spot pressed_ = Spot::None;
};

}  // namespace

std::unique_ptr<window::MainView> makeWin32MainView(window::MainWindow& logic, Win32Look& look) {
  // The window is created in the constructor. If creation fails, the view has a null hwnd.
  return std::make_unique<MainViewImpl>(logic, look);
}

}  // namespace tw::gui
