// The progress window in plain Win32.
#include "gui/win32/Win32Shared.h"

namespace tw::gui {

namespace {

// ---- The progress window -----------------------------------------------------------------

struct ProgressWin {
  window::ProgressWindow& logic;
  Win32Look& look;
  HWND hwnd = nullptr;
  // Every message box or picker seen by the hook replaces this on `kDialogChanged`. It is cleared
  // only when that same dialog is destroyed or hidden.
  HWND dialog = nullptr;  // the program's message box or picker beside which it stays
  // Always within 0 to 1, because `setProgress` clamps it. `paint` shows this share of the bar and
  // covers the rest.
  double fraction = 0;
  // Set by the view's destructor. From then on, `kDialogChanged` messages still in the queue are
  // ignored.
  bool detached = false;
  Scale scale{};

  static constexpr const char* kClass = "TARNWARDProgress";
  static constexpr int kBarWidthPx = layout::kProgressBarWidth;
  static inline ProgressWin* open = nullptr;  // the one the hook tells
  // A CBT hook on the creating thread. It is installed by the first view constructed while none
  // exists, and removed only by the view that is `open` when it is destroyed.
  static inline HHOOK hook = nullptr;

  // Message boxes and the folder picker are dialogs of class "#32770": the hook sees
  // them come, move and go, and the window looks at them once the change is done.
  static LRESULT CALLBACK cbt(int code, WPARAM wp, LPARAM lp) {
    // Only activation, move/size and destroy of a window matter, and only while an attached window
    // is open to be told.
    if (open && !open->detached &&
        (code == HCBT_ACTIVATE || code == HCBT_MOVESIZE || code == HCBT_DESTROYWND)) {
      const HWND w = reinterpret_cast<HWND>(wp);
      // Sixteen bytes hold "#32770" and its zero. A longer class name is cut short and compares
      // unequal.
      char cls[16] = {};
      ::GetClassNameA(w, cls, sizeof cls);
      // The dialog's handle goes in `wp`, and `lp` is 1 when it is being destroyed.
      if (std::string(cls) == "#32770")
        ::PostMessageA(open->hwnd, kDialogChanged, wp, code == HCBT_DESTROYWND);
    }
    // The chain is always passed on, whether or not the window was told, so other hooks still see
    // each event.
    return ::CallNextHookEx(hook, code, wp, lp);
  }

  // A dialog that is going or hidden only matters if it is the tracked one; others vanishing
  // change nothing. A visible dialog becomes the tracked one, and its rectangle, turned back into
  // design units, goes to the logic with the work area.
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
    // The whole client area is painted white here, and `WM_ERASEBKGND` skips erasing, so nothing
    // is painted twice.
    fill(p.dc, p.client, RGB(255, 255, 255));
    // The text line is centred in the band above the bar's top.
    const int top = scale.px(layout::progressBarTop());
    drawText(p.dc, texts::progressLine(), RECT{0, 0, p.client.right, top},
             look.fonts(scale.dpi).text, RGB(0, 0, 0), DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // The 290 x 16 bar picture, cut at the window's edge; the cover from the right.
    drawBitmap(p.dc, Win32Look::sharpest(look.bar, scale.dpi),
               box(0, top, scale.px(290), scale.px(16)));
    // With a scaled bar width of 300 px and a fraction of 0.25, `uncovered` is 75. White then
    // covers x = 75 to the right edge, leaving 75 px of bar visible.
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
        // Clicks never activate the window, so the dialog beside it keeps the focus.
        return MA_NOACTIVATE;
      case WM_CLOSE:  // only its view closes it
        return 0;
      case WM_DPICHANGED: {
        // On this message the new DPI is in the high word of `wp`, and `lp` points to the
        // suggested window rectangle.
        self->scale.dpi = HIWORD(wp);
        const RECT& r = *reinterpret_cast<const RECT*>(lp);
        ::SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
        ::InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
      }
      case kDialogChanged:
        // Messages posted before the view let go of the window are dropped.
        if (!self->detached) self->dialogChanged(reinterpret_cast<HWND>(wp), lp != 0);
        return 0;
      default:
        break;
    }
    return endOfMessage(self, hwnd, msg, wp, lp);
  }
};

class ProgressViewImpl : public window::ProgressView {
 public:
  ProgressViewImpl(window::ProgressWindow& logic, Win32Look& look) {
    registerClass(ProgressWin::kClass, ProgressWin::proc, nullptr);
    // If creation fails, the object is freed and `w_` stays null, so every method of the view then
    // does nothing.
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
    // The size was first computed at the system DPI. If the window's own DPI differs, it is
    // resized at that DPI.
    if (const int dpi = dpiOf(w->hwnd); dpi != w->scale.dpi) {
      w->scale.dpi = dpi;
      ::SetWindowPos(w->hwnd, nullptr, 0, 0, w->scale.px(layout::progressWindow().width),
                     w->scale.px(layout::progressWindow().height),
                     SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    }
    // Tracking starts from whatever `openDialog()` returns, before any hook event arrives.
    w->dialog = openDialog();
    // The newest view becomes the one the hook tells.
    ProgressWin::open = w;
    if (!ProgressWin::hook)
      ProgressWin::hook =
          ::SetWindowsHookExA(WH_CBT, ProgressWin::cbt, nullptr, ::GetCurrentThreadId());
  }
  ~ProgressViewImpl() override {
    if (!w_) return;
    // Destroying an older view leaves the newer view's `open` pointer and the hook in place.
    if (ProgressWin::open == w_) {
      ProgressWin::open = nullptr;
      if (ProgressWin::hook) ::UnhookWindowsHookEx(ProgressWin::hook);
      ProgressWin::hook = nullptr;
    }
    // Detaching comes before hiding and posting, so queued messages no longer reach the logic. The
    // window itself is destroyed later, by the posted `kDestroyLater`.
    w_->detached = true;
    ::ShowWindow(w_->hwnd, SW_HIDE);
    ::PostMessageA(w_->hwnd, kDestroyLater, 0, 0);
  }
  window::Size size() override {
    RECT r{};
    if (!w_) return {0, 0};
    ::GetWindowRect(w_->hwnd, &r);
    // The pixel size of the window is turned back into design units.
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
    // Design units are converted into this window's pixels. `SWP_NOSIZE` makes the zero width and
    // height be ignored.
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

}  // namespace

std::unique_ptr<window::ProgressView> makeWin32ProgressView(window::ProgressWindow& logic,
                                                            Win32Look& look) {
  return std::make_unique<ProgressViewImpl>(logic, look);
}

}  // namespace tw::gui
