// tarnward-cli on inputs that are not what their names promise: it must answer promptly
// with the engine's code and a clear message, change nothing and never crash.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QTemporaryDir>

#include "RunCli.h"

namespace tw::cli::test {
namespace {

TEST(CliUntrustedInput, FifoNamedLikeABookIsRefusedAtOnce) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const char* name : {"/book.wab", "/book.qev"})
    ASSERT_EQ(::mkfifo((dir.path() + name).toUtf8().constData(), 0600), 0);
  const auto env = QProcessEnvironment::systemEnvironment();
  struct Case {
    QStringList args;
  } cases[] = {
      {{"crypt", dir.path() + "/book.wab"}},
      {{"crypt", dir.path() + "/book.qev"}},
      {{"crypt", dir.path() + "/book.wab", dir.path() + "/other.wab"}},
      {{"check", dir.path() + "/book.qev"}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.args.join(' ').toStdString());
    const CliRun r = runCli(k.args, env, 10000);
    ASSERT_TRUE(r.ended) << "tarnward-cli waited on the FIFO";
    EXPECT_EQ(r.status, 4);
    EXPECT_TRUE(r.err.contains("Source file not found (Error 4): Not a regular file: it is a FIFO"))
        << r.err.toStdString();
  }
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden |
                                       QDir::NoDotAndDotDot),
            (QStringList{"book.qev", "book.wab"}));
}

}  // namespace
}  // namespace tw::cli::test
