// The user's own pass phrases as a user meets them: tarnward-cli phrases and rekey as
// processes on real folders. Each case ends with every book recoverable with the phrases in
// force and no plain copy of a book outside its folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <map>
#include <random>

#include "RunCli.h"

namespace tw::cli::test {
namespace {

// The exact line the tool prints while the built-in phrases are in force. Tests look for it in
// status output and count it in the encrypt warning to check that it is said just once.
constexpr const char* kBuiltInLine =
    "Pass phrases: built-in (the same in every installation: anyone with TARNWARD can open "
    "these files)";

// A book: random bytes and address-book-like text, so the body is compressed.
QByteArray book(int size, unsigned seed) {
  // A fixed seed makes each book reproducible, so a test can rebuild the expected bytes from the
  // same size and seed instead of keeping a copy, as the checks after decrypt do with book(5000,
  // 1).
  std::mt19937 random(seed);
  QByteArray b;
  b.reserve(size);
  // Each round appends either a repeated text card or 64 random bytes, so the loop can overshoot
  // the size by up to one chunk; the truncate below cuts the result to exactly size bytes, and a
  // size of 0 gives an empty array.
  while (b.size() < size) {
    if (random() % 2)
      b.append("BEGIN:VCARD\r\nFN:Ann Example\r\nEMAIL:ann@example.net\r\nEND:VCARD\r\n");
    else
      for (int i = 0; i < 64; ++i) b.append(static_cast<char>(random()));
  }
  b.truncate(size);
  return b;
}

// A user's machine: drive C: with the address-book folder, config and data folders.
struct Machine {
  // Owns the whole fake machine; the temporary tree is removed when the Machine goes out of scope,
  // so every path below lives for one test or one loop round only.
  QTemporaryDir dir;
  QString root, books, config, data, aside;
  QProcessEnvironment env;
  Machine() {
    // root is the fake drive passed as --root, and books is the folder below it where the tool
    // looks for the books of the user named by --user.
    root = dir.path() + "/c";
    books = root + "/Documents and Settings/ann/Application Data/Microsoft/Address Book";
    config = dir.path() + "/config";
    data = dir.path() + "/data";
    // The set-aside folder sits under XDG_DATA_HOME, which the environment below points at data,
    // so copies written here are the ones the tool treats as set aside; it is made owner-only as
    // the tool keeps it.
    aside = data + "/tarnward/Set aside";
    QDir().mkpath(books);
    QDir().mkpath(config);
    QDir().mkpath(aside);
    ::chmod(aside.toLocal8Bit().constData(), 0700);
    // The run starts from the real environment, drops WINEPREFIX and redirects HOME and both XDG
    // folders into the temporary tree. Every run through this Machine therefore sees only this
    // tree and never the tester's own settings.
    env = QProcessEnvironment::systemEnvironment();
    env.remove("WINEPREFIX");
    env.insert("HOME", dir.path());
    env.insert("XDG_CONFIG_HOME", config);
    env.insert("XDG_DATA_HOME", data);
  }
  // This is where the tool reads its settings under XDG_CONFIG_HOME. To act as another
  // installation, a test points XDG_CONFIG_HOME elsewhere so that this file is not seen.
  QString conf() const { return config + "/tarnward/tarnward.conf"; }
  // Appends --root and --user after the command's own arguments and allows 60 s, three times
  // runCli's default, since rekeying books of several MB takes time.
  CliRun run(const QStringList& args, int limitMs = 60000) const {
    return runCli(args + QStringList{"--root", root, "--user", "ann"}, env, limitMs);
  }
  // A plain crypt/check: no --user.
  CliRun file(const QStringList& args, const QProcessEnvironment& e) const {
    // Takes an explicit environment so that crypt or check can run as another installation, with
    // no settings file or with one holding only the new pair.
    return runCli(args + QStringList{"--root", root}, e);
  }
  // Writes the settings file as a user would, private.
  void settings(const QByteArray& text) const {
    // The folder and the file are chmodded because the tool refuses a settings file or folder that
    // others can reach. The mode is set again after each write, so rewriting a file that a case
    // loosened makes it private once more.
    QDir().mkpath(config + "/tarnward");
    ::chmod((config + "/tarnward").toLocal8Bit().constData(), 0700);
    ASSERT_TRUE(putFile(conf(), text));
    ::chmod(conf().toLocal8Bit().constData(), 0600);
  }
};

// Reads every file below folder, hidden ones included, into a map keyed by full path. The sorted
// keys let two snapshots be compared with ==, and maps from separate folders can be merged.
std::map<QString, QByteArray> filesUnder(const QString& folder) {
  std::map<QString, QByteArray> all;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString p = it.next();
    all[p] = fileBytes(p);
  }
  return all;
}

// No file anywhere on the machine but the books' own holds a book's plain bytes.
void expectNoPlainCopy(const Machine& m, const std::map<QString, QByteArray>& plain) {
  // Scans the whole temporary tree, settings and data folders included, against every plain book.
  // A file matches if it is identical to the book or, for books over 4096 bytes, contains the
  // book's first 4096 bytes anywhere, which also catches a copy with extra bytes around it.
  for (const auto& [path, bytes] : filesUnder(m.dir.path())) {
    for (const auto& [name, b] : plain) {
      // A book's own path is skipped because after decrypt it rightly holds the plain bytes. A key
      // that names no file on disk skips nothing, so it only serves as a pattern to search for.
      if (path == name) continue;
      EXPECT_FALSE(bytes == b || (b.size() > 4096 && bytes.contains(b.left(4096))))
          << path.toStdString() << " holds the plain bytes of " << name.toStdString();
    }
  }
}

// With no settings file, status, encrypt and phrases status each name the built-in phrases.
// Encrypt says so on standard error and points to phrases new, while decrypt stays silent about
// it.
TEST(CliPhrases, TheBuiltInPhrasesAreSaidWhereBooksAreProtected) {
  Machine m;
  ASSERT_TRUE(putFile(m.books + "/ann.wab", book(5000, 1)));
  const CliRun status = m.run({"status"});
  EXPECT_EQ(status.status, 0) << status.err.toStdString();
  EXPECT_TRUE(status.out.contains(kBuiltInLine)) << status.out.toStdString();
  const CliRun encrypt = m.run({"encrypt"});
  EXPECT_EQ(encrypt.status, 0) << encrypt.err.toStdString();
  // A count of exactly 1 means the warning is given once per run, not once per book.
  EXPECT_EQ(encrypt.err.count(kBuiltInLine), 1) << encrypt.err.toStdString();
  EXPECT_TRUE(encrypt.err.contains("tarnward-cli phrases new"));
  const CliRun phrases = m.run({"phrases", "status"});
  EXPECT_EQ(phrases.status, 0) << phrases.err.toStdString();
  EXPECT_TRUE(phrases.out.contains(kBuiltInLine)) << phrases.out.toStdString();
  // Unprotecting says nothing about it.
  const CliRun decrypt = m.run({"decrypt"});
  EXPECT_EQ(decrypt.status, 0);
  EXPECT_FALSE(decrypt.err.contains("built-in"));
  // Rebuilding the book with the same size and seed gives the expected plain bytes.
  EXPECT_EQ(fileBytes(m.books + "/ann.wab"), book(5000, 1));
  expectNoPlainCopy(m, {{m.books + "/ann.wab", book(5000, 1)}});
}

// Two books of 300000 bytes plus one set-aside copy make three files, which is why the output must
// read "Re-protected 3 of 3". Seeding from each name's first letter ('a' and 'w') makes the two
// books differ.
TEST(CliPhrases, NewPhrasesMoveEveryFileAndTheBooksComeBack) {
  Machine m;
  std::map<QString, QByteArray> plain;
  for (const char* name : {"ann", "work"}) {
    plain[m.books + "/" + name + ".wab"] = book(300000, static_cast<unsigned>(name[0]));
    ASSERT_TRUE(putFile(m.books + "/" + name + ".wab", plain[m.books + "/" + name + ".wab"]));
  }
  ASSERT_EQ(m.run({"encrypt"}).status, 0);
  // A set-aside copy, protected with the built-in phrases as the place keeps them.
  const QByteArray older = book(40000, 9);
  ASSERT_TRUE(putFile(m.dir.path() + "/older.wab", older));
  // crypt is given a destination ending in .wab, and the test expects the protected copy under the
  // same name with .qev, which the exists check confirms.
  const QString copy = m.aside + "/ann 2026-12-01 10-00-00.qev";
  // This runs before any phrases new, so with no settings file the copy is protected with the
  // built-in pair.
  ASSERT_EQ(m.file({"crypt", m.dir.path() + "/older.wab", m.aside + "/ann 2026-12-01 10-00-00.wab"},
                   m.env)
                .status,
            0);
  ASSERT_TRUE(QFile::exists(copy));
  QFile::remove(m.dir.path() + "/older.wab");
  // Kept to show that phrases new really rewrote the protected book instead of leaving its bytes
  // as they were.
  const QByteArray before = fileBytes(m.books + "/ann.qev");

  const CliRun made = m.run({"phrases", "new"});
  ASSERT_EQ(made.status, 0) << made.out.toStdString() << made.err.toStdString();
  EXPECT_TRUE(made.out.contains("Re-protected 3 of 3")) << made.out.toStdString();
  EXPECT_NE(fileBytes(m.books + "/ann.qev"), before);
  // After phrases new the settings file must be 0600 and its folder 0700, the same modes the tool
  // demands when it reads them.
  struct stat st {};
  ASSERT_EQ(::stat(m.conf().toLocal8Bit().constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((m.config + "/tarnward").toLocal8Bit().constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The phrases are never shown.
  const QByteArray conf = fileBytes(m.conf());
  // at points just past key1=" and the value runs to the next quote. The length check shows that a
  // phrase was generated, and the search for its first 20 characters in standard output shows that
  // it was kept out of sight.
  const int at = conf.indexOf("key1=\"") + 6;
  const QByteArray key1 = conf.mid(at, conf.indexOf('"', at) - at);
  EXPECT_EQ(key1.size(), 463);
  EXPECT_FALSE(made.out.contains(QString::fromLatin1(key1.left(20))));

  const CliRun status = m.run({"status"});
  // Only the start of the date is matched, so the test does not depend on the day it runs.
  EXPECT_TRUE(status.out.contains("Pass phrases: your own (set on 20")) << status.out.toStdString();
  // Without the settings file (another installation) the files do not open: the phrases
  // are the user's own now, and the refusal says so.
  QProcessEnvironment elsewhere = m.env;
  // A folder that does not exist gives a run with no settings file, as another installation would
  // be. check must then fail with 23 and point to phrases set.
  elsewhere.insert("XDG_CONFIG_HOME", m.dir.path() + "/nowhere");
  const CliRun refused = m.file({"check", m.books + "/ann.qev"}, elsewhere);
  EXPECT_EQ(refused.status, 23);
  EXPECT_TRUE(refused.err.contains("wrong pass phrases")) << refused.err.toStdString();
  EXPECT_TRUE(refused.err.contains("tarnward-cli phrases set"));

  const CliRun decrypt = m.run({"decrypt"});
  ASSERT_EQ(decrypt.status, 0) << decrypt.err.toStdString();
  // After decrypt, every book must hold its original bytes again.
  for (const auto& [path, bytes] : plain) EXPECT_EQ(fileBytes(path), bytes) << path.toStdString();
  // The set-aside copy, re-protected by phrases new, must still open to the bytes it was made
  // from.
  const CliRun back = m.file({"crypt", copy, m.dir.path() + "/back.wab"}, m.env);
  ASSERT_EQ(back.status, 0) << back.err.toStdString();
  EXPECT_EQ(fileBytes(m.dir.path() + "/back.wab"), older);
  QFile::remove(m.dir.path() + "/back.wab");
  // This key is not a real path, so no file is skipped for it. The scan then fails if any file,
  // back.wab included before its removal above, still holds the older book's bytes.
  plain[m.dir.path() + "/older"] = older;
  expectNoPlainCopy(m, plain);
}

// phrases set --stdin takes two lines as key1 and key2 and writes them quoted without printing
// them. Files made with the built-in pair still open, new files need the user's pair, and input
// the tool refuses exits 2 with the settings file unchanged.
TEST(CliPhrases, SetFromStandardInputAndFilesOfOtherInstallationsStillOpen) {
  Machine m;
  const QByteArray b = book(20000, 3);
  // A file protected by another installation, with the built-in phrases.
  ASSERT_TRUE(putFile(m.dir.path() + "/theirs.wab", b));
  // With a single .wab argument, crypt protects the file to theirs.qev beside it; no settings
  // exist yet, so the built-in pair is used.
  ASSERT_EQ(m.file({"crypt", m.dir.path() + "/theirs.wab"}, m.env).status, 0);

  // A bare QProcess is used instead of runCli because the phrases go to standard input, and
  // closing the write channel ends the input after the second line.
  QProcess p;
  p.setProcessEnvironment(m.env);
  p.start(TARNWARD_CLI, {"phrases", "set", "--stdin", "--root", m.root, "--user", "ann"});
  p.write("my very own phrase one\nand phrase two\n");
  p.closeWriteChannel();
  ASSERT_TRUE(p.waitForFinished(60000));
  // Both streams are joined, so a phrase echoed on either one fails the check.
  const QString out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
  EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
  EXPECT_FALSE(out.contains("very own") || out.contains("phrase two")) << "a phrase was printed";
  EXPECT_TRUE(fileBytes(m.conf()).contains("key1=\"my very own phrase one\""));
  EXPECT_TRUE(fileBytes(m.conf()).contains("key2=\"and phrase two\""));

  // The other installation's file opens with the built-in pair, tried last.
  const CliRun theirs = m.file({"crypt", m.dir.path() + "/theirs.qev"}, m.env);
  // crypt on the .qev opens it back to theirs.wab; with the user's phrases in force, this works
  // only because the built-in pair is still tried.
  EXPECT_EQ(theirs.status, 0) << theirs.err.toStdString();
  EXPECT_EQ(fileBytes(m.dir.path() + "/theirs.wab"), b);
  // New files are written with the user's phrases: the built-in ones alone do not open them.
  ASSERT_EQ(m.file({"crypt", m.dir.path() + "/theirs.wab"}, m.env).status, 0);
  // Protecting theirs.wab again now uses the user's pair. With no settings file, check must fail
  // with 23, while with the settings it passes.
  QProcessEnvironment builtIn = m.env;
  builtIn.insert("XDG_CONFIG_HOME", m.dir.path() + "/nowhere");
  EXPECT_EQ(m.file({"check", m.dir.path() + "/theirs.qev"}, builtIn).status, 23);
  EXPECT_EQ(m.file({"check", m.dir.path() + "/theirs.qev"}, m.env).status, 0);

  // Unusable phrases change nothing.
  const QByteArray conf = fileBytes(m.conf());
  // The settings bytes saved just before are compared after the run to show that the refused input
  // left the file byte for byte as it was.
  QProcess bad;
  bad.setProcessEnvironment(m.env);
  bad.start(TARNWARD_CLI, {"phrases", "set", "--stdin", "--root", m.root, "--user", "ann"});
  // Input the tool must refuse with status 2; the test does not say which rule it breaks.
  bad.write("abab\nx\n");
  bad.closeWriteChannel();
  ASSERT_TRUE(bad.waitForFinished(60000));
  EXPECT_EQ(bad.exitCode(), 2);
  EXPECT_EQ(fileBytes(m.conf()), conf);
}

// Each case breaks a private settings file in one way. Encrypt and phrases status must both stop
// with 78, name the file, give the case's reason or fix, never print the phrase, and leave the
// book plain.
TEST(CliPhrases, ASettingsFileOthersCanReadIsRefusedWithItsFix) {
  Machine m;
  ASSERT_TRUE(putFile(m.books + "/ann.wab", book(3000, 4)));
  m.settings("key1=my own phrase\n");
  // what labels the trace, make breaks the file, and reason is text that must appear on standard
  // error.
  struct Case {
    const char* what;
    std::function<void()> make;
    QString reason;
  } cases[] = {
      {"file 0644", [&] { ::chmod(m.conf().toLocal8Bit().constData(), 0644); },
       "make it private with: chmod 600 " + m.conf()},
      {"file 0620", [&] { ::chmod(m.conf().toLocal8Bit().constData(), 0620); },
       "chmod 600 " + m.conf()},
      {"folder 0755", [&] { ::chmod((m.config + "/tarnward").toLocal8Bit().constData(), 0755); },
       "chmod 700 " + m.config + "/tarnward"},
      {"another owner",
       [&] { ASSERT_EQ(::chown(m.conf().toLocal8Bit().constData(), 4242, 4242), 0); },
       "belongs to another user"},
      {"a link",
       [&] {
         // Moving the real file aside and linking it back leaves the settings path as a symbolic
         // link to a readable file, which must still be refused.
         QFile::rename(m.conf(), m.config + "/real.conf");
         QFile::link(m.config + "/real.conf", m.conf());
       },
       "it is a link"},
  };
  // Each round starts over: the file and any real.conf left by the link case are removed and
  // rewritten. settings() also resets the folder to 0700, undoing the folder case, so no case
  // leaks into the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(m.conf());
    QFile::remove(m.config + "/real.conf");
    m.settings("key1=my own phrase\n");
    c.make();
    for (const QStringList& args : {QStringList{"encrypt"}, QStringList{"phrases", "status"}}) {
      const CliRun r = m.run(args);
      EXPECT_EQ(r.status, 78) << r.err.toStdString();
      EXPECT_TRUE(r.err.contains("The settings file " + m.conf() + " cannot be used"))
          << r.err.toStdString();
      EXPECT_TRUE(r.err.contains(c.reason)) << r.err.toStdString();
      EXPECT_FALSE(r.err.contains("my own phrase"));
    }
    // The book must still be plain and unchanged, since the refusal comes before any book is
    // touched.
    EXPECT_EQ(fileBytes(m.books + "/ann.wab"), book(3000, 4));
  }
  expectNoPlainCopy(m, {{m.books + "/ann.wab", book(3000, 4)}});
}

// A book protected with a first pair is found needing the [Retired1] pair once the settings
// change. forget-retired refuses with 1 and names the file while it is needed, rekey moves the
// file, and only then is the section dropped while the current pair stays.
TEST(CliPhrases, RetiredPairsAreForgottenOnlyWhenNoFileNeedsThem) {
  Machine m;
  const QByteArray b = book(50000, 5);
  ASSERT_TRUE(putFile(m.books + "/ann.wab", b));
  m.settings("key1=\"first own phrase\"\nkey2=\"k2\"\n");
  ASSERT_EQ(m.run({"encrypt"}).status, 0);
  // The current pair comes first and the old pair sits under [Retired1], so the book encrypted a
  // moment ago now needs the retired pair.
  m.settings(
      "key1=\"second own phrase\"\nkey2=\"k2\"\n[Retired1]\nkey1=\"first own phrase\"\n"
      "key2=\"k2\"\n");
  const CliRun needed = m.run({"phrases", "status"});
  EXPECT_TRUE(needed.out.contains("Needing a retired pair: 1")) << needed.out.toStdString();
  const CliRun refused = m.run({"phrases", "forget-retired"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(refused.err.contains("ann.qev")) << refused.err.toStdString();
  EXPECT_TRUE(fileBytes(m.conf()).contains("[Retired1]"));
  const CliRun rekey = m.run({"rekey"});
  EXPECT_EQ(rekey.status, 0) << rekey.err.toStdString();
  EXPECT_TRUE(rekey.out.contains("Re-protected 1 of 1"));
  // A second rekey finds nothing left on a retired pair, which shows the first one moved every
  // file.
  const CliRun again = m.run({"rekey"});
  EXPECT_TRUE(again.out.contains("Re-protected 0 of 0")) << again.out.toStdString();
  const CliRun forgot = m.run({"phrases", "forget-retired"});
  EXPECT_EQ(forgot.status, 0) << forgot.err.toStdString();
  EXPECT_FALSE(fileBytes(m.conf()).contains("Retired"));
  EXPECT_TRUE(fileBytes(m.conf()).contains("second own phrase"));
  ASSERT_EQ(m.run({"decrypt"}).status, 0);
  EXPECT_EQ(fileBytes(m.books + "/ann.wab"), b);
  expectNoPlainCopy(m, {{m.books + "/ann.wab", b}});
}

// rekey killed at several moments over books of several MB and set-aside copies: after a
// second run every file opens with the new pair alone, nothing is lost, no plain copy is
// anywhere.
TEST(CliPhrases, RekeyKilledAtAnyMomentLosesNothing) {
  // -1: the moment the first file has taken its new form, however slow the build is.
  const int killAfterMs[] = {5, 40, 120, 250, 400, 700, -1};
  // At least one round must end with some files changed and others not, or the test never
  // exercised an interrupted rekey.
  int killedMidway = 0;  // runs killed with some files moved and others not yet
  // Each delay gets a fresh Machine, so rounds share no files or settings.
  for (const int delay : killAfterMs) {
    SCOPED_TRACE(delay);
    Machine m;
    std::map<QString, QByteArray> plain;
    for (int i = 0; i < 3; ++i) {
      const QString path = m.books + QString("/book%1.wab").arg(i);
      // Three books of about 3 MB, each 1000 bytes larger than the last, plus a 2 MB set-aside
      // copy. These sizes make rekey run long enough to be killed partway.
      plain[path] = book(3 * 1024 * 1024 + i * 1000, 100 + static_cast<unsigned>(i));
      ASSERT_TRUE(putFile(path, plain[path]));
    }
    // Everything is protected with the old pair first, then the settings move that pair to
    // [Retired1], so rekey has work for every file.
    m.settings("key1=\"old own phrase\"\nkey2=\"old two\"\n");
    ASSERT_EQ(m.run({"encrypt"}).status, 0);
    const QByteArray asideBook = book(2 * 1024 * 1024, 77);
    ASSERT_TRUE(putFile(m.dir.path() + "/aside.wab", asideBook));
    // The set-aside copy is also made with the old pair, before the settings change.
    ASSERT_EQ(
        m.file({"crypt", m.dir.path() + "/aside.wab", m.aside + "/book0 2026.wab"}, m.env).status,
        0);
    QFile::remove(m.dir.path() + "/aside.wab");
    m.settings(
        "key1=\"new own phrase\"\nkey2=\"new two\"\n[Retired1]\nkey1=\"old own phrase\"\n"
        "key2=\"old two\"\n");

    // Snapshot of every protected file under books and set-aside before rekey; a file whose bytes
    // differ after the kill counts as moved.
    std::map<QString, QByteArray> before = filesUnder(m.books);
    before.merge(filesUnder(m.aside));
    QProcess p;
    p.setProcessEnvironment(m.env);
    p.start(TARNWARD_CLI, {"rekey", "--root", m.root, "--user", "ann"});
    ASSERT_TRUE(p.waitForStarted());
    // A non-negative delay kills after a fixed sleep, while -1 polls for the first committed file
    // instead.
    if (delay >= 0) {
      QThread::msleep(static_cast<unsigned long>(delay));
    } else {
      // A moved file is a new file under the old name.
      std::map<QString, ino_t> inodes;
      for (const auto& [path, bytes] : before) {
        struct stat st {};
        if (::stat(path.toLocal8Bit().constData(), &st) == 0) inodes[path] = st.st_ino;
      }
      const auto oneMoved = [&] {
        for (const auto& [path, inode] : inodes) {
          struct stat st {};
          if (::stat(path.toLocal8Bit().constData(), &st) == 0 && st.st_ino != inode) return true;
        }
        return false;
      };
      // Polls once per millisecond for up to 60000 rounds, stopping at the first changed inode or
      // as soon as rekey has ended on its own.
      for (int waited = 0; waited < 60000 && !oneMoved() && p.state() == QProcess::Running;
           ++waited)
        QThread::msleep(1);
    }
    ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
    // The kill above gives the tool no chance to tidy up, so the rounds test only what is on disk
    // at that moment; waitForFinished reaps the process.
    p.waitForFinished();
    std::size_t moved = 0;
    // fileBytes returns "<missing>" for a path that is gone, so a removed file also counts as
    // moved.
    for (const auto& [path, bytes] : before) moved += fileBytes(path) != bytes ? 1 : 0;
    if (moved > 0 && moved < before.size()) ++killedMidway;

    // The second, uninterrupted rekey must finish whatever the killed run left.
    const CliRun second = m.run({"rekey"});
    ASSERT_EQ(second.status, 0) << second.err.toStdString();
    // Every file opens with the new pair alone.
    QProcessEnvironment newOnly = m.env;
    // A separate, private settings folder with only the new pair; checks run with it prove that no
    // file still depends on the retired pair.
    newOnly.insert("XDG_CONFIG_HOME", m.dir.path() + "/newonly");
    QDir().mkpath(m.dir.path() + "/newonly/tarnward");
    ::chmod((m.dir.path() + "/newonly/tarnward").toLocal8Bit().constData(), 0700);
    ASSERT_TRUE(putFile(m.dir.path() + "/newonly/tarnward/tarnward.conf",
                        "key1=\"new own phrase\"\nkey2=\"new two\"\n"));
    ::chmod((m.dir.path() + "/newonly/tarnward/tarnward.conf").toLocal8Bit().constData(), 0600);
    for (const QString& folder : {m.books, m.aside}) {
      for (const auto& [path, bytes] : filesUnder(folder)) {
        // Every file left in these folders must be a .qev, so a plain .wab or a leftover under
        // another name fails here.
        EXPECT_TRUE(path.endsWith(".qev")) << "left behind: " << path.toStdString();
        const CliRun check = m.file({"check", path}, newOnly);
        EXPECT_EQ(check.status, 0) << path.toStdString() << check.err.toStdString();
      }
    }
    expectNoPlainCopy(m, plain);
    // runCli is called directly because m.run always uses m.env, which still carries the retired
    // pair.
    const CliRun decrypt = runCli({"decrypt", "--root", m.root, "--user", "ann"}, newOnly, 60000);
    ASSERT_EQ(decrypt.status, 0) << decrypt.err.toStdString();
    for (const auto& [path, bytes] : plain) EXPECT_EQ(fileBytes(path), bytes);
    // The set-aside copy must open with the new pair alone to its original bytes.
    const CliRun back =
        m.file({"crypt", m.aside + "/book0 2026.qev", m.dir.path() + "/a.wab"}, newOnly);
    ASSERT_EQ(back.status, 0) << back.err.toStdString();
    EXPECT_EQ(fileBytes(m.dir.path() + "/a.wab"), asideBook);
  }
  // Counted across all delays, so it is enough that one round landed mid-rekey.
  EXPECT_GT(killedMidway, 0) << "no kill came while files were being moved";
}

}  // namespace
}  // namespace tw::cli::test
