/*
 * Checks the command-line option parser and the Linux platform layer built from its result.
 * `takeOptions` pulls the shared options out of an argument list and rejects values that could
 * point outside the intended folder. `makeLinuxPlatform` then turns those `Options` into a
 * platform whose file and system services answer Windows-style questions from the Linux host. The
 * tests also cover the Qt filter conversion, which reads Windows-style filter strings.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdlib>

#include "config/Options.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/qt/QtDialogs.h"

using namespace tw::platform;

namespace {

TEST(Options, TakesSharedOptionsAndLeavesTheRest) {
  // Options come in both "--name value" and "--name=value" forms, and values may contain spaces.
  // Only the recognised options and their values are removed, so "status", "-v" and "last" stay in
  // their original order.
  std::vector<std::string> args{"status",         "--root",        "/r oot",    "-v",
                                "--user=ann lee", "--windows-dir", "D:\\WINNT", "last"};
  Options o;
  std::string err;
  ASSERT_TRUE(takeOptions(args, o, &err)) << err;
  EXPECT_EQ(args, (std::vector<std::string>{"status", "-v", "last"}));
  EXPECT_EQ(o.root, "/r oot");
  EXPECT_EQ(o.user, "ann lee");
  EXPECT_EQ(o.windowsDir, "D:\\WINNT");

  Options d;
  std::vector<std::string> none{"x"};
  ASSERT_TRUE(takeOptions(none, d, &err));
  // With no options given, the Windows folder still gets a default value, while root and user stay
  // unset.
  EXPECT_EQ(d.windowsDir, "C:\\WINDOWS\\");
  EXPECT_FALSE(d.root || d.user);
}

TEST(Options, RefusesValuesThatWouldChangeTheFolder) {
  // Each case must fail and leave a non-empty error: dot names, path separators, an embedded NUL
  // (the length 3 keeps the NUL), wildcards, missing or empty values, and a Windows folder that is
  // not absolute or climbs upward.
  const std::vector<std::vector<std::string>> bad = {
      {"--user", ".."},
      {"--user", "."},
      {"--user="},
      {"--user", "a\\b"},
      {"--user", "a/b"},
      {"--user", std::string("a\0b", 3)},
      {"--user", "*"},
      {"--user", "ann?"},
      {"--user"},
      {"--root"},
      {"--root="},
      {"--windows-dir", "WINDOWS"},
      {"--windows-dir", "C:\\..\\.."},
  };
  for (auto args : bad) {
    Options o;
    std::string err;
    EXPECT_FALSE(takeOptions(args, o, &err)) << args[0];
    EXPECT_FALSE(err.empty());
  }
  // Dots are refused only as the whole name, so "a.b" and "x..y" pass, as do spaces, apostrophes
  // and non-ASCII letters.
  for (const char* good : {"ann", "ann lee", "Jörg", "o'brien", "a.b", "x..y"})
    EXPECT_FALSE(userNameProblem(good)) << good;
}

TEST(LinuxPlatform, DriveRootComesFromOptionThenWinePrefixThenHome) {
  Options o;
  o.root = "/srv/c drive";
  o.user = "ann";
  auto p = makeLinuxPlatform(o);
  EXPECT_EQ(p->driveRoot(), "/srv/c drive");
  EXPECT_EQ(p->driveRootSource(), "--root");
  EXPECT_EQ(p->platform.system->userName(), "ann");
  EXPECT_EQ(p->platform.system->windowsFolder(), "C:\\WINDOWS\\");
  // A C: path maps onto the chosen root, so "C:\x" becomes the root joined with "x".
  EXPECT_EQ(p->platform.files->toHost("C:\\x").valueOr("<none>"), "/srv/c drive/x");

  // The test changes WINEPREFIX, so it saves the old value first and puts it back at the end to
  // avoid leaking into other tests.
  const char* oldPrefix = std::getenv("WINEPREFIX");
  const std::string saved = oldPrefix ? oldPrefix : "";
  ::setenv("WINEPREFIX", "/opt/wp", 1);
  EXPECT_EQ(makeLinuxPlatform(Options{})->driveRoot(), "/opt/wp/drive_c");
  ::unsetenv("WINEPREFIX");
  auto home = makeLinuxPlatform(Options{});
  EXPECT_EQ(home->driveRootSource(), "~/.wine");
  EXPECT_NE(home->driveRoot().find("/.wine/drive_c"), std::string::npos);
  EXPECT_TRUE(home->platform.system->userName().has_value());
  // If WINEPREFIX was unset before, the earlier unsetenv already restored that state.
  if (oldPrefix) ::setenv("WINEPREFIX", saved.c_str(), 1);
}

TEST(LinuxSystemQueries, AnswersFromThisMachine) {
  QTemporaryDir c;
  Options o;
  o.root = c.path().toStdString();
  o.user = "ann";
  auto p = makeLinuxPlatform(o);
  SystemQueries& q = *p->platform.system;
  // With a temporary folder as root, exactly C: and Z: exist. Drive lookup ignores letter case and
  // accepts "Z:" without a backslash, but a path below the root counts as no root.
  EXPECT_EQ(q.driveRoots(), (std::vector<std::string>{"C:\\", "Z:\\"}));
  EXPECT_EQ(q.driveKind("Q:\\"), DriveKind::NoRootDir);
  EXPECT_EQ(q.driveKind("C:\\nope"), DriveKind::NoRootDir);
  EXPECT_NE(q.driveKind("c:\\"), DriveKind::NoRootDir);
  EXPECT_NE(q.driveKind("Z:"), DriveKind::NoRootDir);
  EXPECT_FALSE(q.volumeLabel("Q:\\"));
  EXPECT_TRUE(q.volumeLabel("C:\\"));
  const auto mem = q.memory();
  ASSERT_TRUE(mem);
  EXPECT_GT(mem->totalBytes, 0u);
  EXPECT_LE(mem->availableBytes, mem->totalBytes);
  EXPECT_LE(mem->loadPercent, 100);
  EXPECT_FALSE(q.keyboardType(0));
  const auto cpu = q.processor();
  EXPECT_GE(cpu.count, 1u);
  EXPECT_NE(cpu.activeMask, 0u);
  const auto ver = q.version();
  ASSERT_TRUE(ver);
  EXPECT_GE(ver->major, 2u);
  // The version reports a major version of at least 2 with the non-Windows platform id.
  EXPECT_EQ(ver->platformId, kPlatformOther);
  const auto temp = q.tempFolder();
  ASSERT_TRUE(temp);
  // The temp folder comes back in Windows form, ending in a backslash.
  EXPECT_EQ(temp->back(), '\\');
  EXPECT_EQ(q.systemFolder(), "C:\\WINDOWS\\system32");
  EXPECT_TRUE(q.computerName().has_value());
}

TEST(QtDialogs, FilterBecomesQtForm) {
  // Label and pattern alternate between "|" separators. A label that already has parentheses is
  // kept as it is. A bare label gets its patterns appended, with ";" turned into spaces.
  EXPECT_EQ(QtDialogs::qtFilter("Text files (*.txt)|*.txt|All (*.*)|*.*"),
            "Text files (*.txt);;All (*.*)");
  EXPECT_EQ(QtDialogs::qtFilter("Books|*.wab;*.qev"), "Books (*.wab *.qev)");
  EXPECT_EQ(QtDialogs::qtFilter(""), "");
}

}  // namespace
