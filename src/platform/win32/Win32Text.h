#pragma once
// Texts of Windows error codes.

#include <windows.h>

#include <string>

namespace tw::platform {

// The system's message for `code` (the thread's last error by default), without the
// line break Windows ends it with.
std::string win32ErrorText(DWORD code = ::GetLastError());

}  // namespace tw::platform
