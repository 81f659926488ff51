// tarnward-cli on inputs that are not what their names promise: it must answer promptly
// with the engine's code and a clear message, change nothing and never crash.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <random>

#include "BuiltInProtect.h"
#include "RunCli.h"
#include "engine/CryptoEngine.h"

#if defined(__SANITIZE_ADDRESS__)
#define TW_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TW_ADDRESS_SANITIZER 1
#endif
#endif

namespace tw::cli::test {
namespace {

using engine::Bytes;

// A compressed body that states the largest length (2^31 - 1 bytes) over two one-bit
// codes, followed by `dataBytes` bytes that each decode to eight bytes.
Bytes bodyStatingTheLargestLength(std::size_t dataBytes) {
  Bytes b = {'H', 'E', '3', '\r', 0, 0xFF, 0xFF, 0xFF, 0x7F, 2, 0, 'a', 1, 'b', 1, 0x02};
  b.resize(b.size() + dataBytes, 0x55);
  return b;
}

// A hostile file states far more than the memory left: the decoder holds no output, so it
// decodes what the data holds in fixed memory, then fails with the file's own verdict (its
// data ends before the stated length: the checksum error), writes nothing and does not
// crash. The address space is limited in the child only; AddressSanitizer cannot run in a
// limited address space.
TEST(CliUntrustedInput, StatedLengthBeyondTheMemoryLeftDecodesInFixedMemory) {
#ifdef TW_ADDRESS_SANITIZER
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#else
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  auto write = [&](const QString& name, const QByteArray& data) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(data), data.size());
  };
  // 24 MiB of data that decodes to 192 MiB, under a limit of 192 MiB: the program and
  // the file fit (tarnward-cli alone maps about 80 MiB), the output would not.
  write("huge.qev", protectBody(bodyStatingTheLargestLength(std::size_t{24} << 20)));
  Bytes sound = {'H', 'E', '0', '\r'};
  sound.resize(1000, 'x');
  write("sound.qev", protectBody(sound));
  const auto limit = [] {
    const rlimit r{rlim_t{192} << 20, rlim_t{192} << 20};
    ::setrlimit(RLIMIT_AS, &r);
  };
  const auto env = QProcessEnvironment::systemEnvironment();
  const QString expected = "Compression checksum error (Error 5)";
  struct Case {
    QStringList args;
    int status;
    QString says;
  } cases[] = {
      {{"check", dir.filePath("sound.qev")}, 0, "OK"},  // the limit leaves room for real work
      {{"check", dir.filePath("huge.qev")}, 5, expected},
      {{"crypt", dir.filePath("huge.qev")}, 5, expected},
      {{"crypt", dir.filePath("huge.qev"), dir.filePath("other.wab")}, 5, expected},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.args.join(' ').toStdString());
    const CliRun r = runCli(k.args, env, 60000, limit);
    ASSERT_TRUE(r.ended);
    EXPECT_FALSE(r.crashed) << r.err.toStdString();
    EXPECT_EQ(r.status, k.status) << r.err.toStdString();
    EXPECT_TRUE((r.out + r.err).contains(k.says)) << r.err.toStdString();
  }
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            (QStringList{"huge.qev", "sound.qev"}));
#endif
}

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
  EXPECT_EQ(QDir(dir.path())
                .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
            (QStringList{"book.qev", "book.wab"}));
}

}  // namespace
}  // namespace tw::cli::test
