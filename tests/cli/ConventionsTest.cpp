// tarnward-cli as scripts use it: - for standard input and output, the exit statuses, a
// machine-readable status, interruptions and write errors, on real processes and pipes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <filesystem>
#include <functional>
#include <random>

#include "BuiltInProtect.h"
#include "RunCli.h"
#include "engine/CryptoEngine.h"

namespace tw::cli::test {
namespace {

struct PipeRun {
  bool ended = false;
  bool crashed = false;
  int status = -1;
  QByteArray out;
  QString err;
};

class CliConventions : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid() && home.isValid());
    env = QProcessEnvironment::systemEnvironment();
    env.remove("WINEPREFIX");
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.path() + "/config");
    env.insert("XDG_DATA_HOME", home.path() + "/data");
    plain = QByteArray("BOOK") + randomBytes(300000) + QByteArray(200000, 'a');
  }

  static QByteArray randomBytes(qsizetype n) {
    QByteArray b(n, '\0');
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(b.data()), n / 4);
    return b;
  }
  QString at(const QString& name) const { return dir.filePath(name); }
  static void put(const QString& path, const QByteArray& data) {
    ASSERT_TRUE(putFile(path, data)) << path.toStdString();
  }

  // tarnward-cli with `input` written into its standard input through a pipe (closed at
  // the end); `extraEnv` on top of the test's environment.
  PipeRun cli(const QStringList& args, const QByteArray& input = {},
              const QProcessEnvironment& extraEnv = {},
              const std::function<void(QProcess&)>& beforeStart = {}) {
    QProcess p;
    QProcessEnvironment e = env;
    for (const QString& k : extraEnv.keys()) e.insert(k, extraEnv.value(k));
    p.setProcessEnvironment(e);
    if (beforeStart) beforeStart(p);
    p.start(QStringLiteral(TARNWARD_CLI), args);
    EXPECT_TRUE(p.waitForStarted());
    if (!input.isEmpty()) p.write(input);
    p.closeWriteChannel();
    PipeRun r;
    r.ended = p.waitForFinished(120000);
    if (!r.ended) {
      p.kill();
      p.waitForFinished();
    }
    r.crashed = p.exitStatus() == QProcess::CrashExit;
    r.status = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
  }

  // The plain bytes a protected stream decodes to, through the program itself.
  QByteArray unprotected(const QByteArray& protectedBytes) {
    const PipeRun r = cli({"crypt", "-", "-"}, protectedBytes);
    return r.status == 0 ? r.out : "<" + r.err.toUtf8() + ">";
  }
  QByteArray protectedOf(const QByteArray& plainBytes) {
    const PipeRun r = cli({"crypt", "-", "-"}, plainBytes);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    return r.out;
  }
  QStringList names() const {
    return QDir(dir.path())
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
  }
  // What the program left in the user's data folder besides its own folders: nothing.
  QStringList spoolLeftovers() const {
    return QDir(home.path() + "/data/tarnward")
        .entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  }

  QTemporaryDir dir, home;
  QProcessEnvironment env;
  QByteArray plain;
};

// Every pipe form, and a damaged or foreign stream through each: a failure is status 1 and
// leaves nothing usable on standard output or on disk.
TEST_F(CliConventions, PipesCarryBooksBothWaysAndRefuseDamagedStreamsBeforeWriting) {
  const QByteArray good = protectedOf(plain);
  ASSERT_TRUE(good.startsWith(engine::kSignature));
  ASSERT_EQ(unprotected(good), plain);
  QByteArray damaged = good;
  damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x5a);
  const QByteArray cutShort = good.left(good.size() - 1000);
  put(at("good.qev"), good);
  put(at("damaged.qev"), damaged);
  put(at("book.wab"), plain);

  enum class Out { Nothing, Plain, ProtectingPlain };
  struct Case {
    const char* name;
    QStringList args;
    QByteArray input;
    int status;
    Out out;
    QString file;  // the file it must write, holding `plain` (protected when .qev)
  } cases[] = {
      {"protect from a pipe", {"crypt", "-", at("p1.qev")}, plain, 0, Out::Nothing, "p1.qev"},
      {"protect from a pipe with -o",
       {"crypt", "-", "-o", at("p2")},
       plain,
       0,
       Out::Nothing,
       "p2.qev"},
      {"protect a file to a pipe", {"crypt", at("book.wab"), "-"}, {}, 0, Out::ProtectingPlain, {}},
      {"protect pipe to pipe", {"crypt", "-", "-"}, plain, 0, Out::ProtectingPlain, {}},
      {"unprotect a file to a pipe", {"crypt", at("good.qev"), "-"}, {}, 0, Out::Plain, {}},
      {"unprotect pipe to pipe", {"crypt", "-", "-"}, good, 0, Out::Plain, {}},
      {"unprotect with SOURCE - alone", {"crypt", "-"}, good, 0, Out::Plain, {}},
      {"unprotect from a pipe to a file",
       {"crypt", "-", at("u1")},
       good,
       0,
       Out::Nothing,
       "u1.wab"},
      {"damaged, pipe to pipe", {"crypt", "-", "-"}, damaged, 1, Out::Nothing, {}},
      {"damaged file to a pipe", {"crypt", at("damaged.qev"), "-"}, {}, 1, Out::Nothing, {}},
      {"damaged, pipe to a file", {"crypt", "-", at("u2.wab")}, damaged, 1, Out::Nothing, {}},
      {"cut short, pipe to pipe", {"crypt", "-", "-"}, cutShort, 1, Out::Nothing, {}},
      {"only the signature", {"crypt", "-", "-"}, good.left(40), 1, Out::Nothing, {}},
      {"nothing on standard input", {"crypt", "-", "-"}, {}, 1, Out::Nothing, {}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const QStringList before = names();
    const PipeRun r = cli(k.args, k.input);
    ASSERT_TRUE(r.ended);
    EXPECT_FALSE(r.crashed);
    EXPECT_EQ(r.status, k.status) << r.err.toStdString();
    switch (k.out) {
      case Out::Nothing:
        EXPECT_TRUE(r.out.isEmpty()) << r.out.size() << " bytes on standard output";
        break;
      case Out::Plain:
        EXPECT_TRUE(r.out == plain) << r.out.size() << " bytes on standard output";
        EXPECT_TRUE(r.err.contains("sound only if this command ends with status 0"))
            << r.err.toStdString();
        break;
      case Out::ProtectingPlain:
        EXPECT_TRUE(r.out.startsWith(engine::kSignature));
        EXPECT_TRUE(unprotected(r.out) == plain);
        break;
    }
    if (k.status != 0) {
      // Named, with the engine's verdict, and nothing new on disk.
      EXPECT_TRUE(r.err.startsWith("tarnward-cli crypt: ")) << r.err.toStdString();
      EXPECT_EQ(names(), before);
    }
    if (!k.file.isEmpty()) {
      const QByteArray written = fileBytes(at(k.file));
      EXPECT_TRUE((k.file.endsWith(".qev") ? unprotected(written) : written) == plain)
          << k.file.toStdString();
      QFile::remove(at(k.file));
    }
  }
  // A pipe never takes a source away, nor leaves a file named "-".
  EXPECT_EQ(fileBytes(at("book.wab")), plain);
  EXPECT_EQ(fileBytes(at("good.qev")), good);
  EXPECT_FALSE(QFile::exists(at("-.wab")) || QFile::exists(at("-.qev")) || QFile::exists("-.wab"));
  EXPECT_TRUE(spoolLeftovers().isEmpty()) << spoolLeftovers().join(' ').toStdString();
}

// From a pipe the protected file keeps TARGET's extension (a book otherwise), so that
// unprotecting it later gives the name a user expects.
TEST_F(CliConventions, AProtectedFileFromAPipeStoresAnExtensionThatFitsItsName) {
  struct Case {
    QStringList target;
    QString written, unprotectsTo;
  } cases[] = {
      {{at("a.wab")}, "a.qev", "a.wab"},
      {{at("b.qev")}, "b.qev", "b.wab"},
      {{"-o", at("c.txt")}, "c.qev", "c.txt"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.written.toStdString());
    PipeRun r = cli(QStringList{"crypt", "-"} + k.target, plain);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    r = cli({"crypt", at(k.written)});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(fileBytes(at(k.unprotectsTo)), plain);
  }
}

// Past the memory cap standard input is held in a file with no name (or, where the file
// system cannot make one, a name gone at once): the round trip is whole and nothing stays.
TEST_F(CliConventions, StandardInputPastTheMemoryCapLeavesNothingBehind) {
  const QByteArray big = randomBytes(70 << 20);
  QProcessEnvironment noAnonymousFiles;
  noAnonymousFiles.insert("LD_PRELOAD", REFUSE_FLAGS_SHIM);
#ifdef TARNWARD_SANITIZED
  const bool withShim[] = {false};
#else
  const bool withShim[] = {false, true};
#endif
  for (const bool shim : withShim) {
    SCOPED_TRACE(shim ? "without O_TMPFILE" : "with O_TMPFILE");
    const QProcessEnvironment extra = shim ? noAnonymousFiles : QProcessEnvironment();
    PipeRun r = cli({"crypt", "-", at("big.qev")}, big, extra);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    r = cli({"crypt", "-", "-"}, fileBytes(at("big.qev")), extra);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out == big);
    EXPECT_TRUE(spoolLeftovers().isEmpty()) << spoolLeftovers().join(' ').toStdString();
    QFile::remove(at("big.qev"));
  }
}

QByteArray digestOf(const QString& path) {
  QFile f(path);
  QCryptographicHash h(QCryptographicHash::Sha256);
  return f.open(QIODevice::ReadOnly) && h.addData(&f) ? h.result() : QByteArray();
}

// Whether process `pid` holds a file open in `folder` (an O_TMPFILE file shows there as
// "folder/#inode (deleted)").
bool writesInto(qint64 pid, const QString& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const std::string prefix = QFile::encodeName(folder).toStdString() + "/";
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    const std::string target = fs::read_symlink(fd.path(), ec).string();
    if (!ec && target.rfind(prefix, 0) == 0 && target.find(".wab") == std::string::npos)
      return true;
  }
  return false;
}

// Ctrl-C or a termination request in the middle of a large crypt: the partial file goes,
// the book stays as it was, the status says interrupted. Also where the file being written
// has a name (a file system without O_TMPFILE).
TEST_F(CliConventions, AnInterruptedCryptRemovesItsPartialFileAndEndsWith130) {
  ASSERT_TRUE(QDir().mkpath(at("books")));
  const QString book = at("books/big.wab");
  {
    QFile f(book);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (int i = 0; i < 50; ++i) f.write(randomBytes(4 << 20));
  }
  const QByteArray digest = digestOf(book);
  struct Case {
    int signal;
    bool namedTemporary;
  } cases[] = {{SIGINT, false}, {SIGTERM, false}, {SIGINT, true}, {SIGTERM, true}};
  for (const auto& k : cases) {
#ifdef TARNWARD_SANITIZED
    if (k.namedTemporary) continue;  // the preloaded shim cannot load before the sanitizer
#endif
    SCOPED_TRACE(std::string(k.signal == SIGINT ? "SIGINT" : "SIGTERM") +
                 (k.namedTemporary ? ", named temporary" : ""));
    QProcess p;
    QProcessEnvironment e = env;
    if (k.namedTemporary) e.insert("LD_PRELOAD", REFUSE_FLAGS_SHIM);
    p.setProcessEnvironment(e);
    p.start(QStringLiteral(TARNWARD_CLI), {"crypt", book});
    ASSERT_TRUE(p.waitForStarted());
    QElapsedTimer waited;
    waited.start();
    while (!writesInto(p.processId(), at("books")) && waited.elapsed() < 60000)
      if (p.waitForFinished(10)) break;
    ASSERT_EQ(p.state(), QProcess::Running) << "the crypt ended before it could be interrupted";
    ASSERT_EQ(::kill(pid_t(p.processId()), k.signal), 0);
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 130) << p.readAllStandardError().toStdString();
    EXPECT_EQ(QDir(at("books")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"big.wab"});
    EXPECT_EQ(digestOf(book), digest);
  }
}

// One row per exit status, each provoked as a user would meet it.
TEST_F(CliConventions, EveryExitStatusMeansWhatTheTableSays) {
  const QString root = at("root");
  const QString folder =
      root + "/Documents and Settings/ann/Application Data/Microsoft/Address Book";
  ASSERT_TRUE(QDir().mkpath(folder));
  put(folder + "/ann.wab", plain);
  put(at("book.wab"), plain);
  put(at("empty.wab"), {});
  put(at("fake.qev"), "not protected at all");
  const QByteArray good = protectedOf(plain);
  put(at("good.qev"), good);
  QByteArray damaged = good;
  damaged[damaged.size() - 1] = static_cast<char>(damaged[damaged.size() - 1] ^ 0x01);
  put(at("damaged.qev"), damaged);
  // A compressed body that states more bytes than its data holds: the checksum error.
  engine::Bytes shortBody = {'H', 'E', '3', '\r', 0, 0xFF, 0xFF, 0, 0, 2, 0, 'a', 1, 'b', 1, 0x02};
  shortBody.resize(shortBody.size() + 64, 0x55);
  put(at("short.qev"), protectBody(shortBody));
  const QString badSettings = home.path() + "/bad-config";
  ASSERT_TRUE(QDir().mkpath(badSettings + "/tarnward"));
  put(badSettings + "/tarnward/tarnward.conf", "[General]\nkey1=abc\nkey2=abcdefgh\n");
  for (const QString& f : {badSettings, badSettings + "/tarnward"})
    QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QFile::setPermissions(badSettings + "/tarnward/tarnward.conf",
                        QFile::ReadOwner | QFile::WriteOwner);

  // The lock of the books' folder, held by "another TARNWARD program" (this test).
  int heldLock = -1;
  const auto holdTheFolder = [&] {
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(dir.path()).constData(), &st), 0);
    const QString locks = home.path() + "/data/tarnward/Locks";
    ASSERT_TRUE(QDir().mkpath(locks));
    QFile::setPermissions(home.path() + "/data/tarnward",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::setPermissions(locks, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString file =
        QString("%1/folder-%2-%3.lock").arg(locks).arg(quint64(st.st_dev)).arg(quint64(st.st_ino));
    heldLock = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(heldLock, 0);
    ASSERT_EQ(::flock(heldLock, LOCK_EX | LOCK_NB), 0);
  };

  struct Case {
    int status;
    QStringList args;
    QString says;
    std::function<void()> setUp;
    QString configHome;
  } cases[] = {
      {0, {"status", "--json", "--root", root, "--user", "ann"}, "", {}, {}},
      {1, {"crypt", "-", "-"}, "Failed decoding the file (Error 23)", {}, {}},
      {2, {"crypt"}, "crypt", {}, {}},
      {3, {"status", "--json", "--root", at("nowhere"), "--user", "ann"}, "", {}, {}},
      {4, {"crypt", at("missing.wab")}, "Source file not found (Error 4)", {}, {}},
      {5, {"check", at("short.qev")}, "Compression checksum error (Error 5)", {}, {}},
      {6, {"crypt", at("empty.wab")}, "Cannot process empty file (Error 6)", {}, {}},
      {12, {"crypt", at("book.wab"), at("no-such-folder/book")}, "(Error 12)", {}, {}},
      {20, {"crypt", at("fake.qev")}, "(Error 20)", {}, {}},
      {22, {"crypt", at("good.qev"), at("no-such-folder/book")}, "(Error 22)", {}, {}},
      {23, {"crypt", at("damaged.qev")}, "Failed decoding the file (Error 23)", {}, {}},
      {75, {"crypt", at("book.wab")}, "busy", holdTheFolder, {}},
      {78, {"crypt", at("book.wab")}, "key1", {}, badSettings},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.status);
    if (k.setUp) k.setUp();
    QProcessEnvironment extra;
    if (!k.configHome.isEmpty()) extra.insert("XDG_CONFIG_HOME", k.configHome);
    const PipeRun r = cli(k.args, k.status == 1 ? damaged : QByteArray(), extra);
    ASSERT_TRUE(r.ended);
    EXPECT_FALSE(r.crashed);
    EXPECT_EQ(r.status, k.status) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(k.says)) << r.err.toStdString();
    if (k.args.contains("--json")) {
      // Whatever the status, standard output is one JSON document.
      QJsonParseError error;
      const QJsonObject o = QJsonDocument::fromJson(r.out, &error).object();
      EXPECT_EQ(error.error, QJsonParseError::NoError) << r.out.toStdString();
      EXPECT_EQ(o["state"].toString(), k.status == 0 ? "UNSAFE" : "NO_FOLDER");
    }
  }
  if (heldLock >= 0) ::close(heldLock);
  // No row lost a book: the plain one is still there and the protected ones are unchanged.
  EXPECT_EQ(fileBytes(at("book.wab")), plain);
  EXPECT_EQ(fileBytes(at("good.qev")), good);
  EXPECT_EQ(fileBytes(folder + "/ann.wab"), plain);
}

// A full disk or a closed reader behind standard output is a failure, for the report and
// for the bytes themselves.
TEST_F(CliConventions, AFullStandardOutputFailsTheRun) {
  if (!QFile::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  put(at("book.wab"), plain);
  put(at("good.qev"), protectedOf(plain));
  const auto toFull = [](QProcess& p) { p.setStandardOutputFile("/dev/full"); };
  struct Case {
    QStringList args;
  } cases[] = {
      {{"crypt", at("good.qev"), "-"}},
      {{"crypt", at("book.wab"), "-"}},
      {{"check", at("good.qev")}},
      {{"--version"}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.args.join(' ').toStdString());
    const PipeRun r = cli(k.args, {}, {}, toFull);
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.status, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("standard output")) << r.err.toStdString();
  }
  EXPECT_EQ(fileBytes(at("book.wab")), plain);
}

}  // namespace
}  // namespace tw::cli::test
