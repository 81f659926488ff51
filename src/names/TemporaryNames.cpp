#include "names/TemporaryNames.h"

#include <cctype>
#include <chrono>
#include <cstdint>
#include <random>

namespace tw::platform {

std::string randomNameSuffix(std::size_t size) {
  // The clock and an address join the device's seed: two processes that start at once
  // must not pick the same names even where the device is weak.
  const auto now =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  thread_local std::mt19937_64 rng{std::random_device{}() ^ (now << 20) ^
                                   reinterpret_cast<std::uintptr_t>(&now)};
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string s(size, 'x');
  for (char& c : s) c = kChars[rng() % (sizeof kChars - 1)];
  return s;
}

std::string temporaryName(const std::string& base) {
  return "." + base.substr(0, 200) + kTemporaryMark + randomNameSuffix();
}

bool isTemporaryName(const std::string& name) {
  constexpr std::size_t kMark = sizeof kTemporaryMark - 1;
  constexpr std::size_t kSuffix = kTemporarySuffixSize;
  if (name.size() < 2 + kMark + kSuffix || name[0] != '.') return false;
  const std::size_t at = name.size() - kSuffix - kMark;
  if (name.compare(at, kMark, kTemporaryMark) != 0) return false;
  for (std::size_t i = name.size() - kSuffix; i < name.size(); ++i)
    if (!std::islower(static_cast<unsigned char>(name[i])) &&
        !std::isdigit(static_cast<unsigned char>(name[i])))
      return false;
  return true;
}

}  // namespace tw::platform
