// tarnward-cli backup and restore as a user runs them: a real process on real folders,
// with the real engine protecting and unprotecting around the copies.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "cli/RunCli.h"

namespace {

struct Result {
  int code;
  QString out, err;
};

class CliBackupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root.isValid() && QDir().mkpath(books) && QDir().mkpath(backups));
    put(books + "/ann.wab", "contacts of ann");
    put(books + "/anne.wab", "contacts of anne");
    put(books + "/bob.wab", "contacts of bob");
  }
  static void put(const QString& path, const QByteArray& data) {
    ASSERT_TRUE(tw::cli::test::putFile(path, data)) << path.toStdString();
  }
  static QByteArray get(const QString& path) { return tw::cli::test::fileBytes(path); }
  Result cli(const QStringList& args) {
    QProcess p;
    p.start(TARNWARD_CLI, args + QStringList{"--root", root.path(), "--user", "ann"});
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
  }
  QStringList bookNames() const { return QDir(books).entryList(QDir::Files, QDir::Name); }

  QTemporaryDir root;
  const QString books =
      root.path() + "/Documents and Settings/ann/Application Data/Microsoft/Address Book";
  const QString backups = root.path() + "/backups";
  const QString stamp = QDate::currentDate().toString("-dd-MM-yyyy") + ".wab";
};

TEST_F(CliBackupTest, BackupAndRestoreKeepProtectedBooksProtected) {
  ASSERT_EQ(cli({"crypt", books + "/ann.wab"}).code, 0);
  QFile::remove(books + "/ann.wab");  // now SAFE: ann protected, anne and bob plain

  Result r = cli({"backup", backups});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(QDir(backups).entryList(QDir::Files, QDir::Name),
            (QStringList{"ann" + stamp, "anne" + stamp}));
  EXPECT_EQ(get(backups + "/ann" + stamp), "contacts of ann");
  EXPECT_EQ(bookNames(), (QStringList{"ann.qev", "anne.qev", "bob.qev"}));

  r = cli({"restore", backups + "/anne" + stamp});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(bookNames(), (QStringList{"ann.qev", "anne.qev", "bob.qev"}));
  ASSERT_EQ(cli({"crypt", books + "/ann.qev", root.path() + "/peek.wab"}).code, 0);
  EXPECT_EQ(get(root.path() + "/peek.wab"), "contacts of anne");
}

TEST_F(CliBackupTest, FailuresAndWrongArgumentsAreReported) {
  put(root.path() + "/plainfile", "x");
  ASSERT_EQ(::mkfifo((root.path() + "/pipe.wab").toUtf8().constData(), 0600), 0);
  struct Case {
    QStringList args;
    int code;
    const char* says;
  } cases[] = {
      {{"backup", root.path() + "/plainfile"}, 2, "is not a folder"},
      {{"backup"}, 2, "expected one DIR"},
      {{"restore", root.path() + "/nothing.wab"}, 2, "is not a file"},
      {{"restore", root.path() + "/pipe.wab"},
       2,
       "is not a file (Not a regular file: it is a FIFO"},
      {{"backup", backups, "--user", "../x"}, 2, "--user"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.args.join(' ').toStdString());
    const Result r = cli(k.args);
    EXPECT_EQ(r.code, k.code);
    EXPECT_TRUE(r.err.contains(k.says)) << r.err.toStdString();
  }
  // A copy that cannot be written: the message, exit 1, the books untouched.
  ASSERT_TRUE(QDir().mkpath(backups + "/ann" + stamp));  // a folder in the way
  const Result r = cli({"backup", backups});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.err.contains("BACKUP failed")) << r.err.toStdString();
  EXPECT_EQ(get(backups + "/anne" + stamp), "contacts of anne");
  EXPECT_EQ(bookNames(), (QStringList{"ann.wab", "anne.wab", "bob.wab"}));
}

}  // namespace
