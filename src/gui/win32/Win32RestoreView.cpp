// The restore dialog in plain Win32.
#include "gui/win32/Win32Shared.h"

namespace tw::gui {

namespace {

// ---- The restore dialog ------------------------------------------------------------------

enum RestoreId { kDrives = 301, kFolders, kFiles, kInfo, kPicture };

struct RestoreWin {
  window::RestoreDialog& logic;
  platform::Platform& p;
  Win32Look& look;
  HWND hwnd = nullptr, drives = nullptr, folders = nullptr, files = nullptr, info = nullptr,
       ok = nullptr, cancel = nullptr;
  HWND picture = nullptr;
  // Line i of the folder list stands for `folderPaths[i]`. `listFolder` rebuilds both together.
  std::vector<std::string> folderPaths;  // the folder list's lines
  // `syncing` is true while the code itself fills or sets the drive box, so those changes are not
  // reported as the user's choice. `detached` is set by the view's destructor.
  bool detached = false, syncing = false;
  Scale scale{};

  RestoreWin(window::RestoreDialog& l, platform::Platform& platform, Win32Look& lk)
      : logic(l), p(platform), look(lk) {}

  static constexpr const char* kClass = "TARNWARDRestore";
  static constexpr int kWidth = 520, kHeight = 328;  // client area

  void build() {
    // The controls are created with empty rectangles; `layOut` gives them their places.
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
    // Adding the drive names is done under `syncing`.
    syncing = true;
    for (const auto& d : window::driveNames(p))
      ::SendMessageA(drives, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(d.c_str()));
    syncing = false;
  }

  // The controls' places (in pixels at 96 DPI, scaled) and font at the window's DPI.
  void layOut() {
    // Each place is x, y, width, height. For example, Cancel ends at 436 + 76 = 512, leaving 8
    // units to the 520-wide client edge, as `info` does with 8 + 504. The drive box's 240 includes
    // its dropped-down list.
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
    // `LB_GETCURSEL` gives a negative value when nothing is selected. The bound check keeps the
    // index within `folderPaths`.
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
        // A selection change is reported only when a line is actually selected.
        if (code == LBN_SELCHANGE && ::SendMessageA(files, LB_GETCURSEL, 0, 0) >= 0)
          logic.fileClicked();
        else if (code == LBN_DBLCLK)
          logic.fileDoubleClicked();
        break;
      case kDrives:
        // Changes made under `syncing` (filling the list, `showDrive`) are not reported.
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
        // The background uses the button-face colour, and static controls get the same colour so
        // the two match.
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
        // The frame's close button is ignored once the view has let go of the window.
        if (!self->detached) self->logic.cancel();
        return 0;
      case WM_DPICHANGED: {
        self->scale.dpi = HIWORD(wp);
        const RECT& r = *reinterpret_cast<const RECT*>(lp);
        ::SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
        // Controls and fonts are placed again at the new DPI.
        self->layOut();
        return 0;
      }
      case WM_SETCURSOR:
        // The pointer is overridden only while `look.busy`; otherwise the message goes to default
        // handling.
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
    // The client area is sized at the system DPI. `AdjustWindowRectEx` then grows it to the full
    // window, including caption and frame, for this style.
    RECT r{0, 0, w->scale.px(RestoreWin::kWidth), w->scale.px(RestoreWin::kHeight)};
    ::AdjustWindowRectEx(&r, style, FALSE, ex);
    const window::Rect area = workArea(Scale{});  // the screen's own pixels
    // The full window size is centred in the work area.
    const window::Point at = area.centred({r.right - r.left, r.bottom - r.top});
    if (!::CreateWindowExA(ex, RestoreWin::kClass, texts::kRestoreTitle, style, at.x, at.y,
                           r.right - r.left, r.bottom - r.top, nullptr, nullptr, look.instance,
                           w)) {
      delete w;
      return;
    }
    w_ = w;
    // The children are built only once the window exists, since they are made on it.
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
    // A search start of -1 searches the whole list. If the drive is not found the result is
    // `CB_ERR`, and setting that as the selection leaves the box with none.
    const auto i = ::SendMessageA(w_->drives, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                  reinterpret_cast<LPARAM>(drive.c_str()));
    ::SendMessageA(w_->drives, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
    w_->syncing = false;
  }
  bool listFolder(const std::string& folder) override {
    if (!w_) return false;
    const auto entries = window::folderEntries(*w_->p.files, folder);
    // An unreadable folder leaves the list as it was and returns false.
    if (!entries) return false;
    ::SendMessageA(w_->folders, WM_SETREDRAW, FALSE, 0);
    ::SendMessageA(w_->folders, LB_RESETCONTENT, 0, 0);
    w_->folderPaths.clear();
    for (const auto& e : *entries) {
      // Two spaces are added per depth level, then "[-] " for an open folder or "[+] " for a
      // closed one. For example, depth 1, open, "Docs" gives "  [-] Docs".
      const std::string line = std::string(static_cast<std::size_t>(e.depth) * 2, ' ') +
                               (e.open ? "[-] " : "[+] ") + e.name;
      const auto i =
          ::SendMessageA(w_->folders, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
      // The list box has no `LBS_SORT`, so lines are appended in order and index i still matches
      // `folderPaths[i]`.
      w_->folderPaths.push_back(e.path);
      // The line of the current folder is selected.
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
    // Returns the number of matching names now listed; nullopt means the folder could not be
    // listed.
    return static_cast<int>(names->size());
  }
  void selectFile(int index) override {
    // An index of -1 clears the selection.
    if (w_) ::SendMessageA(w_->files, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
  }
  std::string selectedFile() override {
    if (!w_) return {};
    const auto i = ::SendMessageA(w_->files, LB_GETCURSEL, 0, 0);
    if (i < 0) return {};
    // The length excludes the terminating zero, so the buffer gets one more character, which the
    // resize removes. `max` turns an error result into an empty string.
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
    // If either formatting call fails, the base class's text is used instead.
    if (!::GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, date, 80) ||
        !::GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &st, nullptr, time, 80))
      return window::RestoreView::dateTimeText(t);
    const std::wstring both = std::wstring(date) + L" " + time;
    // With a length of -1, the count includes the terminating zero. `max(n, 1)` keeps the string
    // non-empty, so `pop_back` is valid even if the conversion fails.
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

std::unique_ptr<window::RestoreView> makeWin32RestoreView(window::RestoreDialog& logic,
                                                          platform::Platform& p, Win32Look& look) {
  return std::make_unique<RestoreViewImpl>(logic, p, look);
}

}  // namespace tw::gui
