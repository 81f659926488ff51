#include "engine/Cipher.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <utility>

namespace tw::engine {

namespace {

// Reductions for sums below 2m (once) or 4m (twice); branch-free so
// the per-byte path stays a straight line.
inline std::uint32_t reduceOnce(std::uint32_t x, std::uint32_t m) { return x >= m ? x - m : x; }
inline std::uint32_t reduceTwice(std::uint32_t x, std::uint32_t m) {
  x = x >= 2 * m ? x - 2 * m : x;
  return x >= m ? x - m : x;
}

// One step of one stage on the first copy of its table, reducing by look-up. Used where the
// deciphering loop starts and ends; the loop body repeats it inline.
inline std::uint32_t stepReduced(std::uint16_t* s, const std::uint16_t* mod, std::uint32_t n,
                                 std::uint32_t& i, std::uint32_t& j, std::uint32_t in) {
  i = i + 1 == n ? 0 : i + 1;
  const std::uint32_t a = s[i];
  const std::uint32_t jj = mod[a + in + j];
  const std::uint32_t b = s[jj];
  s[i] = static_cast<std::uint16_t>(b);
  s[jj] = static_cast<std::uint16_t>(a);
  j = jj;
  return s[mod[a + b]];
}

// Below this many bytes the overlapped deciphering loop does not pay for its start, its end
// and the refresh of the table copies.
constexpr std::size_t kOverlapMin = 64;

}  // namespace

Cipher::Cipher() {
  for (int x = 0; x < kMod1; ++x) mod1_[x] = static_cast<std::uint16_t>(x % kSize1);
  for (int x = 0; x < kMod2; ++x) mod2_[x] = static_cast<std::uint16_t>(x % kSize2);
  for (int x = 0; x < kMod3; ++x) mod3_[x] = static_cast<std::uint16_t>(x % kSize3);
}

void Cipher::setKeys(std::string_view key1, std::string_view key2) {
  std::uint8_t a[17] = {};
  std::uint8_t b[23] = {};
  std::uint32_t j = 0;
  const std::size_t len1 = key1.size();
  const std::size_t len2 = key2.size();

  for (int x = 0; x < kSize1; ++x) s1_[x] = static_cast<std::uint16_t>(x);
  for (int x = 0; x < kSize1; ++x) {
    j = (s1_[x] + j + static_cast<std::uint8_t>(key1[x % len1])) % kSize1;
    std::swap(s1_[x], s1_[j]);
  }
  for (int x = 0; x < kSize1; ++x) a[x % 17] ^= static_cast<std::uint8_t>(s1_[x] & 0xFF);

  for (int x = 0; x < kSize2; ++x) s2_[x] = static_cast<std::uint16_t>(x);
  for (int x = 0; x < kSize2; ++x) {
    j = (s2_[x] + j + a[x % 17]) % kSize2;
    std::swap(s2_[x], s2_[j]);
  }
  for (int x = 0; x < kSize2; ++x) b[x % 23] ^= static_cast<std::uint8_t>(s2_[x]);
  if (len2 > 0) {
    for (int x = 0; x < 23; ++x) b[x] ^= static_cast<std::uint8_t>(key2[x % len2]);
  }

  for (int x = 0; x < kSize3; ++x) s3_[x] = static_cast<std::uint16_t>(x);
  for (int x = 0; x < kSize3; ++x) {
    j = (s3_[x] + j + b[x % 23]) % kSize3;
    std::swap(s3_[x], s3_[j]);
  }

  mirror();
  i1_ = j1_ = i2_ = j2_ = i3_ = j3_ = 0;
  feedback_ = 0;
}

void Cipher::mirror() {
  for (std::ptrdiff_t c = 1; c < kCopies1; ++c) std::copy(s1_, s1_ + kSize1, s1_ + c * kSize1);
  for (std::ptrdiff_t c = 1; c < kCopies2; ++c) std::copy(s2_, s2_ + kSize2, s2_ + c * kSize2);
  for (std::ptrdiff_t c = 1; c < kCopies3; ++c) std::copy(s3_, s3_ + kSize3, s3_ + c * kSize3);
}

namespace {

// Both swapped values go into every copy of the table, in the order of the single-table
// swap (so that i == j leaves a).
template <int kCopies>
inline void swapAll(std::uint16_t* s, std::uint32_t n, std::uint32_t i, std::uint32_t j,
                    std::uint32_t a, std::uint32_t b) {
  [&]<std::size_t... c>(std::index_sequence<c...>) {
    ((s[i + c * n] = static_cast<std::uint16_t>(b), s[j + c * n] = static_cast<std::uint16_t>(a)),
     ...);
  }
  (std::make_index_sequence<kCopies>{});
}

// `p` as computed: the compiler would otherwise fold the additions that made it into the
// index of the load that uses it, after the input that load waits for.
inline const std::uint16_t* pinned(const std::uint16_t* p) {
#if defined(__GNUC__)
  asm("" : "+r"(p));
#endif
  return p;
}

// Stage 1's output is read by its low byte alone.
static_assert(std::endian::native == std::endian::little);

}  // namespace

// One keystream step. Written once, inlined into the single-byte calls and the bulk loop.
// The unreduced sums (below 3 x 463, 4 x 251 and 4 x 181) index the mirrored copies
// directly; the swaps write every copy. Sums stay below 1200.
//
// Enciphering waits for each byte before the next, along one chain of six loads (b and the
// output of each stage). a and j do not wait for the chain's input, so the pointers both
// loads index from are made while it is on its way: each load takes the one before's value
// as its index, with no addition between them. Stage 1's output counts by its low byte
// only, and that byte is loaded alone (`outType`); the other outputs are below 256.
#define TW_CIPHER_STAGE(s, n, copies, i, j, in, out, outType)         \
  do {                                                                \
    (i) = reduceOnce((i) + 1, (n));                                   \
    const std::uint32_t a = (s)[(i)];                                 \
    const std::uint16_t* const sa = (s) + a;                          \
    const std::uint32_t b = pinned(sa + (j))[(in)];                   \
    (j) = reduceTwice(a + (j) + static_cast<std::uint32_t>(in), (n)); \
    swapAll<(copies)>((s), (n), (i), (j), a, b);                      \
    (out) = *reinterpret_cast<const outType*>(sa + b);                \
  } while (0)

#define TW_CIPHER_STEP(f, k)                                              \
  do {                                                                    \
    std::size_t o1, o2, o3;                                               \
    TW_CIPHER_STAGE(s1, kSize1, kCopies1, i1, j1, (f), o1, std::uint8_t); \
    TW_CIPHER_STAGE(s2, kSize2, kCopies2, i2, j2, o1, o2, std::uint16_t); \
    TW_CIPHER_STAGE(s3, kSize3, kCopies3, i3, j3, o2, o3, std::uint16_t); \
    (k) = static_cast<std::uint8_t>(o1 + o2 + o3);                        \
  } while (0)

std::uint8_t Cipher::nextKeyByte(std::uint8_t feedback) {
  std::uint16_t* s1 = s1_;
  std::uint16_t* s2 = s2_;
  std::uint16_t* s3 = s3_;
  std::uint32_t i1 = i1_, j1 = j1_, i2 = i2_, j2 = j2_, i3 = i3_, j3 = j3_;
  std::uint8_t k;
  TW_CIPHER_STEP(std::uint32_t{feedback}, k);
  i1_ = i1;
  j1_ = j1;
  i2_ = i2;
  j2_ = j2;
  i3_ = i3;
  j3_ = j3;
  return k;
}

std::uint8_t Cipher::encryptByte(std::uint8_t plain) {
  const std::uint8_t c = plain ^ nextKeyByte(feedback_);
  feedback_ = c;
  return c;
}

std::uint8_t Cipher::decryptByte(std::uint8_t enciphered) {
  const std::uint8_t k = nextKeyByte(feedback_);
  feedback_ = enciphered;
  return enciphered ^ k;
}

// The stages are macros expanded in the loop for speed, which is what the complexity
// count sees.
template <bool kEncrypt>
void Cipher::run(  // NOLINT(readability-function-cognitive-complexity)
    const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
  std::uint16_t* s1 = s1_;
  std::uint16_t* s2 = s2_;
  std::uint16_t* s3 = s3_;
  std::uint32_t i1 = i1_, j1 = j1_, i2 = i2_, j2 = j2_, i3 = i3_, j3 = j3_;
  std::size_t f = feedback_;
  for (std::size_t n = 0; n < count; ++n) {
    const std::uint8_t x = in[n];
    std::uint8_t k;
    TW_CIPHER_STEP(f, k);
    const std::uint8_t y = x ^ k;
    out[n] = y;
    f = kEncrypt ? y : x;
  }
  i1_ = i1;
  j1_ = j1;
  i2_ = i2;
  j2_ = j2;
  i3_ = i3;
  j3_ = j3;
  feedback_ = static_cast<std::uint8_t>(f);
}

#undef TW_CIPHER_STEP
#undef TW_CIPHER_STAGE

void Cipher::encryptBytes(std::uint8_t* data, std::size_t count) { run<true>(data, data, count); }

void Cipher::decryptBytes(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
  if (count < kOverlapMin) {
    run<false>(in, out, count);
    return;
  }
  decryptOverlapped(in, out, count);
  mirror();
}

// Deciphering knows every feedback byte in advance (it is the input), so no stage waits for
// the byte before to finish. Stage 2 runs one byte and stage 3 two bytes behind stage 1:
// the three chains of one pass through the loop are then independent and the processor
// overlaps them. Works on the first table copies only; the caller refreshes the others.
void Cipher::decryptOverlapped(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
  const std::uint8_t lastIn = in[count - 1];  // `out` may overwrite it
  const std::uint32_t o1 = stepReduced(s1_, mod1_, kSize1, i1_, j1_, feedback_) & 0xFFu;
  Lag lag;
  lag.o1 = stepReduced(s1_, mod1_, kSize1, i1_, j1_, in[0]) & 0xFFu;
  lag.o2 = stepReduced(s2_, mod2_, kSize2, i2_, j2_, o1);
  lag.sum = o1 + lag.o2;
  for (std::size_t t = 2; t < count;) t += decryptSegment(in, out, t, count, lag);

  // Drain: stage 2 of the last byte, stage 3 of the last two.
  const std::uint32_t o2 = stepReduced(s2_, mod2_, kSize2, i2_, j2_, lag.o1);
  std::uint32_t o3 = stepReduced(s3_, mod3_, kSize3, i3_, j3_, lag.o2);
  out[count - 2] = static_cast<std::uint8_t>(in[count - 2] ^ (lag.sum + o3));
  o3 = stepReduced(s3_, mod3_, kSize3, i3_, j3_, o2);
  out[count - 1] = static_cast<std::uint8_t>(lastIn ^ (lag.o1 + o2 + o3));
  feedback_ = lastIn;
}

// Runs the overlapped loop from byte t while no stage's i wraps around, so that i is the
// loop counter itself; returns the number of bytes passed.
std::size_t Cipher::decryptSegment(const std::uint8_t* in, std::uint8_t* out, std::size_t t,
                                   std::size_t count, Lag& lag) {
  const std::uint32_t n1 = i1_ + 1 == kSize1 ? 0 : i1_ + 1;
  const std::uint32_t n2 = i2_ + 1 == kSize2 ? 0 : i2_ + 1;
  const std::uint32_t n3 = i3_ + 1 == kSize3 ? 0 : i3_ + 1;
  const std::size_t len = std::min<std::size_t>({kSize1 - n1, kSize2 - n2, kSize3 - n3, count - t});
  // Indexed from -len up to 0, so one counter serves every pointer.
  std::uint16_t* const p1 = s1_ + n1 + len;
  std::uint16_t* const p2 = s2_ + n2 + len;
  std::uint16_t* const p3 = s3_ + n3 + len;
  const std::uint8_t* const ip = in + t + len;
  std::uint8_t* const op = out + t - 2 + len;
  std::size_t j1 = j1_, j2 = j2_, j3 = j3_;
  std::size_t o1 = lag.o1, o2 = lag.o2, sum = lag.sum;
  for (std::ptrdiff_t k = -static_cast<std::ptrdiff_t>(len); k < 0; ++k) {
    std::size_t a = p1[k];
    std::size_t jj = mod1_[a + ip[k - 1] + j1];
    std::size_t b = s1_[jj];
    p1[k] = static_cast<std::uint16_t>(b);
    s1_[jj] = static_cast<std::uint16_t>(a);
    j1 = jj;
    const std::size_t next1 = s1_[mod1_[a + b]] & 0xFFu;  // byte t

    a = p2[k];
    jj = mod2_[a + o1 + j2];
    b = s2_[jj];
    p2[k] = static_cast<std::uint16_t>(b);
    s2_[jj] = static_cast<std::uint16_t>(a);
    j2 = jj;
    const std::size_t next2 = s2_[mod2_[a + b]];  // byte t - 1

    a = p3[k];
    jj = mod3_[a + o2 + j3];
    b = s3_[jj];
    p3[k] = static_cast<std::uint16_t>(b);
    s3_[jj] = static_cast<std::uint16_t>(a);
    j3 = jj;
    const std::size_t o3 = s3_[mod3_[a + b]];  // byte t - 2

    op[k] = static_cast<std::uint8_t>(ip[k - 2] ^ (sum + o3));
    sum = o1 + next2;
    o1 = next1;
    o2 = next2;
  }
  j1_ = static_cast<std::uint32_t>(j1);
  j2_ = static_cast<std::uint32_t>(j2);
  j3_ = static_cast<std::uint32_t>(j3);
  i1_ = static_cast<std::uint32_t>(n1 + len - 1);
  i2_ = static_cast<std::uint32_t>(n2 + len - 1);
  i3_ = static_cast<std::uint32_t>(n3 + len - 1);
  lag = {static_cast<std::uint32_t>(o1), static_cast<std::uint32_t>(o2),
         static_cast<std::uint32_t>(sum)};
  return len;
}

}  // namespace tw::engine
