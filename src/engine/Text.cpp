// Path helpers, key check, code-page conversion and error texts of the engine.
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/CryptoEngine.h"

namespace tw::engine {

namespace {

// Windows-1252 0x80..0x9F; 0 marks the five unassigned bytes (kept as U+0081 etc.).
constexpr char16_t kHigh1252[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::size_t nameStart(const std::string& path) {
  const auto sep = path.find_last_of("\\/");
  return sep == std::string::npos ? 0 : sep + 1;
}

// A dot before the name's start belongs to a folder and is ignored: "C:\x.y\file" gives npos.
std::size_t lastDotInName(const std::string& path) {
  const auto dot = path.rfind('.');
  if (dot == std::string::npos || dot < nameStart(path)) return std::string::npos;
  return dot;
}

// Lower case within the single-byte code page: A..Z and 0xC0..0xDE except 0xD7 move up by 32,
// 0x8A, 0x8C and 0x8E move up by 16, 0x9F goes to 0xFF, and all other bytes stay.
unsigned char ansiLower(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if (c == 0x8A || c == 0x8C || c == 0x8E) return c + 16;
  if (c == 0x9F) return 0xFF;
  return c;
}

// Writes one to three bytes, enough for what callers pass (all values below 0x10000). Example:
// 0x20AC gives E2 82 AC.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

// Empty when the name has no dot or ends in one; lowered in the code page so bytes above 0x7F fold
// too. Example: "C:\d\Doc.TXT" gives "txt".
std::string extensionOf(const std::string& path) {
  const auto dot = lastDotInName(path);
  if (dot == std::string::npos || dot + 1 == path.size()) return {};
  std::string ansi = utf8ToAnsi(std::string_view(path).substr(dot + 1));
  for (char& c : ansi) c = static_cast<char>(ansiLower(static_cast<unsigned char>(c)));
  return ansiToUtf8(ansi);
}

// Cuts only at the last dot of the name: "a.b.c" gives "a.b", while "C:\x.y\file" stays whole.
std::string withoutExtension(const std::string& path) {
  const auto dot = lastDotInName(path);
  return dot == std::string::npos ? path : path.substr(0, dot);
}

namespace {

// Length of the shortest period of `s` (n when it has none shorter), from the prefix
// function: linear time, one index per character.
template <typename Index>
std::size_t shortestPeriod(std::string_view s) {
  // border[i] is the length of the longest proper prefix of s[0..i] that is also its suffix.
  std::vector<Index> border(s.size());
  Index k = 0;
  for (std::size_t i = 1; i < s.size(); ++i) {
    while (k > 0 && s[i] != s[k]) k = border[k - 1];
    if (s[i] == s[k]) ++k;
    border[i] = k;
  }
  // The period is the length minus the last border: "abcabc" has border 3 and period 3; an empty
  // string gives 0.
  return s.size() - (s.empty() ? 0 : border.back());
}

}  // namespace

bool keyIsValid(std::string_view key) {
  const std::size_t n = key.size();
  if (n < 5) return false;
  // A key of whole repeats of a block of p <= n/2 characters has a period dividing n;
  // then its shortest period divides n as well (Fine and Wilf), so testing that one is
  // enough.
  const std::size_t p =
      n <= UINT32_MAX ? shortestPeriod<std::uint32_t>(key) : shortestPeriod<std::size_t>(key);
  // Refused when the shortest period is shorter than the key and divides its length: "abcabc" (p
  // 3) and "aaaaa" (p 1) fail, while "abcab" (p 3, 5 % 3 = 2) passes.
  return p == n || n % p != 0;
}

std::string utf8ToAnsi(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    char32_t cp = 0;
    std::size_t len = 0;
    if (c < 0x80) {
      cp = c, len = 1;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F, len = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F, len = 3;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07, len = 4;
    }
    // A stray continuation byte, or a lead byte of 0xF8 and up, gives len 0; a sequence cut off by
    // the end is not valid either.
    bool valid = len > 0 && i + len <= s.size();
    for (std::size_t k = 1; valid && k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      valid = (cc & 0xC0) == 0x80;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (!valid) {  // not UTF-8: take the byte as it is
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    i += len;
    // U+0000..U+007F and U+00A0..U+00FF are the same byte in the code page.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      out += static_cast<char>(cp);
      continue;
    }
    char mapped = '?';
    // A table slot holding 0 stands for its own code point, so U+0081 comes back as byte 0x81; a
    // code point found nowhere, such as U+4E2D, becomes '?'.
    for (int k = 0; k < 32; ++k) {
      if (static_cast<char32_t>(kHigh1252[k] ? kHigh1252[k] : 0x80 + k) == cp)
        mapped = static_cast<char>(0x80 + k);
    }
    out += mapped;
  }
  return out;
}

// Bytes 0x80..0x9F go through the table (a 0 slot keeps the byte's value) and all others become
// the code point of the same number, so utf8ToAnsi maps each result back to its byte.
std::string ansiToUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80 && c < 0xA0) {
      appendUtf8(out, kHigh1252[c - 0x80] ? kHigh1252[c - 0x80] : c);
    } else {
      appendUtf8(out, c);
    }
  }
  return out;
}

// Only kProtectFailed and kUnprotectFailed use `fileError`; kKeysUnusable and kNoError give an
// empty text.
std::string errorTextFor(EngineError error, const std::string& fileError) {
  switch (error) {
    case kNoText:
      return "Cannot continue without text (Error 1)";
    case kNoKey:
      return "Cannot continue without key (Error 2)";
    case kBadKey:
      return "Key too small/is repeating (Error 3)";
    case kNoSource:
      return "Source file not found (Error 4)";
    case kBadChecksum:
      return "Compression checksum error (Error 5)";
    case kEmptySource:
      return "Cannot process empty file (Error 6)";
    case kTextNotProtected:
      return "Crypto version unknown/contains errors (Error 10)";
    case kProtectAborted:
      return "Encoding has been aborted by user";
    case kProtectFailed:
      return "File error: " + fileError + " (Error 12)";
    case kNotAProtectedFile:
      return "Crypto file version unknown/contains errors (Error 20)";
    case kUnprotectAborted:
      return "Decoding has been aborted by user";
    case kUnprotectFailed:
      return "File error: " + fileError + " (Error 22)";
    case kWrongKeys:
      return "Failed decoding the file (Error 23)";
    case kTextHeaderDamaged:
      return "Crypto header or footer format incomplete/contains errors (Error 30)";
    case kTextWrongKeys:
      return "Failed decoding the text (Error 33)";
    case kKeysUnusable:
    case kNoError:
      break;
  }
  return {};
}

}  // namespace tw::engine
