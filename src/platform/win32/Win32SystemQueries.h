#pragma once
// System queries answered by Windows itself: GetWindowsDirectoryA, GetSystemDirectoryA,
// GetUserNameA, GetLogicalDrives, GetDriveTypeA, GetVolumeInformationA,
// GlobalMemoryStatusEx, GetKeyboardType, GetSystemInfo and the version record. The
// options may name another Windows folder or user (tests, a profile of another user).

#include <optional>

#include "platform/SystemQueries.h"

namespace tw::platform {

class Win32SystemQueries : public SystemQueries {
 public:
  // Empty `windowsFolder`: ask Windows. Empty `userName`: nobody could be named (the
  // queries answer nullopt).
  Win32SystemQueries(std::string windowsFolder, std::string userName);

  std::optional<std::string> windowsFolder() override;
  std::optional<std::string> systemFolder() override;
  std::optional<std::string> tempFolder() override;
  std::optional<std::string> userName() override;
  std::optional<std::string> computerName() override;
  std::vector<std::string> driveRoots() override;
  DriveKind driveKind(const std::string& root) override;
  std::optional<std::string> volumeLabel(const std::string& root) override;
  std::optional<MemoryStatus> memory() override;
  std::optional<int> keyboardType(int which) override;
  ProcessorInfo processor() override;
  std::optional<VersionInfo> version() override;

 private:
  std::string windowsFolder_, userName_;
};

// The user name Windows gives for this process (GetUserNameA); "" when it cannot.
std::string windowsUserName();

}  // namespace tw::platform
