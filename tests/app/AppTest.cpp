// The programs as a user starts them: tarnward's options, the single instance, the demo
// sandbox, and tarnward-cli encrypt / decrypt over it.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

namespace {

struct Ran {
  int code = -1;
  QString out, err;
};

// Starts `program` from the build's bin folder and waits up to 60 seconds. A run that does not
// finish in time is killed and reaped, and then returns code -1 with empty output. Both streams
// are read only once the program has ended.
Ran runProgram(const QString& program, const QStringList& args,
               QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(TARNWARD_BIN_DIR "/") + program, args);
  Ran r;
  if (!p.waitForFinished(60000)) {
    p.kill();
    p.waitForFinished();
    return r;
  }
  // A crash or kill gives -2, so it cannot be mistaken for a real exit code.
  r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
  r.out = QString::fromUtf8(p.readAllStandardOutput());
  r.err = QString::fromUtf8(p.readAllStandardError());
  return r;
}

// The GUI program can start without a real display under this environment, because the offscreen
// Qt platform needs none.
QProcessEnvironment offscreen() {
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  return env;
}

// Each case holds the arguments, the exit code expected (0 for help and version, 2 for a refused
// option) and a piece of text. The text may appear on either stream.
TEST(TarnwardProgram, OptionsAreCheckedBeforeAnythingStarts) {
  struct Case {
    QStringList args;
    int code;
    const char* says;
  } cases[] = {
      {{"--help"}, 0, "Usage: tarnward"},
      {{"--version"}, 0, "tarnward "},
      {{"--bogus"}, 2, "unknown argument '--bogus'"},
      {{"--user", "../bob"}, 2, "--user"},
      {{"--root"}, 2, "--root needs a value"},
      {{"--demo", "--root", "/tmp"}, 2, "leave out --root"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const Ran r = runProgram("tarnward", c.args, offscreen());
    EXPECT_EQ(r.code, c.code);
    EXPECT_TRUE((r.out + r.err).contains(c.says)) << (r.out + r.err).toStdString();
  }
}

TEST(TarnwardProgram, WithoutADisplayItPointsToTheCommandLine) {
  auto env = QProcessEnvironment::systemEnvironment();
  // Removing all three variables leaves Qt with no display to open. The program must then exit 1
  // and point the user to tarnward-cli on standard error.
  for (const char* var : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(var);
  const Ran r = runProgram("tarnward", {"--demo"}, env);
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.err.contains("tarnward-cli")) << r.err.toStdString();
}

TEST(TarnwardProgram, SecondInstanceEndsAtOnceAndLeavesTheFirstRunning) {
  QTemporaryDir root;
  // Making the user's address-book folder under the temporary root lets `--root` and `--user ann`
  // name a user that exists.
  QDir(root.path()).mkpath("Documents and Settings/ann/Application Data/Microsoft/Address Book");
  QTemporaryDir runtime;
  // The runtime folder is limited to its owner, as XDG_RUNTIME_DIR is expected to be. The
  // single-instance lock file is made there.
  QFile::setPermissions(runtime.path(),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  auto env = offscreen();
  env.insert("XDG_RUNTIME_DIR", runtime.path());
  const QStringList args{"--root", root.path(), "--user", "ann"};

  QProcess first;
  first.setProcessEnvironment(env);
  first.start(QStringLiteral(TARNWARD_BIN_DIR "/tarnward"), args);
  ASSERT_TRUE(first.waitForStarted());
  const QString lock = QDir(runtime.path()).filePath("tarnward.lock");
  // Polls up to 200 times 50 ms, about 10 seconds, for the lock file that shows the first instance
  // has taken its place.
  for (int i = 0; i < 200 && !QFile::exists(lock); ++i) QThread::msleep(50);
  ASSERT_TRUE(QFile::exists(lock));

  const Ran second = runProgram("tarnward", args, env);
  EXPECT_EQ(second.code, 0);
  EXPECT_TRUE(second.out.isEmpty());
  EXPECT_TRUE(second.err.isEmpty()) << second.err.toStdString();
  EXPECT_EQ(first.state(), QProcess::Running);
  first.kill();
  first.waitForFinished();

  // The first one was killed: its lock does not keep the next start away.
  QProcess third;
  third.setProcessEnvironment(env);
  third.start(QStringLiteral(TARNWARD_BIN_DIR "/tarnward"), args);
  ASSERT_TRUE(third.waitForStarted());
  // A false result means the third start was still running after 1.5 seconds. It therefore did not
  // end silently as a second instance does, even though the killed first one never removed its
  // lock file.
  EXPECT_FALSE(third.waitForFinished(1500));  // still running: it took the lock
  third.kill();
  third.waitForFinished();
}

// A settings file that cannot be used ends the program before its window starts; the
// message box it shows stays up (offscreen nobody closes it), so the test reads the same
// message on standard error and then ends the program itself.
TEST(TarnwardProgram, UnusableSettingsFileStopsItBeforeTheWindow) {
  QTemporaryDir root, config, runtime;
  const QString books =
      root.path() + "/Documents and Settings/ann/Application Data/Microsoft/Address Book";
  // A folder placed at the settings file's path makes that settings file unusable.
  ASSERT_TRUE(QDir().mkpath(books) && QDir().mkpath(config.path() + "/tarnward/tarnward.conf"));
  QFile book(books + "/ann.wab");
  ASSERT_TRUE(book.open(QIODevice::WriteOnly));
  // A book is placed in the folder so that the last check can show it was never touched or
  // encrypted.
  book.write("contacts");
  book.close();
  QFile::setPermissions(runtime.path(),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  auto env = offscreen();
  env.insert("XDG_RUNTIME_DIR", runtime.path());
  env.insert("XDG_CONFIG_HOME", config.path());

  QProcess p;
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(TARNWARD_BIN_DIR "/tarnward"), {"--root", root.path(), "--user", "ann"});
  ASSERT_TRUE(p.waitForStarted());
  QByteArray err;
  // Reads standard error in 100 ms slices, at most 200 times (about 20 seconds). It stops early
  // once the message appears or the program ends.
  for (int i = 0; i < 200 && !err.contains("cannot be used") && p.state() == QProcess::Running;
       ++i) {
    p.waitForReadyRead(100);
    err += p.readAllStandardError();
  }
  p.kill();
  p.waitForFinished();
  EXPECT_TRUE(err.contains("tarnward: The settings file " + config.path().toUtf8() +
                           "/tarnward/tarnward.conf cannot be used: it is a folder, not a file"))
      << err.toStdString();
  // Only ann.wab is left in the folder, which shows the program stopped before acting on any book.
  EXPECT_EQ(QDir(books).entryList(QDir::Files), QStringList{"ann.wab"});
}

// Each test gets a fresh demo sandbox from `tarnward --demo-sandbox`, which prints the sandbox
// root on standard output.
class CliRun : public ::testing::Test {
 protected:
  void SetUp() override {
    const Ran r = runProgram("tarnward", {"--demo-sandbox", "--user", "ann"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    root_ = r.out.trimmed();
    books_ = QDir(root_ + "/Documents and Settings/ann/Application Data/Microsoft/Address Book");
    ASSERT_TRUE(books_.exists());
  }
  // The sandbox's own folder, which holds drive_c.
  void TearDown() override {
    // The root is the sandbox's drive_c, so its parent is removed. This happens only when that
    // parent's name starts with tarnward-demo-, so a root from anywhere else is left alone.
    const QString sandbox = QFileInfo(root_).path();
    if (QFileInfo(sandbox).fileName().startsWith("tarnward-demo-"))
      QDir(sandbox).removeRecursively();
  }
  // Sorts by name with case ignored, which gives orders like ann, Family, Work Contacts.
  QStringList names() { return books_.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase); }
  Ran cli(const QString& command) {
    return runProgram("tarnward-cli", {command, "--root", root_, "--user", "ann"});
  }

  QString root_;
  QDir books_;
};

TEST_F(CliRun, EncryptThenDecryptGivesTheSameBooksBack) {
  const QStringList plain = names();
  ASSERT_EQ(plain, (QStringList{"ann.wab", "Family.wab", "Work Contacts.wab"}));
  std::map<QString, QByteArray> before;
  for (const auto& n : plain) {
    QFile f(books_.filePath(n));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    before[n] = f.readAll();
  }
  // After encrypt the folder must hold only the three .qev files, so this leftover old.wa~ is
  // expected to be gone from it.
  QFile(books_.filePath("old.wa~")).open(QIODevice::WriteOnly);

  Ran r = cli("encrypt");
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.contains("Work Contacts.wab -> Work Contacts.qev"));
  EXPECT_TRUE(r.out.contains("State: SAFE"));
  EXPECT_EQ(names(), (QStringList{"ann.qev", "Family.qev", "Work Contacts.qev"}));

  r = cli("decrypt");
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.contains("State: UNSAFE"));
  ASSERT_EQ(names(), plain);
  for (const auto& n : plain) {
    QFile f(books_.filePath(n));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before[n]) << n.toStdString();
  }
}

TEST_F(CliRun, RefusedBookIsNamedAndTheExitSaysSo) {
  // An empty book is refused with error 6. The run exits 1 while the other books are still
  // encrypted.
  QFile(books_.filePath("Empty.wab")).open(QIODevice::WriteOnly);
  const Ran r = cli("encrypt");
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.err.contains("Empty.wab left as it was: Cannot process empty file (Error 6)"))
      << r.err.toStdString();
  EXPECT_EQ(names(), (QStringList{"ann.qev", "Empty.wab", "Family.qev", "Work Contacts.qev"}));
}

TEST_F(CliRun, MissingFolderAndWrongArguments) {
  // A user with no address-book folder gives exit 3, and an extra argument gives exit 2.
  EXPECT_EQ(runProgram("tarnward-cli", {"encrypt", "--root", root_, "--user", "nobody"}).code, 3);
  EXPECT_EQ(runProgram("tarnward-cli", {"decrypt", "extra"}).code, 2);
}

}  // namespace
