/*
 * Turns the raw answers of the platform's system queries into the texts and numbers the window
 * shows. Each text answer goes through throughBuffer, which acts like a fixed Windows buffer: it
 * rejects failed, empty and over-long answers and cuts at the first NUL. folder then adds the
 * closing backslash. Drive, keyboard, processor and platform codes are mapped to fixed English
 * texts, and memory sizes become clamped kilobytes. Nothing is kept between calls except the
 * reference to the queries.
 */
#include "sysinfo/SystemInfo.h"

#include <cmath>
#include <limits>

namespace tw::sysinfo {

using platform::DriveKind;

std::string SystemInfo::untilNul(const std::string& text) {
  const auto nul = text.find('\0');
  return nul == std::string::npos ? text : text.substr(0, nul);
}

std::optional<std::string> SystemInfo::throughBuffer(const std::optional<std::string>& answer) {
  // An empty answer is treated like a failed call. An answer of kBufferSize - 1 (32767) characters
  // still fits with its NUL, while one of 32768 characters gives nullopt.
  if (!answer || answer->empty() || answer->size() + 1 > kBufferSize) return std::nullopt;
  std::string buffer = *answer;
  buffer += '\0';
  // The spaces the buffer was filled with are gone again after the trim, so the padding
  // itself need not be built.
  while (!buffer.empty() && buffer.back() == ' ') buffer.pop_back();
  // Cutting at the first NUL also drops whatever follows a NUL inside the answer, so "abc\0def"
  // gives "abc", and "\0abc" gives "" rather than nullopt.
  return untilNul(buffer);
}

std::string SystemInfo::folder(const std::optional<std::string>& answer) {
  auto text = throughBuffer(answer);
  if (!text) return {};
  // The backslash is added only when it is missing, so "C:\Windows" and "C:\Windows\" both give
  // "C:\Windows\". A text cut to "" by a leading NUL becomes "\".
  if (text->empty() || text->back() != '\\') *text += '\\';
  return *text;
}

std::string SystemInfo::systemFolder() { return folder(q_.systemFolder()); }
std::string SystemInfo::windowsFolder() { return folder(q_.windowsFolder()); }
std::string SystemInfo::tempFolder() { return folder(q_.tempFolder()); }
// Asks the same query as systemFolder and so returns the same text.
std::string SystemInfo::systemdir2() { return folder(q_.systemFolder()); }
std::string SystemInfo::userName() { return throughBuffer(q_.userName()).value_or(std::string()); }
std::string SystemInfo::computerName() {
  return throughBuffer(q_.computerName()).value_or(std::string());
}

void SystemInfo::countDrives(std::int16_t& removable, std::int16_t& fixed, std::int16_t& cdRom,
                             std::int16_t& ramDisk, std::int16_t& network) {
  // Each drive is counted through driveType's text, so a kind that maps to "" adds to no counter.
  for (const auto& root : q_.driveRoots()) {
    const std::string type = driveType(root);
    if (type == "Removable drive")
      ++removable;
    else if (type == "Fixed drive")
      ++fixed;
    else if (type == "CD-ROM drive")
      ++cdRom;
    else if (type == "RAM-disk")
      ++ramDisk;
    else if (type == "Network drive")
      ++network;
  }
}

std::string SystemInfo::driveType(const std::string& root) {
  switch (q_.driveKind(root)) {
    case DriveKind::Removable:
      return "Removable drive";
    case DriveKind::Fixed:
      return "Fixed drive";
    case DriveKind::Remote:
      return "Network drive";
    case DriveKind::CdRom:
      return "CD-ROM drive";
    case DriveKind::RamDisk:
      return "RAM-disk";
    default:
      return "";
  }
}

std::string SystemInfo::withThousandsDots(std::int32_t number) {
  // Widened to 64 bits so that negating -2147483648 cannot overflow. For 1234567 the digits number
  // 7, and a dot goes before i = 1 and i = 4, where 7 - i is a multiple of 3: "1.234.567".
  const std::int64_t n = number;
  const std::string digits = std::to_string(n < 0 ? -n : n);
  std::string out = n < 0 ? "-" : "";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += '.';
    out += digits[i];
  }
  return out;
}

void SystemInfo::memoryStatus(std::uint8_t& load, std::int32_t& totalKb,
                              std::int32_t& availableKb) {
  const auto m = q_.memory();
  if (!m) {
    load = 0;
    totalKb = availableKb = 0;
    return;
  }
  // Beyond 2 TiB the kilobytes no longer fit 32 bits: the largest value is given.
  auto kb = [](std::uint64_t bytes) {
    // Rounded to the nearest kilobyte under the current rounding mode, which sends ties to even by
    // default, so 2560 bytes (2.5 kB) gives 2.
    const double k = std::nearbyint(double(bytes) / 1024.0);
    return k >= double(std::numeric_limits<std::int32_t>::max())
               ? std::numeric_limits<std::int32_t>::max()
               : std::int32_t(k);
  };
  // Clamped to 0..100 before narrowing, so an out-of-range load cannot wrap in 8 bits.
  load = std::uint8_t(m->loadPercent < 0 ? 0 : m->loadPercent > 100 ? 100 : m->loadPercent);
  totalKb = kb(m->totalBytes);
  availableKb = kb(m->availableBytes);
}

// A failed query gives 0 function keys.
std::uint8_t SystemInfo::functionKeyCount() { return std::uint8_t(q_.keyboardType(2).value_or(0)); }

std::string SystemInfo::keyboardType() {
  // A failed query gives 0, which falls through to the default "".
  switch (q_.keyboardType(0).value_or(0)) {
    case 1:
      return "IBM PC/XT or compatible (83 key)";
    case 2:
      return "Olivetti \"ico\" (102 key)";
    case 3:
      return "IBM PC/AT or compatible (84 key)";
    case 4:
      return "IBM enhanced (101 or 102 key)";
    case 5:
      return "Nokia 1050 or compatible";
    case 6:
      return "Nokia 9140 or compatible";
    case 7:
      return "Japanese";
    default:
      return "";
  }
}

void SystemInfo::processor(std::string& name, std::int32_t& count, std::int32_t& activeMask) {
  const auto p = q_.processor();
  count = std::int32_t(p.count);
  // Only the low 32 bits of the mask are kept, so a mask with bit 31 set comes out negative.
  activeMask = std::int32_t(std::uint32_t(p.activeMask));
  switch (p.processorType) {
    case platform::kProcessor386:
      name = "80386";
      break;
    case platform::kProcessor486:
      name = "80486";
      break;
    case platform::kProcessorPentium:
      name = "Intel Pentium";
      break;
    default:
      break;
  }
}

std::string SystemInfo::volumeLabel(const std::string& root) {
  const auto label = q_.volumeLabel(root);
  if (!label) return {};
  // The label is cut at its first NUL before the empty check.
  const std::string text = untilNul(*label);
  return text.empty() ? "NoName" : text;
}

void SystemInfo::windowsVersion(std::int16_t& majorVersion, std::int16_t& minorVersion,
                                std::string& platformName) {
  const auto v = q_.version();
  if (!v) {
    majorVersion = minorVersion = 0;
    platformName.clear();
    return;
  }
  majorVersion = std::int16_t(v->major);
  minorVersion = std::int16_t(v->minor);
  switch (v->platformId) {
    case platform::kPlatformWin32s:
      // Win32s builds its text from the numbers, so 3 and 1 give "Windows 3.1". The 9x id always
      // gives "Windows 95" whatever its numbers, and an unknown id leaves platformName untouched.
      platformName = "Windows " + std::to_string(majorVersion) + "." + std::to_string(minorVersion);
      break;
    case platform::kPlatformWindows9x:
      platformName = "Windows 95";
      break;
    case platform::kPlatformWindowsNT:
      platformName = "Windows NT";
      break;
    default:
      break;
  }
}

}  // namespace tw::sysinfo
