// Whole-file protect and unprotect through the real file system (temporary files, flush,
// read-back check, rename), on a file that is half random bytes and half address-book-like
// text: 64 MiB always, 1 GiB when TARNWARD_BENCH_LARGE=1 is set (it takes minutes).
// Run: build/bin/file_bench
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "engine/CryptoEngine.h"
#include "platform/linux/LinuxFileSystem.h"

namespace {

namespace fs = std::filesystem;
const std::string kKey1 = "zorvelintabuskadremovaliqeb1";
const std::string kKey2 = "zorvelintabuskadremovaliqeb2";

// Writes `size` bytes: the first half random, the second half text, in pieces.
void writeMixedFile(const fs::path& path, std::uint64_t size) {
  std::mt19937_64 rng(2024);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string piece;
  static const char* fields[] = {"Name: ",
                                 "Ann Example",
                                 "Bob Sample",
                                 "E-mail: ",
                                 "someone@example.org",
                                 "Phone: +44 20 7946 0",
                                 "\r\n",
                                 "Street: 12 High Road",
                                 "City: Leeds",
                                 "Notes: ",
                                 "birthday "};
  for (std::uint64_t done = 0; done < size; done += piece.size()) {
    piece.clear();
    const bool random = done < size / 2;
    const std::uint64_t end = std::min<std::uint64_t>(random ? size / 2 : size, done + (1 << 20));
    while (done + piece.size() < end) {
      if (random) {
        const auto v = rng();
        for (int k = 0; k < 8; ++k) piece += static_cast<char>(v >> (8 * k));
      } else {
        piece += fields[rng() % std::size(fields)];
      }
    }
    piece.resize(static_cast<std::size_t>(end - done));
    out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
  }
}

// A folder with the plain file and its protected form, made once per size.
struct Fixture {
  fs::path folder;
  std::unique_ptr<tw::platform::LinuxFileSystem> files;
  std::string plain, protectedFile;

  explicit Fixture(std::uint64_t size) {
    folder = fs::temp_directory_path() / ("tarnward-file-bench-" + std::to_string(size));
    fs::remove_all(folder);
    fs::create_directories(folder / "out");
    fs::create_directories(folder / "prot");
    writeMixedFile(folder / "book.wab", size);
    files = std::make_unique<tw::platform::LinuxFileSystem>(
        tw::platform::DriveMap::standard(folder.string()));
    plain = "C:\\book.wab";
    tw::engine::CryptoEngine engine(*files);
    protectedFile = engine.cryptFile(plain, "C:\\prot\\book.wab", kKey1, kKey2).written;
  }
  ~Fixture() { fs::remove_all(folder); }
};

Fixture& fixture(std::uint64_t size) {
  static std::map<std::uint64_t, std::unique_ptr<Fixture>> made;
  auto& f = made[size];
  if (!f) f = std::make_unique<Fixture>(size);
  return *f;
}

void BM_ProtectFile(benchmark::State& state) {
  const auto size = static_cast<std::uint64_t>(state.range(0)) << 20;
  Fixture& f = fixture(size);
  tw::engine::CryptoEngine engine(*f.files);
  for (auto _ : state) {
    const tw::engine::EngineResult r = engine.cryptFile(f.plain, "C:\\out\\book.wab", kKey1, kKey2);
    if (!r.ok()) state.SkipWithError(r.text.c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void BM_UnprotectFile(benchmark::State& state) {
  const auto size = static_cast<std::uint64_t>(state.range(0)) << 20;
  Fixture& f = fixture(size);
  tw::engine::CryptoEngine engine(*f.files);
  for (auto _ : state) {
    const tw::engine::EngineResult r =
        engine.cryptFile(f.protectedFile, "C:\\out\\book.qev", kKey1, kKey2);
    if (!r.ok()) state.SkipWithError(r.text.c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// A file that other phrases protect: the pair alone deciphers the whole file before its
// check bytes refuse it; the key ring refuses it from the header and the stream's first
// bytes, whatever the file's size.
const tw::platform::KeyPair kWrongPair{"phrases of another installation", "other"};

void BM_WrongPairWholeFile(benchmark::State& state) {
  const auto size = static_cast<std::uint64_t>(state.range(0)) << 20;
  Fixture& f = fixture(size);
  tw::engine::CryptoEngine engine(*f.files);
  for (auto _ : state) {
    const tw::engine::EngineResult r =
        engine.cryptFile(f.protectedFile, "C:\\out\\book.qev", kWrongPair.key1, kWrongPair.key2);
    if (r.error != tw::engine::kWrongKeys) state.SkipWithError("not refused");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void BM_WrongPairKeyRing(benchmark::State& state) {
  const auto size = static_cast<std::uint64_t>(state.range(0)) << 20;
  Fixture& f = fixture(size);
  tw::engine::CryptoEngine engine(*f.files);
  // Two pairs that do not fit; the built-in pair, tried last, opens the file: the retired
  // ones cost what this measures on top of an unprotect.
  const tw::platform::KeyRing ring{kWrongPair, {{"an older own phrase", "older"}}, {}};
  for (auto _ : state) {
    const tw::engine::PairResult r = engine.pairFor(f.protectedFile, ring);
    if (r.pair != std::optional<std::size_t>(2)) state.SkipWithError("not the built-in pair");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void registerSizes() {
  std::vector<long> sizes = {64};
  if (const char* large = std::getenv("TARNWARD_BENCH_LARGE"); large && std::string(large) == "1")
    sizes.push_back(1024);
  for (long mib : sizes) {
    benchmark::RegisterBenchmark("BM_ProtectFile", BM_ProtectFile)
        ->Arg(mib)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_UnprotectFile", BM_UnprotectFile)
        ->Arg(mib)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_WrongPairWholeFile", BM_WrongPairWholeFile)
        ->Arg(mib)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_WrongPairKeyRing", BM_WrongPairKeyRing)
        ->Arg(mib)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
  }
}

}  // namespace

int main(int argc, char** argv) {
  registerSizes();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
