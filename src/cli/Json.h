#pragma once
// A small JSON writer for the command line's machine-readable output: objects, fields,
// arrays of strings, and strings escaped so that any name (control characters, bytes that
// are not UTF-8) still gives valid JSON.

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tw::cli {

class JsonWriter {
 public:
  explicit JsonWriter(std::ostream& out) : out_(out) {}

  JsonWriter& beginObject();
  JsonWriter& endObject();
  JsonWriter& key(std::string_view name);
  JsonWriter& stringArray(const std::vector<std::string>& values);

  JsonWriter& field(std::string_view name, std::string_view value);
  JsonWriter& field(std::string_view name, const char* value) {
    return field(name, std::string_view(value));
  }
  JsonWriter& field(std::string_view name, const std::string& value) {
    return field(name, std::string_view(value));
  }
  JsonWriter& field(std::string_view name, const std::optional<std::string>& value);
  JsonWriter& field(std::string_view name, bool value);
  JsonWriter& field(std::string_view name, long long value);
  JsonWriter& field(std::string_view name, int value) {
    return field(name, static_cast<long long>(value));
  }

  // `text` as a JSON string: quotes, backslashes and control characters escaped; a byte
  // sequence that is not UTF-8 becomes U+FFFD, as JSON must be UTF-8.
  static std::string quoted(std::string_view text);

 private:
  void separate();

  std::ostream& out_;
  bool first_ = true;  // nothing written yet in the object or array being written
};

}  // namespace tw::cli
