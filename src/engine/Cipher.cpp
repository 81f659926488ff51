#include "engine/Cipher.h"

#include <algorithm>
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

}  // namespace

void Cipher::InitCipher(std::string_view key1, std::string_view key2) {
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
  for (int c = 1; c < kCopies1; ++c) std::copy(s1_, s1_ + kSize1, s1_ + c * kSize1);
  for (int c = 1; c < kCopies2; ++c) std::copy(s2_, s2_ + kSize2, s2_ + c * kSize2);
  for (int c = 1; c < kCopies3; ++c) std::copy(s3_, s3_ + kSize3, s3_ + c * kSize3);
}

// One keystream step. Written once, inlined into the single-byte calls and the bulk loop.
// The unreduced sums (below 3 x 463, 4 x 251 and 4 x 181) index the mirrored copies
// directly; the swaps write every copy. Sums stay below 1200.
#define TW_CIPHER_STAGE(s, n, copies, i, j, in, out)                               \
  do {                                                                       \
    i = reduceOnce(i + 1, n);                                                \
    const std::uint32_t a = s[i];                                            \
    const std::uint32_t sum = a + j + (in);                                  \
    const std::uint32_t b = s[sum];                                          \
    j = reduceTwice(sum, n);                                                 \
    for (int c = 0; c < (copies); ++c) {                                     \
      s[i + c * n] = static_cast<std::uint16_t>(b);                         \
      s[j + c * n] = static_cast<std::uint16_t>(a);                         \
    }                                                                        \
    (out) = s[a + b];                                                        \
  } while (0)

#define TW_CIPHER_STEP(f, k)                                                 \
  do {                                                                       \
    std::uint32_t o1, o2, o3;                                                \
    TW_CIPHER_STAGE(s1, kSize1, kCopies1, i1, j1, f, o1);                              \
    o1 &= 0xFFu;                                                             \
    TW_CIPHER_STAGE(s2, kSize2, kCopies2, i2, j2, o1, o2);                             \
    TW_CIPHER_STAGE(s3, kSize3, kCopies3, i3, j3, o2, o3);                             \
    (k) = static_cast<std::uint8_t>(o1 + o2 + o3);                           \
  } while (0)

std::uint8_t Cipher::NextKeyByte(std::uint8_t feedback) {
  std::uint16_t* s1 = s1_;
  std::uint16_t* s2 = s2_;
  std::uint16_t* s3 = s3_;
  std::uint32_t i1 = i1_, j1 = j1_, i2 = i2_, j2 = j2_, i3 = i3_, j3 = j3_;
  std::uint8_t k;
  TW_CIPHER_STEP(std::uint32_t{feedback}, k);
  i1_ = i1; j1_ = j1; i2_ = i2; j2_ = j2; i3_ = i3; j3_ = j3;
  return k;
}

std::uint8_t Cipher::EncryptByte(std::uint8_t plain) {
  const std::uint8_t c = plain ^ NextKeyByte(feedback_);
  feedback_ = c;
  return c;
}

std::uint8_t Cipher::DecryptByte(std::uint8_t enciphered) {
  const std::uint8_t k = NextKeyByte(feedback_);
  feedback_ = enciphered;
  return enciphered ^ k;
}

template <bool kEncrypt>
void Cipher::run(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
  std::uint16_t* s1 = s1_;
  std::uint16_t* s2 = s2_;
  std::uint16_t* s3 = s3_;
  std::uint32_t i1 = i1_, j1 = j1_, i2 = i2_, j2 = j2_, i3 = i3_, j3 = j3_;
  std::uint32_t f = feedback_;
  for (std::size_t n = 0; n < count; ++n) {
    const std::uint8_t x = in[n];
    std::uint8_t k;
    TW_CIPHER_STEP(f, k);
    const std::uint8_t y = x ^ k;
    out[n] = y;
    f = kEncrypt ? y : x;
  }
  i1_ = i1; j1_ = j1; i2_ = i2; j2_ = j2; i3_ = i3; j3_ = j3;
  feedback_ = static_cast<std::uint8_t>(f);
}

#undef TW_CIPHER_STEP
#undef TW_CIPHER_STAGE

void Cipher::EncryptBytes(std::uint8_t* data, std::size_t count) { run<true>(data, data, count); }

void Cipher::DecryptBytes(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
  run<false>(in, out, count);
}

}  // namespace tw::engine
