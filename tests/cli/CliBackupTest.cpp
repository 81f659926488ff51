// tarnward-cli backup and restore as a user runs them: real processes on real folders,
// with the real engine. Every test ends with each book's bytes recoverable and no plain
// copy of a book outside the book folder.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <filesystem>

#include "cli/RunCli.h"

namespace {

// The code is -1 when the process did not end normally.
struct Result {
  int code = -1;
  QString out, err;
};

// Each test has its own root (books and backups) and home. HOME and the XDG variables point inside
// home, so settings, the set-aside place and the runtime lock stay in the sandbox.
class CliBackupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root.isValid() && home.isValid() && QDir().mkpath(books) && QDir().mkpath(backups));
    env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.path() + "/config");
    env.insert("XDG_DATA_HOME", home.path() + "/data");
    env.insert("XDG_RUNTIME_DIR", home.path() + "/run");
    QDir().mkpath(home.path() + "/run");
    QFile::setPermissions(home.path() + "/run",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  static void put(const QString& path, const QByteArray& data) {
    ASSERT_TRUE(tw::cli::test::putFile(path, data)) << path.toStdString();
  }
  static QByteArray get(const QString& path) { return tw::cli::test::fileBytes(path); }
  // Runs tarnward-cli with `args` plus `--root` and `--user ann`. `inChild` runs in the child
  // before the program starts and is used to set resource limits there.
  std::unique_ptr<QProcess> start(const QStringList& args, std::function<void()> inChild = {}) {
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(env);
    if (inChild) p->setChildProcessModifier(inChild);
    p->start(TARNWARD_CLI, args + QStringList{"--root", root.path(), "--user", "ann"});
    EXPECT_TRUE(p->waitForStarted());
    return p;
  }
  static Result finish(QProcess& p) {
    // Waits up to 120 seconds. A process that did not end normally reports code -1.
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
  }
  Result cli(const QStringList& args, std::function<void()> inChild = {}) {
    return finish(*start(args, std::move(inChild)));
  }
  Result cliWithInput(const QStringList& args, const QByteArray& input) {
    auto p = start(args);
    p->write(input);
    // Closing standard input after the answer means a prompt that reads again sees end of input
    // rather than waiting forever.
    p->closeWriteChannel();
    return finish(*p);
  }
  QStringList names(const QString& folder) const {
    // Hidden files are listed too, so dot-named leftovers of a killed writer are seen.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
  }
  QStringList bookNames() const { return names(books); }
  // The plain bytes of a protected file, decoded in a scratch folder that goes again.
  QByteArray plainOf(const QString& protectedFile) {
    const QString scratch = home.path() + "/scratch";
    // Clearing the scratch folder first means an earlier decode cannot leave a file that gets read
    // by mistake.
    QDir(scratch).removeRecursively();
    QDir().mkpath(scratch);
    // The crypt works on this copy, so the file being examined is never changed.
    QFile::copy(protectedFile, scratch + "/x.qev");
    const Result r = cli({"crypt", scratch + "/x.qev", scratch + "/x.wab"});
    const QString written = r.out.section(" -> ", 1).trimmed();
    const QByteArray plain = r.code == 0 ? get(written) : "<" + r.err.toUtf8() + ">";
    // Removing the decoded plain file keeps it from counting as a plain copy outside the book
    // folder in plainCopiesElsewhere.
    QDir(scratch).removeRecursively();
    return plain;
  }
  // The set-aside place lies under XDG_DATA_HOME, which SetUp pointed into home.
  QString setAsideFolder() const { return home.path() + "/data/tarnward/Set aside"; }
  // Whether `content` is in the book folder (plain or protected), in the set-aside place or
  // in a protected backup copy.
  bool recoverable(const QByteArray& content) {
    // Only protected .qev backups are decoded here; plain backups do not count as recoverable.
    for (const QString& n : names(backups))
      if (n.endsWith(".qev") && plainOf(backups + "/" + n) == content) return true;
    for (const QString& n : bookNames()) {
      const QString path = books + "/" + n;
      if (get(path) == content ||
          (n.endsWith(".qev", Qt::CaseInsensitive) && plainOf(path) == content))
        return true;
    }
    for (const QString& n : names(setAsideFolder()))
      if (plainOf(setAsideFolder() + "/" + n) == content) return true;
    return false;
  }
  // Files outside the book folder that hold `content` in the clear, anywhere in the sandbox
  // (`allowed` names plain files the test put there itself).
  QStringList plainCopiesElsewhere(const QByteArray& content, const QStringList& allowed = {}) {
    QStringList found;
    for (const QString& top : {root.path(), home.path()})
      for (const auto& e : std::filesystem::recursive_directory_iterator(top.toStdString())) {
        const QString path = QString::fromStdString(e.path().string());
        if (!e.is_regular_file() || path.startsWith(books + "/") || allowed.contains(path))
          continue;
        // `contains` rather than equality, so a book's bytes held inside a larger file also count.
        if (get(path).contains(content)) found << path;
      }
    return found;
  }
  // The end of every test: each book recoverable, none in the clear elsewhere.
  void expectSafe(const QList<QByteArray>& contents, const QStringList& allowed = {}) {
    for (const QByteArray& c : contents) {
      EXPECT_TRUE(recoverable(c)) << c.left(40).toStdString();
      // Only the first 4096 bytes are searched. For the 8 MiB book in the kill test this still
      // catches any file that holds its start in the clear.
      EXPECT_EQ(plainCopiesElsewhere(c.left(4096), allowed), QStringList{})
          << c.left(40).toStdString();
    }
  }

  QTemporaryDir root, home;
  QProcessEnvironment env;
  const QString books =
      root.path() + "/Documents and Settings/ann/Application Data/Microsoft/Address Book";
  const QString backups = root.path() + "/backups";
  // Today's date as backup names carry it, e.g. "-05-03-2004" for 5 March 2004.
  const QString day = QDate::currentDate().toString("-dd-MM-yyyy");
};

TEST_F(CliBackupTest, EveryBookIsCopiedProtectedChecksAndRestoresByteForByte) {
  const QList<QByteArray> contents = {"contacts of ann", "the family", "work contacts"};
  put(books + "/ann.wab", contents[0]);
  put(books + "/Family.wab", contents[1]);
  put(books + "/Work Contacts.wab", contents[2]);
  // Runs the same checks once with the books plain and once with them encrypted. Backups are .qev
  // files either way.
  for (const bool safe : {false, true}) {
    SCOPED_TRACE(safe ? "SAFE" : "UNSAFE");
    QDir(backups).removeRecursively();
    QDir().mkpath(backups);
    if (safe) {
      ASSERT_EQ(cli({"encrypt"}).code, 0);
    }
    const QStringList before = bookNames();
    Result r = cli({"backup", backups});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(names(backups), (QStringList{"ann" + day + ".qev", "Family" + day + ".qev",
                                           "Work Contacts" + day + ".qev"}));
    for (const char* book : {"ann.", "Family.", "Work Contacts."})
      EXPECT_TRUE(r.out.contains(QString("copied      ") + book)) << r.out.toStdString();
    EXPECT_EQ(bookNames(), before);  // no book changed form
    r = cli({"backup", "--check", backups});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.count("ok  "), 3) << r.out.toStdString();
    r = cli({"backup", "--list", backups});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.count("opens"), 3) << r.out.toStdString();
    EXPECT_EQ(plainOf(backups + "/Family" + day + ".qev"), contents[1]);
    EXPECT_EQ(plainOf(backups + "/Work Contacts" + day + ".qev"), contents[2]);
    // Restore brings the user's book back byte for byte, in the form it had.
    if (safe) {
      ASSERT_EQ(cli({"decrypt"}).code, 0);
    }
    // The unwanted change is overwritten by the restore. It must still be recoverable, which is
    // why expectSafe lists it.
    put(books + "/ann.wab", "a change that was not wanted");
    if (safe) {
      ASSERT_EQ(cli({"encrypt"}).code, 0);
    }
    r = cli({"restore", backups + "/ann" + day + ".qev"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The restored book keeps the form it had: protected in the SAFE run, plain in the UNSAFE run.
    EXPECT_EQ(safe ? plainOf(books + "/ann.qev") : get(books + "/ann.wab"), contents[0]);
    EXPECT_EQ(bookNames(), before);
    if (safe) {
      ASSERT_EQ(cli({"decrypt"}).code, 0);
    }
    expectSafe(contents + QList<QByteArray>{"a change that was not wanted"});
  }
}

TEST_F(CliBackupTest, RestoreOverABookInNoBackupSetsItAsideAndSaysWhere) {
  put(books + "/ann.wab", "the old ann");
  ASSERT_EQ(cli({"backup", backups}).code, 0);
  put(books + "/ann.wab", "ann in no backup");
  const QString copy = backups + "/ann" + day + ".qev";
  // --dry-run says so and changes nothing.
  Result r = cli({"restore", "--dry-run", copy});
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  // The dry run must name the set-aside place yet create neither it nor any change.
  EXPECT_TRUE(r.out.contains("would first be set aside as a protected copy in " + setAsideFolder()))
      << r.out.toStdString();
  EXPECT_EQ(get(books + "/ann.wab"), "ann in no backup");
  EXPECT_FALSE(QDir(setAsideFolder()).exists());

  r = cli({"restore", copy});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(get(books + "/ann.wab"), "the old ann");
  const QStringList kept = names(setAsideFolder());
  ASSERT_EQ(kept.size(), 1);
  EXPECT_TRUE(r.out.contains("set aside   " + setAsideFolder() + "/" + kept[0]))
      << r.out.toStdString();
  EXPECT_EQ(plainOf(setAsideFolder() + "/" + kept[0]), "ann in no backup");
  // The same restore again: the book holds the backup's bytes, nothing more is set aside.
  r = cli({"restore", copy});
  EXPECT_EQ(r.code, 0);
  EXPECT_FALSE(r.out.contains("set aside")) << r.out.toStdString();
  EXPECT_EQ(names(setAsideFolder()).size(), 1);
  expectSafe({"the old ann", "ann in no backup"});
}

TEST_F(CliBackupTest, APlainBackupMadeByTheEarlierVersionStillRestores) {
  put(books + "/ann.wab", "contacts of ann");
  ASSERT_EQ(cli({"encrypt"}).code, 0);
  const QString old = backups + "/ann-05-03-2004.wab";
  put(old, "ann of 2004");
  // A plain .wab backup restored while the book is protected must come back as ann.qev holding
  // those bytes.
  const Result r = cli({"restore", old});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(bookNames(), QStringList{"ann.qev"});
  EXPECT_EQ(plainOf(books + "/ann.qev"), "ann of 2004");
  // `old` is allowed in the clear because the test put that plain backup there itself.
  expectSafe({"contacts of ann", "ann of 2004"}, {old});
  // A plain backup is made only when asked for.
  ASSERT_EQ(cli({"decrypt"}).code, 0);
  ASSERT_EQ(cli({"backup", "--plain", backups}).code, 0);
  EXPECT_EQ(get(backups + "/ann" + day + ".wab"), "ann of 2004");
}

// Every refused folder must leave the books in their encrypted form and the backup folder empty.
TEST_F(CliBackupTest, ABackupFolderThatCannotBeUsedFailsBeforeAnyBookChanges) {
  put(books + "/ann.wab", "contacts of ann");
  put(books + "/bob.wab", "contacts of bob");
  ASSERT_EQ(cli({"encrypt"}).code, 0);
  const QStringList before = bookNames();
  QDir().mkpath(books + "/inside");
  struct Case {
    QString folder;
    std::function<void()> inChild;
    const char* says;
  } cases[] = {
      {books + "/inside", {}, "is the address-book folder or inside it"},
      {books, {}, "is the address-book folder or inside it"},
      // No file may grow past 0 bytes: the folder takes no copy.
      {backups,
       [] {
         ::signal(SIGXFSZ, SIG_IGN);
         // A file size limit of 0 makes every write past 0 bytes fail. With SIGXFSZ ignored, such
         // a write returns an error instead of ending the process.
         const rlimit none{0, 0};
         ::setrlimit(RLIMIT_FSIZE, &none);
       },
       "cannot be written: "},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.folder.toStdString());
    const Result r = cli({"backup", k.folder}, k.inChild);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("The backup folder " + k.folder + " cannot be used: ") &&
                r.err.contains(k.says))
        << r.err.toStdString();
    EXPECT_EQ(bookNames(), before);
    EXPECT_EQ(names(backups), QStringList{});
  }
  // Wrong arguments.
  struct Wrong {
    QStringList args;
    const char* says;
  } wrong[] = {
      {{"backup", root.path() + "/nothing"}, "is not a folder"},
      {{"backup"}, "expected one DIR"},
      {{"backup", "--prune", backups}, "--prune needs --keep N"},
      {{"backup", "--prune", backups, "--keep", "0"}, "--keep needs a whole number"},
      {{"backup", "--list", "--check", backups}, "one at a time"},
      {{"restore", root.path() + "/nothing.wab"}, "is not a file"},
      {{"restore", "--latest", root.path() + "/nothing"}, "is not a folder"},
  };
  for (const auto& k : wrong) {
    SCOPED_TRACE(k.args.join(' ').toStdString());
    const Result r = cli(k.args);
    // Wrong arguments exit 2, unlike a backup folder that cannot be used, which exits 1.
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains(k.says)) << r.err.toStdString();
  }
  expectSafe({"contacts of ann", "contacts of bob"});
}

TEST_F(CliBackupTest, TwoBackupsTheSameDayKeepBothContents) {
  put(books + "/ann.wab", "ann in the morning");
  put(books + "/bob.wab", "contacts of bob");
  ASSERT_EQ(cli({"backup", backups}).code, 0);
  put(books + "/ann.wab", "ann in the evening");
  Result r = cli({"backup", backups});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  // bob's bytes are already in today's copy, so it is reported unchanged and not copied again.
  EXPECT_TRUE(r.out.contains("unchanged   " + backups + "/bob" + day + ".qev"))
      << r.out.toStdString();
  EXPECT_EQ(names(backups),
            (QStringList{"ann" + day + "-2.qev", "ann" + day + ".qev", "bob" + day + ".qev"}));
  EXPECT_EQ(plainOf(backups + "/ann" + day + ".qev"), "ann in the morning");
  EXPECT_EQ(plainOf(backups + "/ann" + day + "-2.qev"), "ann in the evening");
  // The list is newest first by the names' dates and numbers, whatever their order by name.
  QFile::rename(backups + "/ann" + day + ".qev", backups + "/ann-31-12-1999.qev");
  r = cli({"backup", "--list", backups});
  const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3) << r.out.toStdString();
  EXPECT_TRUE(lines[0].contains("-2.qev")) << r.out.toStdString();
  EXPECT_TRUE(lines[2].startsWith("1999-12-31  ann")) << r.out.toStdString();
  // restore --latest takes the newest copy of the user's book.
  put(books + "/ann.wab", "");
  r = cli({"restore", "--latest", backups});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(get(books + "/ann.wab"), "ann in the evening");
  expectSafe({"ann in the morning", "ann in the evening", "contacts of bob"});
}

TEST_F(CliBackupTest, PruneKeepsTheNewestAndNeverTheOnlySoundCopy) {
  put(books + "/ann.wab", "ann of january");
  ASSERT_EQ(cli({"backup", backups}).code, 0);
  QFile::rename(backups + "/ann" + day + ".qev", backups + "/ann-01-01-2026.qev");
  put(books + "/ann.wab", "ann of february");
  ASSERT_EQ(cli({"backup", backups}).code, 0);
  QFile::rename(backups + "/ann" + day + ".qev", backups + "/ann-01-02-2026.qev");
  // The newest copy is damaged.
  put(backups + "/ann-01-03-2026.qev", "= QEV ENCDR  QUENTARIVOLD =not a sound copy");
  put(backups + "/notes.txt", "not a copy");

  Result r = cli({"backup", "--check", backups});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.err.contains("ann-01-03-2026.qev does not open")) << r.err.toStdString();
  // Asked and answered no: nothing goes.
  r = cliWithInput({"backup", "--prune", backups, "--keep", "1"}, "n\n");
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(r.out.contains("nothing removed"));
  EXPECT_EQ(names(backups).size(), 4);
  // Keeping one: the damaged newest stays as the one kept, and so does the newest copy
  // that opens; the older one goes.
  r = cli({"backup", "--prune", backups, "--keep", "1", "--yes"});
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(names(backups), (QStringList{"ann-01-02-2026.qev", "ann-01-03-2026.qev", "notes.txt"}));
  // restore --latest passes over the copy that does not open.
  r = cli({"restore", "--latest", backups});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.contains("ann-01-02-2026.qev"));
  EXPECT_EQ(get(books + "/ann.wab"), "ann of february");
  expectSafe({"ann of february"});
}

TEST_F(CliBackupTest, AKillDuringBackupRestoreOrPruneLosesNothingAndLeavesNothingPlain) {
  // 8 MiB of seeded random bytes, large enough that kills at 40, 200 and 600 ms can land in the
  // middle of the work. `older` differs in its first byte, so the two contents differ within the
  // 4096-byte prefix that gets searched.
  QByteArray big(8 << 20, '\0');
  QRandomGenerator rng(5);
  // fillRange writes size/4 32-bit words, which fills all 8 MiB.
  rng.fillRange(reinterpret_cast<quint32*>(big.data()), big.size() / 4);
  QByteArray older = big;
  older[0] = 'o';
  for (const int killAfterMs : {40, 200, 600}) {
    for (const char* command : {"backup", "restore", "prune"}) {
      SCOPED_TRACE(std::string(command) + " killed after " + std::to_string(killAfterMs) + " ms");
      QDir(books).removeRecursively();
      QDir(backups).removeRecursively();
      QDir(setAsideFolder()).removeRecursively();
      QDir().mkpath(books);
      QDir().mkpath(backups);
      put(books + "/ann.wab", older);
      put(books + "/bob.wab", "contacts of bob");
      ASSERT_EQ(cli({"backup", backups}).code, 0);
      // Renaming to an older date frees today's names for new backups and gives restore a fixed
      // copy to name.
      QFile::rename(backups + "/ann" + day + ".qev", backups + "/ann-01-01-2026.qev");
      QFile::rename(backups + "/bob" + day + ".qev", backups + "/bob-01-01-2026.qev");
      put(books + "/ann.wab", big);
      // ann is encrypted, so a restore of `older` must first set aside the protected `big`.
      ASSERT_EQ(cli({"encrypt"}).code, 0);
      if (std::string(command) == "prune") {
        // For prune, a fresh backup of `big` made today lets `--keep 1` remove the 2026-01-01
        // copies.
        ASSERT_EQ(cli({"backup", backups}).code, 0);
      }

      const QStringList args =
          std::string(command) == "backup" ? QStringList{"backup", backups}
          : std::string(command) == "restore"
              ? QStringList{"restore", backups + "/ann-01-01-2026.qev"}
              : QStringList{"backup", "--prune", backups, "--keep", "1", "--yes"};
      auto p = start(args);
      QThread::msleep(killAfterMs);
      p->kill();
      p->waitForFinished();
      // Both versions of ann and bob are still to be had: from the books, the set-aside
      // place or a sound backup copy.
      // (A prune that got as far as removing took the older copy, as asked; the newest
      // copy of each book stays.)
      const bool pruned =
          std::string(command) == "prune" && !QFile::exists(backups + "/ann-01-01-2026.qev");
      if (pruned) {
        EXPECT_EQ(plainOf(backups + "/ann" + day + ".qev"), big);
        EXPECT_EQ(plainOf(backups + "/bob" + day + ".qev"), "contacts of bob");
      }
      for (const QByteArray& content : pruned ? QList<QByteArray>{big, "contacts of bob"}
                                              : QList<QByteArray>{big, older, "contacts of bob"}) {
        EXPECT_TRUE(recoverable(content))
            << content.left(20).toHex().toStdString() << " " << bookNames().join(',').toStdString()
            << " " << names(backups).join(',').toStdString();
        EXPECT_EQ(plainCopiesElsewhere(content.left(4096)), QStringList{});
      }
      // The next look at the backup folder takes what the killed writer left there.
      ASSERT_EQ(cli({"backup", "--list", backups}).code, 0);
      for (const QString& n : names(backups)) EXPECT_FALSE(n.startsWith('.')) << n.toStdString();
    }
  }
}

}  // namespace
