// Protecting any book, on one thread and on two, while the file written reads back sound or
// wrong: the two must agree on the files, the code and the text; a protect that succeeds
// must give the book back byte for byte, one that fails must leave the book alone.
//
// Input: a control byte (bit 0: the read-back reader sees later writes; bits 1-2: the
// read-back fault: none, a byte changed, the file ending, a read error), three bytes of the
// fault's place, two bytes of length (the book is the rest of the input repeated to up to
// 8 times that many bytes, so that long books with a worker beside the enciphering are
// reached), then the book's bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "engine/CryptoEngine.h"
#include "support/FakeFileSystem.h"

namespace {

const std::string kKey1 = "zorvelintabuskadremovaliqeb1";
const std::string kKey2 = "zorvelintabuskadremovaliqeb2";
const std::string kBook = "C:\\f\\book.wab";
// Beyond the worker's threshold (a quarter MiB), with room for several pieces.
constexpr std::size_t kLongest = std::size_t{1} << 19;

struct Outcome {
  std::string result, text;
  int code = 0;
  std::map<std::string, tw::engine::Bytes> files;
  bool operator==(const Outcome&) const = default;
};

Outcome protect(const tw::engine::Bytes& book, bool twoThreads, bool live,
                const tw::fake::FakeFileSystem::ReadBackFaults& faults) {
  tw::fake::FakeFileSystem fs;
  fs.files[kBook] = book;
  fs.liveReadBack = live;
  fs.readBackFaults = faults;
  tw::engine::CryptoEngine engine(fs);
  engine.setTwoThreads(twoThreads);
  engine.setRandomSeed(1);
  Outcome o;
  // Protected whatever its first bytes (cryptFile would unprotect a book that begins with
  // the signature).
  o.result = engine.encodeFile(kBook, kBook, kKey1, kKey2);
  o.code = engine.errorCode();
  o.text = engine.errorText();
  o.files = fs.files;
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tw::engine;
  if (size < 7) return 0;
  const bool live = (data[0] & 1) != 0;
  const int fault = (data[0] >> 1) & 3;
  const long long at = data[1] | (data[2] << 8) | (data[3] << 16);
  const std::size_t length =
      std::min<std::size_t>(kLongest, std::size_t{8} * (data[4] | (data[5] << 8)));
  data += 6, size -= 6;
  Bytes book(data, data + size);
  while (book.size() < length)
    book.insert(book.end(), data, data + std::min(size, length - book.size()));

  tw::fake::FakeFileSystem::ReadBackFaults faults;
  if (fault == 1) faults.corruptAt = at;
  if (fault == 2) faults.endAt = at;
  if (fault == 3) faults.failAt = at;
  const Outcome one = protect(book, false, live, faults);
  const Outcome two = protect(book, true, live, faults);
  if (!(one == two)) __builtin_trap();
  if (one.code != 0) {
    if (one.code != kProtectFailed || one.files.size() != 1 || one.files.at(kBook) != book)
      __builtin_trap();
    return 0;
  }
  // A fault inside the file written must have failed the check.
  const auto written = static_cast<long long>(one.files.at(one.result).size());
  if (fault != 0 && at < written) __builtin_trap();
  // Back again, from the file written.
  tw::fake::FakeFileSystem fs;
  fs.files = one.files;
  CryptoEngine engine(fs);
  const std::string back = engine.cryptFile(one.result, one.result, kKey1, kKey2);
  if (engine.errorCode() != 0 || back != kBook || fs.files.size() != 1 ||
      fs.files.at(kBook) != book)
    __builtin_trap();
  return 0;
}
