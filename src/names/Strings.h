#pragma once
// Small text rules shared by every part.

#include <string>

namespace tw::platform {

// `text` without the leading and trailing characters found in `blanks` (spaces by default,
// as the system trims the names and folders it is given).
std::string trimmed(const std::string& text, const char* blanks = " ");

}  // namespace tw::platform
