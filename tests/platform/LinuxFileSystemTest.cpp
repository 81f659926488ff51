/*
 * Exercises the Linux file-system back end over two temporary folders mapped as C: and D:. It
 * covers how Windows paths map to host paths, with names matched without case and any path that
 * leaves its drive refused. It checks the platform's reasons for failures, reads that refuse
 * FIFOs, sockets and devices without blocking, and the folder lock shared with other processes
 * through `flock`. Further tests cover the modes written files take, the cleanup of stale
 * temporaries, private folders, and that every rule holds when `limitHost` takes away host
 * features.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/CryptoEngine.h"
#include "names/WindowsPath.h"
#include "platform/linux/LinuxFileSystem.h"
#include "support/FifoWatchdog.h"

using namespace tw::platform;

namespace {

class LinuxFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(c_.isValid() && d_.isValid());
    // `standard` maps C: to `c_`; the path cases below also show Z: mapped to the root `/`.
    DriveMap m = DriveMap::standard(c_.path().toStdString());
    m.map('d', d_.path().toStdString());
    fs_ = std::make_unique<LinuxFileSystem>(m);
  }
  // Byte for byte: QDir cannot name the files whose names are not UTF-8.
  void TearDown() override {
    // Cleanup failures are ignored: `ec` keeps them from throwing.
    std::error_code ec;
    for (const QTemporaryDir* dir : {&c_, &d_})
      std::filesystem::remove_all(QFile::encodeName(dir->path()).toStdString(), ec);
  }
  // Host path of `rel` below C:'s folder, with '/' between names.
  std::string hc(const std::string& rel) const { return c_.path().toStdString() + "/" + rel; }
  void put(const std::string& rel, const std::string& data) {
    QDir().mkpath(QString::fromStdString(parent(hc(rel))));
    std::ofstream(hc(rel), std::ios::binary) << data;
  }
  // A path without '/' comes back whole, as `substr(0, npos)` does.
  static std::string parent(const std::string& p) { return p.substr(0, p.rfind('/')); }
  std::string slurp(const std::string& rel) {
    std::ifstream in(hc(rel), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // `lstat` reports a link's own mode, not its target's. The mask keeps permission and special
  // bits only.
  unsigned mode(const std::string& rel) const {
    struct stat st {};
    ::lstat(hc(rel).c_str(), &st);
    return st.st_mode & 07777;
  }
  // Begins, writes and commits in turn, and returns the first failure.
  Status writeWith(const std::string& path, const std::string& data, ExistingFile existing) {
    auto w = fs_->beginWrite(path, WriteOptions{existing, {}});
    if (!w) return w.error();
    if (Status wrote = (*w)->write(data.data(), data.size()); !wrote) return wrote;
    return (*w)->commit();
  }
  QStringList hostEntries(const std::string& rel) const {
    // Lists hidden entries too, leaving out "." and "..", and sorts them by the default of `QDir`.
    return QDir(QString::fromStdString(hc(rel)))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  }

  QTemporaryDir c_, d_;
  std::unique_ptr<LinuxFileSystem> fs_;
};

TEST_F(LinuxFileSystemTest, PathsConvertBothWaysOnEveryDrive) {
  const std::string c = c_.path().toStdString(), d = d_.path().toStdString();
  struct Case {
    std::string win, host;
  } cases[] = {
      {"C:\\", c},
      {"C:\\Documents and Settings\\ann lee\\book.wab",
       c + "/Documents and Settings/ann lee/book.wab"},
      {"C:\\Bücher\\Adreßbuch Ä\\日本.wab", c + "/Bücher/Adreßbuch Ä/日本.wab"},
      {"D:\\WINDOWS", d + "/WINDOWS"},
      {"D:\\Zoë\\x y", d + "/Zoë/x y"},
      {"Z:\\", "/"},
      {"Z:\\mnt\\usb stick\\é", "/mnt/usb stick/é"},
  };
  // Every case must map both ways: toHost gives the host path, and toWindows gives back the same
  // Windows spelling.
  for (const auto& k : cases) {
    const auto host = fs_->toHost(k.win);
    EXPECT_EQ(host ? *host : "<" + host.text() + ">", k.host) << k.win;
    EXPECT_EQ(fs_->toWindows(k.host), k.win) << k.host;
  }
  // Other spellings of the same path.
  EXPECT_EQ(fs_->toHost("c:/Documents and Settings/./x\\..\\y\\").valueOr("<none>"),
            c + "/Documents and Settings/y");
  // Doubled slashes, `..` and a trailing slash are dropped on the way back too.
  EXPECT_EQ(fs_->toWindows(c + "/a//b/../c/"), "C:\\a\\c");
}

TEST_F(LinuxFileSystemTest, MissingCaseFallsBackToTheExistingName) {
  put("Documents and Settings/Ann/Application Data/ÄRGER.wab", "x");
  // Each part of the path is matched against the existing names without case, also for non-ASCII
  // letters: `ärger.WAB` finds `ÄRGER.wab`.
  EXPECT_EQ(fs_->toHost("C:\\DOCUMENTS AND SETTINGS\\ann\\application data\\ärger.WAB").valueOr(""),
            hc("Documents and Settings/Ann/Application Data/ÄRGER.wab"));
  // Past the first missing component names are used as written.
  EXPECT_EQ(fs_->toHost("C:\\documents and settings\\ann\\New Folder\\Sub").valueOr(""),
            hc("Documents and Settings/Ann/New Folder/Sub"));
  EXPECT_TRUE(fs_->fileExists("c:\\documents and settings\\ANN\\Application Data\\ärger.wab"));
}

TEST_F(LinuxFileSystemTest, RefusesPathsItCannotMapExactly) {
  // Refused: an unmapped drive, `..` that climbs above a drive's root, a relative path, a UNC
  // path, a drive-relative `C:foo`, an empty path and a digit as drive.
  const char* bad[] = {"Q:\\x",
                       "C:\\..\\etc\\passwd",
                       "C:\\a\\..\\..\\x",
                       "D:\\..",
                       "relative\\x",
                       "\\\\server\\share\\x",
                       "C:foo",
                       "",
                       "1:\\x"};
  for (const char* p : bad) {
    const auto host = fs_->toHost(p);
    EXPECT_FALSE(host) << p;
    if (!host) {
      EXPECT_FALSE(host.text().empty()) << p;
    }
    // A path that cannot be mapped is never reported as an existing file.
    EXPECT_FALSE(fs_->fileExists(p));
  }
  EXPECT_EQ(fs_->toHost("q:\\x").text(), "Drive Q: is not mapped to a folder on this machine");
  // The length 6 keeps the NUL byte inside the name, so the NUL reaches `toHost`, which must
  // refuse it.
  EXPECT_FALSE(fs_->toHost(std::string("C:\\a\0b", 6)));
  std::string err;
  Bytes data{1};
  EXPECT_FALSE(fs_->writeWhole("C:\\..\\escaped", data.data(), 1));
  // The refused write left nothing in the folder above `c_`.
  EXPECT_FALSE(QFile::exists(QString::fromStdString(parent(c_.path().toStdString()) + "/escaped")));
}

TEST_F(LinuxFileSystemTest, WindowsFormPrefersTheDeepestDrive) {
  DriveMap m = DriveMap::standard(c_.path().toStdString());
  // E: is a folder inside C:'s folder, so host paths below it lie under two drives.
  m.map('E', c_.path().toStdString() + "/inner");
  LinuxFileSystem fs(m);
  // The deeper drive E: wins for a path below `inner`.
  EXPECT_EQ(fs.toWindows(hc("inner/x")), "E:\\x");
  // `innerx` shares only a prefix of letters with `inner`, not a whole name, so it stays on C:.
  EXPECT_EQ(fs.toWindows(hc("innerx")), "C:\\innerx");
  DriveMap onlyC;
  onlyC.map('C', c_.path().toStdString());
  // A host path under no drive has no Windows form and comes back empty.
  EXPECT_EQ(LinuxFileSystem(onlyC).toWindows("/elsewhere"), "");
}

TEST_F(LinuxFileSystemTest, WriteFailuresReportThePlatformsReason) {
  put("plain", "I am a file");
  put("dir/x", "");
  // The parent is a file, so the reason is `ENOTDIR`.
  EXPECT_EQ(fs_->writeWhole("C:\\plain\\book.wab", "a", 1).text(), std::strerror(ENOTDIR));
  EXPECT_EQ(fs_->writeWhole("C:\\dir", "a", 1).text(), std::strerror(EISDIR));
  EXPECT_EQ(fs_->writeWhole("C:\\missing\\book.wab", "a", 1).error(),
            (Error{ErrorCode::NotFound, std::strerror(ENOENT)}));
  // The failed writes left the file in the way untouched.
  EXPECT_EQ(slurp("plain"), "I am a file");
}

TEST_F(LinuxFileSystemTest, ReadFailuresSayTheSystemsReason) {
  const auto nothing = fs_->readWhole("C:\\nothing");
  ASSERT_FALSE(nothing);
  EXPECT_EQ(nothing.error(), (Error{ErrorCode::NotFound, std::strerror(ENOENT)}));
  const auto folder = fs_->readWhole("C:\\");
  ASSERT_FALSE(folder);
  // A folder gives the code `Other`, unlike a missing file, which gives `NotFound`.
  EXPECT_EQ(folder.error(), (Error{ErrorCode::Other, std::strerror(EISDIR)}));
}

TEST_F(LinuxFileSystemTest, ExistenceDistinguishesFilesAndFolders) {
  put("Sub/a.wab", "x");
  // File and folder checks ignore case, and neither takes the other kind.
  EXPECT_TRUE(fs_->fileExists("C:\\sub\\A.WAB"));
  EXPECT_FALSE(fs_->folderExists("C:\\sub\\A.WAB"));
  EXPECT_TRUE(fs_->folderExists("C:\\SUB\\"));
  EXPECT_FALSE(fs_->fileExists("C:\\Sub"));
  EXPECT_TRUE(fs_->folderExists("Z:\\"));
  const auto t = fs_->lastModified("C:\\Sub\\a.wab");
  ASSERT_TRUE(t);
  EXPECT_GT(t->year, 2000);
  // The file was just written, so its time lies within 60 seconds of now.
  EXPECT_NEAR(double(t->epoch), double(std::time(nullptr)), 60);
}

// A FIFO named like a book once made every read wait for a writer that never came.
TEST_F(LinuxFileSystemTest, ReadsRefuseWhatIsNotARegularFileWithoutWaiting) {
  put("x/book.wab", "a book");
  const std::string fifo = hc("x/fifo.wab");
  // Made beside a regular book in the same folder.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sockPath = hc("x/sock.wab");
  // Checked before `strcpy`, so the path fits in `sun_path`.
  ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, sockPath.c_str());
  // Binding creates the socket file `sock.wab`.
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

  struct Case {
    const char* path;
    std::string why;
  } cases[] = {
      {"C:\\x\\fifo.wab", "Not a regular file: it is a FIFO (named pipe)"},
      {"C:\\x\\sock.wab", "Not a regular file: it is a socket"},
      {"Z:\\dev\\null", "Not a regular file: it is a device"},
      {"C:\\x", std::strerror(EISDIR)},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.path);
    // Something that is not a regular file never counts as an existing file.
    EXPECT_FALSE(fs_->fileExists(k.path));
    const auto length = fs_->fileLength(k.path);
    EXPECT_FALSE(length);
    EXPECT_EQ(length ? "" : length.text(), k.why);
    // All three reads run inside the watchdog on `fifo`. `prompt` is false when one of them waited
    // there.
    const bool prompt = tw::test::finishesWithoutWaitingOnFifo(fifo, [&] {
      const auto whole = fs_->readWhole(k.path);
      const auto prefix = fs_->readPrefix(k.path, 27);
      const auto reader = fs_->openRead(k.path);
      EXPECT_FALSE(whole);
      EXPECT_FALSE(prefix);
      EXPECT_FALSE(reader);
      EXPECT_EQ(whole ? "" : whole.text(), k.why);
      EXPECT_EQ(prefix ? "" : prefix.text(), k.why);
      EXPECT_EQ(reader ? "" : reader.text(), k.why);
    });
    EXPECT_TRUE(prompt) << "a read waited for a writer";
  }
  ::close(sock);
  EXPECT_TRUE(fs_->fileExists("C:\\x\\book.wab"));
}

// The engine reads through the platform: a FIFO is no source file, for crypt and check.
TEST_F(LinuxFileSystemTest, EngineRefusesAFifoWithItsNotFoundCode) {
  // `keep` makes the folder, and the last check counts on it being the folder's only file.
  put("x/keep", "");
  for (const char* name : {"x/fifo.wab", "x/fifo.qev"})
    ASSERT_EQ(::mkfifo(hc(name).c_str(), 0600), 0);
  // Two keys handed to the engine; they play no part in the outcome, which is decided by the FIFO.
  const std::string k1 = "zorvelintabuskadremovaliqeb1", k2 = "zorvelintabuskadremovaliqeb2";
  const std::pair<const char*, const char*> fifos[] = {{"C:\\x\\fifo.wab", "x/fifo.wab"},
                                                       {"C:\\x\\fifo.qev", "x/fifo.qev"}};
  // Each FIFO serves as both source and target of the crypt.
  for (const auto& [path, host] : fifos) {
    SCOPED_TRACE(path);
    tw::engine::CryptoEngine engine(*fs_);
    tw::engine::EngineResult crypted;
    tw::engine::CheckFileResult checked;
    const bool cryptPrompt = tw::test::finishesWithoutWaitingOnFifo(
        hc(host), [&] { crypted = engine.cryptFile(path, path, k1, k2); });
    EXPECT_TRUE(cryptPrompt) << "crypt waited for a writer";
    // The result still names the target path, with the engine's no-source code and its text.
    EXPECT_EQ(crypted.written, path);
    EXPECT_EQ(crypted.error, tw::engine::kNoSource);
    EXPECT_EQ(crypted.text, "Source file not found (Error 4)");
    const bool checkPrompt = tw::test::finishesWithoutWaitingOnFifo(
        hc(host), [&] { checked = engine.checkFile(path, k1, k2); });
    EXPECT_TRUE(checkPrompt) << "check waited for a writer";
    EXPECT_FALSE(checked.ok());
    EXPECT_EQ(checked.error, tw::engine::kNoSource);
  }
  struct stat st;
  // After both calls, each name is still a FIFO: nothing replaced it.
  for (const char* name : {"x/fifo.wab", "x/fifo.qev"})
    EXPECT_TRUE(::stat(hc(name).c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) << name;
  EXPECT_EQ(hostEntries("x"), QStringList{"keep"});  // and nothing written beside them
}

TEST_F(LinuxFileSystemTest, ListingFailuresSayTheSystemsReason) {
  put("ab/A.wab", "x");
  const auto missing = fs_->listFiles("C:\\none", "*.*");
  EXPECT_FALSE(missing);
  // The text is exactly the platform's reason for `ENOENT`.
  EXPECT_EQ(missing.text(), std::strerror(ENOENT));
  EXPECT_TRUE(missing.is(ErrorCode::NotFound));
  const auto file = fs_->listFiles("C:\\ab\\A.wab", "*.*");
  EXPECT_FALSE(file);
  EXPECT_EQ(file.text(), std::strerror(ENOTDIR));
}

TEST(WildcardMatch, FollowsWindowsRules) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.qev", "BOOK.QEV", true},
      {"*.qev", "book.qevx", false},
      {"*.qev", "qev", false},
      {"*.qev", ".qev", true},
      {"?", "é", true},
      {"??", "é", false},
      {"*ÄR*", "ärger", true},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
      {"*", "", true},
      {"", "a", false},
      {"kex?.wab", "KEX1.wab", true},
      {" *.wab ; *.qev", "x.QEV", true},
  };
  for (const auto& k : cases)
    EXPECT_EQ(wildcardMatch(k.pattern, k.name), k.match) << k.pattern << " / " << k.name;
}

TEST_F(LinuxFileSystemTest, RemoveAndRename) {
  put("r/one.wab", "1");
  put("r/two.wab", "2");
  // `TWO.wab` is the existing `two.wab` in other case, so the rename is refused and `two.wab`
  // keeps its contents.
  const Status taken = fs_->renameFile("C:\\r\\one.wab", "C:\\r\\TWO.wab");
  EXPECT_EQ(taken.error(), (Error{ErrorCode::Exists, std::strerror(EEXIST)}));
  EXPECT_EQ(slurp("r/two.wab"), "2");
  // Changing only the case of a file's own name is allowed, and the host entry takes the new
  // spelling.
  Status s = fs_->renameFile("C:\\r\\one.wab", "C:\\r\\ONE.WAB");
  ASSERT_TRUE(s) << s.text();
  EXPECT_EQ(hostEntries("r"), (QStringList{"ONE.WAB", "two.wab"}));
  // `one.wab` now finds `ONE.WAB` without regard to case.
  s = fs_->renameFile("C:\\r\\one.wab", "C:\\r\\three.wab");
  ASSERT_TRUE(s) << s.text();
  EXPECT_EQ(slurp("r/three.wab"), "1");

  const Status folder = fs_->removeFile("C:\\r");
  // Removing a folder gives `Other` with `EISDIR`; a missing file gives `NotFound`.
  EXPECT_EQ(folder.error(), (Error{ErrorCode::Other, std::strerror(EISDIR)}));
  const Status gone = fs_->removeFile("C:\\r\\gone.wab");
  EXPECT_EQ(gone.error(), (Error{ErrorCode::NotFound, std::strerror(ENOENT)}));
  ASSERT_TRUE(fs_->removeFile("C:\\R\\THREE.wab"));
  EXPECT_EQ(hostEntries("r"), QStringList{"two.wab"});
}

}  // namespace

// Each character is compared through a simple upper-case table. There is no Unicode folding, no
// `ß` to `SS`, no normalisation, and bytes that are not valid UTF-8 are compared as themselves.
TEST(WindowsNames, CompareByTheSimpleUpperCaseTable) {
  struct Case {
    const char *a, *b;
    bool same;
  } cases[] = {
      {"Book.wab", "book.WAB", true},
      {"Zoë.wab", "ZOË.WAB", true},  // a letter of the ANSI code page
      {"œuvre", "ŒUVRE", true},
      {"ας.wab", "ασ.wab", false},           // final and medial sigma: no Unicode folding
      {"k.wab", "\xE2\x84\xAA.wab", false},  // the Kelvin sign is not K
      {"straße", "STRASSE", false},
      {"\xFF.wab", "\xFE.wab", false},  // invalid UTF-8 bytes stay themselves
      {"\xFF.wab", "\xFF.WAB", true},
      {"e\xCC\x81", "\xC3\xA9", false},  // no normalisation
  };
  for (const auto& c : cases) EXPECT_EQ(sameName(c.a, c.b), c.same) << c.a << " / " << c.b;
  // Separators and case do not matter between paths.
  EXPECT_TRUE(samePath("C:\\Address Book\\Ann.wab", "c:/address book/ANN.WAB"));
  EXPECT_FALSE(samePath("C:\\a\\ας", "C:\\a\\ασ"));
}

TEST_F(LinuxFileSystemTest, NewNamesLandOnTheirOwnEntry) {
  // Names that Windows would call different never map onto each other's file.
  put("f/ας.wab", "sigma final");
  put("f/\xFF.wab", "byte ff");
  // `ασ` and `ας` are different names by the table above, so this write must make a new entry
  // instead of replacing `ας.wab`.
  ASSERT_TRUE(fs_->writeWhole("C:\\f\\ασ.wab", "medial", 6));
  // The same holds for the invalid bytes 0xFE and 0xFF.
  ASSERT_TRUE(fs_->writeWhole("C:\\f\\\xFE.wab", "byte fe", 7));
  EXPECT_EQ(slurp("f/ας.wab"), "sigma final");
  EXPECT_EQ(slurp("f/\xFF.wab"), "byte ff");
  EXPECT_EQ(slurp("f/ασ.wab"), "medial");
}

TEST_F(LinuxFileSystemTest, FolderLockIsExclusiveBetweenProcessesAndNestsWithinOne) {
  put("f/a.wab", "x");
  auto taken = fs_->lockFolder("C:\\f\\", 0);
  ASSERT_TRUE(taken) << taken.text();
  auto outer = std::move(*taken);
  {
    auto inner = fs_->lockFolder("C:\\F", 0);  // the same folder, nested
    ASSERT_TRUE(inner) << inner.text();
  }
  // Another process cannot have it while this one holds it...
  const std::string lockFile = folderLockHostFile(hc("f"));
  ASSERT_FALSE(lockFile.empty());
  // `-n` asks `flock` not to wait, and `-E 9` makes it exit with 9 when the lock is held
  // elsewhere.
  const std::string probe = "flock -n -E 9 '" + lockFile + "' true";
  EXPECT_EQ(WEXITSTATUS(std::system(probe.c_str())), 9);
  outer.reset();
  // Once `outer` is let go, another process gets the lock and exits with 0.
  EXPECT_EQ(WEXITSTATUS(std::system(probe.c_str())), 0);
  // ...and this one waits for another holder, then says the folder is busy.
  const std::string hold = "flock '" + lockFile + "' sleep 3 & sleep 0.5";
  ASSERT_EQ(std::system(hold.c_str()), 0);
  {
    // Waits up to 0.2 s, then reports the folder as busy with a text naming another holder.
    const auto held = fs_->lockFolder("C:\\f", 0.2);
    EXPECT_TRUE(held.is(ErrorCode::Busy));
    EXPECT_NE(held.text().find("another TARNWARD program"), std::string::npos) << held.text();
  }
  // Waits up to 10 s, enough for the 3 s holder to let go.
  const auto after = fs_->lockFolder("C:\\f", 10);  // once it lets go
  EXPECT_TRUE(after) << after.text();
  EXPECT_EQ(hostEntries("f"), QStringList{"a.wab"});  // nothing added to the folder
}

// A lock file that cannot be opened is not a busy folder: the failure says which file,
// why, and what to do.
TEST_F(LinuxFileSystemTest, ALockFileThatCannotBeOpenedIsToldApartFromABusyFolder) {
  put("f/a.wab", "x");
  ASSERT_TRUE(fs_->lockFolder("C:\\f", 0));  // the private folder of the lock files is made
  const std::string lockFile = folderLockHostFile(hc("f"));
  struct Case {
    const char* name;
    std::function<void()> spoil;
  } cases[] = {
      {"a folder in its place", [&] { ASSERT_EQ(::mkdir(lockFile.c_str(), 0700), 0); }},
      {"a link in its place",
       [&] { ASSERT_EQ(::symlink(hc("f/a.wab").c_str(), lockFile.c_str()), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(lockFile);  // lock files stay when let go
    c.spoil();
    // Waits 0.2 s, yet the failure must not be reported as a busy folder.
    const auto lock = fs_->lockFolder("C:\\f", 0.2);
    ASSERT_FALSE(lock);
    EXPECT_EQ(lock.code(), ErrorCode::Other) << lock.text();
    EXPECT_NE(lock.text().find(lockFile), std::string::npos) << lock.text();
    // The text names the lock file and what to do about it.
    EXPECT_NE(lock.text().find("remove what stands under that name"), std::string::npos)
        << lock.text();
    EXPECT_EQ(lock.text().find("another TARNWARD program"), std::string::npos) << lock.text();
    std::filesystem::remove(lockFile);
    EXPECT_TRUE(fs_->lockFolder("C:\\f", 0));  // once it is cleared
  }
  EXPECT_EQ(slurp("f/a.wab"), "x");
}

TEST_F(LinuxFileSystemTest, WrittenFilesKeepThePermissionsTheyTakeOver) {
  // Unlike the fixture's `mode`, this uses `stat`, which follows links.
  auto mode = [&](const std::string& rel) {
    struct stat st {};
    ::stat(hc(rel).c_str(), &st);
    return st.st_mode & 07777;
  };
  put("m/old.wab", "x");
  ::chmod(hc("m/old.wab").c_str(), 0640);
  put("m/source.wab", "x");
  ::chmod(hc("m/source.wab").c_str(), 0604);
  // Restored after the loop.
  const mode_t umaskWas = ::umask(0);  // nothing may come from the umask
  struct Case {
    const char* what;
    const char* target;
    std::string from;
    mode_t expected;
  } cases[] = {
      {"replacing a file takes its permissions", "m/old.wab", "C:\\m\\source.wab", 0640},
      {"a new file made from another takes that one's", "m/new.qev", "C:\\m\\source.wab", 0604},
      {"a new file with nothing to inherit from is private", "m/fresh.wab", "", 0600},
  };
  for (const auto& c : cases) {
    WriteOptions options;
    options.permissionsFrom = c.from;
    // The target is given by its Windows form, found through `toWindows`.
    auto begun = fs_->beginWrite(fs_->toWindows(hc(c.target)), options);
    ASSERT_TRUE(begun) << begun.text();
    auto w = std::move(*begun);
    // Private from the first byte, whatever it ends with.
    for (const QString& n : hostEntries("m"))
      if (n.startsWith('.')) {
        EXPECT_EQ(mode("m/" + n.toStdString()), 0600u) << c.what;
      }
    const Status wrote = w->write("y", 1);
    ASSERT_TRUE(wrote) << wrote.text();
    const Status committed = w->commit();
    ASSERT_TRUE(committed) << committed.text();
    EXPECT_EQ(mode(c.target), c.expected) << c.what;
  }
  ::umask(umaskWas);
}

TEST_F(LinuxFileSystemTest, StaleTemporaryFilesOfThisProgramGoWhateverTheirAgeAndNothingElse) {
  // Under the folder's lock every temporary file is stale, even one made this second; names
  // that merely look alike, links and other users' files stay.
  const std::string mark = ".tarnward-partial-";
  // `.name` + mark + 16 lower-case letters or digits: exactly these two count as stale.
  const std::string stale[] = {".book.wab" + mark + "abcd1234efgh5678",
                               ".x.qev" + mark + "0000000000000000"};
  // Kept: an upper-case suffix, an 8-character suffix, no leading dot, other marks, and the lock
  // file's name.
  const std::string kept[] = {".book.wab" + mark + "ABCD1234EFGH5678",
                              ".book.wab" + mark + "abcd1234",
                              "book.wab" + mark + "abcd1234efgh5678",
                              ".notes.tw-20231231",
                              ".ann.wab.tw-backup01",
                              ".hidden",
                              "book.wab",
                              ".tarnward.lock"};
  for (const auto& n : stale) put("s/" + n, "half a book");
  for (const auto& n : kept) put("s/" + n, "keep");
  const std::string link = ".link.wab" + mark + "aaaaaaaaaaaaaaaa";
  const std::string others = ".other.wab" + mark + "bbbbbbbbbbbbbbbb";
  put("s/target", "a file the link points at");
  // A link with a stale-looking name is kept, and so is the file it points at.
  ASSERT_EQ(::symlink(hc("s/target").c_str(), hc("s/" + link).c_str()), 0);
  put("s/" + others, "another user's");
  // A file of the right shape that belongs to another user is kept.
  ASSERT_EQ(::chown(hc("s/" + others).c_str(), 65534, 65534), 0);
  // 2 is the count of the `stale` names, and nothing else went.
  EXPECT_EQ(fs_->removeStaleTemporaries("C:\\s"), 2);
  // Both lists are sorted, so order plays no part in the comparison.
  QStringList expected{QString::fromStdString(link), QString::fromStdString(others), "target"};
  for (const auto& n : kept) expected << QString::fromStdString(n);
  expected.sort();
  QStringList left = hostEntries("s");
  left.sort();
  EXPECT_EQ(left, expected);
}

TEST_F(LinuxFileSystemTest, APrivateFolderIsMadeClosedAndOnlyARealOwnClosedFolderIsAccepted) {
  // Missing parents are made too, and each ends 0700, as the next two checks show.
  const Status made = fs_->makePrivateFolder("C:\\data\\tarnward\\Set aside");
  ASSERT_TRUE(made) << made.text();
  EXPECT_EQ(mode("data/tarnward/Set aside"), 0700u);
  EXPECT_EQ(mode("data/tarnward"), 0700u);
  // An existing folder that already meets the rules is accepted.
  const Status again = fs_->makePrivateFolder("C:\\data\\tarnward\\Set aside");
  EXPECT_TRUE(again) << again.text();

  struct Case {
    const char* name;
    std::function<void(const std::string& host)> prepare;
    const char* says;
    ErrorCode code;
  } cases[] = {
      {"a link to a folder",
       [&](const std::string& h) {
         put("elsewhere/x", "");
         ::chmod(hc("elsewhere").c_str(), 0700);
         ASSERT_EQ(::symlink(hc("elsewhere").c_str(), h.c_str()), 0);
       },
       "is a link", ErrorCode::Denied},
      {"open to others", [](const std::string& h) { ::mkdir(h.c_str(), 0755); }, "open to other",
       ErrorCode::Other},
      {"another user's",
       [](const std::string& h) {
         ::mkdir(h.c_str(), 0700);
         ASSERT_EQ(::chown(h.c_str(), 65534, 65534), 0);
       },
       "belongs to another user", ErrorCode::Other},
      {"below a folder anyone may change",
       [](const std::string& h) {
         // The parent is taken from the host path and opened to everyone.
         const std::string parent = h.substr(0, h.rfind('/'));
         ::chmod(parent.c_str(), 0777);
       },
       "can be changed by other users", ErrorCode::Other},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own folder `p1` to `p4`, so no case sees another's leftovers.
    const std::string rel = "p" + std::to_string(++n) + "/place";
    put("p" + std::to_string(n) + "/keep", "");
    ::chmod(hc("p" + std::to_string(n)).c_str(), 0700);
    c.prepare(hc(rel));
    const Status refused = fs_->makePrivateFolder("C:\\p" + std::to_string(n) + "\\place");
    EXPECT_FALSE(refused);
    EXPECT_NE(refused.text().find(c.says), std::string::npos) << refused.text();
    EXPECT_EQ(refused.code(), c.code) << refused.text();
  }
}

namespace {

// File systems that refuse RENAME_NOREPLACE and O_TMPFILE (ntfs-3g, some network ones)
// and also hard links (FAT) keep every rule: refusal, removal by identity, renames that
// never replace, and commits of the very file written.
TEST_F(LinuxFileSystemTest, FileSystemsWithoutRenameFlagsOrHardLinksKeepEveryRule) {
  struct Case {
    const char* name;
    // `{}` keeps the defaults, which the first case calls everything; each later case turns off
    // one more host feature.
    LinuxFileSystem::HostLimits limits;
  } cases[] = {
      {"everything", {}},
      {"no rename flags", {false, true, true}},
      {"no rename flags, no O_TMPFILE", {false, false, true}},
      {"no rename flags, no O_TMPFILE, no hard links", {false, false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh `n` for each case, while `fs_` keeps the limits set next.
    QDir(QString::fromStdString(hc("n"))).removeRecursively();
    fs_->limitHost(c.limits);
    put("n/x.qev", "older protected file");
    EXPECT_TRUE(writeWith("C:\\n\\x.qev", "mine", ExistingFile::Refuse).is(ErrorCode::Exists));
    EXPECT_EQ(slurp("n/x.qev"), "older protected file");
    // A name that appears between the start of the write and its commit stays.
    {
      auto w = fs_->beginWrite("C:\\n\\y.qev", WriteOptions{ExistingFile::Refuse, {}});
      ASSERT_TRUE(w) << w.text();
      const Status wrote = (*w)->write("new", 3);
      ASSERT_TRUE(wrote) << wrote.text();
      put("n/y.qev", "arrived meanwhile");
      // The exact code and reason `EEXIST` are required also without the rename flags.
      EXPECT_EQ((*w)->commit().error(), (Error{ErrorCode::Exists, std::strerror(EEXIST)}));
    }
    EXPECT_EQ(slurp("n/y.qev"), "arrived meanwhile");
    const Status fresh = writeWith("C:\\n\\z.qev", "refused nothing", ExistingFile::Refuse);
    ASSERT_TRUE(fresh) << fresh.text();
    const Status replaced = writeWith("C:\\n\\x.qev", "replaced", ExistingFile::Replace);
    ASSERT_TRUE(replaced) << replaced.text();
    EXPECT_EQ(slurp("n/x.qev"), "replaced");

    // Removal by identity: the file looked at goes; one that took its name stays.
    put("n/a.wab", "read by the run");
    auto seen = fs_->identity("C:\\n\\a.wab");
    ASSERT_TRUE(seen);
    const Status removed = fs_->removeFileIf("C:\\n\\a.wab", *seen);
    ASSERT_TRUE(removed) << removed.text();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(hc("n/a.wab"))));
    put("n/b.wab", "read by the run");
    seen = fs_->identity("C:\\n\\b.wab");
    ::unlink(hc("n/b.wab").c_str());
    put("n/b.wab", "another program's book");
    EXPECT_TRUE(fs_->removeFileIf("C:\\n\\b.wab", *seen).is(ErrorCode::ChangedUnderUs));
    EXPECT_EQ(slurp("n/b.wab"), "another program's book");

    // Renames never replace.
    const Status taken = fs_->renameFile("C:\\n\\z.qev", "C:\\n\\y.qev");
    EXPECT_EQ(taken.error(), (Error{ErrorCode::Exists, std::strerror(EEXIST)}));
    const Status renamed = fs_->renameFile("C:\\n\\z.qev", "C:\\n\\w.qev");
    ASSERT_TRUE(renamed) << renamed.text();
    EXPECT_EQ(slurp("n/w.qev"), "refused nothing");
    EXPECT_EQ(slurp("n/y.qev"), "arrived meanwhile");
    // Only the four real files remain; no temporary was left in any case.
    EXPECT_EQ(hostEntries("n"), (QStringList{"b.wab", "w.qev", "x.qev", "y.qev"}));
  }
}

// Where the temporary file has a name, a file renamed onto it, or written into it by name,
// is never what gets committed.
TEST_F(LinuxFileSystemTest, ANamedTemporarySwappedOrWrittenIntoIsNeverCommitted) {
  // Without rename flags and without `O_TMPFILE`, the temporary file must have a name.
  fs_->limitHost({false, false, true});
  for (const ExistingFile existing : {ExistingFile::Replace, ExistingFile::Refuse}) {
    SCOPED_TRACE(existing == ExistingFile::Replace ? "replace" : "refuse");
    QDir(QString::fromStdString(hc("s"))).removeRecursively();
    put("s/other", "another program's file");
    std::string err;
    auto begun = fs_->beginWrite("C:\\s\\book.wab", WriteOptions{existing, {}});
    ASSERT_TRUE(begun) << begun.text();
    auto w = std::move(*begun);
    const Status wrote = w->write("the book's bytes", 16);
    ASSERT_TRUE(wrote) << wrote.text();
    auto readBack = w->readBack();
    ASSERT_TRUE(readBack) << readBack.text();
    auto back = std::move(*readBack);
    // Exactly one entry carries the mark: the writer's temporary.
    QStringList temps = hostEntries("s").filter(".tarnward-partial-");
    ASSERT_EQ(temps.size(), 1);
    // The other file is renamed onto the temporary's name after the bytes were written.
    ASSERT_EQ(::rename(hc("s/other").c_str(), hc("s/" + temps[0].toStdString()).c_str()), 0);
    // The read back is of the file written, not of what the name holds now.
    char buf[32] = {};
    EXPECT_EQ(back->read(buf, sizeof buf).valueOr(0), 16u);
    EXPECT_EQ(std::string(buf, 16), "the book's bytes");
    back.reset();
    const Status committed = w->commit();
    // The commit notices that the name no longer holds its file, and fails with a text naming
    // another program.
    EXPECT_TRUE(committed.is(ErrorCode::ChangedUnderUs)) << committed.text();
    EXPECT_NE(committed.text().find("another program"), std::string::npos) << committed.text();
    w.reset();
    // Nothing was committed under the book's name in either mode.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(hc("s/book.wab"))));
  }
}

}  // namespace
