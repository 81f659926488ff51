/*
 * Checks the Huffman codec through its public calls: encoding rewrites a byte buffer in place, and
 * decoding turns it back while returning a status and a reason string. The tests pin one exact
 * encoded stream and check that the encoder picks the stored or compressed form for each input.
 * They test the stored-form size rule directly and give the decoder cut-off and altered streams.
 * They also compare the table-driven decoder with the bitwise one on randomly damaged streams, and
 * follow progress through an encode and a decode that share one meter.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "Recorder.h"
#include "Samples.h"
#include "engine/Huffman.h"

namespace tw::engine {
namespace {

using test::fibonacci;
using test::randomBytes;
using test::Recorder;

// Copies the characters of s as bytes, with no terminator, so test inputs can be written as string
// literals.
Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Builds n bytes of text-like data by appending randomly chosen words from a small fixed list; the
// same seed always gives the same bytes, because mt19937 is fully specified. The test below
// expects such text to take the compressed form.
Bytes textSample(std::size_t n, unsigned seed) {
  static const std::string words[] = {"Name",    "Email", "ann@example.org", "Phone",
                                      "+44 20 ", "\r\n",  "Street ",         "Bob",
                                      "Carol",   "; ",    "0123456789"};
  std::mt19937 rng(seed);
  Bytes out;
  while (out.size() < n) {
    const auto& w = words[rng() % std::size(words)];
    out.insert(out.end(), w.begin(), w.end());
  }
  // The last word can run past n, so the result is cut back to exactly n bytes.
  out.resize(n);
  return out;
}

// Pins the encoded form of a three-byte input byte for byte, so any change to the header, the
// table or the bit packing shows up here.
TEST(Huffman, AbcGivesTheNineteenBytesOfTheFormat) {
  Bytes data = bytes("abc");
  huffmanEncode(data);
  const Bytes expected = {0x48, 0x45, 0x33, 0x0D, 0x60, 0x03, 0x00, 0x00, 0x00, 0x03,
                          0x00, 0x61, 0x02, 0x62, 0x02, 0x63, 0x01, 0x0D, 0x0D};
  EXPECT_EQ(data, expected);
}

TEST(Huffman, ChoosesTheForm) {
  // Each of 20 rounds holds the values below 128 three times and the rest once, giving all 256
  // symbols with two frequencies.
  Bytes all;
  for (int rep = 0; rep < 20; ++rep)
    for (int v = 0; v < 256; ++v)
      all.insert(all.end(), v < 128 ? 3 : 1, static_cast<std::uint8_t>(v));
  struct Case {
    const char* name;
    Bytes input;
    char form;  // '0' stored, '3' compressed
  } cases[] = {
      {"empty", {}, '0'},
      {"one byte", bytes("x"), '0'},
      {"one repeated value", Bytes(100000, 'z'), '0'},
      {"random bytes: packed data never exceeds 8 bits a byte", randomBytes(5000, 3), '3'},
      {"text", textSample(30000, 1), '3'},
      {"all 256 values", all, '3'},
      {"codes longer than 28 bits", fibonacci(31), '3'},
  };
  // Each case encodes a copy and checks the form letter at index 2. For the stored form it also
  // checks that everything after the first four bytes is the input unchanged. Decoding must then
  // give back the input exactly.
  for (const auto& c : cases) {
    Bytes data = c.input;
    huffmanEncode(data);
    ASSERT_GE(data.size(), 4u) << c.name;
    EXPECT_EQ(data[2], c.form) << c.name;
    if (c.form == '0') {
      EXPECT_EQ(Bytes(data.begin() + 4, data.end()), c.input) << c.name;
    }
    std::string why;
    ASSERT_EQ(huffmanDecode(data, nullptr, &why), DecodeStatus::kOk) << c.name << ": " << why;
    EXPECT_EQ(data, c.input) << c.name;
  }
  // The symbol count is read little-endian from bytes 9 and 10; with every value present it must
  // be 256.
  Bytes data = all;
  huffmanEncode(data);
  EXPECT_EQ(data[9] | (data[10] << 8), 256);  // S, then a 512-byte value/length table
}

// The cases mark the boundaries: a d of zero or above n gives stored, a d equal to n does not, and
// any n of 2^31 or more gives stored whatever d is.
TEST(Huffman, StoredFormDecision) {
  struct Case {
    std::uint64_t n, d;
    bool stored;
  } cases[] = {
      {3, 1, false},
      {100, 0, true},
      {100, 100, false},
      {100, 101, true},
      {(1ull << 31) - 1, 1000, false},
      {1ull << 31, 1000, true},  // the length field cannot describe it
      {5ull << 30, 1ull << 30, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(huffmanUsesStoredForm(c.n, c.d), c.stored) << c.n << " " << c.d;
}

TEST(Huffman, DecodeFailures) {
  Bytes good = textSample(3000, 2);
  const Bytes plain = good;
  huffmanEncode(good);

  // Altered checksum: full output, status checksum.
  Bytes altered = good;
  // Flipping one bit at index 4 must still produce the whole plain output and report kChecksum, so
  // a checksum mismatch does not hold back the decoded data.
  altered[4] ^= 1;
  std::string why;
  EXPECT_EQ(huffmanDecode(altered, nullptr, &why), DecodeStatus::kChecksum);
  EXPECT_EQ(altered, plain);

  struct Case {
    const char* name;
    Bytes stream;
    DecodeStatus status;
  } cases[] = {
      {"third letter neither 0 nor 3", bytes("HE7\r12345678901"), DecodeStatus::kIdentification},
      {"no identification", bytes("hello world, not compressed"), DecodeStatus::kIdentification},
      {"too short to identify", bytes("HE"), DecodeStatus::kIdentification},
      {"header cut short", bytes("HE3\r\x01\x05"), DecodeStatus::kCorrupt},
      {"negative length", Bytes{72, 69, 51, 13, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0},
       DecodeStatus::kCorrupt},
      {"no codes at all", Bytes{72, 69, 51, 13, 0, 5, 0, 0, 0, 0, 0, 0xFF}, DecodeStatus::kCorrupt},
      {"table cut short", Bytes{72, 69, 51, 13, 0, 5, 0, 0, 0, 4, 0, 'a', 1},
       DecodeStatus::kCorrupt},
      {"data cut off before L bytes", Bytes(good.begin(), good.end() - 40),
       DecodeStatus::kChecksum},
      {"no data section",
       Bytes{72, 69, 51, 13, 0x60, 3, 0, 0, 0, 3, 0, 0x61, 2, 0x62, 2, 0x63, 1, 0x0D},
       DecodeStatus::kCorrupt},
  };
  // Identification failures must give exactly kIdentificationError as the reason, and corrupt
  // streams must leave the buffer as it was; the output of the checksum case is not checked here.
  for (auto& c : cases) {
    Bytes data = c.stream;
    std::string d;
    EXPECT_EQ(huffmanDecode(data, nullptr, &d), c.status) << c.name;
    if (c.status == DecodeStatus::kIdentification) {
      EXPECT_EQ(d, kIdentificationError) << c.name;
    }
    if (c.status == DecodeStatus::kCorrupt) {
      EXPECT_EQ(data, c.stream) << c.name;
    }
  }

  // A code path to a missing node: codes a=0, b=10 leave "11" unassigned.
  Bytes missing = {72, 69, 51, 13, 0, 4, 0, 0, 0, 2, 0, 'a', 1, 'b', 2, 0b010, 0b1111};
  // Bits that follow the unassigned path must give kCorrupt.
  EXPECT_EQ(huffmanDecode(missing, nullptr, &why), DecodeStatus::kCorrupt);
}

// Each decoded byte takes at least one bit: a hostile stream stating 2^31 - 1 bytes over
// 4 data bytes gets room for 32, not 2 GiB.
TEST(Huffman, OutputIsBoundedByTheDataNotTheStatedLength) {
  Bytes data = {72, 69,  51, 13,  0, 0xFF, 0xFF, 0xFF, 0x7F, 2,
                0,  'a', 1,  'b', 1, 0x02, 0x55, 0x55, 0x55, 0x55};
  std::string why;
  EXPECT_EQ(huffmanDecode(data, nullptr, &why), DecodeStatus::kChecksum);
  EXPECT_EQ(data.size(), 32u);
  // Capacity is checked as well as size, so the decoder may not reserve the stated length and
  // shrink later.
  EXPECT_LE(data.capacity(), 32u);
}

TEST(Huffman, StoredLengthZeroLeavesTheStreamAsItIs) {
  // A length of zero must return kOk and leave every byte in place, including the two trailing
  // ones.
  Bytes data = {72, 69, 51, 13, 0, 0, 0, 0, 0, 9, 9};
  const Bytes before = data;
  std::string why;
  EXPECT_EQ(huffmanDecode(data, nullptr, &why), DecodeStatus::kOk);
  EXPECT_EQ(data, before);
}

// The table-driven decoder must agree with the bit-by-bit reference on anything,
// including damaged streams and hostile code tables.
TEST(Huffman, TableDecoderMatchesBitwiseReference) {
  std::mt19937 rng(11);
  std::vector<Bytes> seeds;
  for (unsigned s = 0; s < 4; ++s) {
    Bytes t = textSample(300 + 1000 * s, s);
    huffmanEncode(t);
    seeds.push_back(t);
  }
  // Fibonacci weights give codes longer than the lookup table's width.
  const Bytes plain = fibonacci(20);
  Bytes skewed = plain;
  huffmanEncode(skewed);
  ASSERT_EQ(skewed[2], '3');
  seeds.push_back(skewed);

  // Round r uses seed r mod 5 and makes r mod 4 edits. Each edit is a bit flip, a cut, or a random
  // byte written at an index no higher than 10.
  for (int round = 0; round < 3000; ++round) {
    Bytes stream = seeds[round % seeds.size()];
    const int edits = round % 4;
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = rng() % stream.size();
      switch (rng() % 3) {
        case 0:
          stream[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
          break;
        case 1:
          // A cut never goes below 4 bytes, so rng() % stream.size() always has a position to pick
          // in later edits.
          stream.resize(std::max<std::size_t>(at, 4));
          break;
        default:
          stream[std::min<std::size_t>(at, 10)] = static_cast<std::uint8_t>(rng());
          break;
      }
    }
    // Both decoders get the same copy, and their status and whole output must match, even when
    // decoding fails.
    Bytes a = stream, b = stream;
    std::string whyA, whyB;
    const DecodeStatus sa = huffmanDecode(a, nullptr, &whyA);
    const DecodeStatus sb = huffmanDecodeBitwise(b, nullptr, &whyB);
    ASSERT_EQ(sa, sb) << "round " << round;
    ASSERT_EQ(a, b) << "round " << round;
  }
  std::string why;
  // The skewed seed, whose codes are longer than the lookup table's width, must also decode back
  // to its plain bytes.
  ASSERT_EQ(huffmanDecode(skewed, nullptr, &why), DecodeStatus::kOk);
  EXPECT_EQ(skewed, plain);
}

TEST(Huffman, ProgressIsReportedOnlyOnChangeAndStaysInRange) {
  Recorder rec;
  ProgressMeter meter(&rec);
  Bytes data = textSample(200000, 5);
  huffmanEncode(data, &meter);
  ASSERT_FALSE(rec.shown.empty());
  EXPECT_GE(rec.events, 200);  // counting yields every 1000 bytes
  // Consecutive shown values must differ, because the meter passes on only a change.
  for (std::size_t i = 1; i < rec.shown.size(); ++i) EXPECT_NE(rec.shown[i], rec.shown[i - 1]);
  EXPECT_LE(rec.shown.back(), 50.0f);

  rec.shown.clear();
  // The reset lets the decode's reports start fresh. Encode ends at or below 50, and decode starts
  // at 45 or above and ends at or below 100.
  meter.reset();
  std::string why;
  ASSERT_EQ(huffmanDecode(data, &meter, &why), DecodeStatus::kOk);
  ASSERT_FALSE(rec.shown.empty());
  EXPECT_GE(rec.shown.front(), 45.0f);
  EXPECT_LE(rec.shown.back(), 100.0f);
}

}  // namespace
}  // namespace tw::engine
