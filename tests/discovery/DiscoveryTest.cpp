/*
 * Checks how refreshState fills a DiscoveryState from a fake platform. The system info supplies
 * the user name and the Windows drive, the address-book folder is built from them, and a
 * FileLister set to the protected-file pattern lists that folder, so protection is Safe exactly
 * when it finds an entry. Each test arranges files on a FakePlatform, refreshes a state and reads
 * back protection, entries, the problem text and the labels meant for the window. The lister and
 * the trailing-backslash helper are also tested on their own.
 */
#include <gtest/gtest.h>

#include "discovery/Discovery.h"
#include "support/FakePlatform.h"

using namespace tw;
using discovery::DiscoveryState;
using discovery::ProtectionState;
using discovery::refreshState;
constexpr auto kSafe = ProtectionState::Safe;
constexpr auto kUnsafe = ProtectionState::Unsafe;

namespace {

const char* kAnnFolder =
    "C:\\Documents and Settings\\ann\\Application Data\\Microsoft\\Address Book\\";

// Shared fake platform for tests that need only one; run() refreshes a fresh state against it, so
// a test arranges p_ first and calls run() last.
class DiscoveryTest : public ::testing::Test {
 protected:
  DiscoveryState run() {
    DiscoveryState s;
    refreshState(system_, p_.files, s);
    return s;
  }
  // Declared before system_, so it is constructed first and p_.system exists when system_ is
  // initialised from it.
  fake::FakePlatform p_;
  sysinfo::SystemInfo system_{p_.system};
};

TEST_F(DiscoveryTest, StateFollowsProtectedFilesAlone) {
  using Names = std::vector<std::string>;
  // Each case names the files written into ann's folder, the protection expected and the entries
  // the lister must show. Only names ending in .qev count, in any letter case; a hidden dot-file
  // and names with more after the extension do not.
  struct Case {
    const char* name;
    Names files;
    ProtectionState state;
    Names listed;
  } cases[] = {
      {"empty folder", {}, kUnsafe, {}},
      {"plain books only", {"ann.wab", "work.wab"}, kUnsafe, {}},
      {"one protected book among plain ones",
       {"ann.wab", "work.wab", "old.wab", "ann.qev"},
       kSafe,
       {"ann.qev"}},
      {"upper-case extension", {"BOOK.QEV"}, kSafe, {"BOOK.QEV"}},
      {"hidden protected file", {".hidden.qev", "ann.wab"}, kUnsafe, {}},
      {"look-alike names", {"ann.qev.bak", "ann.wa~"}, kUnsafe, {}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // A fresh platform per case, so files written by one case never reach the next; the fixture's
    // p_ is not used here.
    fake::FakePlatform p;
    sysinfo::SystemInfo sys(p.system);
    const std::string folder = p.addressBookFolder("ann");
    for (const auto& f : k.files) p.writeFile(folder + f, "x");
    DiscoveryState s;
    refreshState(sys, p.files, s);
    EXPECT_EQ(s.protection, k.state) << ::testing::PrintToString(k.files);
    EXPECT_EQ(s.bookLister.entries(), k.listed);
    // A folder with only plain books is a verdict, not a failure, so no problem text is set.
    EXPECT_EQ(s.problem, "");
  }
}

TEST_F(DiscoveryTest, LeavesUserFolderAndLabelForTheWindow) {
  // A name with a space must pass unchanged into the folder, the .wab path and the caption, which
  // has two spaces after the colon.
  p_.system.user = "ann lee";
  const std::string folder = p_.addressBookFolder("ann lee");
  p_.writeFile(folder + "ann lee.qev", "x");
  const DiscoveryState s = run();
  EXPECT_EQ(s.userName, "ann lee");
  EXPECT_EQ(s.windowsDrive, "C:\\");
  EXPECT_EQ(s.addressBookFolder(),
            "C:\\Documents and Settings\\ann lee\\Application Data\\Microsoft\\Address Book\\");
  // The plain book's path follows the user name even though only a .qev file exists.
  EXPECT_EQ(s.userWabPath, folder + "ann lee.wab");
  EXPECT_EQ(s.userCaption, "User:  ann lee");
  // After a refresh the lister is left on the protected-file pattern.
  EXPECT_EQ(s.bookLister.pattern, "*.qev");
  EXPECT_EQ(s.protection, kSafe);
}

TEST_F(DiscoveryTest, WindowsFolderOnDriveDPutsTheProfilesOnD) {
  p_.mapDriveD();
  p_.system.windows = "D:\\WINNT";
  p_.addressBookFolder("ann");  // on C:, must not count
  // A protected file in the C: folder must not make the state Safe, because the profiles follow
  // the Windows drive to D:.
  p_.writeFile(std::string(kAnnFolder) + "ann.qev", "x");
  p_.writeFile(
      "D:\\Documents and Settings\\ann\\Application Data\\Microsoft\\Address Book\\ann.wab", "x");
  const DiscoveryState s = run();
  EXPECT_EQ(s.windowsDrive, "D:\\");
  EXPECT_EQ(s.addressBookFolder(),
            "D:\\Documents and Settings\\ann\\Application Data\\Microsoft\\Address Book\\");
  // D: holds only a plain book: Unsafe, yet no problem, since the folder there exists.
  EXPECT_EQ(s.protection, kUnsafe);
  EXPECT_EQ(s.problem, "");
}

#ifdef _WIN32
// Paths are the machine's own: a drive that is not there is just a missing folder.
const std::vector<std::string> kUnmappedDrive{"Q:\\Documents and Settings", "does not exist"};
constexpr const char* kHostFolder = "\\Documents and Settings\\ann\\";
#else
// Off Windows the reason must say that drive Q: is not mapped; the host folder uses forward
// slashes.
const std::vector<std::string> kUnmappedDrive{"Drive Q: is not mapped"};
constexpr const char* kHostFolder = "/Documents and Settings/ann/";
#endif

TEST_F(DiscoveryTest, MissingOrUnreadableFolderGivesUnsafeWithAReason) {
  struct Case {
    const char* name;
    std::function<void(fake::FakePlatform&)> arrange;
    std::vector<std::string> reasonHas;
  } cases[] = {
      {"no folder",
       [](fake::FakePlatform&) {},
       {"There is no address-book folder for user \"ann\"", kAnnFolder, "does not exist",
        kHostFolder}},
      {"a file where the folder should be",
       [](fake::FakePlatform& p) {
         // A file, not a folder, sits at the folder's path, so listing it fails as not a
         // directory.
         p.writeFile("C:\\Documents and Settings\\ann\\Application Data\\Microsoft\\Address Book",
                     "file");
       },
       {"cannot be read: Not a directory"}},
      {"folder not listable",
       [](fake::FakePlatform& p) {
         // The folder exists, but listing it fails through an injected fault with this message.
         p.addressBookFolder();
         p.files.failOn(fake::FileOp::List, kAnnFolder, "Permission denied");
       },
       {"cannot be read: Permission denied"}},
      {"Windows folder on an unmapped drive",
       [](fake::FakePlatform& p) { p.system.windows = "Q:\\WINDOWS"; }, kUnmappedDrive},
      {"no Windows folder",
       [](fake::FakePlatform& p) { p.system.windows = std::nullopt; },
       {"Windows folder could not be found"}},
      {"no user name",
       [](fake::FakePlatform& p) {
         // Without a name the folder would be "Documents and Settings\Application Data\...".
         p.system.user = std::nullopt;
         // A .qev file where a nameless folder would be must not count as protection.
         p.writeFile("C:\\Documents and Settings\\Application Data\\Microsoft\\Address Book\\x.qev",
                     "x");
       },
       {"user name could not be found"}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    fake::FakePlatform p;
    sysinfo::SystemInfo sys(p.system);
    k.arrange(p);
    DiscoveryState s;
    // Starting from Safe shows that each failure sets Unsafe itself rather than leaving a default
    // in place.
    s.protection = kSafe;
    refreshState(sys, p.files, s);
    EXPECT_EQ(s.protection, kUnsafe) << s.problem;
    // No entries may be listed when the folder could not be read.
    EXPECT_EQ(s.bookLister.count(), 0);
    // Every fragment must appear somewhere in the problem text, in any order.
    for (const auto& part : k.reasonHas)
      EXPECT_NE(s.problem.find(part), std::string::npos) << s.problem;
  }
}

TEST_F(DiscoveryTest, EveryRunStartsAfresh) {
  const std::string folder = p_.addressBookFolder();
  p_.writeFile(folder + "ann.qev", "x");
  DiscoveryState s;
  refreshState(system_, p_.files, s);
  EXPECT_EQ(s.protection, kSafe);
  s.bookLister.pattern = "*.wab";  // other commands change the pattern
  s.problem = "stale";
  (void)p_.files.removeFile(folder + "ann.qev");
  refreshState(system_, p_.files, s);
  EXPECT_EQ(s.protection, kUnsafe);
  // The refresh restores the .qev pattern and clears the old problem, so nothing of the previous
  // run survives.
  EXPECT_EQ(s.bookLister.pattern, "*.qev");
  EXPECT_EQ(s.problem, "");
}

TEST(FileLister, SelectionAndEntries) {
  fake::FakePlatform p;
  // Written b first, A second; entry(0) being A.wab shows the entries come back ordered, not in
  // write order.
  p.writeFile("C:\\f\\b.wab", "");
  p.writeFile("C:\\f\\A.wab", "");
  discovery::FileLister l(&p.files);
  l.folder = "C:\\f\\";
  l.pattern = "*.wab";
  ASSERT_TRUE(l.refresh());
  EXPECT_EQ(l.count(), 2);
  EXPECT_EQ(l.entry(0), "A.wab");
  EXPECT_EQ(l.selectedName(), "");
  l.selected = 1;
  EXPECT_EQ(l.selectedName(), "b.wab");
  // Indices past either end give an empty name rather than failing.
  EXPECT_EQ(l.entry(2), "");
  EXPECT_EQ(l.entry(-1), "");
  l.folder = "C:\\none";
  // A failed refresh empties the list, resets the selection to -1 and keeps an error text.
  EXPECT_FALSE(l.refresh());
  EXPECT_EQ(l.count(), 0);
  EXPECT_EQ(l.selected, -1);
  EXPECT_FALSE(l.error().empty());
}

TEST(Addfldrslsh, AppendsABackslashUnlessOneEndsThePath) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", "\\"}, {"C:\\x\\", "C:\\x\\"}, {"C:/x/", "C:/x/"}, {"C:\\x", "C:\\x\\"}, {"C:", "C:\\"},
  };
  // Each input is tried twice: into a separate string preset to junk, showing the output is
  // replaced rather than appended to, and with input and output the same string. A forward slash
  // also counts as a final separator, and an empty path becomes a lone backslash.
  for (const auto& k : cases) {
    std::string out = "junk";
    discovery::withTrailingBackslash(k.in, out);
    EXPECT_EQ(out, k.out) << k.in;
    std::string same = k.in;
    discovery::withTrailingBackslash(same, same);
    EXPECT_EQ(same, k.out);
  }
}

}  // namespace
