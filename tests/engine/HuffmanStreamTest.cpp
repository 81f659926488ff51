// The streaming encoder and decoder against the whole-buffer functions: the same bytes and
// the same verdicts, whatever the chunk sizes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "Recorder.h"
#include "Samples.h"
#include "engine/Cipher.h"
#include "engine/Huffman.h"

namespace tw::engine {
namespace {

using test::fibonacci;
using test::randomBytes;
using test::Recorder;

// Reads the whole file as raw bytes; if it cannot be opened the expectation fails and an empty
// buffer comes back, so the caller goes on with no data rather than stopping.
Bytes readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Builds n bytes of text-like data from the word list; the same seed always gives the same bytes,
// and the last word is cut so the size is exactly n.
Bytes text(std::size_t n, unsigned seed) {
  static const std::string words[] = {"Name: ",  "Ann Example", "ann@example.org", "Phone ",
                                      "+44 20 ", "\r\n",        "Street ",         "Bob",
                                      "; ",      "0123456789"};
  std::mt19937 rng(seed);
  Bytes out;
  while (out.size() < n) {
    const auto& w = words[rng() % std::size(words)];
    out.insert(out.end(), w.begin(), w.end());
  }
  out.resize(n);
  return out;
}

// The bodies inside the reference protected files (written by another implementation).
std::vector<Bytes> vectorBodies() {
  // Each file is read with one Cipher keyed once per file: the byte at index 27 decrypts to a
  // length, the bytes after it only advance the cipher, then bytes are skipped up to and including
  // the first that decrypts to 0, and the rest, less the final two bytes, is the body.
  std::vector<Bytes> bodies;
  for (const char* name : {"contacts.qev", "bytes.qev", "one.qev", "noext.qev"}) {
    const Bytes file = readFile(std::filesystem::path(TW_ENGINE_VECTORS) / name);
    Cipher c;
    c.setKeys("zorvelintabuskadremovaliqeb1", "zorvelintabuskadremovaliqeb2");
    const unsigned saltLength = c.decryptByte(file[27]);
    // For k from 2 to saltLength this decrypts indexes 28 to 26 + saltLength; the results are
    // dropped, but each call moves the cipher on, so the body decrypts right.
    for (unsigned k = 2; k <= saltLength; ++k) c.decryptByte(file[26 + k]);
    std::size_t pos = 27 + saltLength;
    while (c.decryptByte(file[pos++]) != 0) {
    }
    Bytes body;
    // `pos + 2 < file.size()` stops two bytes short of the end, so those last two bytes never
    // reach the body.
    for (; pos + 2 < file.size(); ++pos) body.push_back(c.decryptByte(file[pos]));
    bodies.push_back(body);
  }
  return bodies;
}

// Collects every file in the huffman_decode seed directory, in whatever order the directory
// yields; fewer than four is reported as a failure.
std::vector<Bytes> fuzzSeeds() {
  std::vector<Bytes> seeds;
  for (const auto& entry : std::filesystem::directory_iterator(TW_FUZZ_SEEDS "/huffman_decode"))
    seeds.push_back(readFile(entry.path()));
  EXPECT_GE(seeds.size(), 4u);
  return seeds;
}

// kWhole feeds everything at once, kSingleBytes one byte at a time, kSmall 0 to 16 bytes, kRandom
// 0 to 8999 bytes, and kAroundBlocks 4095 to 4097 or 10095 to 10097 bytes.
enum class Chunks { kWhole, kSingleBytes, kSmall, kRandom, kAroundBlocks };
constexpr Chunks kAllChunkings[] = {Chunks::kWhole, Chunks::kSingleBytes, Chunks::kSmall,
                                    Chunks::kRandom, Chunks::kAroundBlocks};

// Sizes of the chunks one feeding uses; empty chunks are mixed in, they must change nothing.
std::vector<std::size_t> chunkSizes(std::size_t total, Chunks how, std::mt19937& rng) {
  // Returns a list of sizes that sums to `total`; for `total` 0 the list is empty, so no feed call
  // is made.
  std::vector<std::size_t> sizes;
  for (std::size_t left = total; left > 0;) {
    std::size_t n = left;
    switch (how) {
      case Chunks::kWhole:
        break;
      case Chunks::kSingleBytes:
        n = 1;
        break;
      case Chunks::kSmall:
        // A result of 0 gives an empty chunk. The loop still ends, because left only shrinks on
        // nonzero draws and the draws go on.
        n = rng() % 17;
        break;
      case Chunks::kRandom:
        n = rng() % 9000;
        break;
      case Chunks::kAroundBlocks:
        // For example, draws giving 1 and then 1 yield 4095 + 1 + 6000 = 10096, and the min below
        // cuts that to what is left.
        n = 4095 + rng() % 3 + (rng() % 2) * 6000;
        break;
    }
    n = std::min(n, left);
    sizes.push_back(n);
    left -= n;
  }
  return sizes;
}

// What one chunked run of HuffmanStreamEncoder gives: the bytes it wrote, finish()'s verdict, and
// the form and length it chose at plan time.
struct Encoded {
  Bytes stream;
  bool finished = false;
  bool stored = false;
  std::uint64_t planned = 0;
};

// Runs both encoder passes over the same input: count() sees every byte under one chunking, plan()
// fixes the form and length, then encode() sees them again under a second chunking. The rng is
// shared, so the two passes cut the input differently.
Encoded encodeInChunks(const Bytes& in, Chunks counting, Chunks encoding, std::mt19937& rng) {
  HuffmanStreamEncoder enc;
  std::size_t pos = 0;
  for (std::size_t n : chunkSizes(in.size(), counting, rng)) {
    enc.count(in.data() + pos, n);
    pos += n;
  }
  enc.plan();
  Encoded e;
  e.stored = enc.storedForm();
  // Taken before any byte is encoded, so the test can check that the planned length equals the
  // final stream size.
  e.planned = enc.streamLength();
  pos = 0;
  for (std::size_t n : chunkSizes(in.size(), encoding, rng)) {
    enc.encode(in.data() + pos, n, e.stream);
    pos += n;
  }
  e.finished = enc.finish(e.stream);
  return e;
}

struct Decoded {
  DecodeStatus status;
  std::string why;
  Bytes out;
};

Decoded wholeBuffer(const Bytes& stream) {
  // huffmanDecode works in place. out starts as a copy of the stream, receives the result, and
  // gets no progress meter.
  Decoded d{DecodeStatus::kOk, "", stream};
  d.status = huffmanDecode(d.out, nullptr, &d.why);
  return d;
}

Decoded decodeInChunks(const Bytes& stream, Chunks how, std::mt19937& rng) {
  HuffmanStreamDecoder dec;
  // The status set here is only a placeholder; finish() overwrites it after every chunk has been
  // fed.
  Decoded d{DecodeStatus::kOk, "", {}};
  std::size_t pos = 0;
  for (std::size_t n : chunkSizes(stream.size(), how, rng)) {
    dec.feed(stream.data() + pos, n, d.out);
    pos += n;
    // Bounded output: every output byte needs at least one bit of the stream.
    EXPECT_LE(d.out.size(), 8 * pos);
    // Also checked after every chunk: produced() must equal the bytes appended so far, so the
    // decoder never holds back a count it has already output.
    EXPECT_EQ(dec.produced(), d.out.size());
  }
  // Checked before finish(): the decoder must have taken in every byte fed to it, even bytes after
  // an error.
  EXPECT_EQ(dec.consumed(), stream.size());
  d.status = dec.finish(d.out, &d.why);
  return d;
}

// Same verdict and description; the same output wherever the whole-buffer decoder gives one.
void expectSameDecode(const Bytes& stream, const std::string& name, std::mt19937& rng) {
  // The whole-buffer result is the reference. Each chunking draws new sizes from the shared rng.
  const Decoded want = wholeBuffer(stream);
  for (Chunks how : kAllChunkings) {
    // Single-byte feeding is skipped for streams over 300000 bytes to keep the run time down.
    if (how == Chunks::kSingleBytes && stream.size() > 300000) continue;
    const Decoded got = decodeInChunks(stream, how, rng);
    ASSERT_EQ(got.status, want.status) << name << " chunking " << static_cast<int>(how);
    EXPECT_EQ(got.why, want.why) << name << " chunking " << static_cast<int>(how);
    // Output is compared only when the whole-buffer decoder gives kOk or kChecksum; for the other
    // statuses only the status and the text in why have to agree.
    if (want.status == DecodeStatus::kOk || want.status == DecodeStatus::kChecksum) {
      ASSERT_EQ(got.out, want.out) << name << " chunking " << static_cast<int>(how);
    }
  }
}

struct Input {
  std::string name;
  Bytes data;
};

std::vector<Input> plainInputs() {
  // The cases are plain data; each test encodes them with huffmanEncode itself.
  std::vector<Input> inputs = {
      {"empty", {}},
      {"one byte", {'x'}},
      {"abc", {'a', 'b', 'c'}},
      {"one repeated value (stored)", Bytes(70000, 'z')},
      {"random bytes", randomBytes(50000, 1)},
      {"random bytes, small alphabet", randomBytes(123457, 2, 5)},
      {"two values", randomBytes(9999, 3, 2)},
      {"all 256 values", randomBytes(256 * 40, 4)},
      {"codes too long to join in fours", fibonacci(20)},
      {"codes too long to join in pairs", fibonacci(31)},
      {"text, 1 MB", text(1 << 20, 9)},
  };
  // Sizes around the encoder's block, the whole-buffer progress steps and the decoder's
  // output block.
  for (std::size_t n : {2u, 7u, 8u, 9u, 999u, 1000u, 1001u, 4095u, 4096u, 4097u, 8193u, 10000u,
                        10001u, 65535u, 65536u, 65537u, 131083u})
    inputs.push_back({"text of " + std::to_string(n), text(n, static_cast<unsigned>(n))});
  // Added after the size loop, so no size in the loop clashes with its name.
  inputs.push_back({"two bytes", {'a', 'b'}});
  return inputs;
}

TEST(HuffmanStream, EncoderMatchesWholeBufferForAnyChunks) {
  std::mt19937 rng(1);
  for (const auto& in : plainInputs()) {
    // The reference stream comes from the in-place whole-buffer encoder.
    Bytes want = in.data;
    huffmanEncode(want);
    for (Chunks counting : kAllChunkings) {
      for (Chunks encoding : kAllChunkings) {
        // Inputs over 200000 bytes, here only the 1 MB text, skip every pair that uses single-byte
        // chunks.
        if ((counting == Chunks::kSingleBytes || encoding == Chunks::kSingleBytes) &&
            in.data.size() > 200000)
          continue;
        const Encoded got = encodeInChunks(in.data, counting, encoding, rng);
        ASSERT_EQ(got.stream, want)
            << in.name << " " << static_cast<int>(counting) << "/" << static_cast<int>(encoding);
        EXPECT_TRUE(got.finished) << in.name;
        EXPECT_EQ(got.planned, want.size()) << in.name;
        // The third byte of a stream, 48 ('0'), marks the stored form; the encoder's storedForm()
        // must agree with it.
        EXPECT_EQ(got.stored, want[2] == '0') << in.name;
      }
    }
  }
}

TEST(HuffmanStream, EncoderEncodesWithoutAnExplicitPlan) {
  const Bytes in = text(5000, 3);
  Bytes want = in;
  huffmanEncode(want);
  HuffmanStreamEncoder enc;
  enc.count(in.data(), in.size());
  Bytes got;
  // plan() is never called, so this test expects encode() to plan on its own once counting is
  // done.
  enc.encode(in.data(), in.size(), got);
  EXPECT_TRUE(enc.finish(got));
  EXPECT_EQ(got, want);
  // Both counts must equal the input size after a single pass of each kind.
  EXPECT_EQ(enc.encoded(), in.size());
  EXPECT_EQ(enc.inputLength(), in.size());
}

// A file that changes between the two passes must not give a stream that looks sound.
TEST(HuffmanStream, EncoderNoticesASecondPassThatDiffers) {
  const Bytes counted = text(30000, 5);
  Bytes longerCode = counted;
  longerCode[100] = '+';  // a rarer value: more bits, another XOR
  Bytes noCode = counted;
  noCode[200] = 0xFF;  // a value without a code
  Bytes sameXorMoreBits = counted;
  // Bit 0x20 is flipped in two neighbouring bytes, so the XOR over the input is unchanged while
  // the bytes, and so their codes, differ.
  sameXorMoreBits[10] ^= 0x20;  // two changes that cancel in the XOR
  sameXorMoreBits[11] ^= 0x20;
  struct Case {
    const char* name;
    Bytes second;
  } cases[] = {
      {"a byte changed", longerCode},
      {"a byte without a code", noCode},
      {"XOR kept, code bits changed", sameXorMoreBits},
      {"a byte missing", Bytes(counted.begin(), counted.end() - 1)},
      {"a byte more",
       [&] {
         Bytes b = counted;
         b.push_back('a');
         return b;
       }()},
      {"stored form, a byte changed", {}},
  };
  for (const auto& c : cases) {
    // The last case has an empty second input, which marks it as the stored-form case; its data is
    // built in the loop.
    const bool storedCase = c.second.empty();
    // 3000 copies of one value give the stored form. One flipped bit in byte 5 is the change
    // between the two passes.
    const Bytes first = storedCase ? Bytes(3000, 'z') : counted;
    Bytes second = storedCase ? first : c.second;
    if (storedCase) second[5] ^= 1;
    HuffmanStreamEncoder enc;
    enc.count(first.data(), first.size());
    Bytes out;
    enc.encode(second.data(), second.size(), out);
    // finish() must return false in every case, whatever the encoder wrote to out.
    EXPECT_FALSE(enc.finish(out)) << c.name;
  }
}

TEST(HuffmanStream, DecoderMatchesWholeBufferForAnyChunks) {
  std::mt19937 rng(2);
  for (const auto& in : plainInputs()) {
    Bytes stream = in.data;
    huffmanEncode(stream);
    expectSameDecode(stream, in.name, rng);
  }
  // Besides freshly encoded streams, the bodies of the reference files and the fuzz seeds, valid
  // or not, must decode the same way in chunks.
  for (const Bytes& body : vectorBodies()) expectSameDecode(body, "vector body", rng);
  for (const Bytes& seed : fuzzSeeds()) expectSameDecode(seed, "fuzz seed", rng);
}

Bytes header(std::int32_t length, std::int16_t pairs, std::uint8_t checksum = 0) {
  // The first four fixed bytes, then the checksum, the length as four little-endian bytes and the
  // pair count as two: 11 bytes in all, so the table starts at index 11.
  Bytes h = {72, 69, 51, 13, checksum};
  const auto bits = static_cast<std::uint32_t>(length);
  for (int k = 0; k < 4; ++k) h.push_back(static_cast<std::uint8_t>(bits >> (8 * k)));
  h.push_back(static_cast<std::uint8_t>(pairs & 0xFF));
  h.push_back(static_cast<std::uint8_t>((pairs >> 8) & 0xFF));
  return h;
}

// Joins two buffers by value, so that the cases below can be written as sums.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(HuffmanStream, DecoderMatchesWholeBufferOnDamagedStreams) {
  std::mt19937 rng(3);
  Bytes good = text(20000, 6);
  huffmanEncode(good);
  Bytes deep = fibonacci(25);
  huffmanEncode(deep);
  Bytes stored = randomBytes(100, 9);
  // 100 random bytes behind the four-byte prefix whose third byte, 48, marks the stored form.
  stored.insert(stored.begin(), {72, 69, 48, 13});
  const Bytes oneCode = header(5, 2, 'a') + Bytes{'a', 1, 'b', 2, 0b010};  // a=0, b=10, "11" unused
  const Input hostile[] = {
      {"nothing", {}},
      {"three bytes", {72, 69, 51}},
      {"wrong letter", Bytes{72, 69, 55, 13} + Bytes(20, 0)},
      {"no identification", Bytes(40, 'q')},
      {"stored, empty", {72, 69, 48, 13}},
      {"stored", stored},
      {"header cut short", header(5, 0)},
      {"length 0: the stream is the output", header(0, 3) + Bytes{1, 2, 3, 4, 5}},
      {"length 0, header cut short", Bytes{72, 69, 51, 13, 0, 0, 0, 0, 0, 1}},
      {"negative length", header(-5, 2) + Bytes(10, 0)},
      {"negative pair count", header(5, -1) + Bytes(10, 0)},
      {"pair count beyond the stream", header(5, 32767) + Bytes(100, 1)},
      {"no codes", header(5, 0) + Bytes{0xFF}},
      {"no codes, no data", header(5, 0)},
      {"code bits cut short", header(5, 2) + Bytes{'a', 200, 'b', 200} + Bytes(10, 0)},
      {"code tree too large", header(5, 200) +
                                  [] {
                                    Bytes t;
                                    for (int v = 0; v < 200; ++v)
                                      t.insert(t.end(), {static_cast<std::uint8_t>(v), 255});
                                    return t + randomBytes(7000, 1);
                                  }()},
      {"duplicate codes", header(4, 2, 0) + Bytes{'a', 1, 'b', 1, 0, 0}},
      {"repeated pairs for one value",
       header(3, 3, 'a') + Bytes{'a', 1, 'a', 2, 'b', 2, 0b0110, 0}},
      {"an unused path in the data", oneCode + Bytes{0b11111111}},
      {"data before the unused path", oneCode + Bytes{0b00000000, 0xFF}},
      {"length larger than the data holds",
       header(2000000000, 2, 'a') + Bytes{'a', 1, 'b', 1, 0b10} + Bytes(5, 0x55)},
      {"length smaller than the data holds", Bytes(good.begin(), good.begin() + 5) +
                                                 Bytes{100, 0, 0, 0} +
                                                 Bytes(good.begin() + 9, good.end())},
      {"checksum altered",
       [&] {
         Bytes b = good;
         // Index 4 is the checksum byte in header(), so this changes only the checksum.
         b[4] ^= 1;
         return b;
       }()},
  };
  for (const auto& h : hostile) expectSameDecode(h.data, h.name, rng);

  // Cut off anywhere: in the header, the table, the code bits (each head is about 100
  // bytes) or the data.
  for (const Bytes* s : {&good, &deep}) {
    // Every cut from 0 to 600 bytes, ends included, lands somewhere in the header, the table, the
    // code bits or the first data.
    for (std::size_t cut = 0; cut <= std::min<std::size_t>(s->size(), 600); ++cut)
      expectSameDecode(Bytes(s->begin(), s->begin() + cut), "cut at " + std::to_string(cut), rng);
    expectSameDecode(Bytes(s->begin(), s->end() - 37), "tail cut", rng);
  }
  // Random damage, as the whole-buffer decoder's own reference test makes it.
  for (int round = 0; round < 400; ++round) {
    Bytes s = round % 2 ? good : deep;
    // From one to three changes per round; rounds alternate between the two streams.
    for (int e = 0; e < 1 + round % 3; ++e) {
      const std::size_t at = rng() % s.size();
      switch (rng() % 3) {
        case 0:
          s[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
          break;
        case 1:
          // Truncates at the random index, but never below 4 bytes.
          s.resize(std::max<std::size_t>(at, 4));
          break;
        default:
          // Writes a random value, mostly into the first 11 bytes, since any index above 10 is
          // clamped to 10.
          s[std::min<std::size_t>(at, 10)] = static_cast<std::uint8_t>(rng());
          break;
      }
    }
    expectSameDecode(s, "damaged, round " + std::to_string(round), rng);
  }
}

// The figures a caller computes from the streaming classes, by the rules in Huffman.h,
// are the ones the whole-buffer functions show.
TEST(HuffmanStream, ProgressFiguresMatchWholeBuffer) {
  // One text input, one random input, and one single-value input that takes the stored form.
  for (const auto& in : {text(123457, 1), randomBytes(60000, 2), Bytes(30000, 'z')}) {
    Recorder whole;
    ProgressMeter wholeMeter(&whole);
    Bytes stream = in;
    huffmanEncode(stream, &wholeMeter);

    Recorder mine;
    ProgressMeter meter(&mine);
    const double n = static_cast<double>(in.size());
    HuffmanStreamEncoder enc;
    // Mirrors the whole-buffer encoder's figures. Counting runs from 0 to 3 with an event every
    // 1000 bytes, planning from 3 to 6 every 10000 bytes, and encoding from 6 to 50 every 10000
    // bytes; the last two are left out for the stored form.
    for (std::size_t c = 0; c < in.size(); c += 1000) {
      meter.events();
      meter.show(3 * c / n);
      enc.count(in.data() + c, std::min<std::size_t>(1000, in.size() - c));
    }
    enc.plan();
    for (std::size_t i = 0; !enc.storedForm() && i < in.size(); i += 10000) {
      meter.events();
      meter.show(3 + 3 * i / n);
    }
    Bytes out;
    // encoded() tells how far the encoder has got, so every chunk starts where the previous one
    // ended.
    while (enc.encoded() < in.size()) {
      const std::size_t c = enc.encoded();
      if (!enc.storedForm()) {
        meter.events();
        meter.show(6 + 44 * c / n);
      }
      enc.encode(in.data() + c, std::min<std::size_t>(10000, in.size() - c), out);
    }
    enc.finish(out);
    EXPECT_EQ(out, stream);
    EXPECT_EQ(mine.shown, whole.shown);
    EXPECT_EQ(mine.events, whole.events);

    // Decoding, by the bit-by-bit reference: the table decoder may report a position a
    // few bytes before it gets there.
    whole = Recorder{};
    // The meter and recorder are cleared so that the decoding figures are compared on their own.
    wholeMeter.reset();
    Bytes back = stream;
    std::string why;
    ASSERT_EQ(huffmanDecodeBitwise(back, &wholeMeter, &why), DecodeStatus::kOk);

    mine = Recorder{};
    meter.reset();
    const auto size = static_cast<std::size_t>(stream.size());
    HuffmanStreamDecoder dec;
    Bytes plain;
    for (std::size_t i = 0; i < size;) {
      // Chunks end before each byte whose position (from 1) is a multiple of 10000.
      const std::size_t end = std::min(size, (i + 1) / 10000 * 10000 + 9999);
      dec.feed(stream.data() + i, end - i, plain);
      i = end;
      // A figure is shown only before the end of the stream, once the decoder has reached its data
      // section, and while decoding is not yet complete; the value is 45 + 50 * (i + 1) / size.
      if (i < size && dec.dataOffset() <= i && !dec.complete()) {
        meter.events();
        meter.show(45 + 50.0 * static_cast<double>(i + 1) / static_cast<double>(size));
      }
    }
    ASSERT_EQ(dec.finish(plain, &why), DecodeStatus::kOk);
    // A data offset of UINT64_MAX means none was found; the single-value input hits that case, and
    // then no checksum figures from 50 to 100 are expected.
    if (dec.dataOffset() != UINT64_MAX) {
      for (std::size_t k = 0; k < dec.produced(); k += 10000) {
        meter.events();
        meter.show(50 + 50.0 * static_cast<double>(k) / static_cast<double>(dec.produced()));
      }
    }
    EXPECT_EQ(plain, in);
    EXPECT_EQ(mine.shown, whole.shown);
    EXPECT_EQ(mine.events, whole.events);
  }
}

// The stream indexes i in [from, to) at which the decoding reports its progress.
std::vector<std::size_t> pointsIn(std::size_t from, std::size_t to) {
  // An index counts when its position from 1, i + 1, is a multiple of the data-step stride.
  std::vector<std::size_t> points;
  for (std::size_t i = from; i < to; ++i)
    if ((i + 1) % kDecodeDataSteps.stride == 0) points.push_back(i);
  return points;
}

// A compressed stream whose data section starts at `dataStart`: filler pairs go before its
// code table (the real pairs come later and win), so the head grows two bytes a pair. Of
// inputs over a few alphabets, the first whose head has the parity wanted.
Bytes withDataAt(std::size_t dataStart) {
  // Each alphabet size is tried in turn, and the first stream whose gap to dataStart is even is
  // used. For example, a data start of 151 leaves 9848 bytes before 9999, which is 4924 filler
  // pairs.
  for (unsigned alphabet = 2; alphabet < 64; ++alphabet) {
    Bytes s = randomBytes(120000, alphabet, alphabet);
    huffmanEncode(s);
    const std::size_t pairs = s[huffman::kCodeCountAt] | (s[huffman::kCodeCountAt + 1] << 8);
    std::size_t codeBits = 0;
    for (std::size_t k = 0; k < pairs; ++k) codeBits += s[huffman::kHeaderSize + 2 * k + 1];
    // The data start is computed from the head: the header, two bytes per pair, then the code bits
    // rounded up to whole bytes.
    const std::size_t start = huffman::kHeaderSize + 2 * pairs + (codeBits + 7) / 8;
    if ((dataStart - start) % 2 != 0) continue;
    const std::size_t all = pairs + (dataStart - start) / 2;
    Bytes out(s.begin(), s.begin() + huffman::kHeaderSize);
    out[huffman::kCodeCountAt] = static_cast<std::uint8_t>(all & 0xFF);
    out[huffman::kCodeCountAt + 1] = static_cast<std::uint8_t>(all >> 8);
    // The filler pairs are copies of the first real pair. The original pairs follow them, so per
    // the comment above the real ones win.
    for (std::size_t k = pairs; k < all; ++k)
      out.insert(out.end(), s.begin() + huffman::kHeaderSize, s.begin() + huffman::kHeaderSize + 2);
    out.insert(out.end(), s.begin() + huffman::kHeaderSize, s.end());
    return out;
  }
  ADD_FAILURE() << "no head of the parity for " << dataStart;
  return {};
}

// Codes a = 0 and b = 10 from byte 16 on, all a's until the unused code 11 at `at`.
Bytes badCodeAt(std::size_t at) {
  // header() takes 11 bytes and the two pairs 4 more, so the code-bits byte sits at index 15 and
  // the data starts at 16. Bytes(at - 16, 0) therefore puts the 0xFF, holding the unused code 11,
  // at index `at`.
  return header(1000000, 2) + Bytes{'a', 1, 'b', 2, 0b010} + Bytes(at - 16, 0) + Bytes{0xFF} +
         Bytes(100, 0);
}

// Both whole-buffer decoders show the figures of the rule in Huffman.h, worked out here
// from the row alone, and the streaming decoder fed in chunks of any size finds the same
// points: where the data starts, where the output ends, where a bad code stops it.
TEST(HuffmanStream, WholeBufferDecodersShowTheProgressOfTheRule) {
  Bytes sound = text(123457, 1);
  huffmanEncode(sound);
  Bytes deep = fibonacci(25);
  huffmanEncode(deep);
  Bytes cut = text(60000, 2);
  huffmanEncode(cut);
  // Cutting off the last third leaves a stream that decodes with kChecksum rather than kOk.
  cut.resize(cut.size() * 2 / 3);
  Bytes stored(50000, 'z');  // one value: the stored form
  huffmanEncode(stored);
  ASSERT_EQ(stored[2], '0');
  constexpr std::size_t kAll = SIZE_MAX;
  const struct Row {
    const char* name;
    Bytes stream;
    DecodeStatus status;
    // The data steps are at the points in [from, to) (from 0: from the data section on).
    std::size_t from, to;
    bool checksumSteps;
  } rows[] = {
      {"sound text", sound, DecodeStatus::kOk, 0, kAll, true},
      {"codes longer than the table", deep, DecodeStatus::kOk, 0, kAll, true},
      {"cut inside its data", cut, DecodeStatus::kChecksum, 0, kAll, true},
      {"data starting at a point", withDataAt(9999), DecodeStatus::kOk, 9999, kAll, true},
      {"head ending at a point", withDataAt(10000), DecodeStatus::kOk, 10000, kAll, true},
      {"bad code in a point's byte", badCodeAt(29999), DecodeStatus::kCorrupt, 16, 30000, false},
      {"bad code in the byte before a point", badCodeAt(29998), DecodeStatus::kCorrupt, 16, 29999,
       false},
      {"stored form", stored, DecodeStatus::kOk, 0, 0, false},
      {"length 0", header(0, 0) + Bytes(20000, 7), DecodeStatus::kOk, 0, 0, false},
  };
  std::mt19937 rng(4);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::size_t n = row.stream.size();
    // The stream is fed whole once, to learn dataOffset(), so the expected points can start at the
    // data section.
    HuffmanStreamDecoder probe;
    Bytes ignored;
    probe.feed(row.stream.data(), n, ignored);
    if (row.from > 0) {
      ASSERT_EQ(probe.dataOffset(), row.from);
    }
    const std::vector<std::size_t> points =
        pointsIn(std::max<std::size_t>(row.from, std::min<std::uint64_t>(probe.dataOffset(), n)),
                 std::min(row.to, n));
    // Any row with a nonzero `to` must have at least one point, or it tests nothing.
    EXPECT_FALSE(row.to > 0 && points.empty());

    for (const DecodeMethod method : {DecodeMethod::kTable, DecodeMethod::kBitwise}) {
      Recorder got;
      ProgressMeter meter(&got);
      Bytes out = row.stream;
      std::string why;
      const DecodeStatus status = method == DecodeMethod::kTable
                                      ? huffmanDecode(out, &meter, &why)
                                      : huffmanDecodeBitwise(out, &meter, &why);
      ASSERT_EQ(status, row.status) << why;

      Recorder want;
      ProgressMeter rule(&want);
      // The expected figures are rebuilt from the rule: data steps at (i + 1) / n, then, unless
      // the row turns them off, checksum steps every stride bytes of the output.
      for (std::size_t i : points)
        rule.step(kDecodeDataSteps, static_cast<double>(i + 1), static_cast<double>(n));
      for (std::size_t k = 0; row.checksumSteps && k < out.size(); k += kDecodeChecksumSteps.stride)
        rule.step(kDecodeChecksumSteps, static_cast<double>(k), static_cast<double>(out.size()));
      EXPECT_EQ(got.shown, want.shown) << static_cast<int>(method);
      EXPECT_EQ(got.events, want.events) << static_cast<int>(method);
    }

    HuffmanStreamDecoder decoder;
    Bytes out;
    std::vector<std::size_t> found;
    for (std::size_t pos = 0, size = 0; pos < n; pos += size) {
      // Chunks of 1 to 25000 bytes, so points fall inside chunks, at their edges and in single
      // chunks alike.
      size = std::min<std::size_t>(1 + rng() % 25000, n - pos);
      decoder.feed(row.stream.data() + pos, size, out, [&](bool atPoint) {
        // Whether the stream was found damaged is the caller's to weigh.
        if (atPoint && !decoder.failed()) found.push_back(decoder.consumed());
      });
    }
    EXPECT_EQ(found, points);
  }
}

}  // namespace
}  // namespace tw::engine
