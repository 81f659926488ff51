// The Windows back end on real files (run under Wine or on Windows), where it differs
// from every other (FileSystemConformanceTest holds the rest): paths, long paths, the
// folder lock against another handle, hidden and read-only attributes, devices, the
// reasons a user reads, the user's folders and system queries.
#include <gtest/gtest.h>
#include <windows.h>
// windows.h first: sddl.h needs its types.
#include <sddl.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "config/Settings.h"
#include "config/UserFolders.h"
#include "platform/win32/Win32FileAttributes.h"
#include "platform/win32/Win32FileSystem.h"
#include "platform/win32/Win32ProgramEnvironment.h"
#include "platform/win32/Win32SystemQueries.h"
#include "support/HostFileSystem.h"
#include "support/TempFolder.h"

namespace tw::platform {
namespace {

// Each test gets a fresh temporary folder that fs_ serves as drive C. The helpers put and read
// bypass fs_ and touch the host files directly, so every check compares the back end with what is
// really on disk.
class Win32FileSystemTest : public ::testing::Test {
 protected:
  // Every host path below is built from dir_, so a test cannot go on without a valid temporary
  // folder.
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  // host("") yields the folder followed by a backslash, which is the form folderLockHostFile is
  // given further down.
  std::string host(const std::string& name) const { return dir_.path() + "\\" + name; }
  // Binary mode writes the bytes exactly, with no newline translation, so lengths such as 8 for
  // "contacts" and 70000 hold.
  void put(const std::string& name, const std::string& data) {
    std::ofstream(host(name), std::ios::binary) << data;
  }
  // A missing or unreadable file comes back as an empty string, because the failed stream yields
  // no characters.
  std::string read(const std::string& name) const {
    std::ifstream in(host(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // dir_ is declared before fs_, so it is built first; fs_'s initialiser reads dir_.path() and
  // would see an unbuilt folder if the two members were swapped.
  fake::TempFolder dir_;
  Win32FileSystem fs_{fake::testDrives(dir_.path())};
};

// Drive letters and slashes are accepted in either case or direction, and ".." is resolved:
// "c:/a/../b.wab" becomes host("b.wab"). Other drives pass through unchanged, a bare "D:" gains
// its root backslash, and toWindows drops a trailing backslash except at a root.
TEST_F(Win32FileSystemTest, DriveCStandsForTheRootFolderAndOtherDrivesAreTheMachinesOwn) {
  EXPECT_EQ(fs_.toHost("C:\\a\\b.wab").value(), host("a\\b.wab"));
  EXPECT_EQ(fs_.toHost("c:/a/../b.wab").value(), host("b.wab"));
  EXPECT_EQ(fs_.toHost("D:\\x\\y").value(), "D:\\x\\y");
  EXPECT_EQ(fs_.toHost("D:").value(), "D:\\");
  EXPECT_EQ(fs_.toWindows(host("a\\b.wab")), "C:\\a\\b.wab");
  EXPECT_EQ(fs_.toWindows(dir_.path()), "C:\\");
  EXPECT_EQ(fs_.toWindows("D:\\x\\y\\"), "D:\\x\\y");
  // A path without a drive cannot be mapped, so it fails, and the failure still carries a reason
  // for the user.
  const auto relative = fs_.toHost("relative\\path");
  EXPECT_FALSE(relative);
  if (!relative) {
    EXPECT_FALSE(relative.text().empty());
  }
  // Climbing above C:'s root would leave the mapped folder, so the path is refused instead of
  // being clamped.
  EXPECT_FALSE(fs_.toHost("C:\\..\\outside"));
}

// The missing parents "data" and "tarnward" are created in the same call. Making the folder a
// second time succeeds, while a plain file standing at the place is refused.
TEST_F(Win32FileSystemTest, APrivateFolderIsMadeAndAFileInItsPlaceIsRefused) {
  const Status made = fs_.makePrivateFolder("C:\\data\\tarnward\\Set aside");
  ASSERT_TRUE(made) << made.text();
  EXPECT_TRUE(fs_.folderExists("C:\\data\\tarnward\\Set aside"));
  const Status again = fs_.makePrivateFolder("C:\\data\\tarnward\\Set aside");
  EXPECT_TRUE(again) << again.text();
  put("place", "a file");
  EXPECT_FALSE(fs_.makePrivateFolder("C:\\place"));
}

// A folder whose access list lets other accounts in is no private folder; one made anew
// is the user's alone.
TEST_F(Win32FileSystemTest, APrivateFolderOpenToOthersByItsAccessListIsRefused) {
  // The descriptor is allocated by the conversion call and freed with LocalFree once
  // CreateDirectoryA has used it. The preceding comment describes its access list as letting other
  // accounts in.
  PSECURITY_DESCRIPTOR sd = nullptr;
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorA(
      "D:P(A;;FA;;;WD)", SDDL_REVISION_1, &sd, nullptr));
  SECURITY_ATTRIBUTES everyone{sizeof(SECURITY_ATTRIBUTES), sd, FALSE};
  ASSERT_TRUE(::CreateDirectoryA(host("open").c_str(), &everyone));
  ::LocalFree(sd);
  // Refusing is not enough: the reason must say that another account can get in.
  const Status open = fs_.makePrivateFolder("C:\\open");
  EXPECT_FALSE(open);
  EXPECT_NE(open.text().find("another account"), std::string::npos) << open.text();
  // A folder this call made itself must pass the same access check when it is met again.
  const Status made = fs_.makePrivateFolder("C:\\mine\\Set aside");
  ASSERT_TRUE(made) << made.text();
  const Status again = fs_.makePrivateFolder("C:\\mine\\Set aside");
  EXPECT_TRUE(again) << again.text();
}

// "C:" plus three times a backslash and 100 letters is 305 characters, and "\book.wab" makes 314,
// so every call below works past the old limit.
TEST_F(Win32FileSystemTest, PathsLongerThanWindowsOldLimitWork) {
  // Three folders of 100 letters: past the 260 characters where the "A" calls stop.
  std::string folder = "C:";
  for (const char c : {'a', 'b', 'c'}) folder += "\\" + std::string(100, c);
  const std::string book = folder + "\\book.wab", ann = folder + "\\ann.wab";
  // The three nested folders come into being in one call, since none of them existed before.
  const Status made = fs_.createFolder(folder);
  ASSERT_TRUE(made) << made.text();
  ASSERT_GT(fs_.toHost(book).value().size(), 300u);
  // The write refuses an existing file. The 8 bytes of "contacts" are checked again by fileLength.
  const Status written = fake::writeWith(fs_, book, "contacts", {ExistingFile::Refuse, {}});
  ASSERT_TRUE(written) << written.text();
  EXPECT_TRUE(fs_.fileExists(book));
  EXPECT_TRUE(fs_.folderExists(folder));
  // valueOr(-1) turns a failed query into a wrong number rather than a thrown error.
  EXPECT_EQ(fs_.fileLength(book).valueOr(-1), 8);
  EXPECT_TRUE(fs_.lastModified(book));
  const auto out = fs_.readWhole(book);
  ASSERT_TRUE(out) << out.text();
  EXPECT_EQ(std::string(out->begin(), out->end()), "contacts");
  EXPECT_EQ(fs_.listFiles(folder, "*.wab").value(), std::vector<std::string>{"book.wab"});
  EXPECT_TRUE(fs_.lockFolder(folder + "\\", 0));
  ASSERT_TRUE(fs_.renameFile(book, ann));
  Win32FileAttributes attributes(fs_);
  const Status set = attributes.set(ann, kAttrArchive);
  EXPECT_TRUE(set) << set.text();
  const auto got = attributes.get(ann);
  EXPECT_TRUE(got) << got.text();
  // removeFileIf deletes only the file whose identity was taken here, so the identity must be read
  // before the call.
  const auto id = fs_.identity(ann);
  ASSERT_TRUE(id);
  EXPECT_TRUE(fs_.removeFileIf(ann, *id));
  EXPECT_FALSE(fs_.fileExists(ann));
  const Status place = fs_.makePrivateFolder(folder + "\\Set aside");
  EXPECT_TRUE(place) << place.text();
  // listFiles names files only, so the "Set aside" folder just made does not appear and the list
  // is empty after the removal.
  EXPECT_EQ(fs_.listFiles(folder, "*").value(), std::vector<std::string>{});
  // A path handed back in the extended form has its usual Windows form.
  EXPECT_EQ(fs_.toWindows("\\\\?\\" + fs_.toHost(folder).value()), folder);
}

// Share mode 0 keeps every other handle out while "other" stays open.
TEST_F(Win32FileSystemTest, AFileAnotherProgramHoldsIsInUseNotMissing) {
  put("held.wab", "contacts");
  // Opened without sharing, as a mail program may keep its address book.
  const HANDLE other = ::CreateFileA(host("held.wab").c_str(), GENERIC_READ, 0, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  // A result counts as in use only when it failed, carries ErrorCode::Busy and its text gives that
  // reason, so a plain "not found" cannot pass.
  const auto inUse = [](const auto& failed) {
    return !failed && failed.is(ErrorCode::Busy) &&
           failed.text().find("in use by another program") != std::string::npos;
  };
  // Existence is still reported even though the file cannot be opened.
  EXPECT_TRUE(fs_.fileExists("C:\\held.wab"));
  const auto length = fs_.fileLength("C:\\held.wab");
  EXPECT_TRUE(inUse(length)) << (length ? "read" : length.text());
  const auto reader = fs_.openRead("C:\\held.wab");
  EXPECT_TRUE(inUse(reader)) << (reader ? "opened" : reader.text());
  const auto whole = fs_.readWhole("C:\\held.wab");
  EXPECT_TRUE(inUse(whole)) << (whole ? "read" : whole.text());
  const auto id = fs_.identity("C:\\held.wab");
  ASSERT_TRUE(id);
  // Removal of the held file fails as Busy, and after the handle is closed the contents are found
  // intact.
  const Status held = fs_.removeFileIf("C:\\held.wab", *id);
  EXPECT_TRUE(held.is(ErrorCode::Busy));
  EXPECT_TRUE(inUse(held)) << (held ? "removed" : held.text());
  ::CloseHandle(other);
  EXPECT_EQ(read("held.wab"), "contacts");
}

TEST_F(Win32FileSystemTest, AReadOnlyFileStaysAndTheReasonSaysSo) {
  put("kept.wab", "contacts");
  ASSERT_TRUE(::SetFileAttributesA(host("kept.wab").c_str(), FILE_ATTRIBUTE_READONLY));
  const auto id = fs_.identity("C:\\kept.wab");
  ASSERT_TRUE(id);
  // Both removal routes, the identity-checked one and the plain one, must give the same Denied
  // result with "read-only" in the text.
  for (const Status& refused :
       {fs_.removeFileIf("C:\\kept.wab", *id), fs_.removeFile("C:\\kept.wab")}) {
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.is(ErrorCode::Denied)) << refused.text();
    EXPECT_NE(refused.text().find("read-only"), std::string::npos) << refused.text();
  }
  EXPECT_EQ(read("kept.wab"), "contacts");
  ::SetFileAttributesA(host("kept.wab").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Inside the braces a second lock on the same folder through fs_ succeeds while the first is held,
// and both are released when the braces close.
TEST_F(Win32FileSystemTest, TheFolderLockIsReentrantAndBusyForAnotherHolder) {
  {
    auto first = fs_.lockFolder("C:\\", 0);
    ASSERT_TRUE(first) << first.text();
    EXPECT_TRUE(fs_.lockFolder("C:\\", 0));
  }
  // Another holder: a lock taken through another handle of the lock file.
  const HANDLE other =
      ::CreateFileA(folderLockHostFile(host("")).c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  OVERLAPPED at{};
  ASSERT_TRUE(
      ::LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at));
  {
    // After waiting up to 0.2 seconds, fs_ reports Busy and names another program as the holder.
    const auto held = fs_.lockFolder("C:\\", 0.2);
    EXPECT_TRUE(held.is(ErrorCode::Busy));
    EXPECT_NE(held.text().find("another TARNWARD program"), std::string::npos) << held.text();
  }
  ::UnlockFileEx(other, 0, 1, 0, &at);
  ::CloseHandle(other);
  // Once the other handle has unlocked and closed, the lock can be taken at once.
  const auto again = fs_.lockFolder("C:\\", 0);
  EXPECT_TRUE(again) << again.text();
  EXPECT_TRUE(fs_.lockFolder("C:\\missing\\", 0).is(ErrorCode::NotFound));
}

// The pattern "*.qev" matches without regard to case, takes neither book.qevx nor the folder
// sub.qev, and skips a name starting with a dot as well as one marked hidden. The two matches are
// sorted without regard to case, a.qev before BOOK.QEV.
TEST_F(Win32FileSystemTest, ListingMatchesByTheWildcardRuleAndSkipsHiddenFilesAndFolders) {
  for (const char* name : {"BOOK.QEV", "a.qev", "book.qevx", "notes.txt", ".hidden.qev"})
    put(name, "x");
  put("secret.qev", "x");
  ::SetFileAttributesA(host("secret.qev").c_str(), FILE_ATTRIBUTE_HIDDEN);
  std::filesystem::create_directory(host("sub.qev"));
  EXPECT_EQ(fs_.listFiles("C:\\", "*.qev").value(),
            (std::vector<std::string>{"a.qev", "BOOK.QEV"}));
  // "*.*" counts BOOK.QEV, a.qev, book.qevx and notes.txt, which makes 4.
  EXPECT_EQ(fs_.listFiles("C:\\", "*.*").value().size(), 4u);
  EXPECT_EQ(fs_.listFolders("C:\\").value(), std::vector<std::string>{"sub.qev"});
  EXPECT_FALSE(fs_.listFiles("C:\\missing\\", "*"));
  // Listing inside a file fails with exactly "Not a directory".
  const auto file = fs_.listFiles("C:\\notes.txt\\", "*");
  EXPECT_FALSE(file);
  EXPECT_EQ(file.text(), "Not a directory");
}

TEST_F(Win32FileSystemTest, ReadsRefuseFoldersDevicesAndMissingFiles) {
  put("book.wab", std::string(70000, 'b'));
  const auto whole = fs_.readWhole("C:\\book.wab");
  ASSERT_TRUE(whole) << whole.text();
  EXPECT_EQ(whole->size(), 70000u);
  // readPrefix returns only the first 5 of the 70000 bytes.
  const auto prefix = fs_.readPrefix("C:\\book.wab", 5);
  ASSERT_TRUE(prefix);
  EXPECT_EQ(prefix->size(), 5u);
  EXPECT_EQ(fs_.fileLength("C:\\book.wab").value(), 70000);
  std::filesystem::create_directory(host("folder"));
  // NUL and CON are device names even under C:, so neither counts as a file nor is read.
  for (const char* path : {"C:\\folder", "C:\\missing.wab", "C:\\NUL", "C:\\CON"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(fs_.fileExists(path));
    const auto refused = fs_.readWhole(path);
    EXPECT_FALSE(refused);
    if (!refused) {
      EXPECT_FALSE(refused.text().empty());
    }
  }
}

TEST_F(Win32FileSystemTest, RenameNeverReplacesButMayChangeTheLetterCase) {
  put("a.wab", "a");
  put("b.wab", "b");
  // Renaming never replaces an existing file: the result is Exists and b.wab keeps "b".
  EXPECT_TRUE(fs_.renameFile("C:\\a.wab", "C:\\b.wab").is(ErrorCode::Exists));
  EXPECT_EQ(read("b.wab"), "b");
  // Windows gives the file the new letter case (Wine keeps the host name as it was).
  const Status renamed = fs_.renameFile("C:\\a.wab", "C:\\A.WAB");
  EXPECT_TRUE(renamed) << renamed.text();
  // A rename that only changes letter case is allowed, and it leaves one entry, not two copies.
  EXPECT_EQ(fake::entryNames(dir_.path()).size(), 2u);
  EXPECT_EQ(fs_.listFiles("C:\\", "a.wab").value().size(), 1u);
}

TEST_F(Win32FileSystemTest, AttributesAndTheLastModifiedTime) {
  put("book.wab", "x");
  Win32FileAttributes attributes(fs_);
  // Read-only and hidden are set together and read back as a bitmask; kAttrNormal then clears
  // read-only.
  const Status set = attributes.set("C:\\book.wab", kAttrReadOnly | kAttrHidden);
  ASSERT_TRUE(set) << set.text();
  EXPECT_EQ(attributes.get("C:\\book.wab").value() & (kAttrReadOnly | kAttrHidden),
            kAttrReadOnly | kAttrHidden);
  ASSERT_TRUE(attributes.set("C:\\book.wab", kAttrNormal));
  EXPECT_EQ(attributes.get("C:\\book.wab").value() & kAttrReadOnly, 0u);
  EXPECT_TRUE(attributes.get("C:\\no such book.wab").is(ErrorCode::NotFound));
  // The calendar fields set here must come back unchanged through lastModified.
  FileTime when;
  when.year = 2004;
  when.month = 3;
  when.day = 5;
  when.hour = 14;
  when.minute = 30;
  when.second = 10;
  const Status dated = attributes.setLastModified("C:\\book.wab", when);
  ASSERT_TRUE(dated) << dated.text();
  const auto back = fs_.lastModified("C:\\book.wab");
  ASSERT_TRUE(back);
  EXPECT_EQ(std::vector<int>(
                {back->year, back->month, back->day, back->hour, back->minute, back->second}),
            std::vector<int>({2004, 3, 5, 14, 30, 10}));
  // A 13th month is refused instead of being carried into the next year.
  when.month = 13;
  EXPECT_FALSE(attributes.setLastModified("C:\\book.wab", when));
}

// The user's data folder is %APPDATA% when that is a full path, else the shell's answer:
// never a folder at a drive's root or under wherever the program was started.
TEST(Win32UserFolders, AppDataWhenAFullPathElseTheShellsAnswer) {
  // An empty saved value means APPDATA was unset; restoring "" at the end removes it again.
  const char* was = std::getenv("APPDATA");
  const std::string saved = was ? was : "";
  Win32FileSystem files;
  Win32ProgramEnvironment environment(files);
  // A full path is used exactly as given, and the tarnward names are appended to it.
  ASSERT_EQ(_putenv_s("APPDATA", "D:\\Profiles\\ann\\Roaming"), 0);
  EXPECT_EQ(userDataHome(), "D:\\Profiles\\ann\\Roaming");
  EXPECT_EQ(setAsideHostFolder(), "D:\\Profiles\\ann\\Roaming\\tarnward\\Set aside");
  EXPECT_EQ(settingsFilePath(), "D:\\Profiles\\ann\\Roaming\\tarnward\\tarnward.conf");
  EXPECT_EQ(environment.userDataFolder(), "D:\\Profiles\\ann\\Roaming\\tarnward");
  struct Case {
    const char* what;
    const char* value;
  } cases[] = {{"unset", ""}, {"relative", "relative\\data"}, {"at the root", "\\data"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(_putenv_s("APPDATA", c.value), 0);  // "" removes it
    const std::string shell = userDataHome();
    // The fallback must look like "X:\" and hold another backslash after index 3, for example
    // "C:\Users\ann", so that it lies below a drive's root.
    ASSERT_GE(shell.size(), 4u);
    EXPECT_EQ(shell.substr(1, 2), ":\\");
    EXPECT_NE(shell.find('\\', 3), std::string::npos) << shell;  // below the root
    EXPECT_EQ(settingsFilePath(), shell + "\\tarnward\\tarnward.conf");
    EXPECT_EQ(environment.userDataFolder(), files.toWindows(shell) + "\\tarnward");
  }
  _putenv_s("APPDATA", saved.c_str());
}

TEST(Win32SystemQueries, WindowsAnswersAndTheOptionsWin) {
  // An empty Windows folder leaves the answer to the system, while the user name "ann" overrides
  // the account's name.
  Win32SystemQueries machine("", "ann");
  const auto windows = machine.windowsFolder();
  ASSERT_TRUE(windows);
  EXPECT_EQ(windows->substr(1, 2), ":\\");
  ASSERT_TRUE(machine.systemFolder());
  // The system folder must begin with the Windows folder.
  EXPECT_EQ(machine.systemFolder()->substr(0, windows->size()), *windows);
  EXPECT_EQ(machine.userName().value(), "ann");
  EXPECT_FALSE(windowsUserName().empty());
  const auto roots = machine.driveRoots();
  EXPECT_NE(std::find(roots.begin(), roots.end(), "C:\\"), roots.end());
  // A drive written in lower case without its backslash is still recognised, and text that names
  // no root yields NoRootDir.
  EXPECT_EQ(machine.driveKind("c:"), DriveKind::Fixed);
  EXPECT_EQ(machine.driveKind("not a root"), DriveKind::NoRootDir);
  EXPECT_GT(machine.memory().value().totalBytes, 0u);
  EXPECT_GE(machine.processor().count, 1u);
  EXPECT_TRUE(machine.version());

  // A chosen Windows folder is used as given, and the system folder is it plus "\system32". An
  // empty user name gives no value instead of asking the system.
  Win32SystemQueries chosen("D:\\WIN", "");
  EXPECT_EQ(chosen.windowsFolder().value(), "D:\\WIN");
  EXPECT_EQ(chosen.systemFolder().value(), "D:\\WIN\\system32");
  EXPECT_FALSE(chosen.userName());
}

}  // namespace
}  // namespace tw::platform
