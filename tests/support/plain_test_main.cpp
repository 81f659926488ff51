// main() for the suites built without Qt (the Windows cross-build): private settings and
// data folders, so no test touches the user's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace {

void setVariable(const char* name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name, value.c_str());
#else
  setenv(name, value.c_str(), 1);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path base =
      fs::temp_directory_path(ec) / ("tarnward-tests-" + std::to_string(std::random_device{}()));
  for (const char* sub : {"config", "data"}) fs::create_directories(base / sub, ec);
  if (ec) return 2;
  setVariable("XDG_CONFIG_HOME", (base / "config").string());
  setVariable("XDG_DATA_HOME", (base / "data").string());
  setVariable("APPDATA", (base / "data").string());

  ::testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  fs::remove_all(base, ec);
  return status;
}
