#pragma once
// The real file system of the machine the tests run on, for fakes that wrap or extend it:
// the Linux back end, or the Windows one in the MinGW-w64 build. Both take the drive
// letters that stand for the tests' folders.

#ifdef _WIN32
#include "platform/win32/Win32FileSystem.h"
#else
#include "platform/linux/LinuxFileSystem.h"
#endif

namespace tw::fake {

#ifdef _WIN32
using HostFileSystem = platform::Win32FileSystem;
#else
using HostFileSystem = platform::LinuxFileSystem;
#endif

// One atomic write of `data` with `options`, as the workflows make it.
inline platform::Status writeWith(platform::FileSystem& fs, const std::string& path,
                                  const std::string& data, const platform::WriteOptions& options) {
  auto w = fs.beginWrite(path, options);
  if (!w) return w.error();
  if (platform::Status wrote = (*w)->write(data.data(), data.size()); !wrote) return wrote;
  return (*w)->commit();
}

// C: (and D: when given) on the tests' folders; on Linux Z: is "/" as usual.
inline platform::DriveMap testDrives(const std::string& driveC, const std::string& driveD = "") {
#ifdef _WIN32
  platform::DriveMap m;
  m.map('C', driveC);
#else
  platform::DriveMap m = platform::DriveMap::standard(driveC);
#endif
  if (!driveD.empty()) m.map('D', driveD);
  return m;
}

}  // namespace tw::fake
