/*
 * Turns start-at-login on or off through the "TARNWARD" value of the current user's Run key.
 * setWindowsAutostart opens or creates the key, then either writes the running executable's path
 * in quotes (through runValueFor) or deletes the value. It maps the registry status to a
 * WindowsAutostartChange, and win32ErrorText turns a failing status into the error text.
 */
#include "app/windows/WindowsAutostart.h"

#include <windows.h>

#include "platform/win32/Win32Text.h"

namespace tw::app {

namespace {
constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
}

// For example, C:\Program Files\tarnward.exe becomes "C:\Program Files\tarnward.exe".
std::string runValueFor(const std::string& program) { return "\"" + program + "\""; }

WindowsAutostartChange setWindowsAutostart(bool on, std::string* error) {
  const auto fail = [error](LSTATUS status) {
    if (error) *error = platform::win32ErrorText(static_cast<DWORD>(status));
    return WindowsAutostartChange::Failed;
  };
  HKEY key = nullptr;
  // Opens the Run key, or creates it if it is absent.
  LSTATUS status = ::RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0,
                                     KEY_SET_VALUE | KEY_QUERY_VALUE, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return fail(status);
  const std::wstring name = platform::toWide(kRunValueName);
  WindowsAutostartChange result = WindowsAutostartChange::Written;
  if (on) {
    std::wstring program(32768, L'\0');
    // GetModuleFileNameW returns 0 on failure and the full buffer size when the path was cut off.
    // Either case leaves program empty, which is then reported as ERROR_FILE_NOT_FOUND.
    const DWORD n = ::GetModuleFileNameW(nullptr, program.data(), DWORD(program.size()));
    program.resize(n < program.size() ? n : 0);
    const std::wstring value = platform::toWide(runValueFor(platform::fromWide(program)));
    status = program.empty() ? LSTATUS(ERROR_FILE_NOT_FOUND)
                             : ::RegSetValueExW(key, name.c_str(), 0, REG_SZ,
                                                reinterpret_cast<const BYTE*>(value.c_str()),
                                                DWORD((value.size() + 1) * sizeof(wchar_t)));
  } else {
    // One delete, no look first: what it finds decides the answer.
    status = ::RegDeleteValueW(key, name.c_str());
    if (status == ERROR_SUCCESS) result = WindowsAutostartChange::Removed;
    // A value that was not there is reported as NoEntry, not as a failure.
    if (status == ERROR_FILE_NOT_FOUND) {
      status = ERROR_SUCCESS;
      result = WindowsAutostartChange::NoEntry;
    }
  }
  ::RegCloseKey(key);
  // The key is closed before this point on every path that opened it.
  return status == ERROR_SUCCESS ? result : fail(status);
}

}  // namespace tw::app
