/*
 * Keeps an upper-cased drive letter to host folder table, with folders made absolute and
 * normalised when mapped.
 */
#include "names/DriveMap.h"

#include <filesystem>

namespace tw::platform {

void DriveMap::map(char letter, const std::string& hostFolder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // An empty folder maps to "/"; if absolute() fails, the given text is used unchanged.
  fs::path p = fs::absolute(fs::path(hostFolder.empty() ? "/" : hostFolder), ec);
  if (ec) p = fs::path(hostFolder);
  std::string s = p.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  // Clearing bit 0x20 upper-cases an ASCII letter, so 'c' and 'C' share one key.
  drives_[char(letter & ~0x20)] = s;
}

void DriveMap::unmap(char letter) { drives_.erase(char(letter & ~0x20)); }

std::optional<std::string> DriveMap::folderOf(char letter) const {
  auto it = drives_.find(char(letter & ~0x20));
  if (it == drives_.end()) return std::nullopt;
  return it->second;
}

DriveMap DriveMap::standard(const std::string& driveC) {
  DriveMap m;
  m.map('C', driveC);
  m.map('Z', "/");
  return m;
}

}  // namespace tw::platform
