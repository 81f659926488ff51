// The status command as a user runs it: a real process on real folders.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Exit code and both output streams of one run, decoded as UTF-8.
struct Result {
  int code;
  QString out, err;
};

// WINEPREFIX is removed and HOME set, so the default search place comes from HOME. The run is
// allowed 60 s, and a run that has not finished by then is not told apart from one that has.
Result status(const QStringList& args, const QString& home) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("WINEPREFIX");
  env.insert("HOME", home);
  p.setProcessEnvironment(env);
  p.start(TARNWARD_CLI, QStringList{"status"} + args);
  p.waitForFinished(60000);
  return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
          QString::fromUtf8(p.readAllStandardError())};
}

// With no arguments and an empty HOME, status exits 3, reports no folder, names on standard error
// the place it tried under HOME, and names the --root and --user options.
TEST(StatusCommand, FreshMachineExplainsWhereItLookedAndHowToPointElsewhere) {
  QTemporaryDir home;
  const Result r = status({}, home.path());
  EXPECT_EQ(r.code, 3);
  // Without a folder there is nothing to call plain.
  EXPECT_TRUE(r.out.contains("State:                none (no address-book folder)"))
      << r.out.toStdString();
  // The place tried is the drive folder under HOME's .wine directory.
  EXPECT_TRUE(r.err.contains(home.path() + "/.wine/drive_c")) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("does not exist"));
  EXPECT_TRUE(r.err.contains("--root DIR") && r.err.contains("--user NAME"));
}

TEST(StatusCommand, ListsTheBooksOfTheChosenUser) {
  QTemporaryDir root;
  const QString folder =
      root.path() + "/Documents and Settings/Zoë Lee/Application Data/Microsoft/Address Book";
  ASSERT_TRUE(QDir().mkpath(folder));
  // Two .wab files, an upper-case .QEV and a hidden .qev; the hidden one must not be listed.
  for (const char* n : {"Zoë Lee.wab", "work.wab", "OLD.QEV", ".hidden.qev"}) {
    QFile f(folder + "/" + QString::fromUtf8(n));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  // The Windows form of the folder in any letter case finds it.
  const Result r = status({"--root", root.path(), "--user", "ZOË LEE"}, root.path());
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.contains("State:                SAFE"));
  EXPECT_TRUE(r.out.contains("  OLD.QEV\n"));
  EXPECT_FALSE(r.out.contains("hidden"));
  // The .wab names are listed one per line, indented by two spaces. 'w' comes after 'Z' in byte
  // order, so work.wab coming first shows the listing order ignores letter case.
  EXPECT_TRUE(r.out.contains("  work.wab\n  Zoë Lee.wab\n")) << r.out.toStdString();
  EXPECT_TRUE(r.out.contains("on this machine:    " + folder)) << r.out.toStdString();
}

// The machine-readable form: one JSON object that a parser reads, every name intact or
// (for bytes that are not UTF-8) replaced, and the state also when there is no folder.
TEST(StatusCommand, JsonIsParsedWithTheSameFacts) {
  QTemporaryDir root;
  const QString folder =
      root.path() + "/Documents and Settings/ann/Application Data/Microsoft/Address Book";
  ASSERT_TRUE(QDir().mkpath(folder));
  // The odd name holds a quote, a backslash, a tab and a 0xff byte; the first three must survive
  // JSON escaping, and the 0xff byte, not valid UTF-8, must come back as U+FFFD.
  const QByteArray odd = QFile::encodeName(folder) + "/quote\"back\\slash\tbad\xff.wab";
  for (const QByteArray& name :
       {QFile::encodeName(folder + "/ann.wab"), QFile::encodeName(folder + "/Work.qev"), odd}) {
    QFile f(QFile::decodeName(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << name.toStdString();
  }
  const Result r = status({"--json", "--root", root.path(), "--user", "ann"}, root.path());
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(r.out.toUtf8(), &error);
  ASSERT_EQ(error.error, QJsonParseError::NoError) << r.out.toStdString();
  const QJsonObject o = doc.object();
  EXPECT_EQ(o["schema"].toInt(), 1);
  EXPECT_EQ(o["user"].toString(), "ann");
  EXPECT_EQ(o["state"].toString(), "SAFE");
  EXPECT_EQ(o["folder"].toObject()["host"].toString(), folder);
  // Only Work.qev is protected; the two .wab names are plain, with ann.wab listed first.
  EXPECT_EQ(o["books"].toObject()["protected"].toArray(), QJsonArray{"Work.qev"});
  const QJsonArray plain = o["books"].toObject()["plain"].toArray();
  ASSERT_EQ(plain.size(), 2);
  EXPECT_EQ(plain[0].toString(), "ann.wab");
  EXPECT_EQ(plain[1].toString(), QString::fromUtf8("quote\"back\\slash\tbad\uFFFD.wab"));
  EXPECT_TRUE(o["defaultBook"].toObject()["present"].toBool());
  EXPECT_EQ(o["phrases"].toObject()["inForce"].toString(), "built-in");
  EXPECT_TRUE(o["problem"].isNull());

  QTemporaryDir empty;
  // An empty root with no --user has no folder, so the run exits 3 with state NO_FOLDER, a problem
  // text, and a host that is either a string or null.
  const Result none = status({"--json", "--root", empty.path()}, empty.path());
  EXPECT_EQ(none.code, 3);
  const QJsonObject n = QJsonDocument::fromJson(none.out.toUtf8()).object();
  EXPECT_EQ(n["state"].toString(), "NO_FOLDER") << none.out.toStdString();
  EXPECT_FALSE(n["problem"].toString().isEmpty());
  EXPECT_TRUE(n["folder"].toObject()["host"].isString() || n["folder"].toObject()["host"].isNull());
}

// The shared options may stand before the command, as `git -C DIR status` does.
TEST(StatusCommand, SharedOptionsBeforeTheCommandMeanTheSame) {
  QTemporaryDir root;
  const QString folder =
      root.path() + "/Documents and Settings/ann/Application Data/Microsoft/Address Book";
  ASSERT_TRUE(QDir().mkpath(folder));
  QFile book(folder + "/ann.wab");
  ASSERT_TRUE(book.open(QIODevice::WriteOnly));
  book.close();
  // The reference run with the options after the command; each ordering below must give the same
  // exit code and standard output.
  const Result after = status({"--root", root.path(), "--user", "ann"}, root.path());
  ASSERT_EQ(after.code, 0) << after.err.toStdString();
  // Covers options wholly before the command, options split around it, and both the --opt VALUE
  // and --opt=VALUE spellings.
  for (const QStringList& before : {QStringList{"--root", root.path(), "--user", "ann", "status"},
                                    QStringList{"--root=" + root.path(), "status", "--user", "ann"},
                                    QStringList{"--user=ann", "--root", root.path(), "status"}}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", root.path());
    p.setProcessEnvironment(env);
    p.start(TARNWARD_CLI, before);
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << before.join(' ').toStdString();
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()), after.out)
        << before.join(' ').toStdString();
  }
}

// Output that cannot be written is a failure, whatever the command did.
TEST(StatusCommand, AFullStandardOutputIsAFailure) {
  // The test needs /dev/full, where every write fails, and is skipped without it.
  if (!QFile::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  QTemporaryDir home;
  for (const QStringList& args : {QStringList{"--help"}, QStringList{"--version"},
                                  QStringList{"status", "--root", home.path()}}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    p.setProcessEnvironment(env);
    // Standard output goes to a device that refuses writes, so --help, --version and status must
    // each exit nonzero and name standard output on standard error.
    p.setStandardOutputFile("/dev/full");
    p.start(TARNWARD_CLI, args);
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_NE(p.exitCode(), 0) << args.join(' ').toStdString();
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains("standard output"))
        << args.join(' ').toStdString();
  }
}

TEST(StatusCommand, RefusesUnsafeOrUnknownArguments) {
  QTemporaryDir home;
  // A --user containing or equal to .., an unknown option, and --root without its value must each
  // exit 2 with a message on standard error.
  for (const QStringList& args : {QStringList{"--user", "../bob"}, QStringList{"--user", ".."},
                                  QStringList{"--bogus"}, QStringList{"--root"}}) {
    const Result r = status(args, home.path());
    EXPECT_EQ(r.code, 2) << args.join(' ').toStdString();
    EXPECT_FALSE(r.err.isEmpty());
  }
}

}  // namespace
