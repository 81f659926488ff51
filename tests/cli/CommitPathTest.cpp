// The commit path of tarnward-cli as file systems, other users and other processes meet
// it: rename flags and O_TMPFILE refused (a preloaded shim, and a real ntfs-3g mount where
// the machine allows), a temporary file swapped by another process or another user, and
// the folder lock held by a stranger. Every case ends with every book recoverable.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <thread>

#include "cli/RunCli.h"

// A sanitizer's run-time must come first among a program's libraries, so the preloaded shim
// cannot be used in the sanitizer builds (the plain build runs those cases).
#ifdef TARNWARD_SANITIZED
constexpr bool kShimLoads = false;
#else
constexpr bool kShimLoads = true;
#endif
constexpr const char* kNoShimHere = "a preloaded library cannot run before the sanitizer";

namespace {

using tw::cli::test::fileBytes;
using tw::cli::test::putFile;

QByteArray randomBytes(int size, quint32 seed) {
  QByteArray out(size, '\0');
  QRandomGenerator rng(seed);
  rng.fillRange(reinterpret_cast<quint32*>(out.data()), size / 4);
  return out;
}

class CommitPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root.isValid() && home.isValid() && QDir().mkpath(books));
    env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.path() + "/config");
    env.insert("XDG_DATA_HOME", home.path() + "/data");
  }
  void TearDown() override {
    if (!mounted.isEmpty()) QProcess::execute("umount", {mounted});
  }
  tw::cli::test::CliRun cli(const QStringList& args, int limitMs = 60000) {
    return tw::cli::test::runCli(args + QStringList{"--root", root.path(), "--user", "ann"}, env,
                                 limitMs);
  }
  void useShim(bool noLinks) {
    env.insert("LD_PRELOAD", REFUSE_FLAGS_SHIM);
    if (noLinks) env.insert("TARNWARD_SHIM_NO_LINKS", "1");
  }
  // The plain bytes of a protected file, decoded in a scratch folder that goes again.
  QByteArray plainOf(const QString& protectedFile) {
    const QString scratch = home.path() + "/scratch";
    QDir(scratch).removeRecursively();
    QDir().mkpath(scratch);
    QFile::copy(protectedFile, scratch + "/x.qev");
    const auto r = tw::cli::test::runCli({"crypt", scratch + "/x.qev", scratch + "/x.wab"}, env);
    const QByteArray plain = r.status == 0 ? fileBytes(scratch + "/x.wab") : QByteArray("<none>");
    QDir(scratch).removeRecursively();
    return plain;
  }
  QStringList names(const QString& folder) const {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  }
  // In the book folder, plain or protected, or in the set-aside place.
  bool recoverable(const QByteArray& content) {
    for (const QString& n : names(books)) {
      const QString path = books + "/" + n;
      if (fileBytes(path) == content || plainOf(path) == content) return true;
    }
    const QString place = home.path() + "/data/tarnward/Set aside";
    for (const QString& n : names(place))
      if (plainOf(place + "/" + n) == content) return true;
    return false;
  }
  // Encrypt, a decrypt over an older differing book (set aside first), crypt both ways.
  void everyCommandKeepsEveryBook() {
    const QByteArray ann = randomBytes(3 << 20, 7), older = "an older book of ann";
    ASSERT_TRUE(putFile(books + "/ann.wab", ann));
    ASSERT_TRUE(putFile(books + "/bob.wab", "contacts of bob"));
    auto r = cli({"encrypt"});
    EXPECT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_EQ(names(books), (QStringList{"ann.qev", "bob.qev"}));
    ASSERT_TRUE(putFile(books + "/ann.wab", older));
    r = cli({"decrypt"});
    EXPECT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_EQ(names(books), (QStringList{"ann.wab", "bob.wab"}));
    EXPECT_EQ(fileBytes(books + "/ann.wab"), ann);
    EXPECT_TRUE(recoverable(older));
    r = cli({"crypt", books + "/bob.wab"});
    EXPECT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_EQ(plainOf(books + "/bob.qev"), "contacts of bob");
    ASSERT_TRUE(QFile::remove(books + "/bob.wab") || !QFile::exists(books + "/bob.wab"));
    r = cli({"crypt", books + "/bob.qev", books + "/bob.wab"});
    EXPECT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_EQ(fileBytes(books + "/bob.wab"), "contacts of bob");
    for (const QString& n : names(books)) EXPECT_FALSE(n.startsWith('.')) << n.toStdString();
  }

  QTemporaryDir root, home;
  QProcessEnvironment env;
  const QString books =
      root.path() + "/Documents and Settings/ann/Application Data/Microsoft/Address Book";
  QString mounted;
};

TEST_F(CommitPathTest, EveryCommandWorksWhereRenameFlagsAndTmpfilesAreRefused) {
  if (!kShimLoads) GTEST_SKIP() << kNoShimHere;
  useShim(false);
  everyCommandKeepsEveryBook();
}

TEST_F(CommitPathTest, EveryCommandWorksWhereHardLinksAreRefusedToo) {
  if (!kShimLoads) GTEST_SKIP() << kNoShimHere;
  useShim(true);
  everyCommandKeepsEveryBook();
}

TEST_F(CommitPathTest, EveryCommandWorksOnARealNtfs3gMount) {
  const QString mkntfs = QStandardPaths::findExecutable("mkntfs", {"/usr/sbin", "/sbin"});
  const QString ntfs3g = QStandardPaths::findExecutable("ntfs-3g", {"/usr/bin", "/bin"});
  if (mkntfs.isEmpty() || ntfs3g.isEmpty()) GTEST_SKIP() << "ntfs-3g is not installed";
  const QString image = home.path() + "/ntfs.img";
  {
    QFile f(image);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(32 << 20));
  }
  if (QProcess::execute(mkntfs, {"-F", "-f", "-q", image}) != 0)
    GTEST_SKIP() << "mkntfs cannot make a file system here";
  if (QProcess::execute(ntfs3g, {image, books}) != 0)
    GTEST_SKIP() << "this machine does not let ntfs-3g mount (no FUSE)";
  mounted = books;
  everyCommandKeepsEveryBook();
}

// kill -9 at several moments of runs in both directions on a multi-MB book, over every
// commit path (nameless temporaries; named ones with hard links; named ones with the
// commit slowed so that kills land between its steps): each book is there, plain or
// protected, and the next run finishes and leaves no temporary file behind.
TEST_F(CommitPathTest, AKillAtAnyMomentOfTheCommitLosesNoBook) {
  const QByteArray ann = randomBytes(8 << 20, 17);
  struct Path {
    const char* name;
    bool shim;
    const char* slow;
  } paths[] = {
      {"nameless", false, nullptr}, {"named", true, nullptr}, {"named, slow", true, "300"}};
  for (const auto& path : paths) {
    if (path.shim && !kShimLoads) continue;
    env.remove("LD_PRELOAD");
    env.remove("TARNWARD_SHIM_SLOW_COMMIT");
    if (path.shim) useShim(false);
    if (path.slow) env.insert("TARNWARD_SHIM_SLOW_COMMIT", path.slow);
    for (const int killAfterMs : {40, 250, 700, 1400}) {
      for (const char* command : {"encrypt", "decrypt"}) {
        SCOPED_TRACE(std::string(path.name) + ", " + command + " killed after " +
                     std::to_string(killAfterMs) + " ms");
        QDir(books).removeRecursively();
        QDir().mkpath(books);
        ASSERT_TRUE(putFile(books + "/ann.wab", ann));
        ASSERT_TRUE(putFile(books + "/bob.wab", "contacts of bob"));
        if (std::string(command) == "decrypt") {
          ASSERT_EQ(cli({"encrypt"}).status, 0);
        }
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(TARNWARD_CLI, {command, "--root", root.path(), "--user", "ann"});
        ASSERT_TRUE(p.waitForStarted());
        QThread::msleep(killAfterMs);
        p.kill();
        p.waitForFinished();
        for (const auto& [base, content] :
             {std::pair{QString("ann"), ann},
              std::pair{QString("bob"), QByteArray("contacts of bob")}}) {
          const bool plain = fileBytes(books + "/" + base + ".wab") == content;
          EXPECT_TRUE(plain || plainOf(books + "/" + base + ".qev") == content)
              << base.toStdString();
        }
        const auto again = cli({command});
        EXPECT_EQ(again.status, 0) << again.err.toStdString();
        for (const QString& n : names(books)) EXPECT_FALSE(n.startsWith('.')) << n.toStdString();
        EXPECT_TRUE(recoverable(ann));
      }
    }
  }
}

// A set-aside copy goes back to its book folder in the folder's own state: protected
// while the books are (the window's watch timer removes only plain books), plain while
// they are plain; what is under the name is set aside first, and the copy stays.
TEST_F(CommitPathTest, RestoreAsideBringsACopyBackInTheFoldersState) {
  const QString place = home.path() + "/data/tarnward/Set aside";
  for (const bool protectedFolder : {true, false}) {
    SCOPED_TRACE(protectedFolder ? "protected folder" : "plain folder");
    QDir(books).removeRecursively();
    QDir(place).removeRecursively();
    QDir().mkpath(books);
    ASSERT_TRUE(putFile(books + "/ann.wab", "the current book of ann"));
    ASSERT_TRUE(putFile(books + "/bob.wab", "contacts of bob"));
    ASSERT_EQ(cli({"encrypt"}).status, 0);
    ASSERT_TRUE(putFile(books + "/ann.wab", "an older book of ann"));
    ASSERT_EQ(cli({"decrypt"}).status, 0);  // the older one is set aside
    const QStringList copies = names(place);
    ASSERT_EQ(copies.size(), 1);
    if (protectedFolder) {
      ASSERT_EQ(cli({"encrypt"}).status, 0);
    }
    const QString copy = place + "/" + copies[0];
    const auto r =
        tw::cli::test::runCli({"restore-aside", copy, "--root", root.path(), "--user", "ann"}, env);
    EXPECT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
    if (protectedFolder) {
      EXPECT_EQ(names(books), (QStringList{"ann.qev", "bob.qev"}));
      EXPECT_EQ(plainOf(books + "/ann.qev"), "an older book of ann");
    } else {
      EXPECT_EQ(names(books), (QStringList{"ann.wab", "bob.wab"}));
      EXPECT_EQ(fileBytes(books + "/ann.wab"), "an older book of ann");
    }
    EXPECT_TRUE(QFile::exists(copy));
    EXPECT_TRUE(recoverable("the current book of ann"));
    // Again: the bytes are there already, nothing more is set aside.
    const int before = names(place).size();
    EXPECT_EQ(
        tw::cli::test::runCli({"restore-aside", copy, "--root", root.path(), "--user", "ann"}, env)
            .status,
        0);
    EXPECT_EQ(names(place).size(), before);
  }
  // A copy that is not there is named.
  const auto missing = tw::cli::test::runCli(
      {"restore-aside", place + "/nothing.qev", "--root", root.path(), "--user", "ann"}, env);
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(missing.err.contains("nothing.qev")) << missing.err.toStdString();
}

// Another process of the user renames its own file onto every temporary file it sees
// while runs write (the commit slowed down, so that it has the time): what is committed
// is the file written, or the run fails and keeps the book.
TEST_F(CommitPathTest, ATemporarySwappedByAnotherProcessIsNeverCommitted) {
  if (!kShimLoads) GTEST_SKIP() << kNoShimHere;
  useShim(false);
  env.insert("TARNWARD_SHIM_SLOW_COMMIT", "200");
  const QByteArray ann = randomBytes(16 << 20, 11);
  ASSERT_TRUE(putFile(books + "/ann.wab", ann));
  std::atomic<bool> stop{false};
  std::atomic<int> swapped{0};
  std::thread racer([&] {
    int n = 0;
    while (!stop) {
      for (const QString& name : QDir(books).entryList(QDir::Files | QDir::Hidden))
        if (name.contains(".tarnward-partial-")) {
          const QString decoy = home.path() + "/decoy" + QString::number(n++);
          putFile(decoy, "not the book");
          if (::rename(decoy.toLocal8Bit().constData(),
                       (books + "/" + name).toLocal8Bit().constData()) == 0)
            ++swapped;
        }
      QThread::usleep(200);
    }
  });
  for (const char* command : {"encrypt", "decrypt"}) {
    const auto r = cli({command});
    EXPECT_TRUE(r.ended);
    EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status;
  }
  stop = true;
  racer.join();
  EXPECT_GT(swapped.load(), 0);
  // Whatever was swapped: the book is there, plain or protected, and no book's name holds
  // the other process's file.
  for (const QString& n : names(books))
    if (!n.startsWith('.')) {
      EXPECT_NE(fileBytes(books + "/" + n), "not the book");
    }
  EXPECT_TRUE(recoverable(ann));
}

// Another user in a group-writable book folder (0770) swaps and writes into every
// temporary file and holds a shared flock on the folder: the runs are not held up, and
// every book is kept.
TEST_F(CommitPathTest, AnotherUserCannotSwapTemporariesNorHoldTheLock) {
  if (!kShimLoads) GTEST_SKIP() << kNoShimHere;
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
  const QString setpriv = QStandardPaths::findExecutable("setpriv");
  if (setpriv.isEmpty()) GTEST_SKIP() << "setpriv is not installed";
  if (QProcess::execute(setpriv, {"--reuid=65534", "--regid=65534", "--clear-groups", "true"}) != 0)
    GTEST_SKIP() << "this machine does not let a process change its user";
  // The stranger may reach the book folder and change its names, as its group.
  for (QString up = books; up.startsWith(root.path()); up = QFileInfo(up).path())
    ::chmod(up.toLocal8Bit().constData(), 0711);
  ASSERT_EQ(::chown(books.toLocal8Bit().constData(), 0, 65534), 0);
  ASSERT_EQ(::chmod(books.toLocal8Bit().constData(), 0770), 0);
  const QByteArray ann = randomBytes(16 << 20, 13);
  ASSERT_TRUE(putFile(books + "/ann.wab", ann));
  ASSERT_TRUE(putFile(books + "/bob.wab", "contacts of bob"));
  const QString script =
      "cd \"$1\" || exit 1; flock -s . sleep 600 & "
      "while :; do for f in .*.tarnward-partial-*; do [ -e \"$f\" ] || continue; "
      "echo 'not the book' > /tmp/.tw-decoy-$$ 2>/dev/null; mv -f /tmp/.tw-decoy-$$ \"$f\" "
      "2>/dev/null; dd if=/dev/zero of=\"$f\" bs=64 count=1 seek=100 conv=notrunc 2>/dev/null; "
      "done; done";
  QProcess stranger;
  stranger.setChildProcessModifier([] { ::setpgid(0, 0); });  // ended as one group below
  stranger.start(setpriv, {"--reuid=65534", "--regid=65534", "--clear-groups", "bash", "-c", script,
                           "stranger", books});
  ASSERT_TRUE(stranger.waitForStarted());
  QThread::msleep(300);
  env.insert("LD_PRELOAD", REFUSE_FLAGS_SHIM);  // named temporaries, for the stranger to see
  env.insert("TARNWARD_SHIM_SLOW_COMMIT", "100");
  for (const char* command : {"encrypt", "decrypt", "encrypt"}) {
    const auto r = cli({command}, 30000);
    EXPECT_TRUE(r.ended);
    EXPECT_NE(r.status, 75) << "the stranger's lock held the run up: " << r.err.toStdString();
  }
  ::kill(-pid_t(stranger.processId()), SIGKILL);
  stranger.waitForFinished();
  env.remove("LD_PRELOAD");
  EXPECT_TRUE(recoverable(ann));
  EXPECT_TRUE(recoverable("contacts of bob"));
}

}  // namespace
