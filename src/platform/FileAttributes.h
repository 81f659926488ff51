#pragma once
// A file's attribute bits and the setting of its last-modified time. Paths are
// Windows-form strings.

#include <cstdint>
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
  // The bits of a file or folder.
  virtual Result<std::uint32_t> get(const std::string& path) = 0;
  // Applies the bits the host can hold (on Linux: read-only); others are ignored.
  virtual Status set(const std::string& path, std::uint32_t bits) = 0;
  // Sets the last-modified time; `when` is local time (its `epoch` field is ignored).
  virtual Status setLastModified(const std::string& path, const FileTime& when) = 0;
};

}  // namespace tw::platform
