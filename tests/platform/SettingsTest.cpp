#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <pwd.h>
#include <unistd.h>

#include "config/Settings.h"
#include "config/UserFolders.h"
#include "support/FifoWatchdog.h"

namespace tw::platform {
namespace {

// The settings file holds the key to the user's books: the tests make theirs private, as
// the program writes it.
struct PrivateFiles {
  mode_t before = ::umask(077);
  ~PrivateFiles() { ::umask(before); }
};

TEST(Settings, DefaultsAndParsedValues) {
  const PrivateFiles mask;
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
  const PrivateFiles mask;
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
      // Whatever it points to, a link is not used: another may change where it points.
      {"a link", [&] { std::filesystem::create_symlink("/proc/self/mem", file); }, Source::Unusable,
       ": it is a link; the settings file must be a file of its own (replace the link with the "
       "file it points to)"},
      {"open to others",
       [&] {
         std::ofstream(file) << "key1=secret-phrase-one\n";
         std::filesystem::permissions(file, std::filesystem::perms::others_read,
                                      std::filesystem::perm_options::add);
       },
       Source::Unusable,
       ": other users can read or change it (mode 0604); make it private with: chmod 600 "},
      {"changeable by the group",
       [&] {
         std::ofstream(file) << "key1=secret-phrase-one\n";
         std::filesystem::permissions(file, std::filesystem::perms::group_write,
                                      std::filesystem::perm_options::add);
       },
       Source::Unusable,
       ": other users can read or change it (mode 0620); make it private with: chmod 600 "},
      {"another user's",
       [&] {
         std::ofstream(file) << "key1=secret-phrase-one\n";
         ASSERT_EQ(::chown(file.c_str(), 4242, 4242), 0);
       },
       Source::Unusable, ": it belongs to another user (uid 4242); only your own file is used"},
      {"a retired pair without key 2", text("key1=secret-phrase-one\n[Retired1]\nkey1=old-one\n"),
       Source::Unusable, ": [Retired1] needs both key1 and key2"},
      {"a retired pair out of order",
       text("[Retired2]\nkey1=secret-phrase-one\nkey2=secret-phrase-two\n"), Source::Unusable,
       ": line 2: [Retired2] follows no [Retired1]"},
      {"a mistyped name among the phrases", text("[Phrases]\nsetOnn=2026-12-13\n"),
       Source::Unusable,
       ": line 2 names no known setting of [Phrases] (the names are setOn and builtInNoticeShown)"},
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
      EXPECT_EQ(s.error.rfind("The settings file " + file + " cannot be used" + c.reason, 0), 0u)
          << s.error;
      EXPECT_EQ(s.error.find("secret-phrase"), std::string::npos);
      EXPECT_EQ(s.values.key1, Settings{}.key1);  // nothing half-read is handed on
    } else {
      EXPECT_EQ(s.error, "");
    }
  }
  std::filesystem::remove_all(dir);
}

// What phrases new and set write comes back as it went, private, and older versions skip
// the retired pairs (sections other than [General]).
TEST(Settings, WrittenPrivateAndReadBackWithItsRetiredPairs) {
  const auto dir = std::filesystem::temp_directory_path() / "tw-settings-write";
  std::filesystem::remove_all(dir);
  const std::string file = (dir / "sub" / "tarnward.conf").string();
  Settings s;
  s.key1 = "own \"quoted\" phrase \\ with backslash ";
  s.key2 = "";
  s.webHost = "example.org";
  s.retired = {{"older one", "older two"}, builtInPair()};
  s.phrasesSetOn = "2026-12-13";
  s.builtInNoticeShown = true;
  ASSERT_TRUE(writeSettingsTo(file, s).ok());
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((dir / "sub").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  const LoadedSettings back = readSettingsFrom(file);
  ASSERT_TRUE(back.usable()) << back.error;
  EXPECT_EQ(back.values.key1, s.key1);
  EXPECT_EQ(back.values.key2, s.key2);
  EXPECT_EQ(back.values.webHost, s.webHost);
  EXPECT_EQ(back.values.retired, s.retired);
  EXPECT_EQ(back.values.phrasesSetOn, s.phrasesSetOn);
  EXPECT_TRUE(back.values.builtInNoticeShown);
  const KeyRing ring = back.values.ring();
  EXPECT_FALSE(ring.builtInInForce());
  // The built-in pair is tried once, last.
  const std::vector<KeyPair> order{{s.key1, s.key2}, {"older one", "older two"}, builtInPair()};
  EXPECT_EQ(ring.pairs(), order);
  // No temporary file is left beside it: only the file and the lock its writers share.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir / "sub"))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"tarnward.conf", "tarnward.conf.lock"}));
  // A folder that is a link is not written into.
  std::filesystem::create_symlink(dir / "sub", dir / "link");
  EXPECT_EQ(writeSettingsTo((dir / "link" / "tarnward.conf").string(), s).code,
            SettingsWriteResult::Code::Refused);
  std::filesystem::remove_all(dir);
}

// The window remembers a told notice by reading the file, changing one value and writing it
// back, while `phrases new` may write new pass phrases: that write must wait for the
// window's, or the window's would put the old phrases back and strand the books.
TEST(Settings, AnUpdateIsNeverWrittenOverAnotherWritersPhrases) {
  PrivateFiles umask;
  const auto dir = std::filesystem::temp_directory_path() / "tw-settings-update";
  std::filesystem::remove_all(dir);
  const std::string file = (dir / "tarnward.conf").string();
  ASSERT_TRUE(writeSettingsTo(file, Settings{}).ok());
  Settings own;
  own.key1 = "our own first phrase";
  own.key2 = "our own second phrase";
  std::thread other;
  const SettingsWriteResult updated = updateSettingsAt(file, [&](Settings& now) {
    // The other writer starts between this update's reading and its writing.
    other = std::thread([&] { EXPECT_TRUE(writeSettingsTo(file, own).ok()); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    now.builtInNoticeShown = true;
    return true;
  });
  other.join();
  EXPECT_TRUE(updated.ok()) << updated.text;
  const LoadedSettings back = readSettingsFrom(file);
  ASSERT_TRUE(back.usable()) << back.error;
  EXPECT_EQ(back.values.key1, own.key1);
  EXPECT_EQ(back.values.key2, own.key2);
  // And an update made after it sees the other writer's phrases.
  bool builtIn = true;
  EXPECT_TRUE(updateSettingsAt(file, [&](Settings& now) {
                builtIn = now.ring().builtInInForce();
                return false;
              }).ok());
  EXPECT_FALSE(builtIn);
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
