#pragma once
// A file's attribute bits and the setting of its last-modified time. Paths are
// Windows-form strings.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/FileSystem.h"

namespace tw::platform {

// Attribute bits as Windows numbers them.
enum FileAttributeBit : std::uint32_t {
  kAttrNormal = 0,
  kAttrReadOnly = 1,
  kAttrHidden = 2,
  kAttrSystem = 4,
  kAttrDirectory = 16,
  kAttrArchive = 32,
};

class FileAttributes {
 public:
  virtual ~FileAttributes() = default;
  // The bits of a file or folder; nullopt with `error` set when it cannot be read.
  virtual std::optional<std::uint32_t> get(const std::string& path, std::string* error) = 0;
  // Applies the bits the host can hold (on Linux: read-only); others are ignored.
  virtual bool set(const std::string& path, std::uint32_t bits, std::string* error) = 0;
  // Sets the last-modified time; `when` is local time (its `epoch` field is ignored).
  virtual bool setLastModified(const std::string& path, const FileTime& when,
                               std::string* error) = 0;
};

}  // namespace tw::platform
