/*
 * Writes JSON to a stream by hand, in the order beginObject, then key or field calls, then
 * endObject, with first_ deciding whether ", " goes before the next key. Each field writes its
 * name through key(), which puts out the separator and then sets first_ so the value gets none.
 * Writing the value clears first_, so the next key gets a comma. Every string goes through quoted,
 * which checks UTF-8 one sequence at a time with utf8Length and escapes or replaces the rest.
 */
#include "cli/Json.h"

#include <cstdio>

namespace tw::cli {

namespace {

// Length of the valid UTF-8 sequence at `at`, or 0 when the bytes there are not one.
std::size_t utf8Length(std::string_view s, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = byte(at);
  std::size_t n = 0;
  unsigned int min = 0;
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0)
    n = 2, min = 0x80;
  else if ((c & 0xF0) == 0xE0)
    n = 3, min = 0x800;
  else if ((c & 0xF8) == 0xF0)
    n = 4, min = 0x10000;
  else
    return 0;
  // A sequence cut off by the end of the text counts as invalid, so each of its bytes later
  // becomes U+FFFD on its own.
  if (at + n > s.size()) return 0;
  // The lead byte keeps only its payload bits: for n = 2, 0x7F >> 2 is 0x1F, the five x bits of
  // 110xxxxx; for n = 4, 0x07 keeps three.
  unsigned int code = c & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  // Overlong forms, surrogates and code points past Unicode are not UTF-8.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

std::string JsonWriter::quoted(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    const std::size_t n = utf8Length(text, i);
    if (n == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    // Valid multi-byte sequences are copied as raw bytes, which JSON allows unescaped.
    if (n > 1) {
      out.append(text.substr(i, n));
      i += n;
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
          out += escaped;
        } else {
          out += c;
        }
    }
    ++i;
  }
  return out + "\"";
}

void JsonWriter::separate() {
  if (!first_) out_ << ", ";
  first_ = false;
}

JsonWriter& JsonWriter::beginObject() {
  out_ << "{";
  first_ = true;
  return *this;
}

// first_ is cleared so that an object written as a value is followed by a comma before the
// enclosing object's next key.
JsonWriter& JsonWriter::endObject() {
  out_ << "}";
  first_ = false;
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
  separate();
  out_ << quoted(name) << ": ";
  first_ = true;  // the value follows without a comma
  return *this;
}

// Writes a bare array, so it belongs after key(); clearing first_ lets the next key get its comma.
JsonWriter& JsonWriter::stringArray(const std::vector<std::string>& values) {
  out_ << "[";
  for (std::size_t i = 0; i < values.size(); ++i) out_ << (i ? ", " : "") << quoted(values[i]);
  out_ << "]";
  first_ = false;
  return *this;
}

JsonWriter& JsonWriter::field(std::string_view name, std::string_view value) {
  key(name);
  out_ << quoted(value);
  first_ = false;
  return *this;
}

JsonWriter& JsonWriter::field(std::string_view name, const std::optional<std::string>& value) {
  // A present value is written as a string; an empty optional writes null.
  if (value) return field(name, std::string_view(*value));
  key(name);
  out_ << "null";
  first_ = false;
  return *this;
}

JsonWriter& JsonWriter::field(std::string_view name, bool value) {
  key(name);
  out_ << (value ? "true" : "false");
  first_ = false;
  return *this;
}

JsonWriter& JsonWriter::field(std::string_view name, long long value) {
  key(name);
  out_ << value;
  first_ = false;
  return *this;
}

}  // namespace tw::cli
