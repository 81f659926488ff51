#pragma once
// A temporary folder for a test, removed with everything in it when the test ends; plain
// C++, so the suites also build where there is no Qt (the Windows cross-build).

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace tw::fake {

class TempFolder {
 public:
  TempFolder() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    std::random_device random;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      const fs::path p = base / ("tarnward-test-" + std::to_string(random()));
      if (fs::create_directory(p, ec)) path_ = p.string();
    }
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  bool isValid() const { return !path_.empty(); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Makes `folder` and the folders above it.
inline bool makeFolders(const std::string& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return std::filesystem::is_directory(folder, ec);
}

// The names of every entry of `folder`, hidden ones too, sorted by byte; none when it
// cannot be listed.
inline std::vector<std::string> entryNames(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The folder that holds the host path `file`.
inline std::string parentFolder(const std::string& file) {
  return std::filesystem::path(file).parent_path().string();
}

}  // namespace tw::fake
