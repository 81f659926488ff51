#pragma once
// Random bytes from the operating system's secure source, for secrets such as pass phrases.

#include <cstddef>
#include <string>

#include "platform/Error.h"

namespace tw::platform {

// Fills `data` with `size` bytes from getrandom (Linux) or BCryptGenRandom (Windows).
// When the source fails, `data` must not be used.
Status secureRandomBytes(void* data, std::size_t size);

// `length` characters drawn evenly from `alphabet` (1 to 256 characters) with
// secureRandomBytes.
Result<std::string> securePhrase(std::size_t length, const std::string& alphabet);

}  // namespace tw::platform
