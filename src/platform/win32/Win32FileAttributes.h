#pragma once
// Attribute bits and file times on Windows: GetFileAttributesA / SetFileAttributesA, and
// SetFileTime from local time.

#include "platform/FileAttributes.h"
#include "platform/FileSystem.h"

namespace tw::platform {

class Win32FileAttributes : public FileAttributes {
 public:
  explicit Win32FileAttributes(FileSystem& files) : files_(files) {}

  Result<std::uint32_t> get(const std::string& path) override;
  Status set(const std::string& path, std::uint32_t bits) override;
  Status setLastModified(const std::string& path, const FileTime& when) override;

 private:
  FileSystem& files_;
};

}  // namespace tw::platform
