/*
 * Turns Windows error codes into readable text and ErrorCode values, converts text between the
 * ANSI code page and wide strings, and prepares paths for the "W" calls. systemPath gives long
 * paths the extended "\\?\" form after Windows' own clean-up, and withoutExtendedPrefix takes that
 * form back off.
 */
#include "platform/win32/Win32Text.h"

#include <cwchar>

namespace tw::platform {

std::string win32ErrorText(DWORD code) {
  char* buffer = nullptr;
  const DWORD n = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPSTR>(&buffer), 0,
      nullptr);
  // FormatMessageA allocates the buffer, so it is freed with LocalFree. Trailing line breaks,
  // spaces and dots are trimmed: "Access is denied.\r\n" becomes "Access is denied". No text at
  // all gives "Windows error 5" for code 5.
  std::string text = n > 0 && buffer ? std::string(buffer, n) : std::string();
  if (buffer) ::LocalFree(buffer);
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
    text.pop_back();
  if (text.empty()) text = "Windows error " + std::to_string(code);
  return text;
}

std::wstring toWide(const std::string& text) {
  if (text.empty()) return {};
  // The first call only measures; a zero answer gives an empty string, not a half-filled one.
  const int n = ::MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring out(std::size_t(n > 0 ? n : 0), L'\0');
  if (n > 0) ::MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), out.data(), n);
  return out;
}

std::string fromWide(const std::wstring& text) {
  if (text.empty()) return {};
  const int n =
      ::WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(std::size_t(n > 0 ? n : 0), '\0');
  if (n > 0)
    ::WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), out.data(), n, nullptr,
                          nullptr);
  return out;
}

namespace {

// Paths from here on need the extended form (CreateDirectory's limit is MAX_PATH - 12).
constexpr std::size_t kLongFrom = MAX_PATH - 12;

bool startsWith(const std::wstring& s, const wchar_t* prefix) {
  return s.compare(0, std::wcslen(prefix), prefix) == 0;
}

}  // namespace

std::wstring systemPath(const std::string& host) {
  std::wstring path = toWide(host);
  // Paths shorter than MAX_PATH - 12 characters, and paths already in the "\\?\" or "\\.\" form,
  // pass through unchanged.
  if (path.size() < kLongFrom || startsWith(path, L"\\\\?\\") || startsWith(path, L"\\\\.\\"))
    return path;
  // The extended form skips Windows' clean-up, so it is done first.
  DWORD n = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return path;
  std::wstring full(n, L'\0');
  n = ::GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
  // The first call counts the closing NUL and the second does not, so a second answer at least as
  // large means the path grew in between; the unprepared path is used then.
  if (n == 0 || n >= full.size()) return path;
  full.resize(n);
  // "C:\long\path" becomes "\\?\C:\long\path" and "\\srv\share\x" becomes "\\?\UNC\srv\share\x";
  // any other full form is returned without a prefix.
  if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') return L"\\\\?\\" + full;
  if (startsWith(full, L"\\\\") && !startsWith(full, L"\\\\?\\") && !startsWith(full, L"\\\\.\\"))
    return L"\\\\?\\UNC\\" + full.substr(2);
  return full;
}

std::string withoutExtendedPrefix(std::string path) {
  // Undoes systemPath's prefixes: "\\?\UNC\srv\share" gives "\\srv\share" and "\\?\C:\x" gives
  // "C:\x". A prefixed path with no drive letter at index 5 stays as it is.
  if (path.rfind("\\\\?\\UNC\\", 0) == 0) return "\\\\" + path.substr(8);
  if (path.rfind("\\\\?\\", 0) == 0 && path.size() >= 6 && path[5] == ':') return path.substr(4);
  return path;
}

ErrorCode win32ErrorCode(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ErrorCode::NotFound;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return ErrorCode::Exists;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return ErrorCode::Denied;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ErrorCode::NoSpace;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return ErrorCode::Busy;
    // Every code not listed, including a failed lock request, becomes Other.
    default:
      return ErrorCode::Other;
  }
}

Error win32Error(DWORD code) { return makeError(win32ErrorCode(code), win32ErrorText(code)); }

}  // namespace tw::platform
