// DecodeFile on hostile protected files, on two threads and on one. The first input byte picks the
// shape: the rest as a whole file, or as a body (and stored extension) wrapped with valid check
// bytes so that decompression and writing are reached.
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

#include "engine/CryptoEngine.h"
#include "support/FakeFileSystem.h"

namespace {

const std::string kKey1 = "zorvelintabuskadremovaliqeb1";
const std::string kKey2 = "zorvelintabuskadremovaliqeb2";

tw::engine::Bytes wrap(const std::uint8_t* body, std::size_t size, const std::string& ext) {
  using namespace tw::engine;
  Cipher c;
  std::mt19937 rng(static_cast<unsigned>(size));
  const std::string salt = makeSalt(c, rng);
  c.setKeys(kKey1, kKey2);
  Bytes out(kSignature, kSignature + kSignatureSize);
  for (char ch : salt + ext + std::string(1, '\0'))
    out.push_back(c.encryptByte(static_cast<std::uint8_t>(ch)));
  for (std::size_t i = 0; i < size; ++i) out.push_back(c.encryptByte(body[i]));
  out.push_back(c.encryptByte(static_cast<std::uint8_t>(salt[salt.size() - 2])));
  out.push_back(c.encryptByte(static_cast<std::uint8_t>(salt[salt.size() - 1])));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tw::engine;
  if (size == 0) return 0;
  const std::uint8_t mode = data[0] % 3;
  ++data, --size;
  tw::fake::FakeFileSystem fs;
  const std::string src = "C:\\f\\book.qev";
  if (mode == 0) {
    Bytes file(kSignature, kSignature + kSignatureSize);
    file.insert(file.end(), data, data + size);
    fs.files[src] = file;
  } else if (mode == 1) {
    fs.files[src] = wrap(data, size, "wab");
  } else {
    std::size_t n = 0;
    while (n < size && n < 12 && data[n] != 0) ++n;
    const std::string ext(reinterpret_cast<const char*>(data), n);
    const std::size_t skip = n < size ? n + 1 : n;
    fs.files[src] = wrap(data + skip, size - skip, ext);
  }
  const auto before = fs.files;
  // The same call on one thread must leave the same files and say the same.
  tw::fake::FakeFileSystem oneThreadFs;
  oneThreadFs.files = fs.files;
  CryptoEngine oneThread(oneThreadFs);
  oneThread.setTwoThreads(false);
  const std::string oneResult = oneThread.cryptFile(src, src, kKey1, kKey2);
  CryptoEngine engine(fs);
  const std::string result = engine.cryptFile(src, src, kKey1, kKey2);
  const int code = engine.errorCode();
  if (oneResult != result || oneThread.errorCode() != code ||
      oneThread.errorText() != engine.errorText() || oneThreadFs.files != fs.files)
    __builtin_trap();
  if (code != 0) {
    if (code != 5 && code != 22 && code != 23) __builtin_trap();
    if (result != src || fs.files != before) __builtin_trap();  // failures touch nothing
  } else {
    // Success writes exactly one file beside the source and removes the source.
    if (fs.files.size() != 1 || fs.files.count(src) != 0 || fs.files.count(result) != 1)
      __builtin_trap();
    if (result.rfind("C:\\f\\book", 0) != 0 || result.find('\\', 5) != std::string::npos)
      __builtin_trap();
  }
  return 0;
}
