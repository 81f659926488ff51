#include "engine/Huffman.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace tw::engine {

using huffman::kCodeCountAt;
using huffman::kCompressedId;
using huffman::kHeaderSize;
using huffman::kIdSize;
using huffman::kPairSize;
using huffman::kStoredId;

namespace {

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

// The header's two counts, both signed in the format.
std::int32_t statedLengthOf(const std::uint8_t* header) {
  std::uint32_t length;
  std::memcpy(&length, header + huffman::kLengthAt, 4);
  return static_cast<std::int32_t>(length);
}
std::int16_t pairCountOf(const std::uint8_t* header) {
  return static_cast<std::int16_t>(header[kCodeCountAt] | (header[kCodeCountAt + 1] << 8));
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

// The one bit writer: each put() stores eight bytes at `o` (the buffer has room for them)
// and moves on by the bytes it completed.
struct BitWriter {
  std::uint8_t* o;        // next byte to complete
  std::uint64_t acc = 0;  // pending bits, first in bit 0
  unsigned pending = 0;   // 0..7 between puts; pending + len stays below 64

  void put(std::uint64_t bits, unsigned len) {
    acc |= bits << pending;
    pending += len;
    store64(o, acc);
    o += pending >> 3;
    acc >>= (pending & ~7u);
    pending &= 7;
  }
};

// The codes of kGroup consecutive input bytes joined, the first lowest: joined before they
// meet the writer they shorten its dependency chain. Needs codes of at most 1/kGroup of
// the writer's width.
struct JoinedCode {
  std::uint64_t bits;
  unsigned length;
};
template <unsigned kGroup>
[[gnu::always_inline]] inline JoinedCode joined(const std::uint8_t* in, const CodeTable& codes) {
  if constexpr (kGroup == 1) {
    return {codes.bits[in[0]], codes.length[in[0]]};
  } else {
    const JoinedCode a = joined<kGroup / 2>(in, codes);
    const JoinedCode b = joined<kGroup / 2>(in + kGroup / 2, codes);
    return {a.bits | (b.bits << a.length), a.length + b.length};
  }
}

template <unsigned kGroup>
[[gnu::always_inline]] inline void putGroups(const std::uint8_t* in, std::size_t groups,
                                             const CodeTable& codes, BitWriter& w) {
  BitWriter local = w;  // kept in registers
  for (std::size_t k = 0; k < groups; ++k, in += kGroup) {
    const JoinedCode c = joined<kGroup>(in, codes);
    local.put(c.bits, c.length);
  }
  w = local;
}

// Writes the codes of `n` input bytes, `group` (4, 2 or 1) at a time as far as that goes.
// Built twice: with BMI2 the variable shifts are single fast instructions.
TW_BMI2_CLONES void putCodes(const std::uint8_t* in, std::size_t n, unsigned group,
                             const CodeTable& codes, BitWriter& w) {
  std::size_t i = 0;
  if (group == 4) {
    putGroups<4>(in, n / 4, codes, w);
    i = n / 4 * 4;
  } else if (group == 2) {
    putGroups<2>(in, n / 2, codes, w);
    i = n / 2 * 2;
  }
  putGroups<1>(in + i, n - i, codes, w);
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

  int child(int node, unsigned bit) const { return bit ? one[node] : zero[node]; }
};

// What the header and the code table state.
struct StreamHead {
  std::uint8_t checksum = 0;
  std::int64_t length = 0;    // decoded length
  std::size_t dataStart = 0;  // first byte of the data section
  DecodeTree tree;
};

DecodeStatus fail(std::string* description, const char* why) {
  if (description) *description = why;
  return DecodeStatus::kCorrupt;
}

// Code lengths by value from `pairs` (value, length) pairs; a later pair for a value wins.
void readCodeLengths(const std::uint8_t* table, int pairs, unsigned lengths[256]) {
  for (int k = 0; k < pairs; ++k, table += kPairSize) lengths[table[0]] = table[1];
}

// Reads the header and the code table of a compressed stream and builds the decoding tree
// (node 0 is the root). Returns kOk with length 0 when the stream says it holds nothing.
DecodeStatus parseHead(const Bytes& head, StreamHead& s, std::string* description) {
  const std::size_t n = head.size();
  if (n < kHeaderSize)
    return fail(description, "The compressed data is damaged (header cut short)");
  s.checksum = head[huffman::kChecksumAt];
  s.length = statedLengthOf(head.data());
  if (s.length == 0) return DecodeStatus::kOk;
  if (s.length < 0) return fail(description, "The compressed data is damaged (invalid length)");
  const std::int16_t pairs = pairCountOf(head.data());
  if (pairs < 0) return fail(description, "The compressed data is damaged (invalid code table)");
  const std::size_t pos = kHeaderSize + kPairSize * static_cast<std::size_t>(pairs);
  if (n < pos) return fail(description, "The compressed data is damaged (code table cut short)");
  unsigned lengths[256] = {};
  readCodeLengths(head.data() + kHeaderSize, pairs, lengths);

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
      std::int16_t* child = ((head[bit >> 3] >> (bit & 7)) & 1) ? &t.one[node] : &t.zero[node];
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
      node = t.child(node, (v >> b) & 1);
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

}  // namespace

bool huffmanUsesStoredForm(std::uint64_t inputLength, std::uint64_t dataBytes) {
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
  unsigned group = 1;  // codes joined before they meet the writer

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
  s.stored = s.length == 0 || huffmanUsesStoredForm(s.length, 1);
  if (!s.stored) s.chooseCodes();
  if (s.stored) s.streamLength = kIdSize + s.length;
}

// Builds the tree and the codes from the counts and decides the form as huffmanEncode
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
  if (!fits || huffmanUsesStoredForm(length, dataBytes)) {
    stored = true;
    return;
  }
  dataBits = totalBits;
  streamLength =
      kHeaderSize + kPairSize * static_cast<std::size_t>(coded) + (codeBits + 7) / 8 + dataBytes;
  // The joined codes must fit the writer's width.
  group = 4 * longest <= kMaxEncodeCodeBits ? 4 : 2 * longest <= kMaxEncodeCodeBits ? 2 : 1;
}

void HuffmanStreamEncoder::State::writeHeader(Bytes& out) {
  headerWritten = true;
  if (stored) {
    out.insert(out.end(), kStoredId, kStoredId + kIdSize);
    return;
  }
  std::uint8_t h[kHeaderSize];
  std::memcpy(h, kCompressedId, kIdSize);
  h[huffman::kChecksumAt] = counter.checksum();
  const auto len32 = static_cast<std::uint32_t>(length);
  std::memcpy(h + huffman::kLengthAt, &len32, 4);
  int coded = 0;
  for (unsigned l : codes.length) coded += l > 0;
  h[kCodeCountAt] = static_cast<std::uint8_t>(coded & 0xFF);
  h[kCodeCountAt + 1] = static_cast<std::uint8_t>(coded >> 8);
  out.insert(out.end(), h, h + kHeaderSize);
  for (int v = 0; v < 256; ++v) {
    if (codes.length[v] == 0) continue;
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(codes.length[v]));
  }
  // The codes, packed, then completed to a whole byte: at most 255 codes of 56 bits.
  std::uint8_t packed[256 * 7 + 16];
  BitWriter w{packed};
  for (int v = 0; v < 256; ++v)
    if (codes.length[v] > 0) w.put(codes.bits[v], codes.length[v]);
  if (w.pending) *w.o++ = static_cast<std::uint8_t>(w.acc);
  out.insert(out.end(), packed, w.o);
}

// Codes up to kEncodeBlock input bytes into the block buffer and appends the bytes it
// completes; the bits of a last incomplete byte stay in acc for the next block.
void HuffmanStreamEncoder::State::emitBlock(const std::uint8_t* in, std::size_t n, Bytes& out) {
  BitWriter w{block, acc, pending};
  putCodes(in, n, group, codes, w);
  out.insert(out.end(), block, w.o);
  bytesOut += static_cast<std::uint64_t>(w.o - block);
  acc = w.acc;
  pending = w.pending;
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

void huffmanEncode(Bytes& data, ProgressMeter* meter) {
  const std::size_t n = data.size();
  if (n == 0 || huffmanUsesStoredForm(n, 1)) {  // stored, whatever the counts
    Bytes out;
    out.reserve(kIdSize + n);
    out.insert(out.end(), kStoredId, kStoredId + kIdSize);
    out.insert(out.end(), data.begin(), data.end());
    data.swap(out);
    return;
  }
  HuffmanStreamEncoder encoder;
  const auto whole = static_cast<double>(n);
  for (std::size_t start = 0; start < n; start += kCountSteps.stride) {
    if (meter) meter->step(kCountSteps, static_cast<double>(start), whole);
    encoder.count(data.data() + start, std::min<std::size_t>(kCountSteps.stride, n - start));
  }
  encoder.plan();
  const bool steps = meter && !encoder.storedForm();
  // The checksum came with the counts; its progress steps are still reported.
  for (std::size_t start = 0; steps && start < n; start += kEncodeChecksumSteps.stride)
    meter->step(kEncodeChecksumSteps, static_cast<double>(start), whole);
  Bytes out;
  out.reserve(encoder.streamLength());
  for (std::size_t start = 0; start < n; start += kCodeSteps.stride) {
    if (steps) meter->step(kCodeSteps, static_cast<double>(start), whole);
    encoder.encode(data.data() + start, std::min<std::size_t>(kCodeSteps.stride, n - start), out);
  }
  encoder.finish(out);
  data.swap(out);
}

// ---- streaming decoder --------------------------------------------------------------

namespace {
constexpr std::size_t kDecodeBlock =
    std::size_t{64} * 1024;              // output gathered before it is appended
constexpr std::size_t kDecodeRoom = 64;  // least room the table decoder starts with
}  // namespace

// The one decoding core: the head gathered and judged step by step, then the data section
// decoded chunk by chunk, by table where it can and one code walked bit by bit where not.
struct HuffmanStreamDecoder::State {
  explicit State(DecodeMethod method) : byTable(method == DecodeMethod::kTable) {}

  enum class Phase {
    kHead,      // header, value/length table and code bits arrive into `head`
    kStored,    // HE0: the rest is the output
    kEcho,      // stated length 0: the whole stream is the output, as huffmanDecode has it
    kData,      // decoding the data section
    kComplete,  // the stated number of bytes is out; the rest is not looked at
    kFailed,
  };
  const bool byTable;
  Phase phase = Phase::kHead;
  Bytes head;
  std::size_t headNeed = kIdSize;  // length `head` must reach before the next look at it
  int headStep = 0;                // which look that is: 0 identification, 1 fixed header, 2 table

  StreamHead stream;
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

HuffmanStreamDecoder::HuffmanStreamDecoder(DecodeMethod method)
    : s_(std::make_unique<State>(method)) {}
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

void HuffmanStreamDecoder::feed(const std::uint8_t* data, std::size_t size, Bytes& out,
                                const std::function<void(bool atPoint)>& beforePiece) {
  const std::uint64_t stride = kDecodeDataSteps.stride;
  while (size > 0) {
    const std::uint64_t at = consumed();
    const bool point = (at + 1) % stride == 0;
    beforePiece(point && dataOffset() <= at && !complete());
    // Up to the next point after this one.
    const std::uint64_t next = (at + 1) / stride * stride + stride - 1;
    const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(size, next - at));
    feed(data, piece, out);
    data += piece;
    size -= piece;
  }
}

std::size_t HuffmanStreamDecoder::feedHead(const std::uint8_t* data, std::size_t size, Bytes& out) {
  State& s = *s_;
  std::size_t taken = 0;
  while (taken < size && s.phase == State::Phase::kHead)
    taken += s.takeHead(data + taken, size - taken, out);
  s.consumed += taken;
  return taken;
}

// Gathers the head up to its next checkpoint; returns the bytes taken.
std::size_t HuffmanStreamDecoder::State::takeHead(const std::uint8_t* d, std::size_t n,
                                                  Bytes& out) {
  const std::size_t take = std::min(n, headNeed - head.size());
  head.insert(head.end(), d, d + take);
  while (phase == Phase::kHead && head.size() == headNeed) lookAtHead(out);
  return take;
}

// The checks huffmanDecode makes, each as soon as the bytes it needs are there. What they
// find holds for the whole stream: none of them looks past the code bits.
void HuffmanStreamDecoder::State::lookAtHead(Bytes& out) {
  const std::uint8_t* h = head.data();
  switch (headStep++) {
    case 0:
      if (std::memcmp(h, kStoredId, kIdSize) == 0) {
        phase = Phase::kStored;
      } else if (std::memcmp(h, kCompressedId, kIdSize) == 0) {
        headNeed = kHeaderSize;
      } else {
        failWith(DecodeStatus::kIdentification, kIdentificationError);
      }
      return;
    case 1: {
      const std::int32_t length = statedLengthOf(h);
      if (length == 0) {
        phase = Phase::kEcho;
        out.insert(out.end(), head.begin(), head.end());
        produced += head.size();
        return;
      }
      const std::int16_t pairs = pairCountOf(h);
      if (length < 0 || pairs < 0) break;
      headNeed = kHeaderSize + kPairSize * static_cast<std::size_t>(pairs);
      return;
    }
    case 2: {
      unsigned lengths[256] = {};
      readCodeLengths(h + kHeaderSize, pairCountOf(h), lengths);
      std::size_t codeBits = 0;
      for (unsigned l : lengths) codeBits += l;
      headNeed = head.size() + (codeBits + 7) / 8;
      return;
    }
    default:
      break;
  }
  // A damaged header, or a complete head: the whole-buffer parser judges it.
  if (parseHead(head, stream, &why) != DecodeStatus::kOk) {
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
    if (byTable && node == 0) bp = decodeFast(d, n, bp);
    // One code by the tree: one the table does not hold, one near the chunk's end, or each
    // one when decoding bit by bit.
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
    node = t.child(node, (d[bp >> 3] >> (bp & 7)) & 1);
    ++bp;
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
    // The stream ended inside its head: the verdict huffmanDecode gives that short stream.
    if (s.head.size() < kIdSize) {
      s.failWith(DecodeStatus::kIdentification, kIdentificationError);
    } else if (parseHead(s.head, s.stream, &s.why) != DecodeStatus::kOk) {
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
std::uint64_t HuffmanStreamDecoder::statedLength() const {
  return s_->stream.length > 0 ? static_cast<std::uint64_t>(s_->stream.length) : 0;
}
bool HuffmanStreamDecoder::complete() const { return s_->phase == State::Phase::kComplete; }
bool HuffmanStreamDecoder::failed() const { return s_->phase == State::Phase::kFailed; }

// ---- whole-buffer decoding ----------------------------------------------------------

namespace {

// The stream decoder over the whole array: the head, then room for the output it states (or
// for what the data can hold, each byte taking at least a bit, when that is less), then the
// data, reporting the progress points as it gets to them.
DecodeStatus decodeWhole(Bytes& data, DecodeMethod method, ProgressMeter* meter,
                         std::string* description) {
  HuffmanStreamDecoder decoder(method);
  const std::uint8_t* const p = data.data();
  const std::size_t n = data.size();
  Bytes out;
  const std::size_t head = decoder.feedHead(p, n, out);
  if (decoder.dataOffset() == head) {
    const std::uint64_t room = std::min(decoder.statedLength(), BitIndex{n - head} * 8);
    try {
      if (room > out.max_size()) throw std::length_error("output");
      out.reserve(static_cast<std::size_t>(room));
    } catch (const std::exception&) {  // bad_alloc or length_error
      if (description)
        *description = "Not enough memory for the " + std::to_string(decoder.statedLength()) +
                       " bytes the compressed data states";
      return DecodeStatus::kNoMemory;
    }
  }
  const auto whole = static_cast<double>(n);
  if (meter) {
    decoder.feed(p + head, n - head, out, [&](bool atPoint) {
      if (atPoint && !decoder.failed())
        meter->step(kDecodeDataSteps, static_cast<double>(decoder.consumed() + 1), whole);
    });
  } else {
    decoder.feed(p + head, n - head, out);
  }
  const DecodeStatus status = decoder.finish(out, description);
  if (status != DecodeStatus::kOk && status != DecodeStatus::kChecksum) return status;
  // The checksum was kept while decoding; its progress steps are still reported.
  const auto produced = static_cast<double>(out.size());
  for (std::size_t k = 0; meter && decoder.dataOffset() != UINT64_MAX && k < out.size();
       k += kDecodeChecksumSteps.stride)
    meter->step(kDecodeChecksumSteps, static_cast<double>(k), produced);
  data.swap(out);
  return status;
}

}  // namespace

DecodeStatus huffmanDecode(Bytes& data, ProgressMeter* meter, std::string* description) {
  return decodeWhole(data, DecodeMethod::kTable, meter, description);
}

DecodeStatus huffmanDecodeBitwise(Bytes& data, ProgressMeter* meter, std::string* description) {
  return decodeWhole(data, DecodeMethod::kBitwise, meter, description);
}

}  // namespace tw::engine
