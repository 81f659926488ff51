#pragma once
// The names of this program's temporary files, the same on every system: hidden, beside
// the file they stand for, and recognisable, so that leftovers of a killed run can go.

#include <string>

namespace tw::platform {

// What marks this program's temporary files: ".NAME" + kTemporaryMark + 8 characters.
inline constexpr char kTemporaryMark[] = ".tw-";

// ".NAME.tw-XXXXXXXX" with 8 random lower-case letters and digits; NAME is cut to 200
// bytes so that the whole stays within the 255 a name may have.
std::string temporaryName(const std::string& base);
// Whether `name` has that form.
bool isTemporaryName(const std::string& name);
// 8 random lower-case letters and digits, as temporary names end.
std::string randomNameSuffix();

}  // namespace tw::platform
