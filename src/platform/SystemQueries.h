#pragma once
// What the machine is: the Windows folder, the user, drives, memory, processor, version.
// Answers use the Windows numbering (drive types, processor types, platform ids) so the
// system-information class maps them by its tables; folders are Windows-form strings.
// Where this machine has no honest answer the query says so (nullopt) instead of guessing.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tw::platform {

// GetDriveType numbering.
enum class DriveKind : int {
  Unknown = 0,
  NoRootDir = 1,  // not a drive root, or the drive's folder does not exist
  Removable = 2,
  Fixed = 3,
  Remote = 4,
  CdRom = 5,
  RamDisk = 6,
};

struct MemoryStatus {
  int loadPercent = 0;  // 0..100
  std::uint64_t totalBytes = 0;
  std::uint64_t availableBytes = 0;
};

// GetSystemInfo processor types.
constexpr std::uint32_t kProcessor386 = 386, kProcessor486 = 486, kProcessorPentium = 586,
                        kProcessorAmd64 = 8664, kProcessorOther = 0;

struct ProcessorInfo {
  std::uint32_t processorType = kProcessorOther;
  std::uint32_t count = 1;
  std::uint64_t activeMask = 1;  // bit n set: processor n may run this program
};

// Platform ids of the version record; a Linux kernel is none of Windows' own.
constexpr std::uint32_t kPlatformWin32s = 0, kPlatformWindows9x = 1, kPlatformWindowsNT = 2,
                        kPlatformOther = 0xFFFF;

struct VersionInfo {
  std::uint32_t major = 0, minor = 0;
  std::uint32_t platformId = kPlatformOther;
};

class SystemQueries {
 public:
  virtual ~SystemQueries() = default;
  // Folders as Windows gives them (with or without a trailing backslash); nullopt when
  // the question cannot be answered.
  virtual std::optional<std::string> windowsFolder() = 0;
  virtual std::optional<std::string> systemFolder() = 0;
  virtual std::optional<std::string> tempFolder() = 0;
  virtual std::optional<std::string> userName() = 0;
  virtual std::optional<std::string> computerName() = 0;
  // "C:\", "D:\", ... for every mapped drive, in letter order.
  virtual std::vector<std::string> driveRoots() = 0;
  virtual DriveKind driveKind(const std::string& root) = 0;
  // The label of the volume that holds the drive ("" when it has none); nullopt when the
  // root cannot be examined.
  virtual std::optional<std::string> volumeLabel(const std::string& root) = 0;
  virtual std::optional<MemoryStatus> memory() = 0;
  // GetKeyboardType(which): nullopt where the machine cannot tell (Linux cannot).
  virtual std::optional<int> keyboardType(int which) = 0;
  virtual ProcessorInfo processor() = 0;
  virtual std::optional<VersionInfo> version() = 0;
};

}  // namespace tw::platform
