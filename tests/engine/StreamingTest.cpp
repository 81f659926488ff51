// The streaming engine against itself and against the whole-buffer codec: one thread and
// two give the same files, codes, texts and progress, and the progress is the sequence the
// whole-buffer functions report.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>

#include "Recorder.h"
#include "Samples.h"
#include "engine/CryptoEngine.h"
#include "support/FakeFileSystem.h"

namespace tw::engine {
namespace {

using fake::FakeFileSystem;  // made with no drives: its files are in memory
using test::Recorder;

using test::kKey1;
using test::kKey2;
using test::text;

Bytes readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A protected file around any body, made with the cipher alone.
Bytes wrap(const Bytes& body, const std::string& extension, const std::string& k2 = kKey2) {
  Cipher c;
  std::mt19937 rng(static_cast<unsigned>(body.size()));
  const std::string salt = makeSalt(c, rng);
  c.setKeys(kKey1, k2);
  Bytes out(kSignature, kSignature + kSignatureSize);
  for (char ch : salt + extension + std::string(1, '\0'))
    out.push_back(c.encryptByte(static_cast<std::uint8_t>(ch)));
  for (auto b : body) out.push_back(c.encryptByte(b));
  for (std::size_t k : {salt.size() - 2, salt.size() - 1})
    out.push_back(c.encryptByte(static_cast<std::uint8_t>(salt[k])));
  return out;
}

// What one engine call left: its answer, the files and the progress it reported.
struct Outcome {
  std::string result, text;
  EngineError code = kNoError;
  std::map<std::string, Bytes> files;
  std::vector<float> shown;
  int events = 0;
  CheckResult check;
  bool operator==(const Outcome& o) const {
    return result == o.result && text == o.text && code == o.code && files == o.files &&
           shown == o.shown && events == o.events && check.extension == o.check.extension &&
           check.plainSize == o.check.plainSize && check.compressedSize == o.check.compressedSize &&
           check.stored == o.check.stored && check.protectedSize == o.check.protectedSize;
  }
};

Outcome run(const std::map<std::string, Bytes>& files, const std::string& source, bool twoThreads,
            bool checkOnly = false, const std::string& k2 = kKey2,
            const std::function<void(FakeFileSystem&)>& setup = {}) {
  FakeFileSystem fs;
  fs.files = files;
  if (setup) setup(fs);
  Recorder rec;
  CryptoEngine engine(fs, &rec);
  engine.setTwoThreads(twoThreads);
  engine.setRandomSeed(7);
  Outcome o;
  EngineResult r;
  if (checkOnly) {
    const CheckFileResult checked = engine.checkFile(source, kKey1, k2);
    r = checked;
    o.check = checked.found;
  } else {
    r = engine.cryptFile(source, source, kKey1, k2);
  }
  o.result = r.written;
  o.code = r.error;
  o.text = r.text;
  o.files = fs.files;
  o.shown = rec.shown;
  o.events = rec.events;
  return o;
}

// Plain inputs: sizes around the chunk and progress boundaries, the stored form, the
// deepest code tree, and the fuzzers' seeds and the vectors' plain files as they are.
std::vector<std::pair<std::string, Bytes>> plainInputs() {
  std::vector<std::pair<std::string, Bytes>> in;
  for (std::size_t n : {1u, 4u, 4999u, 5000u, 10001u, 999999u, 1000000u, 1000001u, 2300007u})
    in.push_back({"text " + std::to_string(n), text(n, static_cast<unsigned>(n))});
  // A worker runs only for more than one chunk (about 1 MB) of stream.
  in.push_back({"random (stored form)", test::randomBytes(2600000, 3)});
  in.push_back({"deepest tree", test::fibonacci(25)});
  for (const char* folder : {"/huffman_decode", "/decode_file"})
    for (const auto& e : std::filesystem::directory_iterator(std::string(TW_FUZZ_SEEDS) + folder))
      in.push_back({e.path().filename().string(), readFile(e.path())});
  for (const auto& e : std::filesystem::directory_iterator(TW_ENGINE_VECTORS))
    if (e.path().extension() == ".wab")
      in.push_back({e.path().filename().string(), readFile(e.path())});
  return in;
}

// Protected inputs: the vectors, the fuzzers' seeds wrapped as bodies and as whole files,
// and damaged forms (cut short, one byte changed, a long body cut at a chunk's end).
std::vector<std::pair<std::string, Bytes>> protectedInputs() {
  std::vector<std::pair<std::string, Bytes>> in;
  for (const auto& e : std::filesystem::directory_iterator(TW_ENGINE_VECTORS))
    if (e.path().extension() == ".qev")
      in.push_back({e.path().filename().string(), readFile(e.path())});
  for (const char* folder : {"/huffman_decode", "/decode_file"}) {
    for (const auto& e : std::filesystem::directory_iterator(std::string(TW_FUZZ_SEEDS) + folder)) {
      const Bytes seed = readFile(e.path());
      in.push_back({"body " + e.path().filename().string(), wrap(seed, "wab")});
      Bytes whole = seed;
      whole.insert(whole.begin(), kSignature, kSignature + kSignatureSize);
      in.push_back({"file " + e.path().filename().string(), whole});
    }
  }
  Bytes encoded = text(1500000, 9);
  huffmanEncode(encoded);
  in.push_back({"long", wrap(encoded, "wab")});
  Bytes stored = test::randomBytes(2200000, 8);
  huffmanEncode(stored);
  in.push_back({"long, stored form", wrap(stored, "wab")});
  const std::size_t n = in.size();
  for (std::size_t k = 0; k < n; ++k) {
    Bytes cut = in[k].second;
    cut.resize(cut.size() * 2 / 3);
    in.push_back({in[k].first + " cut", cut});
    Bytes changed = in[k].second;
    changed[changed.size() / 2] ^= 0x10;
    in.push_back({in[k].first + " changed", changed});
  }
  Bytes chunkLong = encoded;
  chunkLong.resize(1000000);
  in.push_back({"body cut at a chunk's end", wrap(chunkLong, "wab")});
  in.push_back({"long extension", wrap(encoded, std::string(3000, 'x'))});
  return in;
}

TEST(StreamingEngine, OneThreadAndTwoAgreeOnProtecting) {
  for (const auto& [name, plain] : plainInputs()) {
    SCOPED_TRACE(name);
    const std::map<std::string, Bytes> files = {{"C:\\b\\book.wab", plain}};
    const Outcome one = run(files, "C:\\b\\book.wab", false);
    EXPECT_TRUE(one == run(files, "C:\\b\\book.wab", true));
    if (one.code != 0) continue;
    // And back, from the file just written.
    const std::map<std::string, Bytes> back = {{one.result, one.files.at(one.result)}};
    const Outcome plainAgain = run(back, one.result, false);
    EXPECT_TRUE(plainAgain == run(back, one.result, true));
    ASSERT_EQ(plainAgain.code, 0) << plainAgain.text;
    EXPECT_EQ(plainAgain.files.at("C:\\b\\book.wab"), plain);
  }
}

TEST(StreamingEngine, OneThreadAndTwoAgreeOnUnprotectingAndChecking) {
  for (const auto& [name, file] : protectedInputs()) {
    SCOPED_TRACE(name);
    const std::map<std::string, Bytes> files = {{"C:\\b\\book.qev", file}};
    for (const bool checkOnly : {false, true}) {
      for (const std::string& k2 : {kKey2, std::string("wrong")}) {
        const Outcome one = run(files, "C:\\b\\book.qev", false, checkOnly, k2);
        EXPECT_TRUE(one == run(files, "C:\\b\\book.qev", true, checkOnly, k2)) << one.text;
      }
    }
  }
}

// Records what the whole-buffer functions report, events only or with the values.
struct EventCounter : ProgressSink {
  int events = 0;
  void showProgress(float) override {}
  void processEvents() override { ++events; }
};

void decipherSteps(ProgressMeter& meter, std::size_t bodySize) {
  const double last = bodySize > 1 ? static_cast<double>(bodySize - 1) : 0.0;
  for (std::size_t i = 0; i < bodySize; i += 5000) {
    meter.events();
    meter.show(last > 0 ? 50.0 * static_cast<double>(i) / last : 0.0);
  }
}

TEST(StreamingEngine, ProgressIsTheWholeBufferSequence) {
  for (const Bytes& plain : {text(2345678, 4), test::randomBytes(2300000, 5),
                             test::randomBytes(300000, 6), Bytes{'x'}}) {
    SCOPED_TRACE(plain.size());
    const Outcome protect = run({{"C:\\b\\book.wab", plain}}, "C:\\b\\book.wab", true);
    ASSERT_EQ(protect.code, 0) << protect.text;
    Recorder expected;
    ProgressMeter meter(&expected);
    Bytes stream = plain;
    huffmanEncode(stream, &meter);
    const double last = static_cast<double>(stream.size() - 1);
    for (std::size_t i = 0; i < stream.size(); i += 5000) {
      meter.events();
      meter.show(56.0 + 44.0 * static_cast<double>(i) / last);
    }
    // The read-back check: the decoder's events, no values.
    EventCounter counter;
    ProgressMeter quiet(&counter);
    decipherSteps(quiet, stream.size());
    Bytes decoded = stream;
    std::string why;
    huffmanDecodeBitwise(decoded, &quiet, &why);
    meter.showNow(0);
    EXPECT_EQ(protect.shown, expected.shown);
    EXPECT_EQ(protect.events, expected.events + counter.events);

    const Outcome unprotect =
        run({{"C:\\b\\book.qev", protect.files.at("C:\\b\\book.qev")}}, "C:\\b\\book.qev", true);
    ASSERT_EQ(unprotect.code, 0) << unprotect.text;
    expected = Recorder{};
    meter.reset();
    decipherSteps(meter, stream.size());
    huffmanDecodeBitwise(stream, &meter, &why);
    meter.showNow(0);
    EXPECT_EQ(unprotect.shown, expected.shown);
    EXPECT_EQ(unprotect.events, expected.events);
  }
}

// The read-back checks run beside the writing on two threads and after it on one: a file
// that reads back wrong at its start, deep inside or at its end, short or with a read
// error, fails alike on both, whether the reader sees the bytes written after it was opened
// or not, and leaves the files as they were.
TEST(StreamingEngine, AFileThatReadsBackWrongFailsAlikeOnOneThreadAndTwo) {
  // Long enough for a worker each way: more than one piece to encode, more than one chunk
  // of body to decode (the stored form).
  const std::map<std::string, Bytes> books = {{"C:\\b\\book.wab", text(300000, 12)}};
  Bytes body = test::randomBytes(1001000, 13);
  huffmanEncode(body);
  const std::map<std::string, Bytes> protectedBooks = {{"C:\\b\\book.qev", wrap(body, "wab")}};
  enum Fault { kSound, kChanged, kEnds, kFails };
  // The fault's place: `fraction` of the file's size, plus `offset`.
  const struct Case {
    const char* name;
    Fault fault;
    double fraction;
    long long offset;
  } cases[] = {
      {"sound", kSound, 0, 0},
      {"first byte changed", kChanged, 0, 0},
      {"a byte after the signature changed", kChanged, 0, 30},
      {"a byte in the middle changed", kChanged, 0.5, 0},
      {"last byte changed", kChanged, 1, -1},
      {"ends after the signature", kEnds, 0, 27},
      {"ends in the middle", kEnds, 0.5, 0},
      {"ends one byte short", kEnds, 1, -1},
      {"read error at the start", kFails, 0, 0},
      {"read error in the middle", kFails, 0.5, 0},
      {"read error at the last byte", kFails, 1, -1},
  };
  for (const bool protect : {true, false}) {
    const auto& files = protect ? books : protectedBooks;
    const std::string source = files.begin()->first;
    const Outcome sound = run(files, source, true);
    ASSERT_EQ(sound.code, 0) << sound.text;
    const std::string written = protect ? "C:\\b\\book.qev" : "C:\\b\\book.wab";
    const auto size = static_cast<double>(sound.files.at(written).size());
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (protect ? ", protecting" : ", unprotecting"));
      const auto at = static_cast<long long>(c.fraction * size) + c.offset;
      FakeFileSystem::ReadBackFaults faults;
      if (c.fault == kChanged) faults.corruptAt = at;
      if (c.fault == kEnds) faults.endAt = at;
      if (c.fault == kFails) faults.failAt = at;
      // On one thread the file is read back once written: readers see it whole either way.
      std::vector<Outcome> outcomes;
      for (const auto& [twoThreads, live] : {std::pair{false, false}, {true, false}, {true, true}})
        outcomes.push_back(run(files, source, twoThreads, false, kKey2, [&](auto& fs) {
          fs.readBackFaults = faults;
          fs.liveReadBack = live;
        }));
      for (const Outcome& o : outcomes) EXPECT_TRUE(o == outcomes[0]) << o.text;
      const Outcome& o = outcomes[0];
      if (c.fault == kSound) {
        EXPECT_TRUE(o == sound) << o.text;
        continue;
      }
      EXPECT_EQ(o.code, protect ? kProtectFailed : kUnprotectFailed);
      EXPECT_NE(o.text.find(" back"), std::string::npos) << o.text;
      EXPECT_EQ(o.files, files);
    }
  }
}

// A book rewritten in place while its second and third readings run side by side could
// give both the same mix of old and new bytes: the protect fails and keeps the book. A
// book replaced by another file under its name is not refused here (both readings stay on
// the file they opened); the rule for removing it takes care of it.
TEST(StreamingEngine, ABookRewrittenInPlaceDuringTheWritingIsKept) {
  struct Rewritten : FakeFileSystem {
    int writes = 0;
    tw::platform::Result<std::unique_ptr<tw::platform::AtomicWriter>> beginWrite(
        const std::string& p, const tw::platform::WriteOptions& o) override {
      ++writes;
      return FakeFileSystem::beginWrite(p, o);
    }
    std::optional<tw::platform::FileIdentity> identity(const std::string& p) const override {
      auto id = FakeFileSystem::identity(p);
      if (id && writes > 0) id->modifiedNs = 1;  // the same file, changed since
      return id;
    }
  };
  for (const std::size_t size : {std::size_t{3000}, std::size_t{700000}}) {
    for (const bool twoThreads : {false, true}) {
      Rewritten fs;
      fs.files["C:\\b\\book.wab"] = text(size, 5);
      const auto before = fs.files;
      CryptoEngine engine(fs);
      engine.setTwoThreads(twoThreads);
      const EngineResult r = engine.cryptFile("C:\\b\\book.wab", "C:\\b\\other.wab", kKey1, kKey2);
      EXPECT_EQ(r.error, kProtectFailed);
      EXPECT_EQ(r.text, "File error: The file changed while it was read (Error 12)");
      EXPECT_EQ(fs.files, before);
    }
  }
}

// A source that another program rewrites between the counting and the encoding pass: the
// stream would not match its own table, so nothing is written.
struct ChangingFileSystem : FakeFileSystem {
  int opened = 0;
  tw::platform::Result<std::unique_ptr<tw::platform::FileReader>> openRead(
      const std::string& p) override {
    if (p == "C:\\b\\book.wab" && ++opened == 2) files[p] = text(files[p].size(), 77);
    return FakeFileSystem::openRead(p);
  }
};

TEST(StreamingEngine, ASourceChangedBetweenThePassesIsNotProtected) {
  for (const bool twoThreads : {false, true}) {
    ChangingFileSystem fs;
    fs.files["C:\\b\\book.wab"] = text(300000, 1);
    CryptoEngine engine(fs);
    engine.setTwoThreads(twoThreads);
    const EngineResult r = engine.cryptFile("C:\\b\\book.wab", "C:\\b\\book.wab", kKey1, kKey2);
    EXPECT_EQ(r.written, "C:\\b\\book.wab");
    EXPECT_EQ(r.error, kProtectFailed);
    EXPECT_NE(r.text.find("changed while it was read"), std::string::npos) << r.text;
    EXPECT_EQ(fs.files.size(), 1u);
  }
}

// Failures found while the body streams still give the file's own verdict first: a disk
// that fills up under a file with the wrong keys reports the keys, a sound one the disk.
TEST(StreamingEngine, TheFileVerdictComesBeforeTheDiskFailure) {
  Bytes encoded = test::randomBytes(2500000, 2);  // stored form: more than two chunks
  huffmanEncode(encoded);
  for (const bool twoThreads : {false, true}) {
    for (const auto& [k2, code] : {std::pair<std::string, EngineError>{kKey2, kUnprotectFailed},
                                   std::pair<std::string, EngineError>{"wrong", kWrongKeys}}) {
      FakeFileSystem fs;
      fs.files["C:\\b\\book.qev"] = wrap(encoded, "wab");
      fs.failWriteAfter = 1500000;
      CryptoEngine engine(fs);
      engine.setTwoThreads(twoThreads);
      const EngineResult r = engine.cryptFile("C:\\b\\book.qev", "C:\\b\\book.qev", kKey1, k2);
      EXPECT_EQ(r.error, code) << r.text;
      EXPECT_EQ(fs.files.size(), 1u);
    }
  }
}

// A stored extension is read byte by byte before the body; one longer than any file name
// can hold is refused without being kept, by unprotect and check alike.
TEST(StreamingEngine, AnExtensionLongerThanAnyNameIsRefused) {
  Bytes encoded = text(20000, 3);
  huffmanEncode(encoded);
  for (const auto& [length, code] : {std::pair<std::size_t, EngineError>{1024, kNoError},
                                     {1025, kUnprotectFailed},
                                     {200000, kUnprotectFailed}}) {
    SCOPED_TRACE(length);
    const std::map<std::string, Bytes> files = {
        {"C:\\b\\book.qev", wrap(encoded, std::string(length, 'x'))}};
    const Outcome check = run(files, "C:\\b\\book.qev", true, true);
    EXPECT_EQ(check.code, code) << check.text;
    if (code == kNoError) continue;
    EXPECT_NE(check.text.find("not a valid file-name extension"), std::string::npos) << check.text;
    const Outcome unprotect = run(files, "C:\\b\\book.qev", true);
    EXPECT_EQ(unprotect.code, code);
    EXPECT_EQ(unprotect.files, files);
  }
}

}  // namespace
}  // namespace tw::engine
