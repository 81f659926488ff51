// Reading with a key ring: the current pair, then the retired ones, then the built-in pair;
// a pair that does not fit is refused from the file's first bytes; moving a file to other
// phrases leaves no plain copy and the same decoded bytes.
#include <gtest/gtest.h>

#include <random>

#include "Recorder.h"
#include "engine/CryptoEngine.h"
#include "support/FakeFileSystem.h"

namespace tw::engine {
namespace {

using fake::FakeFileSystem;
using platform::KeyPair;
using platform::KeyRing;

const KeyPair kOwn{"my own first phrase", "own two"};
const KeyPair kOlder{"an older phrase of mine", "older two"};
const KeyPair kStranger{"nobody here knows this", "x"};

Bytes bookBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i)
    b[i] = static_cast<std::uint8_t>(i % 3 ? 'a' + random() % 8 : random());
  return b;
}

// `plain` protected with `pair` as C:\ab\NAME.qev.
std::string protectedWith(FakeFileSystem& fs, const std::string& name, const Bytes& plain,
                          const KeyPair& pair) {
  const std::string wab = "C:\\ab\\" + name + ".wab";
  fs.files[wab] = plain;
  CryptoEngine engine(fs);
  const EngineResult r = engine.cryptFile(wab, wab, pair.key1, pair.key2);
  EXPECT_TRUE(r.ok()) << r.text;
  return r.written;
}

TEST(KeyRing, EachFileOpensWithThePairItWasWrittenWith) {
  FakeFileSystem fs;
  const KeyRing ring{kOwn, {kOlder}, "2026-12-13"};
  struct Case {
    const char* name;
    KeyPair pair;
    std::optional<std::size_t> index;  // in ring.pairs()
  } cases[] = {{"current", kOwn, 0},
               {"retired", kOlder, 1},
               {"built-in", platform::builtInPair(), 2},
               {"stranger", kStranger, std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes plain = bookBytes(20000, 7);
    const std::string qev = protectedWith(fs, c.name, plain, c.pair);
    CryptoEngine engine(fs);
    EXPECT_EQ(engine.pairFor(qev, ring).pair, c.index);
    const CheckFileResult check = engine.checkFile(qev, ring);
    EXPECT_EQ(check.error, c.index ? kNoError : kWrongKeys);
    const EngineResult r = engine.cryptFile(qev, qev, ring);
    if (c.index) {
      ASSERT_TRUE(r.ok()) << r.text;
      EXPECT_EQ(fs.files.at(r.written), plain);
      EXPECT_FALSE(fs.files.count(qev));
    } else {
      EXPECT_EQ(r.error, kWrongKeys);
      EXPECT_EQ(r.text, "Failed decoding the file (Error 23)");
      EXPECT_TRUE(fs.files.count(qev));  // left as it was
    }
  }
}

TEST(KeyRing, WritingUsesTheCurrentPair) {
  FakeFileSystem fs;
  const KeyRing ring{kOwn, {kOlder}, {}};
  fs.files["C:\\ab\\b.wab"] = bookBytes(5000, 3);
  CryptoEngine engine(fs);
  const EngineResult r = engine.cryptFile("C:\\ab\\b.wab", "C:\\ab\\b.wab", ring);
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(engine.pairFor(r.written, ring).pair, std::optional<std::size_t>(0));
  EXPECT_TRUE(engine.checkFile(r.written, kOwn.key1, kOwn.key2).ok());
}

// A wrong pair is told from the header and the stream's first bytes: no deciphering of the
// body is shown or paced, where a decode with that pair alone deciphers the whole file
// before its check bytes say no.
TEST(KeyRing, AWrongPairIsRefusedBeforeTheBodyIsDeciphered) {
  FakeFileSystem fs;
  const std::string qev = protectedWith(fs, "large", bookBytes(3 << 20, 11), kStranger);
  test::Recorder whole, ring;
  CryptoEngine alone(fs, &whole);
  EXPECT_EQ(alone.decodeFile(qev, qev, kOwn.key1, kOwn.key2).error, kWrongKeys);
  EXPECT_GT(whole.events, 100);  // a step every 5000 bytes of the body
  CryptoEngine withRing(fs, &ring);
  EXPECT_EQ(withRing.decodeFile(qev, qev, KeyRing{kOwn, {kOlder}, {}}).error, kWrongKeys);
  EXPECT_EQ(ring.events, 0);
  EXPECT_TRUE(fs.files.count(qev));
}

// A file whose header reads with a wrong pair but runs off its end gives the current pair's
// verdict, as before the ring.
TEST(KeyRing, AFileNoPairOpensKeepsTheCurrentPairsVerdict) {
  FakeFileSystem fs;
  Bytes cut(kSignature, kSignature + kSignatureSize);
  cut.push_back(0);
  fs.files["C:\\ab\\cut.qev"] = cut;
  CryptoEngine engine(fs);
  const EngineResult single =
      engine.decodeFile("C:\\ab\\cut.qev", "C:\\ab\\cut.qev", kOwn.key1, kOwn.key2);
  const EngineResult ring =
      engine.decodeFile("C:\\ab\\cut.qev", "C:\\ab\\cut.qev", KeyRing{kOwn, {kOlder}, {}});
  EXPECT_EQ(ring.error, single.error);
}

TEST(KeyRing, RekeyGivesTheSameBytesUnderTheNewPairOnly) {
  FakeFileSystem fs;
  const Bytes plain = bookBytes(2500000, 5);
  const std::string qev = protectedWith(fs, "big", plain, kOlder);
  const Bytes before = fs.files.at(qev);
  CryptoEngine engine(fs);
  const EngineResult r = engine.rekeyFile(qev, kOlder, kOwn);
  ASSERT_TRUE(r.ok()) << r.text;
  EXPECT_NE(fs.files.at(qev), before);
  EXPECT_EQ(engine.checkFile(qev, kOlder.key1, kOlder.key2).error, kWrongKeys);
  ASSERT_TRUE(engine.cryptFile(qev, "C:\\ab\\back.wab", kOwn.key1, kOwn.key2).ok());
  EXPECT_EQ(fs.files.at("C:\\ab\\back.wab"), plain);
  // Only the protected file and what was asked for: no plain or temporary file beside.
  EXPECT_EQ(fs.files.size(), 2u);

  // A wrong old pair, a damaged file or a failing disk leave the file as it was.
  const Bytes now = fs.files.at(qev);
  EXPECT_FALSE(engine.rekeyFile(qev, kOlder, kStranger).ok());
  EXPECT_EQ(fs.files.at(qev), now);
  fs.files[qev][now.size() / 2] ^= 1;
  const Bytes damaged = fs.files.at(qev);
  EXPECT_FALSE(engine.rekeyFile(qev, kOwn, kStranger).ok());
  EXPECT_EQ(fs.files.at(qev), damaged);
  fs.files[qev] = now;
  fs.readBackFaults.corruptAt = 100000;
  EXPECT_FALSE(engine.rekeyFile(qev, kOwn, kStranger).ok());
  EXPECT_EQ(fs.files.at(qev), now);
  fs.clearFaults();
  fs.failCommit = true;
  EXPECT_FALSE(engine.rekeyFile(qev, kOwn, kStranger).ok());
  EXPECT_EQ(fs.files.at(qev), now);
  EXPECT_EQ(fs.files.size(), 2u);
}

}  // namespace
}  // namespace tw::engine
