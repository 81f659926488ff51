// huffmanDecode on any stream: never a crash, a hang or an oversized allocation, and the
// table-driven decoder gives exactly what the bit-by-bit walk gives.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/Huffman.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tw::engine;
  Bytes fast(data, data + size), slow(data, data + size);
  std::string whyFast, whySlow;
  const DecodeStatus a = huffmanDecode(fast, nullptr, &whyFast);
  const DecodeStatus b = huffmanDecodeBitwise(slow, nullptr, &whySlow);
  if (a != b || fast != slow || whyFast != whySlow) __builtin_trap();
  if (a == DecodeStatus::kOk && size >= 4 && data[2] == 51) {
    // A stream that decodes must survive a round trip through the encoder.
    Bytes again = fast;
    huffmanEncode(again);
    std::string why;
    if (huffmanDecode(again, nullptr, &why) != DecodeStatus::kOk || again != fast) __builtin_trap();
  }
  return 0;
}
