// HuffmanStreamDecoder on any stream, cut into chunks of any size: the status, the
// description and (where huffmanDecode gives one) the output of huffmanDecode for the
// whole stream, never more than eight output bytes per stream byte fed. A stream that
// decodes must come back through HuffmanStreamEncoder exactly as huffmanEncode makes it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/Huffman.h"

namespace {

using tw::engine::Bytes;

// Chunk sizes are read from the input's own bytes, backwards from its end, so that a
// mutation of the stream also changes where it is cut: 1..4, 1..64, up to 4 KB, up to 256 KB.
struct Cutter {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t k = 0;

  std::size_t next() {
    const std::uint8_t b = data[size - 1 - (k++ % size)];
    switch (b >> 6) {
      case 0:
        return (b & 3) + 1;
      case 1:
        return (b & 63) + 1;
      case 2:
        return (b & 63) * 64 + 1;
      default:
        return (b & 63) * 4096 + 1;
    }
  }
  bool emptyFeed() const { return (data[k % size] & 0x81) == 0x81; }
};

Bytes reencode(const Bytes& plain, Cutter& cut) {
  tw::engine::HuffmanStreamEncoder enc;
  for (std::size_t pos = 0, n = 0; pos < plain.size(); pos += n) {
    n = std::min(cut.next(), plain.size() - pos);
    enc.count(plain.data() + pos, n);
  }
  Bytes out;
  for (std::size_t pos = 0, n = 0; pos < plain.size(); pos += n) {
    n = std::min(cut.next(), plain.size() - pos);
    enc.encode(plain.data() + pos, n, out);
  }
  if (!enc.finish(out)) __builtin_trap();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tw::engine;
  Bytes whole(data, data + size);
  std::string wholeWhy;
  const DecodeStatus want = huffmanDecode(whole, nullptr, &wholeWhy);
  if (want == DecodeStatus::kNoMemory) return 0;  // nothing to compare with

  HuffmanStreamDecoder dec;
  Bytes out;
  Cutter cut{data, size};
  for (std::size_t pos = 0, n = 0; pos < size; pos += n) {
    if (cut.emptyFeed()) dec.feed(data + pos, 0, out);
    n = std::min(cut.next(), size - pos);
    dec.feed(data + pos, n, out);
    if (out.size() > 8 * (pos + n) || dec.produced() != out.size()) __builtin_trap();
  }
  std::string why;
  const DecodeStatus got = dec.finish(out, &why);
  if (got != want || why != wholeWhy) __builtin_trap();
  const bool hasOutput = want == DecodeStatus::kOk || want == DecodeStatus::kChecksum;
  if (hasOutput && out != whole) __builtin_trap();

  if (want == DecodeStatus::kOk && size >= 4 && data[2] == 51 && !out.empty()) {
    Bytes again = out;
    huffmanEncode(again);
    if (reencode(out, cut) != again) __builtin_trap();
  }
  return 0;
}
