#pragma once
// Where Windows lives, who is logged on and what the machine is. Every answer is asked
// afresh through the platform's system queries; the class keeps no state.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/SystemQueries.h"

namespace tw::sysinfo {

class SystemInfo {
 public:
  // Texts travel through a buffer of this many characters, answer plus NUL. Sized for
  // the longest Windows path, so real folder and user names always fit; a longer
  // answer counts as a failed call ("") rather than a cut one.
  static constexpr std::size_t kBufferSize = 32768;

  explicit SystemInfo(platform::SystemQueries& queries) : q_(queries) {}

  // Folders end in exactly one backslash; "" when the call fails.
  std::string systemFolder();
  std::string windowsFolder();
  std::string tempFolder();
  std::string systemdir2();
  // Names without padding or NUL; "" when the call fails.
  std::string userName();
  std::string computerName();

  // Adds 1 per drive to the counter of its type; the counters are not reset first.
  void countDrives(std::int16_t& removable, std::int16_t& fixed, std::int16_t& cdRom,
                   std::int16_t& ramDisk, std::int16_t& network);
  // "Removable drive", "Fixed drive", "Network drive", "CD-ROM drive", "RAM-disk" or "".
  std::string driveType(const std::string& root);
  // 1234567 gives "1.234.567".
  static std::string withThousandsDots(std::int32_t number);
  // Load in percent; total and available physical memory in kilobytes.
  void memoryStatus(std::uint8_t& load, std::int32_t& totalKb, std::int32_t& availableKb);
  std::uint8_t functionKeyCount();
  std::string keyboardType();
  // Sets the processor count and active mask; the name only for 80386, 80486 and Pentium.
  void processor(std::string& name, std::int32_t& count, std::int32_t& activeMask);
  // The label, "NoName" when the volume has none, "" when the root cannot be examined.
  std::string volumeLabel(const std::string& root);
  // 0, 0 and "" when the version cannot be read; the platform text only for Windows' own ids.
  void windowsVersion(std::int16_t& majorVersion, std::int16_t& minorVersion,
                      std::string& platformName);

  // The text before its first NUL, or all of it.
  static std::string untilNul(const std::string& text);

 private:
  // The buffer a Windows call leaves: the answer and a NUL over spaces, trailing
  // spaces removed, cut at the NUL. nullopt when the call fails or does not fit.
  static std::optional<std::string> throughBuffer(const std::optional<std::string>& answer);
  static std::string folder(const std::optional<std::string>& answer);

  platform::SystemQueries& q_;
};

}  // namespace tw::sysinfo
