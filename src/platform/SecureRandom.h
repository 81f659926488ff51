#pragma once
// Random bytes from the operating system's secure source, for secrets such as pass phrases.

#include <cstddef>
#include <string>

namespace tw::platform {

// Fills `data` with `size` bytes from getrandom (Linux) or BCryptGenRandom (Windows).
// False with `why` when the source fails; then `data` must not be used.
bool secureRandomBytes(void* data, std::size_t size, std::string& why);

// `length` characters drawn evenly from `alphabet` with secureRandomBytes; "" with `why` on
// failure.
std::string securePhrase(std::size_t length, const std::string& alphabet, std::string& why);

}  // namespace tw::platform
