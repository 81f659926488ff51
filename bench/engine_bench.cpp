// Throughput of the engine's parts and of whole files, on a 64 MiB file that is half
// random bytes and half address-book-like text. No progress sink: no pauses.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>

#include "engine/CryptoEngine.h"
#include "support/FakeFileSystem.h"

namespace {

using tw::engine::Bytes;
// 64u << 20 is 67,108,864 bytes: the first 33,554,432 are random and the rest text, so compression
// and ciphering see both kinds of data.
constexpr std::size_t kFileSize = 64u << 20;
// Both keys are fixed, so every run and every benchmark uses the same key pair.
const std::string kKey1 = "zorvelintabuskadremovaliqeb1";
const std::string kKey2 = "zorvelintabuskadremovaliqeb2";

// The function-local static builds the file once, on first use, and every benchmark shares it. The
// fixed seed 2024 gives the same bytes on each run. Callers get a const reference and copy it when
// they need to change it.
const Bytes& mixedFile() {
  static const Bytes data = [] {
    std::mt19937_64 rng(2024);
    Bytes out;
    out.reserve(kFileSize);
    // Each rng() value yields eight bytes, low byte first. The half size is a multiple of 8, so
    // this loop stops at exactly 32 MiB.
    while (out.size() < kFileSize / 2) {
      const auto v = rng();
      for (int k = 0; k < 8; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    }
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
    // Whole fields are appended, so the last one can run past kFileSize.
    while (out.size() < kFileSize) {
      const std::string f = fields[rng() % std::size(fields)];
      out.insert(out.end(), f.begin(), f.end());
    }
    // This cuts the overshoot from the last field so the file is exactly kFileSize.
    out.resize(kFileSize);
    return out;
  }();
  return data;
}

// Enciphering waits for each byte's feedback; deciphering knows it in advance. Same buffer
// size for both so the two rates compare directly.
constexpr std::size_t kCipherBuffer = 8u << 20;

void BM_Encipher(benchmark::State& state) {
  // The buffer is never reset. Each iteration enciphers the previous iteration's output in place,
  // and the rate does not depend on a fresh copy.
  Bytes buf(kCipherBuffer, 0x5A);
  tw::engine::Cipher c;
  // Keys are set once, outside the timed loop, so key setup is not part of the rate.
  c.setKeys(kKey1, kKey2);
  for (auto _ : state) {
    c.encryptBytes(buf.data(), buf.size());
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buf.size()));
}
BENCHMARK(BM_Encipher)->Unit(benchmark::kMillisecond);

void BM_Decipher(benchmark::State& state) {
  // The first 8 MiB of the mixed file lies wholly inside its random half.
  Bytes buf(mixedFile().begin(), mixedFile().begin() + kCipherBuffer);
  tw::engine::Cipher c;
  c.setKeys(kKey1, kKey2);
  for (auto _ : state) {
    c.decryptBytes(buf.data(), buf.data(), buf.size());  // in place, as the engine does
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buf.size()));
}
BENCHMARK(BM_Decipher)->Unit(benchmark::kMillisecond);

void BM_HuffmanEncode(benchmark::State& state) {
  const Bytes& file = mixedFile();
  for (auto _ : state) {
    // huffmanEncode rewrites its argument in place, so each iteration needs a fresh copy. The copy
    // is left untimed.
    state.PauseTiming();
    Bytes data = file;
    state.ResumeTiming();
    tw::engine::huffmanEncode(data);
    benchmark::DoNotOptimize(data.data());
  }
  // The rate is counted in input bytes, not in the size of the encoded stream.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_HuffmanEncode)->Unit(benchmark::kMillisecond);

void BM_HuffmanDecode(benchmark::State& state) {
  Bytes stream = mixedFile();
  // The stream is encoded once, before the loop, so only decoding is timed.
  tw::engine::huffmanEncode(stream);
  std::string why;
  for (auto _ : state) {
    state.PauseTiming();
    Bytes data = stream;
    state.ResumeTiming();
    if (tw::engine::huffmanDecode(data, nullptr, &why) != tw::engine::DecodeStatus::kOk)
      state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(data.data());
  }
  // The rate uses kFileSize, the decoded size, so it compares directly with the encode rate.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_HuffmanDecode)->Unit(benchmark::kMillisecond);

// The streaming classes over the same file in chunks of state.range(0) bytes; each chunk's
// output is dropped once made, as a caller writing it to disk would.
void BM_HuffmanEncodeStream(benchmark::State& state) {
  const Bytes& file = mixedFile();
  // With 64 KiB chunks the 64 MiB file is cut into 1024 pieces. Both argument sizes divide the
  // file, so no chunk is short.
  const auto chunk = static_cast<std::size_t>(state.range(0));
  Bytes out;
  for (auto _ : state) {
    // The encoder is made new in each iteration so counts never carry over. It needs two passes
    // over the same chunks, first count for every chunk, then plan, then encode.
    tw::engine::HuffmanStreamEncoder enc;
    for (std::size_t i = 0; i < file.size(); i += chunk)
      enc.count(file.data() + i, std::min(chunk, file.size() - i));
    enc.plan();
    for (std::size_t i = 0; i < file.size(); i += chunk) {
      // Clearing before each chunk keeps only one chunk's output alive, as a caller writing to
      // disk would.
      out.clear();
      enc.encode(file.data() + i, std::min(chunk, file.size() - i), out);
      benchmark::DoNotOptimize(out.data());
    }
    // finish fails when the encode pass differs from what was counted.
    if (!enc.finish(out)) state.SkipWithError("second pass differs");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_HuffmanEncodeStream)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_HuffmanDecodeStream(benchmark::State& state) {
  Bytes stream = mixedFile();
  tw::engine::huffmanEncode(stream);
  // The encoded stream's size need not be a multiple of the chunk, so the last feed can be
  // shorter.
  const auto chunk = static_cast<std::size_t>(state.range(0));
  Bytes out;
  std::string why;
  for (auto _ : state) {
    // A fresh decoder in each iteration makes every pass start at the stream's head.
    tw::engine::HuffmanStreamDecoder dec;
    for (std::size_t i = 0; i < stream.size(); i += chunk) {
      out.clear();
      dec.feed(stream.data() + i, std::min(chunk, stream.size() - i), out);
      benchmark::DoNotOptimize(out.data());
    }
    // Any status other than kOk marks the run as failed instead of reporting a rate.
    if (dec.finish(out, &why) != tw::engine::DecodeStatus::kOk)
      state.SkipWithError("decode failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_HuffmanDecodeStream)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_EncodeFile(benchmark::State& state) {
  // The in-memory file system keeps disk speed out of the measurement.
  tw::fake::FakeFileSystem fs;
  tw::engine::CryptoEngine engine(fs);
  for (auto _ : state) {
    state.PauseTiming();
    // Protecting replaces book.wab with book.qev, so each iteration restores the plain book first,
    // untimed.
    fs.files.clear();
    fs.files["C:\\b\\book.wab"] = mixedFile();
    state.ResumeTiming();
    engine.encodeFile("C:\\b\\book.wab", "C:\\b\\book.wab", kKey1, kKey2);
    if (engine.errorCode() != 0) state.SkipWithError("encode failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_EncodeFile)->Unit(benchmark::kMillisecond);

void BM_DecodeFile(benchmark::State& state) {
  tw::fake::FakeFileSystem fs;
  tw::engine::CryptoEngine engine(fs);
  fs.files["C:\\b\\book.wab"] = mixedFile();
  engine.encodeFile("C:\\b\\book.wab", "C:\\b\\book.wab", kKey1, kKey2);
  // The protected bytes are captured once, so every iteration unprotects the same file.
  const Bytes protectedFile = fs.files.at("C:\\b\\book.qev");
  for (auto _ : state) {
    state.PauseTiming();
    fs.files.clear();
    fs.files["C:\\b\\book.qev"] = protectedFile;
    state.ResumeTiming();
    engine.decodeFile("C:\\b\\book.qev", "C:\\b\\book.qev", kKey1, kKey2);
    if (engine.errorCode() != 0) state.SkipWithError("decode failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_DecodeFile)->Unit(benchmark::kMillisecond);

// The key check over key lengths, on a key of one block repeated (refused) and on one
// that repeats but for its last character (accepted; the quadratic check's worst case).
void BM_KeyIsValid(benchmark::State& state, bool lastDiffers) {
  const auto n = static_cast<std::size_t>(state.range(0));
  std::string key;
  while (key.size() < n) key += kKey1;
  // Whole copies of kKey1 (28 characters) are kept. For n = 1024 that gives 1024 − 16 = 1008
  // characters, 36 copies.
  key.resize(n - n % kKey1.size());
  // Changing the last character breaks the repetition. The check before the loop makes sure each
  // case gives the expected answer.
  if (lastDiffers) key.back() = '#';
  if (tw::engine::keyIsValid(key) != lastDiffers) state.SkipWithError("wrong answer");
  for (auto _ : state) benchmark::DoNotOptimize(tw::engine::keyIsValid(key));
  // N is the requested length, not key.size(), which is rounded down to whole copies.
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * key.size()));
}
// With multiplier 8 the lengths are 1 KiB, 8 KiB, 64 KiB, 512 KiB, 4 MiB and 16 MiB. The times are
// fitted against a linear curve.
BENCHMARK_CAPTURE(BM_KeyIsValid, repeated, false)
    ->RangeMultiplier(8)
    ->Range(1 << 10, 16 << 20)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);
// These are the same lengths as the repeated case, on keys that are accepted.
BENCHMARK_CAPTURE(BM_KeyIsValid, lastDiffers, true)
    ->RangeMultiplier(8)
    ->Range(1 << 10, 16 << 20)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
