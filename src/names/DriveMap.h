#pragma once
// Which host folder each drive letter stands for. C: is the drive root (a Wine prefix's
// drive_c by default), Z: is "/", so every host path has a Windows form.

#include <map>
#include <optional>
#include <string>

namespace tw::platform {

class DriveMap {
 public:
  // Maps `letter` (any case) onto `hostFolder`, which is made absolute and normal
  // (no trailing slash except for "/"). Replaces an earlier mapping of the letter.
  void map(char letter, const std::string& hostFolder);
  void unmap(char letter);

  // The host folder of `letter`, or nullopt when the letter is not mapped.
  std::optional<std::string> folderOf(char letter) const;
  // Mapped letters (upper case) with their folders, in letter order.
  const std::map<char, std::string>& drives() const { return drives_; }

  // The usual map: C: = `driveC`, Z: = "/".
  static DriveMap standard(const std::string& driveC);

 private:
  std::map<char, std::string> drives_;
};

}  // namespace tw::platform
