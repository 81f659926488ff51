/*
 * Checks SystemInfo's text and number formatting against FakeSystemQueries, then once against the
 * Linux platform. Each test changes the public fields of the same q that s was built on, so s must
 * read answers when it is called, not when it is built. Output parameters start with sentinel
 * values, which shows which ones a call leaves untouched.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/linux/LinuxPlatform.h"
#include "support/FakePlatform.h"
#include "sysinfo/SystemInfo.h"

using namespace tw;
using platform::DriveKind;
using sysinfo::SystemInfo;

namespace {

using Answer = std::optional<std::string>;

TEST(SystemInfo, FoldersEndInExactlyOneBackslash) {
  fake::FakeSystemQueries q;
  SystemInfo s(q);
  struct Case {
    const char* name;
    Answer given;
    std::string expected;
  } cases[] = {
      {"backslash added", "C:\\WINDOWS", "C:\\WINDOWS\\"},
      {"backslash kept", "C:\\WINDOWS\\", "C:\\WINDOWS\\"},
      {"the name's own blanks stay", "D:\\WIN NT  ", "D:\\WIN NT  \\"},
      {"cut at the NUL", std::string("C:\\WIN\0junk", 11), "C:\\WIN\\"},
      {"failed call", std::nullopt, ""},
      {"empty answer", "", ""},
      {"does not fit: failed, not cut", std::string(SystemInfo::kBufferSize, 'x'), ""},
      {"long path", "C:\\" + std::string(200, 'a'), "C:\\" + std::string(200, 'a') + "\\"},
  };
  // An answer exactly kBufferSize long counts as a failed call and gives an empty string, not a
  // cut one; the 203-character path shows that long answers that fit pass whole.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // All three answers get the same text, so every folder getter, systemdir2 included, must give
    // the same result.
    q.windows = q.system = q.temp = k.given;
    EXPECT_EQ(s.windowsFolder(), k.expected);
    EXPECT_EQ(s.systemFolder(), k.expected);
    EXPECT_EQ(s.systemdir2(), k.expected);
    EXPECT_EQ(s.tempFolder(), k.expected);
  }
}

TEST(SystemInfo, NamesComeWithoutNulOrPadding) {
  fake::FakeSystemQueries q;
  SystemInfo s(q);
  struct Case {
    const char* name;
    Answer given;
    std::string expected;
  } cases[] = {
      {"with a blank", "ann lee", "ann lee"},
      {"NULs and padding dropped", std::string("ann\0\0  ", 7), "ann"},
      {"non-ASCII", "Jörg", "Jörg"},
      {"failed call", std::nullopt, ""},
      {"long name", std::string(60, 'n'), std::string(60, 'n')},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    q.user = q.computer = k.given;
    EXPECT_EQ(s.userName(), k.expected);
    EXPECT_EQ(s.computerName(), k.expected);
  }
  // untilNul keeps only what comes before the first NUL and the whole string when there is none.
  EXPECT_EQ(SystemInfo::untilNul(std::string("a\0b", 3)), "a");
  EXPECT_EQ(SystemInfo::untilNul("abc"), "abc");
}

TEST(SystemInfo, ThousandsAreSeparatedByDots) {
  struct Case {
    std::int32_t n;
    const char* text;
  } cases[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1.000"},
      {100000, "100.000"},
      {1234567, "1.234.567"},
      {-999, "-999"},
      {-1234, "-1.234"},
      {INT32_MAX, "2.147.483.647"},
      {INT32_MIN, "-2.147.483.648"},
  };
  for (const auto& k : cases) EXPECT_EQ(SystemInfo::withThousandsDots(k.n), k.text) << k.n;
}

TEST(SystemInfo, DrivesAreNamedAndCountedByType) {
  fake::FakeSystemQueries q;
  SystemInfo s(q);
  // Seven roots: X has kind Unknown and falls into none of the five counters.
  q.roots = {"A:\\", "C:\\", "D:\\", "E:\\", "R:\\", "N:\\", "X:\\"};
  q.kinds = {{'A', DriveKind::Removable}, {'C', DriveKind::Fixed},   {'D', DriveKind::Fixed},
             {'E', DriveKind::CdRom},     {'R', DriveKind::RamDisk}, {'N', DriveKind::Remote},
             {'X', DriveKind::Unknown}};
  EXPECT_EQ(s.driveType("A:\\"), "Removable drive");
  // The drive letter is matched regardless of case.
  EXPECT_EQ(s.driveType("c:\\"), "Fixed drive");
  EXPECT_EQ(s.driveType("N:\\"), "Network drive");
  EXPECT_EQ(s.driveType("E:\\"), "CD-ROM drive");
  EXPECT_EQ(s.driveType("R:\\"), "RAM-disk");
  // Unknown kind and an unmapped root both give no text.
  EXPECT_EQ(s.driveType("X:\\"), "");
  EXPECT_EQ(s.driveType("Q:\\"), "");
  // countDrives adds to its counters without resetting them; two calls starting from 1, 0, 0, 0, 0
  // give rem 1 + 2×1 = 3, fixed 2×2 = 4, and 2 for the others.
  std::int16_t rem = 1, fixed = 0, cd = 0, ram = 0, net = 0;
  s.countDrives(rem, fixed, cd, ram, net);
  s.countDrives(rem, fixed, cd, ram, net);
  EXPECT_EQ(rem, 3);  // not reset: 1 + 2 calls
  EXPECT_EQ(fixed, 4);
  EXPECT_EQ(cd, 2);
  EXPECT_EQ(ram, 2);
  EXPECT_EQ(net, 2);
}

TEST(SystemInfo, MachineFacts) {
  fake::FakeSystemQueries q;
  SystemInfo s(q);
  std::uint8_t load = 9;
  std::int32_t total = 9, avail = 9;
  q.mem = platform::MemoryStatus{42, 1536, 2560};  // 1.5 and 2.5 KiB round to even
  s.memoryStatus(load, total, avail);
  EXPECT_EQ(load, 42);
  EXPECT_EQ(total, 2);
  EXPECT_EQ(avail, 2);
  // 2^50 bytes is 2^40 KiB, which does not fit an int32 and is clamped to INT32_MAX; 2^20 bytes is
  // 1024 KiB.
  q.mem = platform::MemoryStatus{1, 1ull << 50, 1ull << 20};
  s.memoryStatus(load, total, avail);
  EXPECT_EQ(total, INT32_MAX);
  EXPECT_EQ(avail, 1024);

  EXPECT_EQ(s.keyboardType(), "");  // this machine cannot tell
  EXPECT_EQ(s.functionKeyCount(), 0);
  // Key 0 gives the keyboard type text and key 2 the function-key count.
  q.keyboard = {{0, 4}, {2, 12}};
  EXPECT_EQ(s.keyboardType(), "IBM enhanced (101 or 102 key)");
  EXPECT_EQ(s.functionKeyCount(), 12);
  q.keyboard = {{0, 2}};
  EXPECT_EQ(s.keyboardType(), "Olivetti \"ico\" (102 key)");

  // A processor kind with no name leaves cpu as it was, while count and mask are still written.
  std::string cpu = "unchanged";
  std::int32_t count = 0, mask = 0;
  q.cpu = {platform::kProcessorAmd64, 4, 0xF};
  s.processor(cpu, count, mask);
  EXPECT_EQ(cpu, "unchanged");
  EXPECT_EQ(count, 4);
  EXPECT_EQ(mask, 0xF);
  q.cpu = {platform::kProcessorPentium, 1, 1};
  s.processor(cpu, count, mask);
  EXPECT_EQ(cpu, "Intel Pentium");

  // An empty label reads as "NoName"; Q is neither labelled nor known, so it has no label at all.
  q.labels = {{'C', ""}, {'D', "BACKUP"}};
  q.kinds['D'] = DriveKind::Fixed;
  EXPECT_EQ(s.volumeLabel("C:\\"), "NoName");
  EXPECT_EQ(s.volumeLabel("D:\\"), "BACKUP");
  EXPECT_EQ(s.volumeLabel("Q:\\"), "");

  std::int16_t major = 9, minor = 9;
  std::string plat = "unchanged";
  // plat is shared across cases, so the other-platform case must keep the previous case's text,
  // and no version zeroes both numbers and empties plat.
  struct Case {
    const char* name;
    std::optional<platform::VersionInfo> v;
    int major, minor;
    const char* plat;
  } cases[] = {
      {"NT", platform::VersionInfo{5, 1, platform::kPlatformWindowsNT}, 5, 1, "Windows NT"},
      {"9x", platform::VersionInfo{4, 10, platform::kPlatformWindows9x}, 4, 10, "Windows 95"},
      {"Win32s", platform::VersionInfo{3, 11, platform::kPlatformWin32s}, 3, 11, "Windows 3.11"},
      {"other platform: text unchanged", platform::VersionInfo{6, 1, platform::kPlatformOther}, 6,
       1, "Windows 3.11"},
      {"no version", std::nullopt, 0, 0, ""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    q.ver = k.v;
    s.windowsVersion(major, minor, plat);
    EXPECT_EQ(major, k.major);
    EXPECT_EQ(minor, k.minor);
    EXPECT_EQ(plat, k.plat);
  }
}

// Runs over a temporary root; plat must come back unchanged, so the Linux platform's version must
// report a platform none of the named texts cover.
TEST(SystemInfo, AnswersForThisMachineThroughTheRealPlatform) {
  QTemporaryDir c;
  platform::Options o;
  o.root = c.path().toStdString();
  o.user = "ann lee";
  o.windowsDir = "C:\\WINDOWS";
  auto p = platform::makeLinuxPlatform(o);
  SystemInfo s(*p->platform.system);
  EXPECT_EQ(s.windowsFolder(), "C:\\WINDOWS\\");
  EXPECT_EQ(s.userName(), "ann lee");
  EXPECT_EQ(s.driveType("Q:\\"), "");
  EXPECT_NE(s.driveType("C:\\"), "");
  EXPECT_EQ(s.keyboardType(), "");
  std::int16_t major = 0, minor = 0;
  std::string plat = "Linux";
  s.windowsVersion(major, minor, plat);
  EXPECT_GT(major, 0);
  EXPECT_EQ(plat, "Linux");
}

}  // namespace
