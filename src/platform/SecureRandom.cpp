/*
 * Draws bytes from the operating system's random source and builds phrases from them by rejection
 * sampling, wiping the byte pool afterwards and the partial phrase on failure.
 */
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

Status secureRandomBytes(void* data, std::size_t size) {
#ifdef _WIN32
  const NTSTATUS status =
      ::BCryptGenRandom(nullptr, static_cast<PUCHAR>(data), static_cast<ULONG>(size),
                        BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  // A negative NTSTATUS is a failure; zero and positive values are success codes.
  if (status < 0)
    return makeError(ErrorCode::Other,
                     "the system's random source failed (status " + std::to_string(status) + ")");
  return {};
#else
  auto* out = static_cast<unsigned char*>(data);
  while (size > 0) {
    // getrandom may return fewer bytes than asked or be interrupted, so it is called until size
    // reaches 0.
    const ssize_t n = ::getrandom(out, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      return makeError(ErrorCode::Other, "the system's random source failed: " +
                                             std::generic_category().message(errno));
    out += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
#endif
}

Result<std::string> securePhrase(std::size_t length, const std::string& alphabet) {
  if (alphabet.empty() || alphabet.size() > 256)
    return makeError(ErrorCode::Other, "a phrase's alphabet holds 1 to 256 characters");
  // Bytes at or above the largest multiple of the alphabet's size are drawn again, so that
  // every character is equally likely.
  const unsigned limit = 256 - 256 % static_cast<unsigned>(alphabet.size());
  std::string phrase;
  // Twice the length plus 16 leaves room for skipped bytes, so one draw is usually enough.
  std::vector<std::uint8_t> pool(length * 2 + 16);
  Status drawn;
  while (phrase.size() < length) {
    drawn = secureRandomBytes(pool.data(), pool.size());
    if (!drawn) break;
    for (std::uint8_t b : pool) {
      if (b >= limit) continue;
      phrase += alphabet[b % alphabet.size()];
      if (phrase.size() == length) break;
    }
  }
  for (auto& b : pool) b = 0;
  if (!drawn) {
    for (auto& c : phrase) c = 0;
    return drawn.error();
  }
  return phrase;
}

}  // namespace tw::platform
