// tarnward-cli with a settings file that exists but cannot be used: every command that
// would hand pass phrases to the engine stops before touching a file, says which file and
// why, and ends with status 78, never falling back to the built-in phrases.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <map>

#include "RunCli.h"

namespace tw::cli::test {
namespace {

// Maps every file under root, hidden ones included, to its bytes, or to "<unreadable>" when it
// cannot be opened. Two snapshots around a command are equal only if no file was added, removed or
// changed.
std::map<QString, QByteArray> snapshot(const QString& root) {
  std::map<QString, QByteArray> files;
  QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile f(it.next());
    files[f.fileName()] = f.open(QIODevice::ReadOnly) ? f.readAll() : "<unreadable>";
  }
  return files;
}

// Three faults times six commands: each run must end within runCli's limit, exit 78, give the
// reason with the file's path, print no phrase and leave every file under root as it was.
TEST(CliSettingsFile, AnUnusableFileStopsEveryCommandThatUsesThePhrases) {
  QTemporaryDir root, config;
  ASSERT_TRUE(root.isValid() && config.isValid());
  const QString books =
      root.path() + "/Documents and Settings/ann/Application Data/Microsoft/Address Book";
  ASSERT_TRUE(QDir().mkpath(books) && QDir().mkpath(root.path() + "/backups"));
  for (const char* name : {"/ann.wab", "/ann2.wab"}) {
    QFile f(books + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("contacts");
  }
  const QString conf = config.path() + "/tarnward/tarnward.conf";
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_CONFIG_HOME", config.path());
  const QStringList where{"--root", root.path(), "--user", "ann"};

  struct Fault {
    const char* what;
    QByteArray text;  // empty: a folder stands where the file should be
    const char* reason;
  } faults[] = {
      {"a folder in place of the file", "", "it is a folder, not a file"},
      {"a line without '='", "key1=my own phrase\nmy second phrase\n",
       "line 2 is neither name=value, a comment nor a [section]"},
      {"a mistyped name", "[General]\nkey1=my own phrase\nkey_2=my second phrase\n",
       "line 3 names no known setting"},
  };
  const QStringList commands[] = {
      {"crypt", books + "/ann.wab"},
      {"check", books + "/ann.wab"},
      {"encrypt"},
      {"decrypt"},
      {"backup", root.path() + "/backups"},
      {"restore", books + "/ann2.wab"},
  };
  for (const auto& fault : faults) {
    SCOPED_TRACE(fault.what);
    QDir(config.path() + "/tarnward").removeRecursively();
    // An empty text means the fault is a folder, so mkpath creates a folder at the settings file's
    // own path.
    if (fault.text.isEmpty()) {
      ASSERT_TRUE(QDir().mkpath(conf));
    } else {
      ASSERT_TRUE(QDir().mkpath(config.path() + "/tarnward"));
      // The folder and file get owner-only modes so that the only fault the tool can see is the
      // one under test, not a permission refusal.
      QFile::setPermissions(config.path() + "/tarnward", QFileDevice::ReadOwner |
                                                             QFileDevice::WriteOwner |
                                                             QFileDevice::ExeOwner);
      QFile f(conf);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(fault.text);
      f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    // Taken once per fault and compared after each command, so any command that wrote, moved or
    // removed a file fails.
    const auto before = snapshot(root.path());
    for (const auto& args : commands) {
      SCOPED_TRACE(args.first().toStdString());
      const CliRun r = runCli(args + where, env);
      // ended is false only when runCli had to kill a run that hung past its limit.
      ASSERT_TRUE(r.ended);
      EXPECT_EQ(r.status, 78);
      EXPECT_TRUE(r.err.contains("The settings file " + conf + " cannot be used: " + fault.reason))
          << r.err.toStdString();
      EXPECT_FALSE((r.out + r.err).contains("my own") || (r.out + r.err).contains("my second"))
          << "a pass phrase was printed";
      EXPECT_EQ(snapshot(root.path()), before);
    }
  }
}

}  // namespace
}  // namespace tw::cli::test
