/*
 * Cuts the given blank characters from both ends of a string.
 */
#include "names/Strings.h"

namespace tw::platform {

std::string trimmed(const std::string& text, const char* blanks) {
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  // "  ab " gives first 2 and last 3, so substr(2, 2) = "ab".
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace tw::platform
