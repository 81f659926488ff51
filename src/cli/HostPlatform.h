#pragma once
// The machine tarnward-cli runs on: the Linux back end, or the Windows one in the
// MinGW-w64 build. Both offer the same members.

#include <string>

#include "platform/FileSystem.h"

#ifdef _WIN32
#include "platform/win32/Win32Platform.h"
#else
#include "platform/linux/LinuxPlatform.h"
#endif

namespace tw::cli {

#ifdef _WIN32
using HostPlatform = platform::Win32Platform;
inline std::unique_ptr<HostPlatform> makeHostPlatform(const platform::Options& options) {
  return platform::makeWin32Platform(options);
}
#else
using HostPlatform = platform::LinuxPlatform;
inline std::unique_ptr<HostPlatform> makeHostPlatform(const platform::Options& options) {
  return platform::makeLinuxPlatform(options);
}
#endif

// The host path of `winPath` as the user reads it; the path as given when it has none.
inline std::string hostOf(platform::FileSystem& files, const std::string& winPath) {
  return files.toHost(winPath).valueOr(winPath);
}

}  // namespace tw::cli
