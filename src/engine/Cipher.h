#pragma once
// The engine's byte-stream cipher: three cascaded permutation generators over 463, 251
// and 181 elements with ciphertext feedback. Every constant and every order of steps is
// part of the protected-file format.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tw::engine {

class Cipher {
 public:
  static constexpr int kSize1 = 463, kSize2 = 251, kSize3 = 181;

  Cipher();

  // key1 must not be empty; key2 may be. Keys are byte strings (one byte per character).
  void setKeys(std::string_view key1, std::string_view key2);

  std::uint8_t nextKeyByte(std::uint8_t feedback);
  std::uint8_t encryptByte(std::uint8_t plain);
  std::uint8_t decryptByte(std::uint8_t enciphered);

  // Same results and the same state afterwards as calling encryptByte / decryptByte once
  // per byte in order, so block and single-byte calls may be mixed. decryptBytes may write
  // to `out` at or before `in` (moving data towards the front of one buffer).
  void encryptBytes(std::uint8_t* data, std::size_t count);
  void decryptBytes(const std::uint8_t* in, std::uint8_t* out, std::size_t count);

  std::uint8_t feedback() const { return feedback_; }
  void indices(int out[6]) const {
    out[0] = i1_;
    out[1] = j1_;
    out[2] = i2_;
    out[3] = j2_;
    out[4] = i3_;
    out[5] = j3_;
  }
  const std::uint16_t* table1() const { return s1_; }
  const std::uint16_t* table2() const { return s2_; }
  const std::uint16_t* table3() const { return s3_; }

  // Each table is kept in several consecutive copies so that an index sum can be used
  // before it is reduced: the reduction then runs beside the load instead of before it.
  static constexpr int kCopies1 = 3, kCopies2 = 4, kCopies3 = 4;

 private:
  // Outputs of the stages that run behind stage 1 in the deciphering loop.
  struct Lag {
    std::uint32_t o1;   // stage 1's output for the byte before the current one
    std::uint32_t o2;   // stage 2's output for the byte two before
    std::uint32_t sum;  // stage 1's plus stage 2's output for that byte
  };

  template <bool kEncrypt>
  void run(const std::uint8_t* in, std::uint8_t* out, std::size_t count);
  void decryptOverlapped(const std::uint8_t* in, std::uint8_t* out, std::size_t count);
  std::size_t decryptSegment(const std::uint8_t* in, std::uint8_t* out, std::size_t t,
                             std::size_t count, Lag& lag);

  void mirror();

  // One more than the largest sum the deciphering loop reduces: a + j + its input byte
  // (the feedback byte, o1 < 256, o2 < kSize2); the sums a + b are smaller.
  static constexpr int kMod1 = 2 * (kSize1 - 1) + 256, kMod2 = 2 * (kSize2 - 1) + 256,
                       kMod3 = 2 * (kSize3 - 1) + kSize2;

  std::uint16_t s1_[kSize1 * kCopies1]{};
  std::uint16_t s2_[kSize2 * kCopies2]{};
  std::uint16_t s3_[kSize3 * kCopies3]{};
  // x mod size by look-up. Kept in the object beside the tables so that the deciphering
  // loop reaches both from one base register.
  std::uint16_t mod1_[kMod1], mod2_[kMod2], mod3_[kMod3];
  std::uint32_t i1_ = 0, j1_ = 0, i2_ = 0, j2_ = 0, i3_ = 0, j3_ = 0;
  std::uint8_t feedback_ = 0;
};

}  // namespace tw::engine
