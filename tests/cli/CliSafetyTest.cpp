// No address book is lost when tarnward-cli and tarnward act as a user or two programs
// would: real processes on real folders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <QThread>
#include <filesystem>
#include <fstream>
#include <map>
#include "cli/RunCli.h"

namespace {

struct Result {
  int code = -1;
  QString out, err;
};

class CliSafetyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The books and backups members are built from root.path() in their own initializers, which
    // works only because root is declared before them; every test starts with both folders made
    // and empty.
    ASSERT_TRUE(root.isValid() && home.isValid() && QDir().mkpath(books) && QDir().mkpath(backups));
    // The child environment is a copy of the system one with HOME and the XDG folders pointed into
    // the home sandbox, so settings, the set-aside place and the lock files of every run stay
    // inside this test's temporary folders.
    env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.path() + "/config");
    env.insert("XDG_DATA_HOME", home.path() + "/data");
    env.insert("XDG_RUNTIME_DIR", home.path() + "/run");
    // The XDG base directory rules want the runtime folder to belong to the user with owner-only
    // access, so it is made with owner read, write and execute and nothing for others.
    QDir().mkpath(home.path() + "/run");
    QFile::setPermissions(home.path() + "/run",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  static void put(const QString& path, const QByteArray& data) {
    // An ASSERT inside a helper returns only from the helper, so the calling test goes on after a
    // failed write; the failure is still recorded, with the path.
    ASSERT_TRUE(tw::cli::test::putFile(path, data)) << path.toStdString();
  }
  static QByteArray get(const QString& path) { return tw::cli::test::fileBytes(path); }
  // Every command gets --root and --user ann appended, so all runs act on the sandbox's user ann.
  // The environment is copied when the process starts, so an env.insert made later reaches only
  // processes started afterwards.
  std::unique_ptr<QProcess> start(const QString& program, const QStringList& args) {
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(env);
    p->start(program, args + QStringList{"--root", root.path(), "--user", "ann"});
    EXPECT_TRUE(p->waitForStarted());
    return p;
  }
  static Result finish(QProcess& p) {
    // Waits up to two minutes. A process that did not end normally (killed, crashed, terminated)
    // reports -1 instead of an exit code, so it can never pass a check for 0, 1 or 75.
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
  }
  // Starts the command and waits for it; the process object is destroyed once finish has read its
  // output.
  Result cli(const QStringList& args) { return finish(*start(TARNWARD_CLI, args)); }
  QStringList bookNames() const {
    // Hidden files are included so that a run's leftover dot-files show up in comparisons. The
    // list is sorted by name and holds no folders.
    return QDir(books).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  }
  // The plain bytes of a protected book, decoded in a scratch folder that goes again.
  QByteArray plainOf(const QString& protectedFile) {
    const QString scratch = home.path() + "/scratch";
    QDir(scratch).removeRecursively();
    QDir().mkpath(scratch);
    // The file is decoded from a copy, so the file being checked is never changed by the check.
    QFile::copy(protectedFile, scratch + "/x.qev");
    const Result r = cli({"crypt", scratch + "/x.qev", scratch + "/x.wab"});
    // The name written ends in the extension the protected file holds.
    const QString written = r.out.section(" -> ", 1).trimmed();
    // A failed decode returns the error text in angle brackets, so an assertion that compares it
    // shows why decoding failed.
    const QByteArray plain = r.code == 0 ? get(written) : "<" + r.err.toUtf8() + ">";
    QDir(scratch).removeRecursively();
    return plain;
  }
  // Built from the XDG_DATA_HOME set in SetUp; a test that points XDG_DATA_HOME elsewhere is not
  // followed by this helper.
  QString setAsideFolder() const { return home.path() + "/data/tarnward/Set aside"; }
  // The names in the set-aside place.
  QStringList setAsideNames() const {
    return QDir(setAsideFolder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  }
  // What each copy in the set-aside place gives back, as a user gets it back.
  QList<QByteArray> setAside() {
    QList<QByteArray> out;
    // Each copy is compared by its decoded content, because the set-aside place holds protected
    // files. A copy that cannot be decoded yields its error text.
    for (const QString& n : setAsideNames()) out << plainOf(setAsideFolder() + "/" + n);
    return out;
  }
  // Whether `content` is in the book folder (plain or protected) or in the set-aside place.
  bool recoverable(const QByteArray& content) {
    for (const QString& n : bookNames()) {
      const QString path = books + "/" + n;
      // Raw bytes are compared first. Only names ending in .qev are decoded, so a plain book is
      // never handed to crypt.
      if (get(path) == content ||
          (n.endsWith(".qev", Qt::CaseInsensitive) && plainOf(path) == content))
        return true;
    }
    // Checked only after no file in the book folder matched.
    return setAside().contains(content);
  }
  // Files outside the book folder that hold `content` in the clear, anywhere in the sandbox.
  QStringList plainCopiesElsewhere(const QByteArray& content) const {
    QStringList found;
    // Both sandbox trees are walked, the set-aside place and the settings folders included. The
    // scratch folder of plainOf is gone by then, so its decoded copies are not counted.
    for (const QString& top : {root.path(), home.path()})
      for (const auto& e : std::filesystem::recursive_directory_iterator(top.toStdString())) {
        const QString path = QString::fromStdString(e.path().string());
        // Folders are skipped, as is anything inside the book folder, where plain books are
        // expected.
        if (!e.is_regular_file() || path.startsWith(books + "/")) continue;
        // contains, not equality: a fragment inside a larger file also counts, which is why
        // callers pass just the first 4096 bytes of a large book.
        if (get(path).contains(content)) found << path;
      }
    return found;
  }

  QTemporaryDir root, home;
  QProcessEnvironment env;
  const QString books =
      root.path() + "/Documents and Settings/ann/Application Data/Microsoft/Address Book";
  const QString backups = root.path() + "/backups";
};

// The window in the tray with its real timer, as a user starts it; ended with the test.
class WindowProcess {
 public:
  // Owns a started app process for the lifetime of one scope.
  explicit WindowProcess(std::unique_ptr<QProcess> p) : p_(std::move(p)) {}
  // Stops the app in any case, even after an assertion has left the test early: terminate asks it
  // to quit, then it gets up to ten seconds to do so.
  ~WindowProcess() {
    if (p_->state() != QProcess::NotRunning) {
      p_->terminate();
      p_->waitForFinished(10000);
    }
  }
  QProcess& process() { return *p_; }

 private:
  std::unique_ptr<QProcess> p_;
};

TEST_F(CliSafetyTest, EncryptNeverReplacesAProtectedFileThatWasAlreadyThere) {
  put(books + "/x.wab", "newer plain contacts");
  put(books + "/x.qev", "an older protected version");
  put(books + "/y.wab", "another book");
  // x.qev is already there, so protecting x.wab would replace it: encrypt leaves x.wab alone,
  // names it and exits with 1, while it still protects y.wab.
  const Result r = cli({"encrypt"});
  EXPECT_EQ(r.code, 1) << r.err.toStdString();
  EXPECT_EQ(get(books + "/x.qev"), "an older protected version");
  EXPECT_EQ(get(books + "/x.wab"), "newer plain contacts");
  EXPECT_TRUE(r.err.contains("x.wab left as it was")) << r.err.toStdString();
  // y.wab became y.qev; the two x files are exactly as they were.
  EXPECT_EQ(bookNames(), (QStringList{"x.qev", "x.wab", "y.qev"}));
}

TEST_F(CliSafetyTest, NamesThatDifferOnlyInLetterCaseNeverReplaceEachOther) {
  // Raw bytes: some of these names are not valid UTF-8.
  const std::string folder = books.toStdString();
  // These helpers work on std::string names so that names which are not valid UTF-8 reach the file
  // system byte for byte, without going through QString.
  auto write = [&](const std::string& name, const std::string& data) {
    std::ofstream(folder + "/" + name, std::ios::binary) << data;
  };
  auto read = [&](const std::string& name) {
    std::ifstream in(folder + "/" + name, std::ios::binary);
    return QByteArray::fromStdString({std::istreambuf_iterator<char>(in), {}});
  };
  // The book is first copied under a plain ASCII name, since plainOf takes a QString path.
  auto plainOfRaw = [&](const std::string& name) {
    std::filesystem::copy_file(folder + "/" + name, home.path().toStdString() + "/copy.qev",
                               std::filesystem::copy_options::overwrite_existing);
    return plainOf(home.path() + "/copy.qev");
  };
  auto names = [&] {
    // Raw names in directory order, unsorted; only sizes and membership are checked.
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
      out.push_back(e.path().filename().string());
    return out;
  };
  struct Case {
    const char *a, *b;
    bool windowsSame;  // Windows would call the two names one
  } cases[] = {
      {"Book.wab", "book.WAB", true},
      {"ας.wab", "ασ.wab", false},
      {"k.wab", "\xE2\x84\xAA.wab", false},  // the Kelvin sign
      {"\xFF.wab", "\xFE.wab", false},       // invalid UTF-8, both
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a);
    // Each case starts from an empty book folder.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string a = c.a, b = c.b;
    write(a, "first book");
    write(b, "second book");
    Result r = cli({"encrypt"});
    // Only the pair that Windows would merge into one name makes encrypt refuse, exit with 1, and
    // keep one book plain.
    EXPECT_EQ(r.code, c.windowsSame ? 1 : 0) << r.err.toStdString();
    if (c.windowsSame) {
      // One is protected, the other stays as it was and is named.
      EXPECT_EQ(names().size(), 2u);
      EXPECT_TRUE(r.err.contains("left as it was")) << r.err.toStdString();
    } else {
      // Strips the last four characters, the ".wab", from a name.
      const auto base = [](const std::string& n) { return n.substr(0, n.size() - 4); };
      EXPECT_EQ(plainOfRaw(base(a) + ".qev"), "first book");
      EXPECT_EQ(plainOfRaw(base(b) + ".qev"), "second book");
    }
    // The result of decrypt is used only in the failure messages below.
    r = cli({"decrypt"});
    // Every book is somewhere: in the folder or, had it to make way, in the set-aside place.
    QList<QByteArray> found = setAside();
    for (const auto& n : names()) {
      // Names ending in .qev are decoded; any other file is read as it is.
      if (n.size() > 4 && n.substr(n.size() - 4) == ".qev") {
        found << plainOfRaw(n);
      } else {
        found << read(n);
      }
    }
    EXPECT_TRUE(found.contains("first book")) << r.err.toStdString();
    EXPECT_TRUE(found.contains("second book")) << r.err.toStdString();
    // A plain book under one name never holds the other's bytes.
    if (std::filesystem::exists(folder + "/" + a)) {
      EXPECT_EQ(read(a), "first book");
    }
    if (std::filesystem::exists(folder + "/" + b)) {
      EXPECT_EQ(read(b), "second book");
    }
  }
  std::filesystem::remove_all(folder);  // names QTemporaryDir cannot take apart
}

TEST_F(CliSafetyTest, BackupNamesTheBookItCouldNotUnprotectAndFails) {
  put(books + "/ann.qev", "damaged: not a protected file");
  put(books + "/anne.wab", "contacts of anne");
  // ann.qev cannot be decoded, so encrypt leaves it and protects anne.wab only; the test relies on
  // this run exiting with 0.
  ASSERT_EQ(cli({"encrypt"}).code, 0);  // anne protected; the damaged ann.qev stays as it is
  const Result r = cli({"backup", backups});
  // A backup that leaves out a book fails with 1 and names the missing file.
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.err.contains("ann.qev is not in the backup")) << r.err.toStdString();
  // The backup name is the base name, a dash, the current date as day-month-year, and .qev; for
  // anne that is anne-dd-MM-yyyy.qev.
  const QString stamp = QDate::currentDate().toString("-dd-MM-yyyy") + ".qev";
  EXPECT_EQ(QDir(backups).entryList(QDir::Files), QStringList{"anne" + stamp});
  EXPECT_EQ(get(books + "/ann.qev"), "damaged: not a protected file");
  EXPECT_EQ(bookNames(), (QStringList{"ann.qev", "anne.qev"}));
}

TEST_F(CliSafetyTest, TheWindowInTheTrayAndTheCliOnOneFolderLoseNothing) {
  put(books + "/ann.wab", "contacts of ann");
  put(books + "/bob.wab", "contacts of bob");
  ASSERT_EQ(cli({"encrypt"}).code, 0);
  // The offscreen platform lets the tray app run without a display. Its watch timer is set to tick
  // every 200 ms.
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("TARNWARD_WATCH_INTERVAL_MS", "200");
  auto window = start(TARNWARD_APP, {});
  // Four seconds covers the app's start-up pauses; the test expects the timer to be running by
  // then.
  QThread::msleep(4000);  // start-up with its pauses; the timer is then on
  ASSERT_EQ(window->state(), QProcess::Running) << window->readAllStandardError().toStdString();

  // A CLI decrypt while the app runs: the CLI reports the folder as UNSAFE, and the app's timer
  // must not undo the decrypt.
  const Result r = cli({"decrypt"});
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.contains("State: UNSAFE")) << r.out.toStdString();
  // About five ticks at 200 ms; the plain books must still hold their bytes afterwards.
  QThread::msleep(1000);  // several ticks
  EXPECT_EQ(get(books + "/ann.wab"), "contacts of ann");
  EXPECT_EQ(get(books + "/bob.wab"), "contacts of bob");
  // The app's stderr is read only after it ends, and must report that another program made the
  // books plain.
  window->terminate();
  const Result w = finish(*window);
  EXPECT_TRUE(
      w.err.contains("another program changed the address books; they are now plain "
                     "(UNSAFE)"))
      << w.err.toStdString();
}

// A folder lock whose file cannot be opened is not a busy folder: the command says which
// file, why and what to do, exits as for any other failure (crypt: its file error), and
// changes nothing.
TEST_F(CliSafetyTest, ALockThatCannotBeHadIsNotReportedAsABusyFolder) {
  struct stat folder {};
  // The lock file name is built from the book folder's device and inode numbers, so the folder's
  // stat is needed to know the name.
  ASSERT_EQ(::stat(books.toLocal8Bit().constData(), &folder), 0);
  const QString locks = home.path() + "/data/tarnward/Locks";
  ASSERT_TRUE(QDir().mkpath(locks));
  // The Locks folder is made with owner-only access, so the runs will accept it; only the lock
  // path itself is blocked.
  ASSERT_TRUE(QFile::setPermissions(locks, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  const QString lockFile =
      locks + QString("/folder-%1-%2.lock").arg(quint64(folder.st_dev)).arg(quint64(folder.st_ino));
  // A folder made at the lock file's path means the lock file cannot be opened as a file.
  ASSERT_TRUE(QDir().mkpath(lockFile));  // a folder where the lock file goes
  struct Case {
    const char* name;
    QStringList args;
    int code;
  } cases[] = {
      {"encrypt", {"encrypt"}, 1},
      {"crypt", {"crypt", books + "/ann.wab"}, 12},
      {"backup", {"backup", backups}, 1},
      {"restore", {"restore", backups + "/ann-01-02-2026.wab"}, 1},
  };
  // Written after the cases are built; the case arguments hold only paths.
  put(books + "/ann.wab", "contacts of ann");
  put(backups + "/ann-01-02-2026.wab", "an older ann");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each command must name the lock file, say why it cannot be had and what to do, and never
    // call the folder busy.
    const Result r = cli(c.args);
    EXPECT_EQ(r.code, c.code) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("cannot be locked")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(lockFile)) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("remove what stands under that name")) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("busy")) << r.err.toStdString();
    // Nothing changed: no book was protected, no backup was written and none was restored.
    EXPECT_EQ(bookNames(), QStringList{"ann.wab"});
    EXPECT_EQ(get(books + "/ann.wab"), "contacts of ann");
    EXPECT_EQ(QDir(backups).entryList(QDir::Files), QStringList{"ann-01-02-2026.wab"});
  }
  ASSERT_TRUE(QDir(lockFile).removeRecursively());
  // Once the blocking folder is gone, the same folder can be locked and encrypt succeeds.
  EXPECT_EQ(cli({"encrypt"}).code, 0);  // once it is cleared
  EXPECT_EQ(bookNames(), QStringList{"ann.qev"});
}

TEST_F(CliSafetyTest, RestoreAndEncryptStartedTogetherKeepTheRestoredBook) {
  // 24 MiB of seeded random bytes, the same on every run. fillRange writes size/4 32-bit words,
  // which fills the whole buffer since the size divides by 4.
  QByteArray big(24 << 20, '\0');
  QRandomGenerator rng(7);
  rng.fillRange(reinterpret_cast<quint32*>(big.data()), big.size() / 4);
  put(backups + "/ann-01-02-2026.wab", big);
  for (const bool restoreFirst : {true, false}) {
    SCOPED_TRACE(restoreFirst ? "restore first" : "encrypt first");
    QDir(books).removeRecursively();
    QDir().mkpath(books);
    put(books + "/ann.wab", "the old book of ann");
    // zed and zoe are different 8 MiB slices of the same buffer, so each run takes long enough for
    // the two processes to overlap.
    put(books + "/zed.wab", big.left(8 << 20));
    ASSERT_EQ(cli({"encrypt"}).code, 0);
    // Written after the first encrypt, so the encrypt started below has real work to do.
    put(books + "/zoe.wab", big.right(8 << 20));  // a plain book for encrypt to do

    auto first = restoreFirst ? start(TARNWARD_CLI, {"restore", backups + "/ann-01-02-2026.wab"})
                              : start(TARNWARD_CLI, {"encrypt"});
    // A 150 ms head start makes it likely that the first process takes the folder first.
    QThread::msleep(150);
    auto second = restoreFirst ? start(TARNWARD_CLI, {"encrypt"})
                               : start(TARNWARD_CLI, {"restore", backups + "/ann-01-02-2026.wab"});
    // Both processes are waited for before either result is read.
    const Result a = finish(*first), b = finish(*second);
    const Result& restore = restoreFirst ? a : b;
    const Result& encrypt = restoreFirst ? b : a;
    // Each either did its work or, the folder busy too long, did nothing and said so.
    EXPECT_TRUE(restore.code == 0 || restore.code == 75)
        << restore.code << restore.out.toStdString() << restore.err.toStdString();
    EXPECT_TRUE(encrypt.code == 0 || encrypt.code == 75)
        << encrypt.code << encrypt.out.toStdString() << encrypt.err.toStdString();
    // The folder is protected, so in either order ann.wab must not be left behind: a restore
    // writes ann.qev, and encrypt protects any plain ann.
    EXPECT_FALSE(QFile::exists(books + "/ann.wab"));
    // If the restore ran, ann.qev holds the 24 MiB backup; if it gave up with 75, the old book
    // stays.
    EXPECT_EQ(plainOf(books + "/ann.qev"), restore.code == 0 ? big : "the old book of ann");
    if (encrypt.code == 0) {
      EXPECT_EQ(plainOf(books + "/zoe.qev"), big.right(8 << 20));
    }
    // zed was protected before the race and must come out of it unchanged.
    EXPECT_EQ(plainOf(books + "/zed.qev"), big.left(8 << 20));
  }
}

TEST_F(CliSafetyTest, AKilledRunLeavesEveryBookAndTheWindowsStartTakesItsLeftovers) {
  QByteArray big(8 << 20, '\0');
  QRandomGenerator rng(3);
  rng.fillRange(reinterpret_cast<quint32*>(big.data()), big.size() / 4);
  // Three kill moments times two commands: six killed runs, each from a fresh folder.
  for (const int killAfterMs : {30, 150, 400}) {
    for (const char* command : {"encrypt", "decrypt"}) {
      SCOPED_TRACE(std::string(command) + " killed after " + std::to_string(killAfterMs) + " ms");
      QDir(books).removeRecursively();
      QDir().mkpath(books);
      put(books + "/ann.wab", big);
      put(books + "/bob.wab", "contacts of bob");
      if (std::string(command) == "decrypt") {
        // A decrypt needs a protected folder to work on.
        ASSERT_EQ(cli({"encrypt"}).code, 0);
      }
      auto p = start(TARNWARD_CLI, {command});
      QThread::msleep(killAfterMs);
      // On Unix QProcess::kill sends SIGKILL, so the killed run gets no chance to clean up after
      // itself.
      p->kill();
      p->waitForFinished();
      // Whatever the moment, each book is there, plain or protected.
      for (const auto& [base, content] :
           {std::pair{QString("ann"), big},
            std::pair{QString("bob"), QByteArray("contacts of bob")}}) {
        // A book counts as kept if its plain file holds the exact bytes, or else its .qev decodes
        // to them.
        const bool plain = QFile::exists(books + "/" + base + ".wab") &&
                           get(books + "/" + base + ".wab") == content;
        EXPECT_TRUE(plain || plainOf(books + "/" + base + ".qev") == content) << base.toStdString();
      }
      // The window's start takes away at once what the killed run left half-written, and
      // no plain copy of a book is left anywhere else.
      {
        // No watch interval is set here, so the app runs with its own default timer.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // The app lives only in this block; leaving the block terminates it.
        WindowProcess window(start(TARNWARD_APP, {}));
        // Polls up to 100 times 50 ms, five seconds in all, until no dot-name is left in the book
        // folder, and stops as soon as none is.
        for (int i = 0; i < 100; ++i) {
          const QStringList names = bookNames();
          if (std::none_of(names.begin(), names.end(),
                           [](const QString& n) { return n.startsWith('.'); }))
            break;
          QThread::msleep(50);
        }
      }
      for (const QString& n : bookNames()) {
        EXPECT_FALSE(n.startsWith('.')) << n.toStdString();
      }
      EXPECT_TRUE(recoverable(big));
      EXPECT_TRUE(recoverable("contacts of bob"));
      // After the app's start no fragment of the large book may be found in the clear anywhere
      // outside the book folder.
      EXPECT_EQ(plainCopiesElsewhere(big.left(4096)), QStringList{});
    }
  }
}

TEST_F(CliSafetyTest, BooksKeepTheirPermissions) {
  put(books + "/ann.wab", "contacts of ann");
  QFile::setPermissions(books + "/ann.wab", QFile::ReadOwner | QFile::WriteOwner);
  put(books + "/bob.wab", "contacts of bob");
  QFile::setPermissions(books + "/bob.wab",
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
  const auto mode = [&](const QString& name) { return QFile::permissions(books + "/" + name); };
  // QFile::permissions reports the User flags as well when the current user owns the file, so an
  // owner-only file reads as both the Owner and the User pairs.
  const auto privateMode =
      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
  ASSERT_EQ(cli({"encrypt"}).code, 0);
  // ann.wab was owner-only, and ann.qev keeps owner-only access.
  EXPECT_EQ(mode("ann.qev"), privateMode);
  ASSERT_EQ(cli({"decrypt"}).code, 0);
  EXPECT_EQ(mode("ann.wab"), privateMode);
  // bob.wab was readable by others, and after a round trip through encrypt and decrypt it still
  // is.
  EXPECT_TRUE(mode("bob.wab") & QFile::ReadOther);
  // A restored book takes the permissions of the book it replaces.
  put(backups + "/ann-01-01-2026.wab", "an older ann");
  QFile::setPermissions(backups + "/ann-01-01-2026.wab",
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
  ASSERT_EQ(cli({"restore", backups + "/ann-01-01-2026.wab"}).code, 0);
  EXPECT_EQ(get(books + "/ann.wab"), "an older ann");
  EXPECT_EQ(mode("ann.wab"), privateMode);
}

TEST_F(CliSafetyTest, TheWatchTimerSetsAsideABookTheRunKeptBeforeItRemovesIt) {
  put(books + "/ann.wab", "v1 of ann");
  put(books + "/bob.wab", "contacts of bob");
  ASSERT_EQ(cli({"encrypt"}).code, 0);
  // ann.qev already holds v1, so the next encrypt refuses to replace it, exits with 1 and leaves
  // v2, the only copy, plain.
  put(books + "/ann.wab", "v2 only copy");
  const Result kept = cli({"encrypt"});
  ASSERT_EQ(kept.code, 1);
  ASSERT_TRUE(kept.err.contains("ann.wab left as it was")) << kept.err.toStdString();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("TARNWARD_WATCH_INTERVAL_MS", "200");
  WindowProcess window(start(TARNWARD_APP, {}));
  // Polls up to 150 times 100 ms, fifteen seconds, for the timer to remove ann.wab.
  for (int i = 0; i < 150 && QFile::exists(books + "/ann.wab"); ++i) QThread::msleep(100);
  EXPECT_FALSE(QFile::exists(books + "/ann.wab"));
  // The same bytes again (a mail program that keeps writing the same book) add no copy.
  put(books + "/ann.wab", "v2 only copy");
  for (int i = 0; i < 150 && QFile::exists(books + "/ann.wab"); ++i) QThread::msleep(100);
  EXPECT_FALSE(QFile::exists(books + "/ann.wab"));
  EXPECT_EQ(setAsideNames().size(), 1);
  EXPECT_EQ(setAside(), QList<QByteArray>{"v2 only copy"});
  // 0x0077 covers the group and other bits of QFile::Permissions; none of them may be set on the
  // set-aside folder.
  EXPECT_EQ(QFile::permissions(setAsideFolder()) & 0x0077, 0);  // private to the user
  // decrypt writes v1 back from ann.qev; v2 survives only in the set-aside place.
  const Result back = cli({"decrypt"});
  EXPECT_EQ(back.code, 0) << back.err.toStdString();
  EXPECT_EQ(get(books + "/ann.wab"), "v1 of ann");
  for (const QByteArray& book :
       {QByteArray("v1 of ann"), QByteArray("v2 only copy"), QByteArray("contacts of bob")}) {
    EXPECT_TRUE(recoverable(book)) << book.toStdString();
    EXPECT_EQ(plainCopiesElsewhere(book), QStringList{});
  }
}

TEST_F(CliSafetyTest, AnUnprotectRunSetsAsideAnOlderDifferingBookAndKeepsWhatItWrote) {
  // A protected file whose stored extension is wa~, beside the user's books.
  const QString scratch = home.path() + "/made";
  QDir().mkpath(scratch);
  put(scratch + "/rescued.wa~", "rescued contacts");
  // With no output given, crypt writes rescued.qev beside its input; it is then moved into the
  // book folder.
  ASSERT_EQ(cli({"crypt", scratch + "/rescued.wa~"}).code, 0);
  ASSERT_TRUE(QFile::rename(scratch + "/rescued.qev", books + "/rescued.qev"));
  QDir(scratch).removeRecursively();
  put(books + "/ann.wab", "contacts of ann");
  ASSERT_EQ(cli({"encrypt"}).code, 0);
  put(books + "/ann.wab", "a newer ann, saved meanwhile");
  // Hidden names that look like the program's own leftovers but belong to the user; they must
  // still be there, unchanged, at the end.
  put(books + "/.notes.tw-20231231", "the user's own hidden notes");
  put(books + "/.ann.wab.tw-backup01", "the user's own hidden copy");
  // An orphan in the desktop's trash has nothing to do with it.
  QDir().mkpath(home.path() + "/data/Trash/files");
  // A plain ann.wab in the trash under the data folder must be neither touched nor taken for a
  // book.
  put(home.path() + "/data/Trash/files/ann.wab", "an orphan in the trash");

  const Result r = cli({"decrypt"});
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  // The output names the folder the older book went to and the crypt command that gets it back.
  EXPECT_TRUE(r.out.contains("was set aside, protected, as " + setAsideFolder()))
      << r.out.toStdString();
  EXPECT_TRUE(r.out.contains("tarnward-cli crypt")) << r.out.toStdString();
  EXPECT_EQ(get(books + "/ann.wab"), "contacts of ann");
  // The stored extension decides the plain name, so rescued.qev comes back as rescued.wa~.
  EXPECT_EQ(get(books + "/rescued.wa~"), "rescued contacts");
  EXPECT_EQ(setAside(), QList<QByteArray>{"a newer ann, saved meanwhile"});
  EXPECT_EQ(get(home.path() + "/data/Trash/files/ann.wab"), "an orphan in the trash");

  // The next run sets the plain "*.wa~" copy aside before it goes.
  ASSERT_EQ(cli({"encrypt"}).code, 0);
  EXPECT_FALSE(QFile::exists(books + "/rescued.wa~"));
  for (const QByteArray& book :
       {QByteArray("contacts of ann"), QByteArray("a newer ann, saved meanwhile"),
        QByteArray("rescued contacts")}) {
    EXPECT_TRUE(recoverable(book)) << book.toStdString();
    EXPECT_EQ(plainCopiesElsewhere(book), QStringList{}) << book.toStdString();
  }
  EXPECT_EQ(get(books + "/.notes.tw-20231231"), "the user's own hidden notes");
  EXPECT_EQ(get(books + "/.ann.wab.tw-backup01"), "the user's own hidden copy");
}

TEST_F(CliSafetyTest, CryptNeverReplacesADifferentFileWithoutSettingItAside) {
  const QString work = root.path() + "/work";
  QDir().mkpath(work);
  // crypt book.qev over a newer book.wab.
  put(work + "/book.wab", "the book, protected");
  // One argument: book.wab is protected to book.qev beside it.
  ASSERT_EQ(cli({"crypt", work + "/book.wab"}).code, 0);
  put(work + "/book.wab", "a newer book, typed since");
  // Decoding book.qev writes book.wab over a newer, different book; the run succeeds, and the
  // newer book has to be found in the set-aside place below.
  Result r = cli({"crypt", work + "/book.qev"});
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(get(work + "/book.wab"), "the book, protected");
  // crypt a.wab b over b.qev, the only copy of another book.
  put(work + "/b.wab", "the other book");
  ASSERT_EQ(cli({"crypt", work + "/b.wab"}).code, 0);
  const QByteArray otherQev = get(work + "/b.qev");
  put(work + "/a.wab", "book a");
  // The output is given without an extension and the run writes b.qev, over the only copy of the
  // other book; that copy is set aside as it was.
  r = cli({"crypt", work + "/a.wab", work + "/b"});
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.contains("set aside")) << r.out.toStdString();
  EXPECT_EQ(plainOf(work + "/b.qev"), "book a");
  // The same bytes need no copy.
  r = cli({"crypt", work + "/a.wab", work + "/b"});
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_FALSE(r.out.contains("set aside")) << r.out.toStdString();
  const QList<QByteArray> kept = setAside();
  EXPECT_TRUE(kept.contains("a newer book, typed since"));
  EXPECT_TRUE(kept.contains("the other book"));
  EXPECT_EQ(kept.size(), 2);
  bool rawCopy = false;  // the protected file is kept as it was
  // One set-aside file must be byte for byte the old b.qev, not a copy protected again.
  for (const QString& n : setAsideNames())
    rawCopy = rawCopy || get(setAsideFolder() + "/" + n) == otherQev;
  EXPECT_TRUE(rawCopy);
  for (const QByteArray& book :
       {QByteArray("a newer book, typed since"), QByteArray("the other book")})
    EXPECT_EQ(plainCopiesElsewhere(book), QStringList{}) << book.toStdString();
}

TEST_F(CliSafetyTest, ABookWhoseProtectedFileAlreadyHoldsItsBytesIsRemovedByTheNextEncrypt) {
  // As a run killed between writing x.qev and removing x.wab leaves them.
  const QString made = home.path() + "/made";
  QDir().mkpath(made);
  put(made + "/x.wab", "contacts of x");
  // The test relies on this run leaving a protected made/x.qev of the same bytes, which is moved
  // in beside a plain x.wab.
  ASSERT_EQ(cli({"crypt", made + "/x.wab", made + "/x.wab"}).code, 0);
  ASSERT_TRUE(QFile::rename(made + "/x.qev", books + "/x.qev"));
  put(books + "/x.wab", "contacts of x");
  put(books + "/y.wab", "contacts of y");
  const Result r = cli({"encrypt"});
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  // x.qev already holds x.wab's bytes, so encrypt just removes x.wab and sets nothing aside.
  EXPECT_TRUE(r.out.contains("held these bytes already")) << r.out.toStdString();
  EXPECT_EQ(bookNames(), (QStringList{"x.qev", "y.qev"}));
  EXPECT_EQ(plainOf(books + "/x.qev"), "contacts of x");
  EXPECT_TRUE(setAsideNames().isEmpty());
}

TEST_F(CliSafetyTest, APlaceToSetAsideThatOthersCouldReachIsRefusedAndNothingIsLost) {
  put(books + "/ann.wab", "contacts of ann");
  ASSERT_EQ(cli({"encrypt"}).code, 0);
  put(books + "/ann.wab", "a newer ann");
  struct Case {
    const char* what;
    std::function<void(const QString& data)> prepare;
  } cases[] = {
      {"a link in place of the folder",
       [&](const QString& data) {
         QDir().mkpath(data + "/tarnward");
         QDir().mkpath(home.path() + "/elsewhere");
         // The set-aside folder is a symbolic link to a folder elsewhere in home.
         QFile::link(home.path() + "/elsewhere", data + "/tarnward/Set aside");
       }},
      {"a folder anyone may change",
       [](const QString& data) {
         QDir().mkpath(data + "/tarnward/Set aside");
         // 0x7777 sets every permission flag, so group and others may write to the folder.
         QFile::setPermissions(data + "/tarnward/Set aside", QFile::Permissions(0x7777));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString data = home.path() + "/other-data";
    // Each case starts from an empty data folder.
    QDir(data).removeRecursively();
    c.prepare(data);
    // Set after prepare: the CLI now looks for its set-aside place under other-data.
    // setAsideFolder() still points at home/data and is not used here.
    env.insert("XDG_DATA_HOME", data);
    const Result r = cli({"decrypt"});
    // A newer ann.wab would have to be set aside before decrypt could write ann.wab; with the
    // place refused, the run fails with 1 and keeps both books as they were.
    EXPECT_EQ(r.code, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("could not be set aside")) << r.err.toStdString();
    EXPECT_EQ(get(books + "/ann.wab"), "a newer ann");
    EXPECT_EQ(plainOf(books + "/ann.qev"), "contacts of ann");
    // Nothing is written through the link.
    EXPECT_EQ(QDir(home.path() + "/elsewhere").entryList(QDir::Files), QStringList{});
  }
}

TEST_F(CliSafetyTest, SettingsThatCannotBeReadAreAnErrorNotTheBuiltInPhrases) {
  put(books + "/ann.wab", "contacts of ann");
  QDir().mkpath(home.path() + "/config/tarnward");
  struct Case {
    const char* what;
    std::function<void()> prepare;
  } cases[] = {
      {"a link to a volume that is not mounted",
       [&] {
         // A dangling link standing in for the settings file.
         QFile::link("/nonexistent-volume/tarnward.conf",
                     home.path() + "/config/tarnward/tarnward.conf");
       }},
      {"a settings folder that is such a link",
       [&] {
         QDir(home.path() + "/config/tarnward").removeRecursively();
         // The whole settings folder is replaced by a dangling link.
         QFile::link("/nonexistent-volume/tarnward", home.path() + "/config/tarnward");
       }},
      {"a file far larger than any settings file",
       [&] {
         // Removes the link left by the previous case before a real folder is made; the cases run
         // in order and each builds on the last.
         QFile::remove(home.path() + "/config/tarnward");
         QDir().mkpath(home.path() + "/config/tarnward");
         // 2 MiB of '#' characters.
         put(home.path() + "/config/tarnward/tarnward.conf", QByteArray(2 << 20, '#'));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.prepare();
    const Result r = cli({"encrypt"});
    // Each case must end with exit code 78 and leave ann.wab plain, with no fallback to built-in
    // settings.
    EXPECT_EQ(r.code, 78) << r.err.toStdString();
    EXPECT_EQ(bookNames(), QStringList{"ann.wab"});
  }
}
TEST_F(CliSafetyTest, CryptBackupAndRestoreTakeAKilledWritersLeftoversFromTheFoldersTheyWrite) {
  // The shape of a killed writer's leftover: a dot, the book's name, .tarnward-partial- and
  // sixteen hex digits.
  const QString stale = ".ann.wab.tarnward-partial-0123456789abcdef";
  const QString work = root.path() + "/work";
  QDir().mkpath(work);
  put(books + "/ann.wab", "contacts of ann");
  put(work + "/x.wab", "x");
  put(backups + "/ann-01-01-2026.wab", "an older ann");
  for (const QString& folder : {work, backups, books}) put(folder + "/" + stale, "half a book");
  // Each command must remove the leftover in the folder it writes to: crypt in the work folder,
  // backup in the backups folder, restore in the book folder.
  ASSERT_EQ(cli({"crypt", work + "/x.wab"}).code, 0);
  EXPECT_FALSE(QFile::exists(work + "/" + stale));
  ASSERT_EQ(cli({"backup", backups}).code, 0);
  EXPECT_FALSE(QFile::exists(backups + "/" + stale));
  ASSERT_EQ(cli({"restore", backups + "/ann-01-01-2026.wab"}).code, 0);
  EXPECT_FALSE(QFile::exists(books + "/" + stale));
  // The restore replaced ann.wab with the backup's bytes.
  EXPECT_EQ(get(books + "/ann.wab"), "an older ann");
}
}  // namespace
