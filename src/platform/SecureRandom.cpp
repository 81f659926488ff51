#include "platform/SecureRandom.h"

#ifdef _WIN32
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>
#else
#include <sys/random.h>

#include <cerrno>
#include <system_error>
#endif

#include <cstdint>
#include <vector>

namespace tw::platform {

bool secureRandomBytes(void* data, std::size_t size, std::string& why) {
#ifdef _WIN32
  const NTSTATUS status =
      ::BCryptGenRandom(nullptr, static_cast<PUCHAR>(data), static_cast<ULONG>(size),
                        BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (status < 0) {
    why = "the system's random source failed (status " + std::to_string(status) + ")";
    return false;
  }
  return true;
#else
  auto* out = static_cast<unsigned char*>(data);
  while (size > 0) {
    const ssize_t n = ::getrandom(out, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      why = "the system's random source failed: " + std::generic_category().message(errno);
      return false;
    }
    out += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
#endif
}

std::string securePhrase(std::size_t length, const std::string& alphabet, std::string& why) {
  if (alphabet.empty() || alphabet.size() > 256) return {};
  // Bytes at or above the largest multiple of the alphabet's size are drawn again, so that
  // every character is equally likely.
  const unsigned limit = 256 - 256 % static_cast<unsigned>(alphabet.size());
  std::string phrase;
  std::vector<std::uint8_t> pool(length * 2 + 16);
  while (phrase.size() < length) {
    if (!secureRandomBytes(pool.data(), pool.size(), why)) return {};
    for (std::uint8_t b : pool) {
      if (b >= limit) continue;
      phrase += alphabet[b % alphabet.size()];
      if (phrase.size() == length) break;
    }
  }
  for (auto& b : pool) b = 0;
  return phrase;
}

}  // namespace tw::platform
