#pragma once
// Texts of Windows error codes, and the program's strings as Windows' own UTF-16.

#include <windows.h>

#include <string>

#include "platform/Error.h"

namespace tw::platform {

// The system's message for `code` (the thread's last error by default), without the
// line break Windows ends it with.
std::string win32ErrorText(DWORD code = ::GetLastError());

// The code callers branch on for a Windows error, and the error value with the system's text.
ErrorCode win32ErrorCode(DWORD code);
Error win32Error(DWORD code = ::GetLastError());

// Between the program's strings and UTF-16, in the code page of the "A" functions (UTF-8
// under the program's manifest), so that a name means what it meant to those functions.
std::wstring toWide(const std::string& text);
std::string fromWide(const std::wstring& text);

// `host` in the form the "W" functions take at any length: a full path of 248 characters
// or more (where CreateDirectory stops) as "\\?\C:\..." or "\\?\UNC\server\...", after
// Windows' own clean-up of the path ("..", "/", trailing dots); a shorter one as it is.
std::wstring systemPath(const std::string& host);

// The inverse for paths that Windows hands back: "\\?\C:\..." becomes "C:\...".
std::string withoutExtendedPrefix(std::string path);

}  // namespace tw::platform
