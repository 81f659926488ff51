#include "engine/Huffman.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace tw::engine {

namespace {

constexpr std::uint8_t kStoredId[4] = {72, 69, 48, 13};
constexpr std::uint8_t kCompressedId[4] = {72, 69, 51, 13};
constexpr std::size_t kHeaderSize = 11;  // id(4) checksum(1) length(4) count(2)
// Codes longer than this cannot occur below 2^31 input bytes (a Huffman tree over a total
// weight W is at most about 1.44 log2 W deep); the bit writer relies on it.
constexpr unsigned kMaxEncodeCodeBits = 56;
// Hot loops are built twice, with and without BMI2, and picked at load time. Not under
// ThreadSanitizer: the picker would run before the sanitizer is ready; and only where
// ELF's ifunc does the picking (Windows programs get the default build).
#if defined(__SANITIZE_THREAD__) || !defined(__ELF__)
#define TW_BMI2_CLONES
#else
#define TW_BMI2_CLONES [[gnu::target_clones("bmi2", "default")]]
#endif
// Bit positions in a stream: a byte count times 8 would wrap where size_t has 32 bits.
using BitIndex = std::uint64_t;

inline std::uint64_t load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;  // little-endian host (x86-64, arm64)
}
inline void store64(std::uint8_t* p, std::uint64_t v) { std::memcpy(p, &v, 8); }

void writeStored(Bytes& data) {
  Bytes out;
  out.reserve(data.size() + 4);
  out.insert(out.end(), kStoredId, kStoredId + 4);
  out.insert(out.end(), data.begin(), data.end());
  data.swap(out);
}

// ---- encoder ------------------------------------------------------------------------

struct EncodeTree {
  std::int16_t parent[512], one[512], zero[512], value[512];
  std::int64_t weight[512];
  int count = 0;
};

// The two parentless nodes the next merge joins, by the encoder's own rule for ties
// (the rule fixes the codes, so the stream's bytes).
void pickTwoLightest(const EncodeTree& t, int& p, int& q) {
  for (int k = 0; k < t.count; ++k) {
    if (t.parent[k] != -1) continue;
    if (p < 0) {
      p = k;
    } else if (q < 0) {
      q = k;
    } else {
      const std::int64_t w = t.weight[k];
      if (!(w < t.weight[p])) {
        if (w < t.weight[q]) q = k;
      } else if (!(w < t.weight[q]) || !(t.weight[p] < t.weight[q])) {
        p = k;
      } else {
        q = k;
      }
    }
  }
}

// Merges by the format's exact slot rules; returns the root index.
int buildTree(EncodeTree& t, const std::uint32_t counts[256]) {
  t.count = 0;
  for (int v = 0; v < 256; ++v) {
    if (counts[v] == 0) continue;
    const int k = t.count++;
    t.parent[k] = t.one[k] = t.zero[k] = -1;
    t.value[k] = static_cast<std::int16_t>(v);
    t.weight[k] = counts[v];
  }
  int parentless = t.count;
  while (parentless > 1) {
    int p = -1, q = -1;
    pickTwoLightest(t, p, q);
    const int n = t.count++;
    t.weight[n] = t.weight[p] + t.weight[q];
    t.zero[n] = static_cast<std::int16_t>(p);
    t.one[n] = static_cast<std::int16_t>(q);
    t.parent[n] = -1;
    t.value[n] = -1;
    t.parent[p] = t.parent[q] = static_cast<std::int16_t>(n);
    --parentless;
  }
  return t.count - 1;
}

struct CodeTable {
  std::uint64_t bits[256] = {};  // first bit of the code in bit 0
  unsigned length[256] = {};
};

// Zero-child before one-child; returns false when some code is too long for the writer.
bool assignCodes(const EncodeTree& t, int root, CodeTable& codes) {
  struct Item {
    int node;
    std::uint64_t bits;
    unsigned len;
  };
  Item stack[600];
  int top = 0;
  stack[top++] = {root, 0, 0};
  bool ok = true;
  while (top > 0) {
    const Item it = stack[--top];
    if (t.value[it.node] >= 0) {
      codes.bits[t.value[it.node]] = it.bits;
      codes.length[t.value[it.node]] = it.len;
      continue;
    }
    if (it.len >= kMaxEncodeCodeBits) {
      ok = false;
      continue;
    }
    // Pushed one-child first so the zero-child is visited first.
    stack[top++] = {t.one[it.node], it.bits | (std::uint64_t{1} << it.len), it.len + 1};
    stack[top++] = {t.zero[it.node], it.bits, it.len + 1};
  }
  return ok;
}

struct BitSink {
  std::uint8_t* o;    // next byte to complete
  std::uint64_t acc;  // pending bits, first in bit 0
  unsigned pending;   // 0..7 between codes
};

// Writes the codes of `pairs` pairs of input bytes. Two codes joined before they meet the
// accumulator halve its dependency chain; needs codes of at most half the writer's width.
// Built twice: with BMI2 the variable shifts are single fast instructions.
TW_BMI2_CLONES void emitPairs(const std::uint8_t* in, std::size_t pairs, const CodeTable& codes,
                              BitSink& s) {
  std::uint8_t* o = s.o;
  std::uint64_t acc = s.acc;
  unsigned pending = s.pending;
  for (std::size_t k = 0; k < pairs; ++k, in += 2) {
    const std::uint8_t x0 = in[0], x1 = in[1];
    acc |= (codes.bits[x0] | (codes.bits[x1] << codes.length[x0])) << pending;
    pending += codes.length[x0] + codes.length[x1];
    store64(o, acc);
    o += pending >> 3;
    acc >>= (pending & ~7u);
    pending &= 7;
  }
  s = {o, acc, pending};
}

// The same for groups of four input bytes; needs codes of at most a quarter of the width.
TW_BMI2_CLONES void emitQuads(const std::uint8_t* in, std::size_t quads, const CodeTable& codes,
                              BitSink& s) {
  std::uint8_t* o = s.o;
  std::uint64_t acc = s.acc;
  unsigned pending = s.pending;
  for (std::size_t k = 0; k < quads; ++k, in += 4) {
    const std::uint8_t x0 = in[0], x1 = in[1], x2 = in[2], x3 = in[3];
    const unsigned l01 = codes.length[x0] + codes.length[x1];
    const std::uint64_t c01 = codes.bits[x0] | (codes.bits[x1] << codes.length[x0]);
    const std::uint64_t c23 = codes.bits[x2] | (codes.bits[x3] << codes.length[x2]);
    acc |= (c01 | (c23 << l01)) << pending;
    pending += l01 + codes.length[x2] + codes.length[x3];
    store64(o, acc);
    o += pending >> 3;
    acc >>= (pending & ~7u);
    pending &= 7;
  }
  s = {o, acc, pending};
}

// Counting lanes: four histograms so that consecutive bytes of one value do not wait on
// each other's increments. Flushed into 64-bit totals before a lane could overflow.
struct Counter {
  static constexpr std::uint64_t kFlushEvery = std::uint64_t{1} << 31;
  std::uint32_t lanes[4][256] = {};
  std::uint64_t totals[256] = {};
  std::uint64_t inLanes = 0;  // bytes counted into the lanes since their last flush
  std::uint64_t words = 0;    // XOR of the 8-byte words counted
  std::uint8_t bytes = 0;     // XOR of the bytes counted one at a time

  void add(const std::uint8_t* d, std::size_t n) {
    while (n > 0) {
      const auto piece =
          static_cast<std::size_t>(std::min<std::uint64_t>(n, kFlushEvery - inLanes));
      addPiece(d, piece);
      inLanes += piece;
      d += piece;
      n -= piece;
      if (inLanes == kFlushEvery) flush();
    }
  }
  void flush() {
    for (int v = 0; v < 256; ++v) {
      totals[v] += std::uint64_t{lanes[0][v]} + lanes[1][v] + lanes[2][v] + lanes[3][v];
      lanes[0][v] = lanes[1][v] = lanes[2][v] = lanes[3][v] = 0;
    }
    inLanes = 0;
  }
  void add(const Counter& other) {
    for (int v = 0; v < 256; ++v)
      totals[v] += other.totals[v] + other.lanes[0][v] + other.lanes[1][v] + other.lanes[2][v] +
                   other.lanes[3][v];
    words ^= other.words;
    bytes ^= other.bytes;
  }
  std::uint8_t checksum() const {
    std::uint8_t x = bytes;
    for (int sh = 0; sh < 64; sh += 8) x ^= static_cast<std::uint8_t>(words >> sh);
    return x;
  }

 private:
  void addPiece(const std::uint8_t* d, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      const std::uint64_t w = load64(d + i);
      words ^= w;
      ++lanes[0][w & 0xFF];
      ++lanes[1][(w >> 8) & 0xFF];
      ++lanes[2][(w >> 16) & 0xFF];
      ++lanes[3][(w >> 24) & 0xFF];
      ++lanes[0][(w >> 32) & 0xFF];
      ++lanes[1][(w >> 40) & 0xFF];
      ++lanes[2][(w >> 48) & 0xFF];
      ++lanes[3][w >> 56];
    }
    for (; i < n; ++i) {
      ++lanes[0][d[i]];
      bytes ^= d[i];
    }
  }
};

std::uint8_t xorOf(const std::uint8_t* d, std::size_t n) {
  std::uint64_t w = 0;
  std::uint8_t x = 0;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) w ^= load64(d + i);
  for (; i < n; ++i) x ^= d[i];
  for (int sh = 0; sh < 64; sh += 8) x ^= static_cast<std::uint8_t>(w >> sh);
  return x;
}

// ---- decoder ------------------------------------------------------------------------

struct DecodeTree {
  std::int16_t one[512], zero[512], value[512];
  int count = 0;
};

struct Stream {
  std::uint8_t checksum = 0;
  std::int64_t length = 0;    // L
  std::size_t dataStart = 0;  // first byte of the data section
  DecodeTree tree;
};

DecodeStatus fail(std::string* description, const char* why) {
  if (description) *description = why;
  return DecodeStatus::kCorrupt;
}

// Reads the header and the code table and builds the decoding tree (node 0 is the root).
// Returns kOk with length 0 when the stream says it holds nothing.
DecodeStatus parseStream(const Bytes& data, Stream& s, std::string* description) {
  const std::size_t n = data.size();
  if (n < kHeaderSize)
    return fail(description, "The compressed data is damaged (header cut short)");
  s.checksum = data[4];
  std::uint32_t len;
  std::memcpy(&len, data.data() + 5, 4);
  s.length = static_cast<std::int32_t>(len);
  if (s.length == 0) return DecodeStatus::kOk;
  if (s.length < 0) return fail(description, "The compressed data is damaged (invalid length)");
  const auto pairs = static_cast<std::int16_t>(data[9] | (data[10] << 8));
  if (pairs < 0) return fail(description, "The compressed data is damaged (invalid code table)");
  std::size_t pos = kHeaderSize;
  if (n - pos < 2 * static_cast<std::size_t>(pairs))
    return fail(description, "The compressed data is damaged (code table cut short)");
  unsigned lengths[256] = {};
  for (int k = 0; k < pairs; ++k, pos += 2) lengths[data[pos]] = data[pos + 1];

  DecodeTree& t = s.tree;
  t.count = 1;
  t.one[0] = t.zero[0] = t.value[0] = -1;
  BitIndex bit = BitIndex{pos} * 8;
  const BitIndex endBit = BitIndex{n} * 8;
  for (int v = 0; v < 256; ++v) {
    if (lengths[v] == 0) continue;  // an empty code only names the root, which is never read
    if (endBit - bit < lengths[v])
      return fail(description, "The compressed data is damaged (code table cut short)");
    int node = 0;
    for (unsigned b = 0; b < lengths[v]; ++b, ++bit) {
      std::int16_t* child = ((data[bit >> 3] >> (bit & 7)) & 1) ? &t.one[node] : &t.zero[node];
      if (*child < 0) {
        if (t.count >= 512)
          return fail(description, "The compressed data is damaged (code tree too large)");
        const int k = t.count++;
        t.one[k] = t.zero[k] = t.value[k] = -1;
        *child = static_cast<std::int16_t>(k);
      }
      node = *child;
    }
    t.value[node] = static_cast<std::int16_t>(v);
  }
  s.dataStart = static_cast<std::size_t>((bit + 7) / 8);
  return DecodeStatus::kOk;
}

constexpr const char* kBadCode = "The compressed data is damaged (invalid code in the data)";
constexpr const char* kNoData = "The compressed data is damaged (no data)";

// The decoding loop's shared state.
struct Decoder {
  const std::uint8_t* d;  // whole array
  std::size_t n;          // array length
  std::size_t dataStart;
  const DecodeTree* t;
  std::uint8_t* out;
  std::size_t produced = 0;
  std::size_t wanted;  // min(L, what the data can hold)
  std::size_t length;  // L
  ProgressMeter* meter;
  std::size_t nextEvent;  // index of the next byte whose 1-based position is a multiple of 10000
  std::uint8_t checksum = 0;  // XOR of the bytes output so far

  void eventsUpTo(std::size_t byteIndex) {
    while (nextEvent <= byteIndex) {
      if (meter) {
        meter->events();
        meter->show(45.0 + 50.0 * static_cast<double>(nextEvent + 1) / static_cast<double>(n));
      }
      nextEvent += 10000;
    }
  }

  // Bit by bit from data bit `bp` (counted from the data start) to the end or to L bytes.
  // Returns false on a path to a missing node.
  bool bitwise(BitIndex bp) {
    const BitIndex endBit = BitIndex{n - dataStart} * 8;
    int node = 0;
    while (bp < endBit) {
      if ((bp & 7) == 0) eventsUpTo(dataStart + static_cast<std::size_t>(bp >> 3));
      const int b = (d[dataStart + (bp >> 3)] >> (bp & 7)) & 1;
      ++bp;
      node = b ? t->one[node] : t->zero[node];
      if (node < 0) return false;
      if (t->value[node] >= 0) {
        out[produced++] = static_cast<std::uint8_t>(t->value[node]);
        checksum ^= static_cast<std::uint8_t>(t->value[node]);
        if (produced == length) return true;
        node = 0;
      }
    }
    return true;
  }
};

std::size_t firstEventIndex(std::size_t from) {
  // Smallest index i >= from with (i + 1) % 10000 == 0.
  const std::size_t r = (from + 1) % 10000;
  return r == 0 ? from : from + (10000 - r);
}

// Table entries: bits consumed in 0..5 (usable as a shift count as it is), up to two
// symbols in 8..15 and 16..23, the symbol count in 24..25 (0: the first code is longer
// than the table or hits a missing node).
constexpr unsigned kTableBits = 11;

void buildTable(const DecodeTree& t, std::uint32_t* table) {
  // Walks one code from the root over bits [from, kTableBits) of v; returns the bits
  // used up to and including the leaf, or 0 when no leaf is reached in the table's width.
  auto walk = [&t](std::uint32_t v, unsigned from, int& value) -> unsigned {
    int node = 0;
    for (unsigned b = from; b < kTableBits; ++b) {
      node = ((v >> b) & 1) ? t.one[node] : t.zero[node];
      if (node < 0) return 0;
      if (t.value[node] >= 0) {
        value = t.value[node];
        return b + 1;
      }
    }
    return 0;
  };
  for (std::uint32_t v = 0; v < (1u << kTableBits); ++v) {
    int first = 0, second = 0;
    const unsigned end1 = walk(v, 0, first);
    if (end1 == 0) {
      table[v] = 0;
      continue;
    }
    const unsigned end2 = walk(v, end1, second);
    table[v] = end2 ? (2u << 24) | (static_cast<std::uint32_t>(second) << 16) |
                          (static_cast<std::uint32_t>(first) << 8) | end2
                    : (1u << 24) | (static_cast<std::uint32_t>(first) << 8) | end1;
  }
}

struct BitCursor {
  const std::uint8_t* p;  // next byte not wholly in buf
  std::uint64_t buf;      // the next bits, first bit in bit 0
  unsigned valid;         // bits of buf that count
  std::uint8_t* o;        // next output byte
  std::uint16_t x;        // XOR of the byte pairs stored (a lone byte pairs with 0)
};

// The hot loop: refill to 56..63 valid bits, then five lookups of at most 11 bits each,
// each giving up to two bytes. Stops before loading past `loadLimit`, when fewer than 10
// output bytes are left, or (returning true) at a lookup that needs the bit-by-bit walk.
// Built twice: with BMI2 the variable shifts are single fast instructions.
TW_BMI2_CLONES bool decodeRun(const std::uint32_t* table, BitCursor& c,
                              const std::uint8_t* loadLimit, const std::uint8_t* oEnd) {
  constexpr std::uint64_t mask = (1u << kTableBits) - 1;
  const std::uint8_t* p = c.p;
  std::uint64_t buf = c.buf;
  unsigned valid = c.valid;
  std::uint8_t* o = c.o;
  std::uint16_t x = c.x;
  bool special = false;
  while (p <= loadLimit && oEnd - o >= 10) {
    buf |= load64(p) << valid;
    p += (63 - valid) >> 3;
    valid |= 56;
    int k = 0;
    for (; k < 5; ++k) {
      const std::uint32_t e = table[buf & mask];
      const unsigned count = e >> 24;
      if (count == 0) break;
      const auto pair = static_cast<std::uint16_t>(e >> 8);
      std::memcpy(o, &pair, 2);
      x ^= pair;
      o += count;
      const unsigned len = e & 63;
      buf >>= len;
      valid -= len;
    }
    if (k < 5) {
      special = true;
      break;
    }
  }
  c = {p, buf, valid, o, x};
  return special;
}

// One code walked bit by bit from data bit `bp`, for what the table does not hold: a code
// longer than the table or a missing node (false). Stops at `endBit` with no byte out.
bool walkOneCode(const DecodeTree& tree, const std::uint8_t* base, BitIndex& bp, BitIndex endBit,
                 Decoder& dec) {
  int node = 0;
  while (bp < endBit) {
    const int bit = (base[bp >> 3] >> (bp & 7)) & 1;
    ++bp;
    node = bit ? tree.one[node] : tree.zero[node];
    if (node < 0) return false;
    if (tree.value[node] >= 0) {
      dec.out[dec.produced++] = static_cast<std::uint8_t>(tree.value[node]);
      dec.checksum ^= static_cast<std::uint8_t>(tree.value[node]);
      return true;
    }
  }
  return true;
}

// Table lookups from data bit `bp` for as long as they can run, reporting the progress
// points on the way; returns true when a code needs the walk bit by bit.
bool decodeByTable(const std::uint32_t* table, const std::uint8_t* base, std::size_t dataBytes,
                   BitIndex& bp, Decoder& dec) {
  const std::uint8_t* const loadEnd = base + dataBytes - 8;
  const std::uint8_t* p = base + (bp >> 3);
  BitCursor cur{p + 7, load64(p) >> (bp & 7), 56 - static_cast<unsigned>(bp & 7),
                dec.out + dec.produced, 0};
  std::uint8_t* const oEnd = dec.out + dec.wanted;
  bool special = false;
  for (;;) {
    // Runs up to the next progress point, reports it, and goes on.
    const std::size_t eventAt = dec.nextEvent - dec.dataStart;
    const std::uint8_t* limit = eventAt < dataBytes ? std::min(loadEnd, base + eventAt) : loadEnd;
    special = decodeRun(table, cur, limit, oEnd);
    if (special || cur.p > loadEnd || oEnd - cur.o < 10) break;
    dec.eventsUpTo(dec.dataStart + static_cast<std::size_t>(cur.p - base));
  }
  dec.checksum ^= static_cast<std::uint8_t>(cur.x ^ (cur.x >> 8));
  dec.produced = static_cast<std::size_t>(cur.o - dec.out);
  bp = static_cast<BitIndex>(cur.p - base) * 8 - cur.valid;
  return special;
}

// The data section by table, one code bit by bit where the table cannot, and the last
// bytes bit by bit. False on an invalid code.
bool decodeData(const Stream& s, std::size_t dataBytes, Decoder& dec) {
  std::uint32_t table[1u << kTableBits];
  buildTable(s.tree, table);
  const std::uint8_t* base = dec.d + s.dataStart;
  const BitIndex endBit = BitIndex{dataBytes} * 8;
  BitIndex bp = 0;
  while (bp < endBit && dataBytes >= 8 && base + (bp >> 3) <= base + dataBytes - 8) {
    if (!decodeByTable(table, base, dataBytes, bp, dec)) break;
    if (!walkOneCode(s.tree, base, bp, endBit, dec)) return false;
  }
  if (dec.produced >= dec.length || bp >= endBit) return true;
  // Tail: the last bytes, or the last few symbols before L.
  if ((bp & 7) != 0) dec.eventsUpTo(s.dataStart + static_cast<std::size_t>(bp >> 3));
  return dec.bitwise(bp);
}

// The output array: as long as the stated length, or as the data can hold (every decoded
// byte takes at least one bit) when that is less; nullopt when it does not fit in memory.
std::optional<Bytes> outputFor(const Stream& s, std::size_t dataBytes, std::string* description) {
  const std::uint64_t bound =
      std::min<std::uint64_t>(static_cast<std::uint64_t>(s.length), BitIndex{dataBytes} * 8);
  try {
    if (bound > Bytes().max_size()) throw std::length_error("output");
    return Bytes(static_cast<std::size_t>(bound));
  } catch (const std::exception&) {  // bad_alloc or length_error
    if (description)
      *description = "Not enough memory for the " + std::to_string(s.length) +
                     " bytes the compressed data states";
    return std::nullopt;
  }
}

template <bool kTable>
DecodeStatus decode(Bytes& data, ProgressMeter* meter, std::string* description) {
  const std::size_t n = data.size();
  if (n < 4 || data[0] != 72 || data[1] != 69 || data[3] != 13 ||
      (data[2] != 48 && data[2] != 51)) {
    if (description) *description = kIdentificationError;
    return DecodeStatus::kIdentification;
  }
  if (data[2] == 48) {
    data.erase(data.begin(), data.begin() + 4);
    return DecodeStatus::kOk;
  }
  Stream s;
  const DecodeStatus parsed = parseStream(data, s, description);
  if (parsed != DecodeStatus::kOk || s.length == 0) return parsed;
  const std::size_t dataBytes = n > s.dataStart ? n - s.dataStart : 0;
  std::optional<Bytes> output = outputFor(s, dataBytes, description);
  if (!output) return DecodeStatus::kNoMemory;

  Decoder dec{data.data(),    n,
              s.dataStart,    &s.tree,
              output->data(), 0,
              output->size(), static_cast<std::size_t>(s.length),
              meter,          firstEventIndex(s.dataStart)};
  const bool ok = kTable ? decodeData(s, dataBytes, dec) : dec.bitwise(0);
  if (!ok) return fail(description, kBadCode);
  if (dec.produced == 0) return fail(description, kNoData);
  output->resize(dec.produced);
  // The checksum was kept while decoding; its progress steps are still reported.
  for (std::size_t start = 0; meter && start < output->size(); start += 10000) {
    meter->events();
    meter->show(50.0 + 50.0 * static_cast<double>(start) / static_cast<double>(output->size()));
  }
  data.swap(*output);
  // A stream that ends before its stated length is damaged even if the checksum agrees.
  if (dec.checksum != s.checksum || data.size() != static_cast<std::size_t>(s.length))
    return DecodeStatus::kChecksum;
  return DecodeStatus::kOk;
}

}  // namespace

bool HuffmanUsesStoredForm(std::uint64_t inputLength, std::uint64_t dataBytes) {
  return inputLength >= (std::uint64_t{1} << 31) || dataBytes == 0 || dataBytes > inputLength;
}

// ---- streaming encoder --------------------------------------------------------------

namespace {
// Input bytes coded into the block buffer at a time; a byte takes at most 7 bytes of
// output (codes are at most kMaxEncodeCodeBits long), plus room for the 8-byte stores.
constexpr std::size_t kEncodeBlock = 4096;
constexpr std::size_t kEncodeBlockOut = kEncodeBlock * (kMaxEncodeCodeBits / 8) + 16;
}  // namespace

struct HuffmanStreamEncoder::State {
  Counter counter;
  std::uint64_t length = 0;
  bool planned = false;
  bool stored = false;
  bool headerWritten = false;
  std::uint64_t streamLength = 0;
  std::uint64_t dataBits = 0;  // planned bits of the data section
  CodeTable codes;
  std::size_t group = 1;  // codes joined before they meet the accumulator

  std::uint64_t encoded = 0;
  std::uint8_t encodedXor = 0;
  std::uint64_t bytesOut = 0;  // complete data bytes appended
  std::uint64_t acc = 0;       // bits of the byte not yet complete
  unsigned pending = 0;
  std::uint8_t block[kEncodeBlockOut];

  void chooseCodes();
  void writeHeader(Bytes& out);
  void emitBlock(const std::uint8_t* in, std::size_t n, Bytes& out);
};

HuffmanStreamEncoder::HuffmanStreamEncoder() : s_(std::make_unique<State>()) {}
HuffmanStreamEncoder::~HuffmanStreamEncoder() = default;

void HuffmanStreamEncoder::count(const std::uint8_t* data, std::size_t size) {
  s_->counter.add(data, size);
  s_->length += size;
}

void HuffmanStreamEncoder::countAlso(const HuffmanStreamEncoder& other) {
  s_->counter.add(other.s_->counter);
  s_->length += other.s_->length;
}

void HuffmanStreamEncoder::plan() {
  State& s = *s_;
  if (s.planned) return;
  s.planned = true;
  s.counter.flush();
  s.stored = s.length == 0 || HuffmanUsesStoredForm(s.length, 1);
  if (!s.stored) s.chooseCodes();
  if (s.stored) s.streamLength = 4 + s.length;
}

// Builds the tree and the codes from the counts and decides the form as HuffmanEncode
// always has: the stored form when a code is too long for the writer or the packed data
// would not be shorter than the input.
void HuffmanStreamEncoder::State::chooseCodes() {
  std::uint32_t counts[256];
  for (int v = 0; v < 256; ++v) counts[v] = static_cast<std::uint32_t>(counter.totals[v]);
  EncodeTree tree;
  const int root = buildTree(tree, counts);
  const bool fits = assignCodes(tree, root, codes);

  std::uint64_t totalBits = 0, codeBits = 0;
  int coded = 0;
  unsigned longest = 0;
  for (int v = 0; v < 256; ++v) {
    totalBits += std::uint64_t{codes.length[v]} * counts[v];
    codeBits += codes.length[v];
    if (codes.length[v] > 0) ++coded;
    longest = std::max(longest, codes.length[v]);
  }
  const std::uint64_t dataBytes = (totalBits + 7) / 8;
  if (!fits || HuffmanUsesStoredForm(length, dataBytes)) {
    stored = true;
    return;
  }
  dataBits = totalBits;
  streamLength = kHeaderSize + 2 * static_cast<std::size_t>(coded) + (codeBits + 7) / 8 + dataBytes;
  // The joined codes must fit the writer's width.
  group = 4 * longest <= kMaxEncodeCodeBits ? 4 : 2 * longest <= kMaxEncodeCodeBits ? 2 : 1;
}

void HuffmanStreamEncoder::State::writeHeader(Bytes& out) {
  headerWritten = true;
  if (stored) {
    out.insert(out.end(), kStoredId, kStoredId + 4);
    return;
  }
  std::uint8_t h[kHeaderSize];
  std::memcpy(h, kCompressedId, 4);
  h[4] = counter.checksum();
  const auto len32 = static_cast<std::uint32_t>(length);
  std::memcpy(h + 5, &len32, 4);
  int coded = 0;
  for (unsigned l : codes.length) coded += l > 0;
  h[9] = static_cast<std::uint8_t>(coded & 0xFF);
  h[10] = static_cast<std::uint8_t>(coded >> 8);
  out.insert(out.end(), h, h + kHeaderSize);
  for (int v = 0; v < 256; ++v) {
    if (codes.length[v] == 0) continue;
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(codes.length[v]));
  }
  // The codes, packed, then completed to a whole byte: at most 255 codes of 56 bits.
  std::uint8_t packed[256 * 7 + 16];
  BitSink sink{packed, 0, 0};
  for (int v = 0; v < 256; ++v) {
    if (codes.length[v] == 0) continue;
    sink.acc |= codes.bits[v] << sink.pending;
    sink.pending += codes.length[v];
    store64(sink.o, sink.acc);
    sink.o += sink.pending >> 3;
    sink.acc >>= (sink.pending & ~7u);
    sink.pending &= 7;
  }
  if (sink.pending) *sink.o++ = static_cast<std::uint8_t>(sink.acc);
  out.insert(out.end(), packed, sink.o);
}

// Codes up to kEncodeBlock input bytes into the block buffer and appends the bytes it
// completes; the bits of a last incomplete byte stay in acc for the next block.
void HuffmanStreamEncoder::State::emitBlock(const std::uint8_t* in, std::size_t n, Bytes& out) {
  BitSink sink{block, acc, pending};
  std::size_t i = 0;
  if (group > 1) {
    const std::size_t groups = n / group;
    if (group == 4) {
      emitQuads(in, groups, codes, sink);
    } else {
      emitPairs(in, groups, codes, sink);
    }
    i = groups * group;
  }
  for (; i < n; ++i) {
    const std::uint8_t x = in[i];
    sink.acc |= codes.bits[x] << sink.pending;
    sink.pending += codes.length[x];
    store64(sink.o, sink.acc);
    sink.o += sink.pending >> 3;
    sink.acc >>= (sink.pending & ~7u);  // pending < 64: at most 7 + 56 bits
    sink.pending &= 7;
  }
  out.insert(out.end(), block, sink.o);
  bytesOut += static_cast<std::uint64_t>(sink.o - block);
  acc = sink.acc;
  pending = sink.pending;
}

void HuffmanStreamEncoder::encode(const std::uint8_t* data, std::size_t size, Bytes& out) {
  State& s = *s_;
  plan();
  if (!s.headerWritten) s.writeHeader(out);
  s.encoded += size;
  s.encodedXor ^= xorOf(data, size);
  if (s.stored) {
    out.insert(out.end(), data, data + size);
    return;
  }
  for (std::size_t start = 0; start < size; start += kEncodeBlock)
    s.emitBlock(data + start, std::min(kEncodeBlock, size - start), out);
}

bool HuffmanStreamEncoder::finish(Bytes& out) {
  State& s = *s_;
  plan();
  if (!s.headerWritten) s.writeHeader(out);
  bool same = s.encoded == s.length && s.encodedXor == s.counter.checksum();
  if (!s.stored) {
    same = same && s.bytesOut * 8 + s.pending == s.dataBits;
    if (s.pending) out.push_back(static_cast<std::uint8_t>(s.acc));
    s.bytesOut += s.pending ? 1 : 0;
    s.pending = 0;
  }
  return same;
}

bool HuffmanStreamEncoder::storedForm() const { return s_->stored; }
std::uint64_t HuffmanStreamEncoder::inputLength() const { return s_->length; }
std::uint64_t HuffmanStreamEncoder::streamLength() const { return s_->streamLength; }
std::uint64_t HuffmanStreamEncoder::encoded() const { return s_->encoded; }

void HuffmanEncode(Bytes& data, ProgressMeter* meter) {
  const std::size_t n = data.size();
  if (n == 0 || HuffmanUsesStoredForm(n, 1)) {
    writeStored(data);
    return;
  }
  const auto percent = [n](double base, double span, std::size_t i) {
    return base + span * static_cast<double>(i) / static_cast<double>(n);
  };
  HuffmanStreamEncoder encoder;
  for (std::size_t start = 0; start < n; start += 1000) {
    if (meter) {
      meter->events();
      meter->show(percent(0, 3, start));
    }
    encoder.count(data.data() + start, std::min<std::size_t>(1000, n - start));
  }
  encoder.plan();
  const bool steps = meter && !encoder.storedForm();
  // The checksum came with the counts; its progress steps are still reported.
  for (std::size_t start = 0; steps && start < n; start += 10000) {
    meter->events();
    meter->show(percent(3, 3, start));
  }
  Bytes out;
  out.reserve(encoder.streamLength());
  for (std::size_t start = 0; start < n; start += 10000) {
    if (steps) {
      meter->events();
      meter->show(percent(6, 44, start));
    }
    encoder.encode(data.data() + start, std::min<std::size_t>(10000, n - start), out);
  }
  encoder.finish(out);
  data.swap(out);
}

DecodeStatus HuffmanDecode(Bytes& data, ProgressMeter* meter, std::string* description) {
  return decode<true>(data, meter, description);
}

DecodeStatus HuffmanDecodeBitwise(Bytes& data, ProgressMeter* meter, std::string* description) {
  return decode<false>(data, meter, description);
}

// ---- streaming decoder --------------------------------------------------------------

namespace {
constexpr std::size_t kDecodeBlock =
    std::size_t{64} * 1024;              // output gathered before it is appended
constexpr std::size_t kDecodeRoom = 64;  // least room the table decoder starts with
}  // namespace

struct HuffmanStreamDecoder::State {
  enum class Phase {
    kHead,      // header, value/length table and code bits arrive into `head`
    kStored,    // HE0: the rest is the output
    kEcho,      // stated length 0: the whole stream is the output, as HuffmanDecode has it
    kData,      // decoding the data section
    kComplete,  // the stated number of bytes is out; the rest is not looked at
    kFailed,
  };
  Phase phase = Phase::kHead;
  Bytes head;
  std::size_t headNeed = 4;  // length `head` must reach before the next look at it
  int headStep = 0;          // which look that is: 0 identification, 1 fixed header, 2 table

  Stream stream;
  std::uint32_t table[1u << kTableBits];
  int node = 0;  // where the code that crosses a chunk boundary has got to
  std::uint64_t consumed = 0;
  std::uint64_t produced = 0;
  std::uint8_t checksum = 0;  // XOR of the output
  DecodeStatus failure = DecodeStatus::kOk;
  std::string why;

  std::uint8_t block[kDecodeBlock + 16];  // the table decoder fills it, a code more may follow
  std::size_t blockUsed = 0;

  std::size_t takeHead(const std::uint8_t* d, std::size_t n, Bytes& out);
  void lookAtHead(Bytes& out);
  void feedData(const std::uint8_t* d, std::size_t n, Bytes& out);
  BitIndex decodeFast(const std::uint8_t* d, std::size_t n, BitIndex bp);
  BitIndex walkCode(const std::uint8_t* d, BitIndex bp, BitIndex endBit);
  void flush(Bytes& out) {
    out.insert(out.end(), block, block + blockUsed);
    blockUsed = 0;
  }
  void failWith(DecodeStatus status, const char* reason) {
    phase = Phase::kFailed;
    failure = status;
    if (reason) why = reason;
  }
};

HuffmanStreamDecoder::HuffmanStreamDecoder() : s_(std::make_unique<State>()) {}
HuffmanStreamDecoder::~HuffmanStreamDecoder() = default;

void HuffmanStreamDecoder::feed(const std::uint8_t* data, std::size_t size, Bytes& out) {
  State& s = *s_;
  s.consumed += size;
  while (size > 0) {
    switch (s.phase) {
      case State::Phase::kHead: {
        const std::size_t used = s.takeHead(data, size, out);
        data += used;
        size -= used;
        break;
      }
      case State::Phase::kStored:
      case State::Phase::kEcho:
        out.insert(out.end(), data, data + size);
        s.produced += size;
        return;
      case State::Phase::kData:
        s.feedData(data, size, out);
        return;
      case State::Phase::kComplete:
      case State::Phase::kFailed:
        return;
    }
  }
}

// Gathers the head up to its next checkpoint; returns the bytes taken.
std::size_t HuffmanStreamDecoder::State::takeHead(const std::uint8_t* d, std::size_t n,
                                                  Bytes& out) {
  const std::size_t take = std::min(n, headNeed - head.size());
  head.insert(head.end(), d, d + take);
  while (phase == Phase::kHead && head.size() == headNeed) lookAtHead(out);
  return take;
}

// The checks HuffmanDecode makes, each as soon as the bytes it needs are there. What they
// find holds for the whole stream: none of them looks past the code bits.
void HuffmanStreamDecoder::State::lookAtHead(Bytes& out) {
  const std::uint8_t* h = head.data();
  switch (headStep++) {
    case 0:
      if (h[0] != 72 || h[1] != 69 || h[3] != 13 || (h[2] != 48 && h[2] != 51)) {
        failWith(DecodeStatus::kIdentification, kIdentificationError);
        return;
      }
      if (h[2] == 48) {
        phase = Phase::kStored;
        return;
      }
      headNeed = kHeaderSize;
      return;
    case 1: {
      if (h[5] == 0 && h[6] == 0 && h[7] == 0 && h[8] == 0) {
        phase = Phase::kEcho;
        out.insert(out.end(), head.begin(), head.end());
        produced += head.size();
        return;
      }
      const auto pairs = static_cast<std::int16_t>(h[9] | (h[10] << 8));
      if ((h[8] & 0x80) != 0 || pairs < 0) break;  // a negative length or count
      headNeed = kHeaderSize + 2 * static_cast<std::size_t>(pairs);
      return;
    }
    case 2: {
      unsigned lengths[256] = {};
      for (std::size_t pos = kHeaderSize; pos < head.size(); pos += 2) lengths[h[pos]] = h[pos + 1];
      std::size_t codeBits = 0;
      for (unsigned l : lengths) codeBits += l;
      headNeed = head.size() + (codeBits + 7) / 8;
      return;
    }
    default:
      break;
  }
  // A damaged header, or a complete head: the whole-buffer parser judges it.
  if (parseStream(head, stream, &why) != DecodeStatus::kOk) {
    failWith(DecodeStatus::kCorrupt, nullptr);
    return;
  }
  buildTable(stream.tree, table);
  phase = Phase::kData;
}

// Decodes a chunk of the data section: by table while a code starts at the current bit and
// eight bytes are left to load, else bit by bit; a code may end in a later chunk.
void HuffmanStreamDecoder::State::feedData(const std::uint8_t* d, std::size_t n, Bytes& out) {
  const BitIndex endBit = BitIndex{n} * 8;
  BitIndex bp = 0;
  while (bp < endBit && phase == Phase::kData) {
    if (blockUsed + kDecodeRoom > kDecodeBlock) flush(out);
    if (node == 0) bp = decodeFast(d, n, bp);
    // One code by the tree: one the table does not hold, or one near the chunk's end.
    if (bp < endBit && phase == Phase::kData) bp = walkCode(d, bp, endBit);
  }
  flush(out);
}

BitIndex HuffmanStreamDecoder::State::decodeFast(const std::uint8_t* d, std::size_t n,
                                                 BitIndex bp) {
  if ((bp >> 3) + 8 > n) return bp;
  const std::uint8_t* p = d + static_cast<std::size_t>(bp >> 3);
  BitCursor cur{p + 7, load64(p) >> (bp & 7), 56 - static_cast<unsigned>(bp & 7), block + blockUsed,
                0};
  // May stop short of the stated length or of the block's end; the walk goes on from there.
  const std::uint64_t left = static_cast<std::uint64_t>(stream.length) - produced;
  const auto room =
      static_cast<std::size_t>(std::min<std::uint64_t>(kDecodeBlock - blockUsed, left));
  decodeRun(table, cur, d + n - 8, block + blockUsed + room);
  const auto made = static_cast<std::size_t>(cur.o - (block + blockUsed));
  blockUsed += made;
  produced += made;
  if (produced == static_cast<std::uint64_t>(stream.length)) phase = Phase::kComplete;
  checksum ^= static_cast<std::uint8_t>(cur.x ^ (cur.x >> 8));
  return static_cast<BitIndex>(cur.p - d) * 8 - cur.valid;
}

BitIndex HuffmanStreamDecoder::State::walkCode(const std::uint8_t* d, BitIndex bp,
                                               BitIndex endBit) {
  const DecodeTree& t = stream.tree;
  while (bp < endBit) {
    const int bit = (d[bp >> 3] >> (bp & 7)) & 1;
    ++bp;
    node = bit ? t.one[node] : t.zero[node];
    if (node < 0) {
      failWith(DecodeStatus::kCorrupt, kBadCode);
      return endBit;
    }
    if (t.value[node] >= 0) {
      const auto v = static_cast<std::uint8_t>(t.value[node]);
      block[blockUsed++] = v;
      checksum ^= v;
      node = 0;
      if (++produced == static_cast<std::uint64_t>(stream.length)) phase = Phase::kComplete;
      return bp;
    }
  }
  return bp;
}

DecodeStatus HuffmanStreamDecoder::finish(Bytes& out, std::string* description) {
  State& s = *s_;
  s.flush(out);
  if (s.phase == State::Phase::kHead) {
    // The stream ended inside its head: the verdict HuffmanDecode gives that short stream.
    if (s.head.size() < 4) {
      s.failWith(DecodeStatus::kIdentification, kIdentificationError);
    } else if (parseStream(s.head, s.stream, &s.why) != DecodeStatus::kOk) {
      s.failWith(DecodeStatus::kCorrupt, nullptr);
    } else {
      s.failWith(DecodeStatus::kCorrupt, kNoData);
    }
  }
  if ((s.phase == State::Phase::kData || s.phase == State::Phase::kComplete) && s.produced == 0)
    s.failWith(DecodeStatus::kCorrupt, kNoData);
  switch (s.phase) {
    case State::Phase::kFailed:
      if (description) *description = s.why;
      return s.failure;
    case State::Phase::kStored:
    case State::Phase::kEcho:
      return DecodeStatus::kOk;
    default:
      break;
  }
  // A stream that ends before its stated length is damaged even if the checksum agrees.
  if (s.checksum != s.stream.checksum || s.produced != static_cast<std::uint64_t>(s.stream.length))
    return DecodeStatus::kChecksum;
  return DecodeStatus::kOk;
}

std::uint64_t HuffmanStreamDecoder::consumed() const { return s_->consumed; }
std::uint64_t HuffmanStreamDecoder::produced() const { return s_->produced; }
std::uint64_t HuffmanStreamDecoder::dataOffset() const {
  const auto phase = s_->phase;
  const bool known = phase == State::Phase::kData || phase == State::Phase::kComplete ||
                     (phase == State::Phase::kFailed && s_->stream.dataStart > 0);
  return known ? s_->stream.dataStart : UINT64_MAX;
}
bool HuffmanStreamDecoder::complete() const { return s_->phase == State::Phase::kComplete; }

}  // namespace tw::engine
