#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include <pwd.h>
#include <unistd.h>

#include "platform/Settings.h"
#include "platform/UserFolders.h"
#include "support/FifoWatchdog.h"

namespace tw::platform {
namespace {

TEST(Settings, DefaultsAndParsedValues) {
  const Settings defaults;
  const auto dir = std::filesystem::temp_directory_path() / "tw-settings-test";
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "tarnward.conf").string();

  const LoadedSettings missing = readSettingsFrom((dir / "none.conf").string());
  EXPECT_EQ(missing.values.key1, "zorvelintabuskadremovaliqeb1");
  EXPECT_EQ(missing.values.key2, "zorvelintabuskadremovaliqeb2");
  EXPECT_EQ(missing.source, LoadedSettings::Source::Defaults);
  EXPECT_TRUE(missing.usable());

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
      {"\xEF\xBB\xBFkey1=after a byte-order mark", "after a byte-order mark", defaults.key2,
       defaults.webHost},
      {"", defaults.key1, defaults.key2, defaults.webHost},
  };
  for (const auto& c : cases) {
    std::ofstream(file) << c.text;
    const LoadedSettings s = readSettingsFrom(file);
    EXPECT_EQ(s.source, LoadedSettings::Source::File) << c.text << s.error;
    EXPECT_EQ(s.values.key1, c.key1) << c.text;
    EXPECT_EQ(s.values.key2, c.key2) << c.text;
    EXPECT_EQ(s.values.webHost, c.webHost) << c.text;
  }
  std::filesystem::remove_all(dir);
}

// A settings file that exists but cannot be used must never fall back to the built-in
// phrases: that would protect books with phrases the user did not choose.
TEST(Settings, AFileThatCannotBeUsedIsAnErrorNamingFileAndReason) {
  const auto dir = std::filesystem::temp_directory_path() / "tw-settings-outcomes";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "tarnward.conf").string();
  auto text = [&](const char* t) { return [&file, t] { std::ofstream(file) << t; }; };
  using Source = LoadedSettings::Source;
  struct Case {
    const char* what;
    std::function<void()> make;
    Source source;
    const char* reason;  // the end of the message
  } cases[] = {
      {"missing", [] {}, Source::Defaults, ""},
      {"fine", text("key1=secret-phrase-one\n"), Source::File, ""},
      {"a folder instead of a file", [&] { std::filesystem::create_directory(file); },
       Source::Unusable, ": it is a folder, not a file"},
      {"a FIFO instead of a file", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
       Source::Unusable, ": it is not a regular file"},
      // Reading /proc/self/mem from its start fails with EIO: a real read error, also for root.
      {"a read error", [&] { std::filesystem::create_symlink("/proc/self/mem", file); },
       Source::Unusable, ": Input/output error"},
      {"a line without '='", text("key1=secret-phrase-one\nsecret-phrase-two\n"), Source::Unusable,
       ": line 2 is neither name=value, a comment nor a [section]"},
      {"a line with no name", text("# phrases\n= secret-phrase-two\n"), Source::Unusable,
       ": line 2 is neither name=value, a comment nor a [section]"},
      {"a section left open", text("[General\nkey1=secret-phrase-one\n"), Source::Unusable,
       ": line 1 is neither name=value, a comment nor a [section]"},
      {"a mistyped name", text("[General]\nKey1=secret-phrase-one\n"), Source::Unusable,
       ": line 2 names no known setting (the names are key1, key2 and webHost)"},
      {"an unknown name before any section", text("key3=secret-phrase-one\n"), Source::Unusable,
       ": line 1 names no known setting (the names are key1, key2 and webHost)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(file);
    c.make();
    LoadedSettings s;
    const bool prompt =
        tw::test::finishesWithoutWaitingOnFifo(file, [&] { s = readSettingsFrom(file); });
    EXPECT_TRUE(prompt) << "reading the settings waited on a FIFO";
    EXPECT_EQ(s.source, c.source);
    EXPECT_EQ(s.usable(), c.source != Source::Unusable);
    if (c.source == Source::Unusable) {
      EXPECT_EQ(s.error, "The settings file " + file + " cannot be used" + c.reason);
      EXPECT_EQ(s.error.find("secret-phrase"), std::string::npos);
      EXPECT_EQ(s.values.key1, Settings{}.key1);  // nothing half-read is handed on
    } else {
      EXPECT_EQ(s.error, "");
    }
  }
  std::filesystem::remove_all(dir);
}

TEST(Settings, PathFollowsXdgConfigHome) {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  ASSERT_NE(xdg, nullptr);  // the shared test main sets a private one
  EXPECT_EQ(settingsFilePath(), std::string(xdg) + "/tarnward/tarnward.conf");
}

// Without HOME (a service, su without a login shell) the user's own folders still come
// from the account, never from a folder that other users share.
TEST(UserFolders, WithoutHomeTheAccountsHomeFolderIsUsedNeverTmp) {
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  const std::string data = std::getenv("XDG_DATA_HOME"), config = std::getenv("XDG_CONFIG_HOME");
  ::unsetenv("HOME");
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("XDG_CONFIG_HOME");
  const std::string account = ::getpwuid(::geteuid())->pw_dir;
  const std::string place = setAsideHostFolder(), settings = settingsFilePath();
  if (!home.empty()) ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  EXPECT_EQ(place, (account == "/" ? "" : account) + "/.local/share/tarnward/Set aside");
  EXPECT_EQ(settings, (account == "/" ? "" : account) + "/.config/tarnward/tarnward.conf");
  EXPECT_NE(place.rfind("/tmp", 0), 0u);
}

}  // namespace
}  // namespace tw::platform
