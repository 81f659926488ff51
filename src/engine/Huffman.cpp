#include "engine/Huffman.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

namespace tw::engine {

namespace {

constexpr std::uint8_t kStoredId[4] = {72, 69, 48, 13};
constexpr std::uint8_t kCompressedId[4] = {72, 69, 51, 13};
constexpr std::size_t kHeaderSize = 11;  // id(4) checksum(1) length(4) count(2)
// Codes longer than this cannot occur below 2^31 input bytes (a Huffman tree over a total
// weight W is at most about 1.44 log2 W deep); the bit writer relies on it.
constexpr unsigned kMaxEncodeCodeBits = 56;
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
        } else if (!(w < t.weight[q])) {
          p = k;
        } else if (!(t.weight[p] < t.weight[q])) {
          p = k;
        } else {
          q = k;
        }
      }
    }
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
  struct Item { int node; std::uint64_t bits; unsigned len; };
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
  std::uint8_t* o;     // next byte to complete
  std::uint64_t acc;   // pending bits, first in bit 0
  unsigned pending;    // 0..7 between codes
};

// Writes the codes of `pairs` pairs of input bytes. Two codes joined before they meet the
// accumulator halve its dependency chain; needs codes of at most half the writer's width.
// Built twice: with BMI2 the variable shifts are single fast instructions.
[[gnu::target_clones("bmi2", "default")]] void emitPairs(const std::uint8_t* in,
                                                         std::size_t pairs,
                                                         const CodeTable& codes, BitSink& s) {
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
[[gnu::target_clones("bmi2", "default")]] void emitQuads(const std::uint8_t* in,
                                                         std::size_t quads,
                                                         const CodeTable& codes, BitSink& s) {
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

// Counts byte values and computes the XOR checksum in the same pass (the checksum's own
// progress steps are still reported when the compressed form is chosen).
std::uint8_t countBytes(const std::uint8_t* d, std::size_t n, ProgressMeter* meter,
                        std::uint32_t counts[256]) {
  std::uint32_t h[4][256] = {};
  std::uint64_t x = 0;
  std::uint8_t tail = 0;
  for (std::size_t start = 0; start < n; start += 1000) {
    if (meter) {
      meter->events();
      meter->show(3.0 * static_cast<double>(start) / static_cast<double>(n));
    }
    const std::size_t end = std::min(n, start + 1000);
    std::size_t i = start;
    for (; i + 8 <= end; i += 8) {
      const std::uint64_t w = load64(d + i);
      x ^= w;
      ++h[0][w & 0xFF];
      ++h[1][(w >> 8) & 0xFF];
      ++h[2][(w >> 16) & 0xFF];
      ++h[3][(w >> 24) & 0xFF];
      ++h[0][(w >> 32) & 0xFF];
      ++h[1][(w >> 40) & 0xFF];
      ++h[2][(w >> 48) & 0xFF];
      ++h[3][w >> 56];
    }
    for (; i < end; ++i) {
      ++h[0][d[i]];
      tail ^= d[i];
    }
  }
  for (int v = 0; v < 256; ++v) counts[v] = h[0][v] + h[1][v] + h[2][v] + h[3][v];
  for (int sh = 0; sh < 64; sh += 8) tail ^= static_cast<std::uint8_t>(x >> sh);
  return tail;
}

// ---- decoder ------------------------------------------------------------------------

struct DecodeTree {
  std::int16_t one[512], zero[512], value[512];
  int count = 0;
};

struct Stream {
  std::uint8_t checksum = 0;
  std::int64_t length = 0;      // L
  std::size_t dataStart = 0;    // first byte of the data section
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
  if (n < kHeaderSize) return fail(description, "The compressed data is damaged (header cut short)");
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

// The decoding loop's shared state.
struct Decoder {
  const std::uint8_t* d;   // whole array
  std::size_t n;           // array length
  std::size_t dataStart;
  const DecodeTree* t;
  std::uint8_t* out;
  std::size_t produced = 0;
  std::size_t wanted;      // min(L, what the data can hold)
  std::size_t length;      // L
  ProgressMeter* meter;
  std::size_t nextEvent;   // index of the next byte whose 1-based position is a multiple of 10000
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
[[gnu::target_clones("bmi2", "default")]] bool decodeRun(const std::uint32_t* table,
                                                         BitCursor& c,
                                                         const std::uint8_t* loadLimit,
                                                         const std::uint8_t* oEnd) {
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

  // Every decoded byte takes at least one bit, so the data bounds the output. That can
  // still be 8 times the file, more than this machine can give: say so, never crash.
  const std::size_t dataBytes = n > s.dataStart ? n - s.dataStart : 0;
  const std::uint64_t bound = std::min<std::uint64_t>(static_cast<std::uint64_t>(s.length),
                                                      BitIndex{dataBytes} * 8);
  Bytes output;
  try {
    if (bound > output.max_size()) throw std::length_error("output");
    output.resize(static_cast<std::size_t>(bound));
  } catch (const std::exception&) {  // bad_alloc or length_error
    if (description)
      *description = "Not enough memory for the " + std::to_string(s.length) +
                     " bytes the compressed data states";
    return DecodeStatus::kNoMemory;
  }
  const auto wanted = static_cast<std::size_t>(bound);

  Decoder dec{data.data(), n, s.dataStart, &s.tree, output.data(), 0, wanted,
              static_cast<std::size_t>(s.length), meter, firstEventIndex(s.dataStart)};
  bool ok = true;
  if constexpr (!kTable) {
    ok = dec.bitwise(0);
  } else {
    std::uint32_t table[1u << kTableBits];
    buildTable(s.tree, table);
    const std::uint8_t* base = data.data() + s.dataStart;
    BitIndex bp = 0;
    const BitIndex endBit = BitIndex{dataBytes} * 8;
    const std::uint8_t* const loadEnd = dataBytes >= 8 ? base + dataBytes - 8 : base;
    while (ok && bp < endBit) {
      // Bit buffer with 56..63 valid bits after each refill: five lookups of at most 11
      // bits each, each giving up to two bytes, then the next refill.
      const std::uint8_t* p = base + (bp >> 3);
      if (dataBytes < 8 || p > loadEnd) break;
      std::uint64_t buf = load64(p) >> (bp & 7);
      unsigned valid = 56 - (bp & 7);
      p += 7;
      std::uint8_t* o = output.data() + dec.produced;
      std::uint8_t* const oEnd = output.data() + wanted;
      BitCursor cur{p, buf, valid, o, 0};
      bool special = false;
      for (;;) {
        // Runs up to the next progress point, reports it, and goes on.
        const std::size_t eventAt = dec.nextEvent - s.dataStart;
        const std::uint8_t* limit = eventAt < dataBytes ? std::min(loadEnd, base + eventAt) : loadEnd;
        special = decodeRun(table, cur, limit, oEnd);
        if (special || cur.p > loadEnd || oEnd - cur.o < 10) break;
        dec.eventsUpTo(s.dataStart + static_cast<std::size_t>(cur.p - base));
      }
      p = cur.p;
      valid = cur.valid;
      o = cur.o;
      dec.checksum ^= static_cast<std::uint8_t>(cur.x ^ (cur.x >> 8));
      dec.produced = static_cast<std::size_t>(o - output.data());
      bp = static_cast<BitIndex>(p - base) * 8 - valid;
      if (!special) break;
      // A code longer than the table or a missing node: walk this one code bit by bit.
      int node = 0;
      for (;;) {
        if (bp >= endBit) break;
        const int bit = (base[bp >> 3] >> (bp & 7)) & 1;
        ++bp;
        node = bit ? s.tree.one[node] : s.tree.zero[node];
        if (node < 0) {
          ok = false;
          break;
        }
        if (s.tree.value[node] >= 0) {
          output[dec.produced++] = static_cast<std::uint8_t>(s.tree.value[node]);
          dec.checksum ^= static_cast<std::uint8_t>(s.tree.value[node]);
          break;
        }
      }
    }
    if (ok && dec.produced < dec.length && bp < endBit) {
      // Tail: the last bytes, or the last few symbols before L.
      if ((bp & 7) != 0) dec.eventsUpTo(s.dataStart + static_cast<std::size_t>(bp >> 3));
      ok = dec.bitwise(bp);
    }
  }
  if (!ok) return fail(description, kBadCode);
  if (dec.produced == 0) return fail(description, "The compressed data is damaged (no data)");
  output.resize(dec.produced);

  // The checksum was kept while decoding; its progress steps are still reported.
  if (meter) {
    for (std::size_t start = 0; start < output.size(); start += 10000) {
      meter->events();
      meter->show(50.0 + 50.0 * static_cast<double>(start) / static_cast<double>(output.size()));
    }
  }
  const std::uint8_t x = dec.checksum;
  data.swap(output);
  // A stream that ends before its stated length is damaged even if the checksum agrees.
  if (x != s.checksum || data.size() != static_cast<std::size_t>(s.length))
    return DecodeStatus::kChecksum;
  return DecodeStatus::kOk;
}

}  // namespace

bool HuffmanUsesStoredForm(std::uint64_t inputLength, std::uint64_t dataBytes) {
  return inputLength >= (std::uint64_t{1} << 31) || dataBytes == 0 || dataBytes > inputLength;
}

void HuffmanEncode(Bytes& data, ProgressMeter* meter) {
  const std::size_t n = data.size();
  if (n == 0) {
    data.assign(kStoredId, kStoredId + 4);
    return;
  }
  if (HuffmanUsesStoredForm(n, 1)) {
    writeStored(data);
    return;
  }
  std::uint32_t counts[256];
  const std::uint8_t checksum = countBytes(data.data(), n, meter, counts);

  EncodeTree tree;
  const int root = buildTree(tree, counts);
  CodeTable codes;
  const bool fits = assignCodes(tree, root, codes);

  std::uint64_t totalBits = 0, codeBits = 0;
  int coded = 0;
  for (int v = 0; v < 256; ++v) {
    totalBits += std::uint64_t{codes.length[v]} * counts[v];
    codeBits += codes.length[v];
    if (codes.length[v] > 0) ++coded;
  }
  const std::uint64_t dataBytes = (totalBits + 7) / 8;
  if (!fits || HuffmanUsesStoredForm(n, dataBytes)) {
    writeStored(data);
    return;
  }

  if (meter) {
    for (std::size_t start = 0; start < n; start += 10000) {
      meter->events();
      meter->show(3.0 + 3.0 * static_cast<double>(start) / static_cast<double>(n));
    }
  }

  const std::size_t codeBytes = (codeBits + 7) / 8;
  const std::size_t total = kHeaderSize + 2 * coded + codeBytes + dataBytes;
  Bytes out(total + 8);  // slack for the 8-byte stores of the bit writer
  std::uint8_t* o = out.data();
  std::memcpy(o, kCompressedId, 4);
  o[4] = checksum;
  const auto len32 = static_cast<std::uint32_t>(n);
  std::memcpy(o + 5, &len32, 4);
  o[9] = static_cast<std::uint8_t>(coded & 0xFF);
  o[10] = static_cast<std::uint8_t>(coded >> 8);
  o += kHeaderSize;
  for (int v = 0; v < 256; ++v) {
    if (codes.length[v] == 0) continue;
    *o++ = static_cast<std::uint8_t>(v);
    *o++ = static_cast<std::uint8_t>(codes.length[v]);
  }

  // Bit writer: at most 7 pending bits between symbols; each store writes 8 bytes of
  // which only the completed ones are kept.
  std::uint64_t acc = 0;
  unsigned pending = 0;
  auto put = [&](std::uint64_t bits, unsigned len) {
    acc |= bits << pending;
    pending += len;
    store64(o, acc);
    o += pending >> 3;
    acc >>= (pending & ~7u);
    pending &= 7;
  };
  for (int v = 0; v < 256; ++v) {
    if (codes.length[v] != 0) put(codes.bits[v], codes.length[v]);
  }
  if (pending) {
    store64(o, acc);
    ++o;
  }
  acc = 0;
  pending = 0;

  const std::uint8_t* in = data.data();
  unsigned longest = 0;
  for (unsigned l : codes.length) longest = std::max(longest, l);
  // Codes joined in groups before they meet the accumulator; the group must fit its width.
  const std::size_t group = 4 * longest <= kMaxEncodeCodeBits   ? 4
                            : 2 * longest <= kMaxEncodeCodeBits ? 2
                                                                : 1;
  for (std::size_t start = 0; start < n; start += 10000) {
    if (meter) {
      meter->events();
      meter->show(6.0 + 44.0 * static_cast<double>(start) / static_cast<double>(n));
    }
    const std::size_t end = std::min(n, start + 10000);
    std::size_t i = start;
    if (group > 1) {
      BitSink sink{o, acc, pending};
      const std::size_t groups = (end - i) / group;
      if (group == 4) {
        emitQuads(in + i, groups, codes, sink);
      } else {
        emitPairs(in + i, groups, codes, sink);
      }
      o = sink.o;
      acc = sink.acc;
      pending = sink.pending;
      i += groups * group;
    }
    for (; i < end; ++i) {
      const std::uint8_t x = in[i];
      acc |= codes.bits[x] << pending;
      pending += codes.length[x];
      store64(o, acc);
      o += pending >> 3;
      acc >>= (pending & ~7u);  // pending < 64: at most 7 + 56 bits
      pending &= 7;
    }
  }
  if (pending) {
    store64(o, acc);
    ++o;
  }
  out.resize(total);
  data.swap(out);
}

DecodeStatus HuffmanDecode(Bytes& data, ProgressMeter* meter, std::string* description) {
  return decode<true>(data, meter, description);
}

DecodeStatus HuffmanDecodeBitwise(Bytes& data, ProgressMeter* meter, std::string* description) {
  return decode<false>(data, meter, description);
}

}  // namespace tw::engine
