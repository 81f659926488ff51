#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <fstream>

#include "platform/LinuxFileSystem.h"
#include "platform/WindowsPath.h"

using namespace tw::platform;

namespace {

class LinuxFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(c_.isValid() && d_.isValid());
    DriveMap m = DriveMap::standard(c_.path().toStdString());
    m.map('d', d_.path().toStdString());
    fs_ = std::make_unique<LinuxFileSystem>(m);
  }
  std::string hc(const std::string& rel) const { return c_.path().toStdString() + "/" + rel; }
  void put(const std::string& rel, const std::string& data) {
    QDir().mkpath(QString::fromStdString(parent(hc(rel))));
    std::ofstream(hc(rel), std::ios::binary) << data;
  }
  static std::string parent(const std::string& p) { return p.substr(0, p.rfind('/')); }
  std::string slurp(const std::string& rel) {
    std::ifstream in(hc(rel), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  QStringList hostEntries(const std::string& rel) const {
    return QDir(QString::fromStdString(hc(rel)))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  }

  QTemporaryDir c_, d_;
  std::unique_ptr<LinuxFileSystem> fs_;
};

TEST_F(LinuxFileSystemTest, PathsConvertBothWaysOnEveryDrive) {
  const std::string c = c_.path().toStdString(), d = d_.path().toStdString();
  struct Case { std::string win, host; } cases[] = {
      {"C:\\", c},
      {"C:\\Documents and Settings\\ann lee\\book.wab", c + "/Documents and Settings/ann lee/book.wab"},
      {"C:\\Bücher\\Adreßbuch Ä\\日本.wab", c + "/Bücher/Adreßbuch Ä/日本.wab"},
      {"D:\\WINDOWS", d + "/WINDOWS"},
      {"D:\\Zoë\\x y", d + "/Zoë/x y"},
      {"Z:\\", "/"},
      {"Z:\\mnt\\usb stick\\é", "/mnt/usb stick/é"},
  };
  for (const auto& k : cases) {
    std::string err;
    EXPECT_EQ(fs_->toHost(k.win, &err).value_or("<" + err + ">"), k.host) << k.win;
    EXPECT_EQ(fs_->toWindows(k.host), k.win) << k.host;
  }
  // Other spellings of the same path.
  EXPECT_EQ(fs_->toHost("c:/Documents and Settings/./x\\..\\y\\"), c + "/Documents and Settings/y");
  EXPECT_EQ(fs_->toWindows(c + "/a//b/../c/"), "C:\\a\\c");
}

TEST_F(LinuxFileSystemTest, MissingCaseFallsBackToTheExistingName) {
  put("Documents and Settings/Ann/Application Data/ÄRGER.wab", "x");
  EXPECT_EQ(fs_->toHost("C:\\DOCUMENTS AND SETTINGS\\ann\\application data\\ärger.WAB"),
            hc("Documents and Settings/Ann/Application Data/ÄRGER.wab"));
  // Past the first missing component names are used as written.
  EXPECT_EQ(fs_->toHost("C:\\documents and settings\\ann\\New Folder\\Sub"),
            hc("Documents and Settings/Ann/New Folder/Sub"));
  EXPECT_TRUE(fs_->fileExists("c:\\documents and settings\\ANN\\Application Data\\ärger.wab"));
}

TEST_F(LinuxFileSystemTest, RefusesPathsItCannotMapExactly) {
  const char* bad[] = {"Q:\\x", "C:\\..\\etc\\passwd", "C:\\a\\..\\..\\x", "D:\\..",
                       "relative\\x", "\\\\server\\share\\x", "C:foo", "", "1:\\x"};
  for (const char* p : bad) {
    std::string err;
    EXPECT_FALSE(fs_->toHost(p, &err)) << p;
    EXPECT_FALSE(err.empty()) << p;
    EXPECT_FALSE(fs_->fileExists(p));
  }
  std::string err;
  fs_->toHost("q:\\x", &err);
  EXPECT_EQ(err, "Drive Q: is not mapped to a folder on this machine");
  EXPECT_FALSE(fs_->toHost(std::string("C:\\a\0b", 6), &err));
  Bytes data{1};
  EXPECT_FALSE(fs_->writeWhole("C:\\..\\escaped", data.data(), 1, &err));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(parent(c_.path().toStdString()) + "/escaped")));
}

TEST_F(LinuxFileSystemTest, WindowsFormPrefersTheDeepestDrive) {
  DriveMap m = DriveMap::standard(c_.path().toStdString());
  m.map('E', c_.path().toStdString() + "/inner");
  LinuxFileSystem fs(m);
  EXPECT_EQ(fs.toWindows(hc("inner/x")), "E:\\x");
  EXPECT_EQ(fs.toWindows(hc("innerx")), "C:\\innerx");
  DriveMap onlyC;
  onlyC.map('C', c_.path().toStdString());
  EXPECT_EQ(LinuxFileSystem(onlyC).toWindows("/elsewhere"), "");
}

TEST_F(LinuxFileSystemTest, AtomicWriteReplacesWholeAndLeavesNoTemporaryFile) {
  put("f/book.wab", "old contents");
  std::string err;
  const std::string data = "new";
  ASSERT_TRUE(fs_->writeWhole("C:\\F\\BOOK.WAB", data.data(), data.size(), &err)) << err;
  EXPECT_EQ(slurp("f/book.wab"), "new");
  EXPECT_EQ(hostEntries("f"), QStringList{"book.wab"});

  // The longest name a folder can hold still gets a temporary name beside it.
  const std::string longName(255, 'n');
  ASSERT_TRUE(fs_->writeWhole("C:\\f\\" + longName, "x", 1, &err)) << err;
  ASSERT_TRUE(fs_->removeFile("C:\\f\\" + longName, &err));

  // Abandoned writer: the old file stays, the temporary file goes.
  {
    auto w = fs_->beginWrite("C:\\f\\book.wab", &err);
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->write("partial", 7, &err));
    EXPECT_EQ(hostEntries("f").size(), 2);
  }
  EXPECT_EQ(slurp("f/book.wab"), "new");
  EXPECT_EQ(hostEntries("f"), QStringList{"book.wab"});
}

TEST_F(LinuxFileSystemTest, WriteFailuresReportThePlatformsReason) {
  put("plain", "I am a file");
  put("dir/x", "");
  std::string err;
  EXPECT_FALSE(fs_->writeWhole("C:\\plain\\book.wab", "a", 1, &err));
  EXPECT_EQ(err, std::strerror(ENOTDIR));
  EXPECT_FALSE(fs_->writeWhole("C:\\dir", "a", 1, &err));
  EXPECT_EQ(err, std::strerror(EISDIR));
  EXPECT_FALSE(fs_->writeWhole("C:\\missing\\book.wab", "a", 1, &err));
  EXPECT_EQ(err, std::strerror(ENOENT));
  EXPECT_EQ(slurp("plain"), "I am a file");
}

TEST_F(LinuxFileSystemTest, ReadsWholePrefixAndInPieces) {
  std::string big(200000, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = char(i * 7);
  put("big.bin", big);
  put("empty", "");
  Bytes out;
  std::string err;
  ASSERT_TRUE(fs_->readWhole("C:\\big.bin", out, &err));
  EXPECT_EQ(std::string(out.begin(), out.end()), big);
  ASSERT_TRUE(fs_->readPrefix("C:\\big.bin", 27, out, &err));
  EXPECT_EQ(std::string(out.begin(), out.end()), big.substr(0, 27));
  ASSERT_TRUE(fs_->readPrefix("C:\\empty", 27, out, &err));
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(fs_->fileLength("C:\\big.bin"), 200000);
  EXPECT_EQ(fs_->fileLength("C:\\empty"), 0);

  auto r = fs_->openRead("C:\\big.bin", &err);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->size(), 200000);
  std::string pieces;
  char buf[65536];
  for (std::int64_t n; (n = r->read(buf, sizeof buf, &err)) > 0;) pieces.append(buf, std::size_t(n));
  EXPECT_EQ(pieces, big);

  EXPECT_FALSE(fs_->readWhole("C:\\nothing", out, &err));
  EXPECT_EQ(err, std::strerror(ENOENT));
  EXPECT_FALSE(fs_->readWhole("C:\\", out, &err));
  EXPECT_EQ(err, std::strerror(EISDIR));
  EXPECT_FALSE(fs_->fileLength("C:\\", &err));
  EXPECT_FALSE(fs_->lastModified("C:\\nothing"));
}

TEST_F(LinuxFileSystemTest, ExistenceDistinguishesFilesAndFolders) {
  put("Sub/a.wab", "x");
  EXPECT_TRUE(fs_->fileExists("C:\\sub\\A.WAB"));
  EXPECT_FALSE(fs_->folderExists("C:\\sub\\A.WAB"));
  EXPECT_TRUE(fs_->folderExists("C:\\SUB\\"));
  EXPECT_FALSE(fs_->fileExists("C:\\Sub"));
  EXPECT_TRUE(fs_->folderExists("Z:\\"));
  const auto t = fs_->lastModified("C:\\Sub\\a.wab");
  ASSERT_TRUE(t);
  EXPECT_GT(t->year, 2000);
  EXPECT_NEAR(double(t->epoch), double(std::time(nullptr)), 60);
}

TEST_F(LinuxFileSystemTest, ListsWithWindowsWildcardsSortedAndWithoutHiddenFiles) {
  for (const char* n : {"b.wab", "A.wab", "BOOK.QEV", "c.qev", ".hidden.qev", "x.qevx", "ann lee.wab",
                        "noext", "book.wa~"})
    put(std::string("ab/") + n, "x");
  QDir().mkpath(QString::fromStdString(hc("ab/folder.qev")));
  QDir().mkpath(QString::fromStdString(hc("ab/.hiddenfolder")));
  QDir().mkpath(QString::fromStdString(hc("ab/Zed")));
  using V = std::vector<std::string>;
  struct Case { const char* pattern; V names; } cases[] = {
      {"*.qev", {"BOOK.QEV", "c.qev"}},
      {"*.WAB", {"A.wab", "ann lee.wab", "b.wab"}},
      {"?.wab", {"A.wab", "b.wab"}},
      {"ann lee*.wab", {"ann lee.wab"}},
      {"*.wa~", {"book.wa~"}},
      {"*.*", {"A.wab", "ann lee.wab", "b.wab", "BOOK.QEV", "book.wa~", "c.qev", "noext", "x.qevx"}},
      {"*.qev;*.wa~", {"BOOK.QEV", "book.wa~", "c.qev"}},
      {"*.txt", {}},
  };
  for (const auto& k : cases) {
    std::string err;
    EXPECT_EQ(fs_->listFiles("C:\\AB\\", k.pattern, &err).value_or(V{"<" + err + ">"}), k.names)
        << k.pattern;
  }
  EXPECT_EQ(fs_->listFolders("C:\\ab").value_or(V{}), (V{"folder.qev", "Zed"}));
  std::string err;
  EXPECT_FALSE(fs_->listFiles("C:\\none", "*.*", &err));
  EXPECT_EQ(err, std::strerror(ENOENT));
  EXPECT_FALSE(fs_->listFiles("C:\\ab\\A.wab", "*.*", &err));
  EXPECT_EQ(err, std::strerror(ENOTDIR));
}

TEST(WildcardMatch, FollowsWindowsRules) {
  struct Case { const char* pattern; const char* name; bool match; } cases[] = {
      {"*.qev", "BOOK.QEV", true},   {"*.qev", "book.qevx", false}, {"*.qev", "qev", false},
      {"*.qev", ".qev", true},       {"?", "é", true},              {"??", "é", false},
      {"*ÄR*", "ärger", true},       {"a*b*c", "aXbYbZc", true},    {"a*b*c", "aXbYbZ", false},
      {"*", "", true},               {"", "a", false},              {"kex?.wab", "KEX1.wab", true},
      {" *.wab ; *.qev", "x.QEV", true},
  };
  for (const auto& k : cases)
    EXPECT_EQ(wildcardMatch(k.pattern, k.name), k.match) << k.pattern << " / " << k.name;
}

TEST_F(LinuxFileSystemTest, RemoveRenameAndCreateFolder) {
  put("r/one.wab", "1");
  put("r/two.wab", "2");
  std::string err;
  EXPECT_FALSE(fs_->renameFile("C:\\r\\one.wab", "C:\\r\\TWO.wab", &err));
  EXPECT_EQ(err, std::strerror(EEXIST));
  EXPECT_EQ(slurp("r/two.wab"), "2");
  ASSERT_TRUE(fs_->renameFile("C:\\r\\one.wab", "C:\\r\\ONE.WAB", &err)) << err;
  EXPECT_EQ(hostEntries("r"), (QStringList{"ONE.WAB", "two.wab"}));
  ASSERT_TRUE(fs_->renameFile("C:\\r\\one.wab", "C:\\r\\three.wab", &err)) << err;
  EXPECT_EQ(slurp("r/three.wab"), "1");

  EXPECT_FALSE(fs_->removeFile("C:\\r", &err));
  EXPECT_EQ(err, std::strerror(EISDIR));
  EXPECT_FALSE(fs_->removeFile("C:\\r\\gone.wab", &err));
  EXPECT_EQ(err, std::strerror(ENOENT));
  ASSERT_TRUE(fs_->removeFile("C:\\R\\THREE.wab", &err));
  EXPECT_EQ(hostEntries("r"), QStringList{"two.wab"});

  ASSERT_TRUE(fs_->createFolder("C:\\new\\deep\\folder\\", &err)) << err;
  EXPECT_TRUE(fs_->folderExists("C:\\NEW\\deep\\folder"));
  EXPECT_TRUE(fs_->createFolder("C:\\new\\deep", &err));
  EXPECT_FALSE(fs_->createFolder("C:\\r\\two.wab\\x", &err));
  EXPECT_EQ(err, std::strerror(ENOTDIR));
}

}  // namespace
