/*
 * Checks that LoadSettingsFrom gives the built-in values and sets an error text when the file is
 * missing, and that a written file's keys, spacing, quoting, comments, sections and line endings
 * are read as the cases expect. A second test checks that SettingsPath is built under
 * XDG_CONFIG_HOME.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/Settings.h"

namespace tw::platform {
namespace {

TEST(Settings, DefaultsAndParsedValues) {
  const Settings defaults;
  const auto dir = std::filesystem::temp_directory_path() / "tw-settings-test";
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "tarnward.conf").string();

  std::string error;
  // A file that does not exist still gives a complete Settings holding the defaults, with the
  // reason in `error`.
  const Settings missing = LoadSettingsFrom((dir / "none.conf").string(), &error);
  EXPECT_EQ(missing.key1, "zorvelintabuskadremovaliqeb1");
  EXPECT_EQ(missing.key2, "zorvelintabuskadremovaliqeb2");
  EXPECT_FALSE(error.empty());

  struct Case {
    const char* text;
    std::string key1, key2, webHost;
  } cases[] = {
      {"key1=alpha phrase\nkey2 = beta\n", "alpha phrase", "beta", defaults.webHost},
      {"[General]\nwebHost=example.net\nkey2=\"  spaced \\\" \"\n", defaults.key1, "  spaced \" ",
       "example.net"},
      {"# comment\n; other\n[Other]\nkey1=ignored\n[General]\nkey1=used\r\n", "used", defaults.key2,
       defaults.webHost},
      {"key2=\n", defaults.key1, "", defaults.webHost},  // an empty key 2 is allowed
  };
  // Each case overwrites the same file. The temporary ofstream closes at the end of the statement,
  // so the text is on disk before the load. Keys under [Other] are skipped, and a trailing \r is
  // dropped.
  for (const auto& c : cases) {
    std::ofstream(file) << c.text;
    const Settings s = LoadSettingsFrom(file);
    EXPECT_EQ(s.key1, c.key1) << c.text;
    EXPECT_EQ(s.key2, c.key2) << c.text;
    EXPECT_EQ(s.webHost, c.webHost) << c.text;
  }
  std::filesystem::remove_all(dir);
}

TEST(Settings, PathFollowsXdgConfigHome) {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  ASSERT_NE(xdg, nullptr);  // the shared test main sets a private one
  // The path is XDG_CONFIG_HOME followed by "/tarnward/tarnward.conf".
  EXPECT_EQ(SettingsPath(), std::string(xdg) + "/tarnward/tarnward.conf");
}

}  // namespace
}  // namespace tw::platform
