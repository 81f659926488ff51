// The tray icon's popup menu in plain Win32.
#include "gui/win32/Win32Shared.h"

namespace tw::gui {

namespace {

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

  void command(WPARAM wp) {
    if (LOWORD(wp) == IDOK) {  // Enter
      pressFocusedButton(hwnd);
      return;
    }
    if (LOWORD(wp) == IDCANCEL) {  // Escape closes it, as a click elsewhere does
      if (!detached) logic.lostFocus();
      return;
    }
    const int index = LOWORD(wp) - kFirstId;
    if (HIWORD(wp) == BN_CLICKED && index >= 0 && index < 6 && !detached) logic.choose(index);
  }

  // FALSE for an item that is not one of the buttons.
  BOOL drawButton(const DRAWITEMSTRUCT& d) {
    const int index = static_cast<int>(d.CtlID) - kFirstId;
    if (index < 0 || index >= 6) return FALSE;
    RECT r = d.rcItem;
    fill(d.hDC, r, colours[index]);
    const bool pressed = (d.itemState & ODS_SELECTED) != 0;
    frameRect(d.hDC, r, pressed ? RGB(0x30, 0x30, 0x30) : RGB(0x6f, 0x6f, 0x6f));
    if (pressed) ::OffsetRect(&r, 1, 1);
    const bool enabled = !(d.itemState & ODS_DISABLED);
    drawText(d.hDC, texts::kMenuCaptions[index], r, look.fonts(scale.dpi).menu,
             enabled ? RGB(0, 0, 0) : RGB(0x8c, 0x8c, 0x8c),
             DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    drawFocus(d, scale.px(2));
    return TRUE;
  }

  void dpiChanged(UINT dpi, const RECT& r) {
    scale.dpi = dpi;
    ::SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    layOut(false);
  }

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
      case WM_COMMAND:
        self->command(wp);
        return 0;
      case WM_ACTIVATE:
        if (LOWORD(wp) == WA_INACTIVE && !self->detached) self->logic.lostFocus();
        return 0;
      case WM_CLOSE:  // Alt+F4: closed as when it loses the focus; its view ends the window
        if (!self->detached) self->logic.lostFocus();
        return 0;
      case WM_DRAWITEM:
        return self->drawButton(*reinterpret_cast<DRAWITEMSTRUCT*>(lp));
      case WM_SETFOCUS:
      case kFocusFirst:
        focusFirstButton(hwnd);
        return 0;
      case WM_DPICHANGED:
        self->dpiChanged(HIWORD(wp), *reinterpret_cast<const RECT*>(lp));
        return 0;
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

}  // namespace

std::unique_ptr<window::TrayMenuView> makeWin32TrayMenuView(window::TrayMenu& logic,
                                                            Win32Look& look) {
  return std::make_unique<TrayMenuViewImpl>(logic, look);
}

}  // namespace tw::gui
