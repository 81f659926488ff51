// What the end-to-end test reads from the windows of another process, as assistive
// technology would:
//   window_probe names TITLE
//     each child control of the visible top-level window TITLE: "class|name|role" from
//     its MSAA object (AccessibleObjectFromWindow; where Wine has none, as the system's
//     proxy for standard controls reads them); exits 1 when a visible control has no name
//     or no role, 2 when there is no such window.
//   window_probe focus TITLE
//     the text of the control that has the keyboard focus in TITLE's thread ("" none).
//   window_probe box
//     every visible message box, one line each: "x y w h|text" (line breaks as " / ").
#include <windows.h>

#include <oleacc.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string narrow(const wchar_t* text, int length = -1) {
  if (!text) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) ::WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), n, nullptr, nullptr);
  if (length < 0 && !out.empty()) out.pop_back();  // the terminating zero
  return out;
}

std::wstring wide(const char* text) {
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), n);
  out.pop_back();
  return out;
}

std::string textOf(HWND w) {
  wchar_t buffer[4096] = {};
  ::SendMessageTimeoutW(w, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG,
                        2000, nullptr);
  return narrow(buffer);
}

HWND visibleTop(const std::wstring& title) {
  struct Find {
    std::wstring title;
    HWND found = nullptr;
  } find{title};
  ::EnumWindows(
      [](HWND w, LPARAM p) -> BOOL {
        auto* f = reinterpret_cast<Find*>(p);
        wchar_t text[256] = {};
        ::GetWindowTextW(w, text, 256);
        if (::IsWindowVisible(w) && f->title == text) {
          f->found = w;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&find));
  return find.found;
}

int names(HWND top) {
  std::vector<HWND> children;
  ::EnumChildWindows(
      top,
      [](HWND w, LPARAM p) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(p)->push_back(w);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&children));
  RECT client;
  ::GetClientRect(top, &client);
  int missing = 0;
  for (HWND w : children) {
    wchar_t cls[64] = {};
    ::GetClassNameW(w, cls, 64);
    std::string n;
    long r = 0;
    IAccessible* a = nullptr;
    if (SUCCEEDED(::AccessibleObjectFromWindow(w, OBJID_CLIENT, IID_IAccessible,
                                               reinterpret_cast<void**>(&a))) &&
        a) {
      VARIANT self;
      self.vt = VT_I4;
      self.lVal = CHILDID_SELF;
      BSTR name = nullptr;
      a->get_accName(self, &name);
      VARIANT role;
      ::VariantInit(&role);
      a->get_accRole(self, &role);
      n = name ? narrow(name, static_cast<int>(::SysStringLen(name))) : "";
      r = role.vt == VT_I4 ? role.lVal : 0;
      if (name) ::SysFreeString(name);
      a->Release();
    } else {
      // Wine's oleacc gives no object for the standard controls (E_NOINTERFACE); what the
      // system's proxy for them reads instead: the name is the control's text without its
      // "&", the role follows the class and style.
      for (char c : textOf(w))
        if (c != '&') n += c;
      const LONG_PTR style = ::GetWindowLongPtrW(w, GWL_STYLE);
      const std::wstring c = cls;
      const LONG_PTR type = style & BS_TYPEMASK;
      if (c == L"Button")
        r = type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW
                ? ROLE_SYSTEM_PUSHBUTTON
                : 0;
      else if (c == L"Static")
        r = ROLE_SYSTEM_STATICTEXT;
      else if (c == L"ListBox")
        r = ROLE_SYSTEM_LIST;
      else if (c == L"ComboBox")
        r = ROLE_SYSTEM_COMBOBOX;
    }
    std::printf("%s|%s|%ld\n", narrow(cls).c_str(), n.c_str(), r);
    // Controls that can be seen must be named; those placed outside the window are not.
    RECT at;
    ::GetWindowRect(w, &at);
    ::MapWindowPoints(nullptr, top, reinterpret_cast<POINT*>(&at), 2);
    RECT seen;
    const bool inside = ::IntersectRect(&seen, &at, &client) != FALSE;
    const bool named = !n.empty() || std::wstring(cls) == L"Static" ||
                       std::wstring(cls) == L"ListBox" || std::wstring(cls) == L"ComboBox";
    if (::IsWindowVisible(w) && inside && (!named || r == 0)) ++missing;
  }
  return missing ? 1 : 0;
}

int focus(HWND top) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!::GetGUIThreadInfo(::GetWindowThreadProcessId(top, nullptr), &info)) return 1;
  std::printf("%s\n", info.hwndFocus ? textOf(info.hwndFocus).c_str() : "");
  return 0;
}

int boxes() {
  ::EnumWindows(
      [](HWND w, LPARAM) -> BOOL {
        wchar_t cls[16] = {};
        ::GetClassNameW(w, cls, 16);
        if (!::IsWindowVisible(w) || std::wstring(cls) != L"#32770") return TRUE;
        const HWND text = ::GetDlgItem(w, 0xFFFF);  // the message box's text
        if (!text) return TRUE;
        std::string s = textOf(text);
        std::string line;
        for (char c : s) {
          if (c == '\r') continue;
          line += c == '\n' ? std::string(" / ") : std::string(1, c);
        }
        RECT r;
        ::GetWindowRect(w, &r);
        std::printf("%ld %ld %ld %ld|%s\n", r.left, r.top, r.right - r.left, r.bottom - r.top,
                    line.c_str());
        return TRUE;
      },
      0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "selftest") {  // a window of its own with one button, read back
    ::CoInitialize(nullptr);
    const HWND top = ::CreateWindowExW(0, L"STATIC", L"probe", WS_POPUP | WS_VISIBLE, 0, 0, 200,
                                       100, nullptr, nullptr, nullptr, nullptr);
    ::CreateWindowExW(0, L"BUTTON", L"Press", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 10, 10, 80, 24,
                      top, nullptr, nullptr, nullptr);
    return names(top);
  }
  if (what == "box") return boxes();
  if ((what == "names" || what == "focus") && argc > 2) {
    ::CoInitialize(nullptr);
    const HWND top = visibleTop(wide(argv[2]));
    if (!top) {
      std::printf("no visible window \"%s\"\n", argv[2]);
      return 2;
    }
    const int status = what == "names" ? names(top) : focus(top);
    ::CoUninitialize();
    return status;
  }
  std::fprintf(stderr, "usage: window_probe names TITLE | focus TITLE | box\n");
  return 2;
}
