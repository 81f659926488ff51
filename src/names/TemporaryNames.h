#pragma once
// The names of this program's temporary files, the same on every system: hidden, beside
// the file they stand for, and in a form that no one types by hand, so that leftovers of
// a killed run can go without taking a user's own file with them.

#include <string>

namespace tw::platform {

// What marks this program's temporary files: "." + NAME + kTemporaryMark + 16 characters.
inline constexpr char kTemporaryMark[] = ".tarnward-partial-";
inline constexpr std::size_t kTemporarySuffixSize = 16;

// ".NAME.tarnward-partial-XXXXXXXXXXXXXXXX" with 16 random lower-case letters and digits;
// NAME is cut to 200 bytes so that the whole stays within the 255 a name may have.
std::string temporaryName(const std::string& base);
// Whether `name` has exactly that form.
bool isTemporaryName(const std::string& name);
// `size` random lower-case letters and digits.
std::string randomNameSuffix(std::size_t size = kTemporarySuffixSize);

}  // namespace tw::platform
