/*
 * Checks the Cipher stream engine. setKeys builds three permutation tables and zeroes the six
 * indices and the feedback; every encrypt or decrypt call then advances that one state, so byte
 * calls and block calls must give the same bytes and leave the same state, in any mix. keystream()
 * exposes the output for a key pair, and sameState() compares indices, feedback and all three
 * tables of two ciphers. Further tests cover block decryption in place or shifted towards the
 * front, how much of each key counts, and makeSalt.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/Cipher.h"
#include "engine/CryptoEngine.h"

namespace tw::engine {
namespace {

// The output for n zero bytes stands for a key pair: KeyReach treats two pairs with equal output
// here as the same keys.
std::vector<std::uint8_t> keystream(const std::string& k1, const std::string& k2, int n) {
  Cipher c;
  c.setKeys(k1, k2);
  std::vector<std::uint8_t> out;
  for (int i = 0; i < n; ++i) out.push_back(c.encryptByte(0));
  return out;
}

TEST(Cipher, InitCipherLeavesPermutationsAndZeroIndices) {
  Cipher c;
  c.setKeys("zorvelintabuskadremovaliqeb1", "zorvelintabuskadremovaliqeb2");
  int idx[6];
  c.indices(idx);
  for (int v : idx) EXPECT_EQ(v, 0);
  // Fresh keys leave no feedback either.
  EXPECT_EQ(c.feedback(), 0);
  // A permutation of 0..n-1: every value below n, none twice.
  auto isPermutation = [](const std::uint16_t* t, int n) {
    std::vector<bool> seen(n);
    for (int i = 0; i < n; ++i) {
      if (t[i] >= n || seen[t[i]]) return false;
      seen[t[i]] = true;
    }
    return true;
  };
  EXPECT_TRUE(isPermutation(c.table1(), Cipher::kSize1));
  EXPECT_TRUE(isPermutation(c.table2(), Cipher::kSize2));
  EXPECT_TRUE(isPermutation(c.table3(), Cipher::kSize3));
}

TEST(Cipher, BulkAndSingleByteCallsAgreeAndRoundTrip) {
  std::mt19937 rng(7);
  std::vector<std::uint8_t> plain(20000);
  for (auto& b : plain) b = static_cast<std::uint8_t>(rng());

  Cipher one;
  one.setKeys("first-key", "second");
  std::vector<std::uint8_t> bySingle;
  for (auto b : plain) bySingle.push_back(one.encryptByte(b));

  Cipher bulk;
  bulk.setKeys("first-key", "second");
  std::vector<std::uint8_t> byBulk = plain;
  bulk.encryptBytes(byBulk.data(), 7);  // split calls continue the same stream
  bulk.encryptBytes(byBulk.data() + 7, byBulk.size() - 7);
  EXPECT_EQ(byBulk, bySingle);
  // Guards against a cipher that passes data through unchanged.
  EXPECT_NE(byBulk, plain);

  Cipher back;
  back.setKeys("first-key", "second");
  std::vector<std::uint8_t> decoded;
  // The first 100 bytes by single calls and the rest in one block call, so decryption too must
  // continue across the two kinds of call.
  for (std::size_t i = 0; i < 100; ++i) decoded.push_back(back.decryptByte(byBulk[i]));
  std::vector<std::uint8_t> rest(byBulk.size() - 100);
  back.decryptBytes(byBulk.data() + 100, rest.data(), rest.size());
  decoded.insert(decoded.end(), rest.begin(), rest.end());
  EXPECT_EQ(decoded, plain);
}

TEST(Cipher, DecryptBytesMayMoveDataTowardsTheFront) {
  std::vector<std::uint8_t> plain(9000, 'x');
  Cipher enc;
  enc.setKeys("abcdefg", "");
  std::vector<std::uint8_t> buf(13, 0);
  std::vector<std::uint8_t> ct = plain;
  enc.encryptBytes(ct.data(), ct.size());
  buf.insert(buf.end(), ct.begin(), ct.end());
  Cipher dec;
  dec.setKeys("abcdefg", "");
  // The source lies 13 bytes after the destination, so the output overwrites ciphertext not yet
  // consumed; the result is right only if each input byte is read before a write can reach it.
  dec.decryptBytes(buf.data() + 13, buf.data(), ct.size());
  // Drops the 13 bytes of ciphertext left at the tail.
  buf.resize(ct.size());
  EXPECT_EQ(buf, plain);
}

// Equal output alone could hide a state difference that shows only later, so every index, the
// feedback and every table entry are compared.
bool sameState(const Cipher& a, const Cipher& b) {
  int ia[6], ib[6];
  a.indices(ia);
  b.indices(ib);
  return std::equal(ia, ia + 6, ib) && a.feedback() == b.feedback() &&
         std::equal(a.table1(), a.table1() + Cipher::kSize1, b.table1()) &&
         std::equal(a.table2(), a.table2() + Cipher::kSize2, b.table2()) &&
         std::equal(a.table3(), a.table3() + Cipher::kSize3, b.table3());
}

// The block decipherer runs its stages out of step; after every call its output and its
// whole state must be those of decryptByte, whatever the call sizes, so that byte calls,
// block calls and later enciphering continue one stream.
TEST(Cipher, DecryptBytesMatchesDecryptByteForAnyCallSizes) {
  std::mt19937 rng(21);
  std::vector<std::uint8_t> data(60000);
  for (auto& b : data) b = static_cast<std::uint8_t>(rng());
  struct Case {
    const char* name;
    std::vector<std::size_t> sizes;  // repeated until the data is used up; 0 = one decryptByte
  } cases[] = {
      {"one call", {data.size()}},
      {"around the overlapped loop's minimum", {63, 64, 65, 0, 1, 2, 3, 66}},
      {"byte calls between blocks", {5000, 0, 0, 4999, 0, 7}},
      {"sizes near the table lengths", {181, 251, 463, 180, 250, 462, 182, 252, 464}},
      {"random sizes", {}},
  };
  for (const auto& c : cases) {
    Cipher ref, dut;
    ref.setKeys("zorvelintabuskadremovaliqeb1", "zorvelintabuskadremovaliqeb2");
    dut.setKeys("zorvelintabuskadremovaliqeb1", "zorvelintabuskadremovaliqeb2");
    std::vector<std::uint8_t> expected, got(data.size());
    for (auto b : data) expected.push_back(ref.decryptByte(b));
    Cipher mid;
    mid.setKeys("zorvelintabuskadremovaliqeb1", "zorvelintabuskadremovaliqeb2");
    std::size_t pos = 0, call = 0;
    while (pos < data.size()) {
      // Sizes are used in turn and cycle; with an empty list each call takes a random size below
      // 3000 from the same generator.
      std::size_t n = c.sizes.empty() ? rng() % 3000 : c.sizes[call++ % c.sizes.size()];
      if (n == 0) {
        got[pos] = dut.decryptByte(data[pos]);
        n = 1;
      } else {
        // The last call is cut to the bytes that remain.
        n = std::min(n, data.size() - pos);
        dut.decryptBytes(data.data() + pos, got.data() + pos, n);
      }
      // mid follows the same bytes one at a time, giving the state dut must be in after this call.
      for (std::size_t i = pos; i < pos + n; ++i) mid.decryptByte(data[i]);
      pos += n;
      ASSERT_TRUE(sameState(dut, mid)) << c.name << " after byte " << pos;
    }
    EXPECT_EQ(got, expected) << c.name;
    // Enciphering goes on from the same state (it uses the tables' other copies).
    std::vector<std::uint8_t> more(data.begin(), data.begin() + 3000), moreRef;
    // ref has decrypted all the data, so it is in the end state dut should reach; both now
    // encipher the same 3000 bytes.
    for (auto b : more) moreRef.push_back(ref.encryptByte(b));
    dut.encryptBytes(more.data(), more.size());
    EXPECT_EQ(more, moreRef) << c.name;
  }
}

TEST(Cipher, DecryptBytesInPlaceAndTowardsTheFront) {
  std::mt19937 rng(5);
  std::vector<std::uint8_t> plain(20000);
  for (auto& b : plain) b = static_cast<std::uint8_t>(rng() % 7);
  // Shift 0 decrypts in place; the others move the output that many bytes towards the front.
  for (std::size_t shift : {0u, 1u, 2u, 3u, 700u}) {
    Cipher enc, dec;
    enc.setKeys("abcdefg", "xy");
    dec.setKeys("abcdefg", "xy");
    std::vector<std::uint8_t> ct = plain;
    enc.encryptBytes(ct.data(), ct.size());
    std::vector<std::uint8_t> buf(shift, 0xEE);
    buf.insert(buf.end(), ct.begin(), ct.end());
    dec.decryptBytes(buf.data() + shift, buf.data(), ct.size());
    buf.resize(ct.size());
    EXPECT_EQ(buf, plain) << "shift " << shift;
    // After the last call the feedback equals the last ciphertext byte read.
    EXPECT_EQ(dec.feedback(), ct.back()) << "shift " << shift;
  }
}

TEST(Cipher, KeyReach) {
  const std::string k1 = "some key one";
  // Key 2 counts only up to its 23rd character, and repeats cyclically into B.
  EXPECT_EQ(keystream(k1, std::string(23, 'q') + "abc", 64),
            keystream(k1, std::string(23, 'q') + "xyz", 64));
  // A short key 2 acts as if repeated: ab gives the same output as ab written out to 24
  // characters.
  EXPECT_EQ(keystream(k1, "ab", 64), keystream(k1, "abababababababababababab", 64));
  EXPECT_NE(keystream(k1, "ab", 64), keystream(k1, "", 64));
  // Key 1 counts only up to its 463rd character.
  const std::string long1(463, 'k');
  EXPECT_EQ(keystream(long1 + "A", "", 64), keystream(long1 + "B", "", 64));
  // With 462 characters before it, the last character still changes the output, so 463 is the
  // exact reach.
  EXPECT_NE(keystream(std::string(462, 'k') + "A", "", 64),
            keystream(std::string(462, 'k') + "B", "", 64));
}

TEST(Cipher, SaltStartsWithItsLength) {
  Cipher c;
  std::mt19937 rng(1);
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string salt = makeSalt(c, rng);
    ASSERT_GE(salt.size(), 32u);
    ASSERT_LE(salt.size(), 255u);
    // The first salt byte holds the salt's length, from 32 to 255.
    EXPECT_EQ(static_cast<std::uint8_t>(salt[0]), salt.size());
    seen.insert(salt);
  }
  // Two hundred salts from one generator, none repeated.
  EXPECT_EQ(seen.size(), 200u);
}

}  // namespace
}  // namespace tw::engine
