#pragma once
// Windows path and name rules shared by the real file system and the fakes:
// parsing of "X:\a\b", wildcard matching and case-insensitive name order.

#include <optional>
#include <string>
#include <vector>

namespace tw::platform {

struct WindowsPath {
  char drive = 0;                  // upper-case letter
  std::vector<std::string> parts;  // components, "." and ".." already resolved
};

// Parses a full Windows path ("C:\a\b", "c:/a/b", "C:"). Refuses (nullopt, `error` set)
// relative or drive-relative paths, NUL characters and paths that leave their drive
// through "..".
std::optional<WindowsPath> parseWindowsPath(const std::string& path, std::string* error);

// Windows compares file names through a simple upper-casing table: no Unicode case
// folding and no normalisation ("ς" and "σ", "K" and the Kelvin sign stay different).
// One character's upper case by that table (ASCII and the ANSI code page's letters).
char32_t windowsUpper(char32_t c);
// Windows name equality and wildcard match by that rule, on UTF-8 text.
bool sameName(const std::string& a, const std::string& b);
// A key that two names share exactly when sameName says they are one (for maps).
std::string nameKey(const std::string& name);
// The same for whole Windows paths ("C:\a\b" equals "c:/A/B/").
bool samePath(const std::string& a, const std::string& b);
// "*" any run, "?" one character; "*.*" matches every name; several patterns may be
// separated by ";" ("*.wab;*.qev").
bool wildcardMatch(const std::string& pattern, const std::string& name);
// Case-insensitive order (ties broken by the exact bytes, so the order is total).
bool nameLess(const std::string& a, const std::string& b);
void sortNames(std::vector<std::string>& names);

// `folder` ending in "\" ("\" appended unless it ends in "\" or "/"; "" gives "\").
std::string withTrailingBackslash(const std::string& folder);
// The last component of a path: what follows its last "\" or "/".
std::string fileNameOf(const std::string& path);

}  // namespace tw::platform
