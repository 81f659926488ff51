#pragma once
// Attribute bits and file times on Linux: read-only is the owner's missing write
// permission, hidden is a name that starts with a dot, a folder is a directory.

#include "platform/FileAttributes.h"
#include "platform/FileSystem.h"

namespace tw::platform {

class LinuxFileAttributes : public FileAttributes {
 public:
  explicit LinuxFileAttributes(FileSystem& files) : files_(files) {}

  Result<std::uint32_t> get(const std::string& path) override;
  Status set(const std::string& path, std::uint32_t bits) override;
  Status setLastModified(const std::string& path, const FileTime& when) override;

 private:
  FileSystem& files_;
};

}  // namespace tw::platform
