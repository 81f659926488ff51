#include "names/WindowsPath.h"
#include "names/Strings.h"

#include <algorithm>

namespace tw::platform {

char32_t windowsUpper(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - 0x20;
  // The letters of the ANSI code page (Windows-1252) beyond ASCII.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  switch (c) {
    case 0xFF:
      return 0x178;  // y with diaeresis
    case 0x161:
      return 0x160;  // s with caron
    case 0x153:
      return 0x152;  // oe
    case 0x17E:
      return 0x17D;  // z with caron
    default:
      return c;
  }
}

namespace {

// Code points of UTF-8 text, each upper-cased by the Windows rule. A byte that is not
// part of valid UTF-8 stands for itself (above the Unicode range), so two different
// invalid names never compare equal.
// The code point of the UTF-8 sequence at `s[i]` and its length, or 0 when the bytes
// there are not valid UTF-8 (overlong forms and surrogates included).
std::size_t decodeUtf8(const std::string& s, std::size_t i, char32_t& cp) {
  const auto c = static_cast<unsigned char>(s[i]);
  const std::size_t len = c < 0x80             ? 1
                          : (c & 0xE0) == 0xC0 ? 2
                          : (c & 0xF0) == 0xE0 ? 3
                          : (c & 0xF8) == 0xF0 ? 4
                                               : 0;
  if (len == 0 || i + len > s.size()) return 0;
  cp = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
  for (std::size_t k = 1; k < len; ++k) {
    const auto cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (cc & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  const bool valid = cp >= kMin[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
  return valid ? len : 0;
}

// Code points of UTF-8 text, each upper-cased by the Windows rule. A byte that is not
// part of valid UTF-8 stands for itself (above the Unicode range), so two different
// invalid names never compare equal.
std::u32string folded(const std::string& s) {
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp = 0;
    if (const std::size_t len = decodeUtf8(s, i, cp)) {
      out.push_back(windowsUpper(cp));
      i += len;
    } else {
      out.push_back(0x110000 + static_cast<unsigned char>(s[i]));
      ++i;
    }
  }
  return out;
}

bool isSep(char c) { return c == '\\' || c == '/'; }

bool globMatch(const std::u32string& p, const std::u32string& n) {
  std::size_t pi = 0, ni = 0, starP = std::u32string::npos, starN = 0;
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == U'?' || p[pi] == n[ni])) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == U'*') {
      starP = pi++;
      starN = ni;
    } else if (starP != std::u32string::npos) {
      pi = starP + 1;
      ni = ++starN;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == U'*') ++pi;
  return pi == p.size();
}

}  // namespace

std::optional<WindowsPath> parseWindowsPath(const std::string& path, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<WindowsPath> {
    if (error) *error = why;
    return std::nullopt;
  };
  if (path.find('\0') != std::string::npos) return fail("The path contains a NUL character");
  const bool letter = path.size() >= 2 &&
                      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  if (!letter || path[1] != ':' || (path.size() > 2 && !isSep(path[2])))
    return fail("\"" + path + "\" is not a full Windows path (X:\\...)");
  WindowsPath out;
  out.drive = char(path[0] & ~0x20);
  std::size_t i = 2;
  while (i < path.size()) {
    while (i < path.size() && isSep(path[i])) ++i;
    std::size_t j = i;
    while (j < path.size() && !isSep(path[j])) ++j;
    if (j == i) break;
    const std::string part = path.substr(i, j - i);
    if (part == "..") {
      if (out.parts.empty())
        return fail("The path \"" + path + "\" leaves drive " + out.drive + ":");
      out.parts.pop_back();
    } else if (part != ".") {
      out.parts.push_back(part);
    }
    i = j;
  }
  return out;
}

bool sameName(const std::string& a, const std::string& b) {
  return a == b || folded(a) == folded(b);
}

bool samePath(const std::string& a, const std::string& b) {
  const auto pa = parseWindowsPath(a, nullptr);
  const auto pb = parseWindowsPath(b, nullptr);
  if (!pa || !pb) return sameName(a, b);
  if (pa->drive != pb->drive || pa->parts.size() != pb->parts.size()) return false;
  for (std::size_t i = 0; i < pa->parts.size(); ++i)
    if (!sameName(pa->parts[i], pb->parts[i])) return false;
  return true;
}

bool wildcardMatch(const std::string& pattern, const std::string& name) {
  const std::u32string n = folded(name);
  std::size_t start = 0;
  while (start <= pattern.size()) {
    std::size_t end = pattern.find(';', start);
    if (end == std::string::npos) end = pattern.size();
    std::string one = pattern.substr(start, end - start);
    one = trimmed(one);
    if (one == "*.*" || one == "*") return true;
    if (!one.empty() && globMatch(folded(one), n)) return true;
    start = end + 1;
  }
  return false;
}

std::string nameKey(const std::string& name) {
  const std::u32string f = folded(name);
  std::string key;
  key.reserve(f.size() * 3);
  for (char32_t c : f) {
    key += char((c >> 16) & 0xFF);
    key += char((c >> 8) & 0xFF);
    key += char(c & 0xFF);
  }
  return key;
}

bool nameLess(const std::string& a, const std::string& b) {
  const auto fa = folded(a), fb = folded(b);
  if (fa != fb) return fa < fb;
  return a < b;
}

void sortNames(std::vector<std::string>& names) {
  std::vector<std::pair<std::u32string, std::string>> keyed;
  keyed.reserve(names.size());
  for (auto& n : names) keyed.emplace_back(folded(n), std::move(n));
  std::sort(keyed.begin(), keyed.end());
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = std::move(keyed[i].second);
}

std::string withTrailingBackslash(const std::string& folder) {
  const bool ends = !folder.empty() && (folder.back() == '\\' || folder.back() == '/');
  return ends ? folder : folder + "\\";
}

std::string fileNameOf(const std::string& path) {
  const auto cut = path.find_last_of("\\/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace tw::platform
