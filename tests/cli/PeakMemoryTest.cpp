// tarnward-cli crypt and check hold a few chunks of a file, never the file: their peak
// memory is the same for a small file and a large one, and stays under 32 MiB.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <QDir>
#include <QTemporaryDir>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define TW_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TW_ADDRESS_SANITIZER 1
#endif
#endif

extern char** environ;

namespace tw::cli::test {
namespace {

// `mib` MiB, half random bytes (stored as they are) and half text (compressed).
void writeMixedFile(const std::string& path, std::size_t mib) {
  std::mt19937_64 rng(mib);
  std::ofstream out(path, std::ios::binary);
  std::vector<std::uint64_t> words(1 << 17);  // 1 MiB
  const std::string line = "Name: Ann Example\r\nE-mail: someone@example.org\r\nCity: Leeds\r\n";
  std::string text;
  while (text.size() < (1 << 20)) text += line + std::to_string(rng() % 1000);
  text.resize(1 << 20);
  for (std::size_t k = 0; k < mib; ++k) {
    if (k < mib / 2) {
      for (auto& w : words) w = rng();
      out.write(reinterpret_cast<const char*>(words.data()), 1 << 20);
    } else {
      out.write(text.data(), 1 << 20);
    }
  }
}

struct Peak {
  int status = -1;
  long kib = 0;  // maximum resident set size
};

Peak runMeasured(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::string program = TARNWARD_CLI;
  argv.push_back(program.data());
  std::vector<std::string> copies = args;
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  Peak p;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return p;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return p;
  p.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  p.kib = usage.ru_maxrss;
  return p;
}

TEST(CliPeakMemory, CryptAndCheckHoldChunksNotFiles) {
#ifdef TW_ADDRESS_SANITIZER
  GTEST_SKIP() << "a sanitizer's own memory hides the program's";
#else
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string d = dir.path().toStdString();
  ASSERT_TRUE(QDir(dir.path()).mkpath("p") && QDir(dir.path()).mkpath("u"));
  std::map<std::size_t, std::vector<long> > peaks;
  for (std::size_t mib : {8u, 128u}) {
    const std::string plain = d + "/book" + std::to_string(mib) + ".wab";
    const std::string prot = d + "/book" + std::to_string(mib) + ".qev";
    writeMixedFile(plain, mib);
    const Peak protect =
        runMeasured({"crypt", plain, d + "/p/book" + std::to_string(mib) + ".wab"});
    ASSERT_EQ(protect.status, 0);
    const std::string written = d + "/p/book" + std::to_string(mib) + ".qev";
    const Peak check = runMeasured({"check", written});
    ASSERT_EQ(check.status, 0);
    const Peak unprotect =
        runMeasured({"crypt", written, d + "/u/book" + std::to_string(mib) + ".qev"});
    ASSERT_EQ(unprotect.status, 0);
    peaks[mib] = {protect.kib, check.kib, unprotect.kib};
  }
  for (std::size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k == 0 ? "protect" : k == 1 ? "check" : "unprotect");
    EXPECT_LE(peaks[128][k], 32 * 1024);
    // Sixteen times the file, not a MiB more memory.
    EXPECT_LE(peaks[128][k], peaks[8][k] + 1024);
  }
#endif
}

}  // namespace
}  // namespace tw::cli::test
