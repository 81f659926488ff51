/*
 * Checks CryptoEngine on an in-memory FakeFileSystem. cryptFile looks at the file's signature:
 * without one it protects (compresses, enciphers behind a salt, stores the extension); with one it
 * unprotects, and it writes the counterpart, removing the source only when the target names it.
 * Reference vectors pin the format against an independent implementation, and protect() builds
 * files by hand so malformed headers and bodies can be tried. Fault hooks on the fake (failed
 * reads, writes, removes and commits, altered read-back, swapped inodes) show that each error
 * leaves the files as they were. Also covered: planCrypt with writePlanned or refusePlanned, key
 * validation, path helpers, error texts, progress and checkFile.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string_view>
#include <vector>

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

// Reads a reference file in binary from the TW_ENGINE_VECTORS folder; if it cannot be opened the
// test fails and the bytes are empty.
Bytes readVector(const std::string& name) {
  std::ifstream in(std::string(TW_ENGINE_VECTORS) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Builds a protected file around any body, independently of the engine's encoder.
Bytes protect(const Bytes& body, const std::string& extension, const std::string& k1 = kKey1,
              const std::string& k2 = kKey2) {
  // Layout built here: the signature, then in one cipher stream the salt, the stored extension and
  // a zero byte, the body, and the salt's last two bytes as check bytes.
  Cipher c;
  std::mt19937 rng(99);
  // The salt is drawn before setKeys; the fixed seed makes the built file the same on every run.
  const std::string salt = makeSalt(c, rng);
  c.setKeys(k1, k2);
  Bytes out(kSignature, kSignature + kSignatureSize);
  for (char ch : salt + extension + std::string(1, '\0'))
    out.push_back(c.encryptByte(static_cast<std::uint8_t>(ch)));
  for (auto b : body) out.push_back(c.encryptByte(b));
  // These two check bytes close the file: altering either gives kWrongKeys in
  // EveryErrorLeavesTheFilesAsTheyWere.
  out.push_back(c.encryptByte(static_cast<std::uint8_t>(salt[salt.size() - 2])));
  out.push_back(c.encryptByte(static_cast<std::uint8_t>(salt[salt.size() - 1])));
  return out;
}

TEST(CryptoEngine, DecodesTheReferenceVectors) {
  struct Case {
    const char* qev;
    const char* plain;
  } cases[] = {{"contacts.qev", "contacts.wab"},
               {"bytes.qev", "bytes.wab"},
               {"one.qev", "one.wab"},
               {"noext.qev", "noext"}};
  // Each vector is unprotected in place: the output name takes the stored extension (noext stores
  // none, so no dot), and the source is removed.
  for (const auto& c : cases) {
    FakeFileSystem fs;
    const std::string src = std::string("C:\\ab\\") + c.qev;
    const std::string want = std::string("C:\\ab\\") + c.plain;
    fs.files[src] = readVector(c.qev);
    CryptoEngine engine(fs);
    const EngineResult r = engine.cryptFile(src, src, kKey1, kKey2);
    EXPECT_EQ(r.written, want) << c.qev;
    EXPECT_EQ(r.error, kNoError) << r.text;
    EXPECT_EQ(r.text, "");
    EXPECT_EQ(fs.files[want], readVector(c.plain)) << c.qev;
    EXPECT_FALSE(fs.fileExists(src)) << c.qev;
  }
  // The signature decides, not the name.
  FakeFileSystem fs;
  fs.files["C:\\x\\data.bin"] = readVector("one.qev");
  CryptoEngine engine(fs);
  // The stored extension replaces the target's extension, and because the target is not the
  // source, the source stays.
  EXPECT_EQ(engine.cryptFile("C:\\x\\data.bin", "C:\\x\\out.txt", kKey1, kKey2).written,
            "C:\\x\\out.wab");
  EXPECT_TRUE(fs.fileExists("C:\\x\\data.bin"));
}

// Compression is deterministic, so the body inside each reference file (written by an
// independent implementation) must be exactly what our encoder makes of the plain file.
TEST(CryptoEngine, EncoderMatchesTheReferenceBodies) {
  for (const auto& [qev, plainName] : {std::pair{"contacts.qev", "contacts.wab"},
                                       {"bytes.qev", "bytes.wab"},
                                       {"one.qev", "one.wab"},
                                       {"noext.qev", "noext"}}) {
    const Bytes file = readVector(qev);
    Cipher c;
    c.setKeys(kKey1, kKey2);
    // The test reads offset 27 as the salt's first byte, the salt length L; the other L - 1 salt
    // bytes are deciphered only to advance the cipher.
    const unsigned L = c.decryptByte(file[27]);
    for (unsigned k = 2; k <= L; ++k) c.decryptByte(file[26 + k]);
    std::size_t pos = 27 + L;
    // Skips the stored extension up to its zero byte.
    while (c.decryptByte(file[pos++]) != 0) {
    }
    Bytes body;
    // Everything up to the last two bytes, the check bytes, is body.
    for (; pos + 2 < file.size(); ++pos) body.push_back(c.decryptByte(file[pos]));
    Bytes ours = readVector(plainName);
    // huffmanEncode works in place; equality demands exactly the same compressed bytes.
    huffmanEncode(ours);
    EXPECT_EQ(ours, body) << qev;
  }
}

TEST(CryptoEngine, RoundTripReplacesSourceWhenTargetIsSource) {
  FakeFileSystem fs;
  const Bytes plain = text(30000);
  fs.files["C:\\ab\\Main.WAB"] = plain;
  CryptoEngine engine(fs);
  const EngineResult protect =
      engine.cryptFile("C:\\ab\\Main.WAB", "C:\\ab\\Main.WAB", kKey1, kKey2);
  EXPECT_EQ(protect.written, "C:\\ab\\Main.qev");
  EXPECT_EQ(protect.error, kNoError);
  EXPECT_FALSE(fs.fileExists("C:\\ab\\Main.WAB"));
  const Bytes qev = fs.files.at("C:\\ab\\Main.qev");
  // 30000 bytes of text compress, so the protected file is smaller.
  EXPECT_LT(qev.size(), plain.size());
  // Kind 1: the file carries the signature.
  EXPECT_EQ(engine.fileKind("C:\\ab\\Main.qev"), 1);

  const EngineResult unprotect =
      engine.cryptFile("C:\\ab\\Main.qev", "C:\\ab\\Main.qev", kKey1, kKey2);
  EXPECT_EQ(unprotect.written, "C:\\ab\\Main.wab");
  EXPECT_EQ(unprotect.error, kNoError);
  EXPECT_EQ(fs.files.at("C:\\ab\\Main.wab"), plain);
  // One file remains: the .wab with a lower-case extension, the original .WAB gone.
  EXPECT_EQ(fs.files.size(), 1u);
}

TEST(CryptoEngine, OutputNamesAndWhatStays) {
  FakeFileSystem fs;
  fs.files["C:\\d.x\\notes"] = text(500);
  fs.files["C:\\d.x\\notes.qev"] = Bytes(100000, 'o');  // replaced, although longer
  CryptoEngine engine(fs);
  // Target differs from the source only in letter case: the source stays.
  EXPECT_EQ(engine.cryptFile("C:\\d.x\\notes", "C:\\d.x\\NOTES", kKey1, kKey2).written,
            "C:\\d.x\\NOTES.qev");
  EXPECT_TRUE(fs.fileExists("C:\\d.x\\notes"));
  EXPECT_EQ(engine.cryptFile("C:\\d.x\\notes", "C:\\d.x\\notes", kKey1, kKey2).written,
            "C:\\d.x\\notes.qev");
  // The 100000-byte file under that name was replaced by the new, much smaller output.
  EXPECT_LT(fs.files.at("C:\\d.x\\notes.qev").size(), 1000u);
  // No stored extension: no trailing dot on the way back.
  EXPECT_EQ(engine.cryptFile("C:\\d.x\\notes.qev", "C:\\d.x\\notes.qev", kKey1, kKey2).written,
            "C:\\d.x\\notes");
  EXPECT_EQ(fs.files.at("C:\\d.x\\notes"), text(500));

  // A protected file whose stored extension is its own would put its plain bytes in its
  // own place: refused, and the file stays as it was.
  const Bytes same = protect(Bytes{72, 69, 48, 13, 'h', 'i'}, "qev");
  fs.files["C:\\q\\Same.QEV"] = same;
  const EngineResult refused = engine.cryptFile("C:\\q\\Same.QEV", "C:\\q\\Same.QEV", kKey1, kKey2);
  EXPECT_EQ(refused.written, "C:\\q\\Same.QEV");
  EXPECT_EQ(refused.error, kUnprotectFailed);
  EXPECT_EQ(fs.files.at("C:\\q\\Same.QEV"), same);
  // No lower-case twin is written beside it either.
  EXPECT_EQ(fs.files.count("C:\\q\\Same.qev"), 0u);
}

TEST(CryptoEngine, OneByteFileIsStoredAndSaltsDiffer) {
  FakeFileSystem fs;
  CryptoEngine engine(fs);
  fs.files["C:\\a.wab"] = Bytes{'!'};
  engine.cryptFile("C:\\a.wab", "C:\\a.wab", kKey1, kKey2);
  const Bytes first = fs.files.at("C:\\a.qev");
  Cipher c;
  c.setKeys(kKey1, kKey2);
  const unsigned L = c.decryptByte(first[27]);
  // With one plain byte the size is fixed once L is known: 38 + L bytes.
  EXPECT_EQ(first.size(), 38 + L);

  engine.cryptFile("C:\\a.qev", "C:\\a.qev", kKey1, kKey2);
  // The same plain bytes protected again under another name give a different file, because each
  // protect draws a new salt.
  engine.cryptFile("C:\\a.wab", "C:\\b.wab", kKey1, kKey2);
  EXPECT_NE(fs.files.at("C:\\b.qev"), first);
  engine.cryptFile("C:\\b.qev", "C:\\b.qev", kKey1, kKey2);
  // The second file still unprotects to the one original byte.
  EXPECT_EQ(fs.files.at("C:\\b.wab"), Bytes{'!'});
}

TEST(CryptoEngine, EveryErrorLeavesTheFilesAsTheyWere) {
  const std::string src = "C:\\ab\\book.qev";
  const Bytes big = text(8000);
  Bytes good;
  {
    FakeFileSystem tmp;
    tmp.files["C:\\ab\\book.wab"] = big;
    CryptoEngine e(tmp);
    e.cryptFile("C:\\ab\\book.wab", "C:\\ab\\book.wab", kKey1, kKey2);
    // A sound protected file of 8000 bytes of text, made by the engine itself, from which the
    // damaged cases are cut or altered.
    good = tmp.files.at(src);
  }
  Cipher c;
  c.setKeys(kKey1, kKey2);
  // L locates the cuts: inside the salt, right after it, and inside the extension.
  const unsigned L = c.decryptByte(good[27]);
  auto cut = [&](std::size_t n) { return Bytes(good.begin(), good.begin() + n); };
  auto flipped = [&](std::size_t at) {
    Bytes b = good;
    // Flips one bit of the byte at that offset.
    b[at] ^= 0x20;
    return b;
  };

  struct Case {
    const char* name;
    std::function<void(FakeFileSystem&)> setup;
    std::string source, key1, key2;
    EngineError code;
    std::string text;  // the expected message, when it is worth pinning, when it is worth pinning
  } cases[] = {
      {"short key 1, even with no file", [](auto&) {}, "C:\\none.wab", "abcd", kKey2, kBadKey,
       "Key too small/is repeating (Error 3)"},
      {"repeated block key", [&](auto& fs) { fs.files["C:\\p.wab"] = big; }, "C:\\p.wab",
       "abcdeabcde", kKey2, kBadKey, ""},
      {"missing source", [](auto&) {}, "C:\\none.wab", kKey1, kKey2, kNoSource,
       "Source file not found (Error 4)"},
      {"empty source", [](auto& fs) { fs.files["C:\\e.wab"] = {}; }, "C:\\e.wab", kKey1, kKey2,
       kEmptySource, "Cannot process empty file (Error 6)"},
      {"named .qev without signature", [](auto& fs) { fs.put("C:\\x.QeV", "plain text"); },
       "C:\\x.QeV", kKey1, kKey2, kNotAProtectedFile,
       "Crypto file version unknown/contains errors (Error 20)"},
      {"wrong key 1", [&](auto& fs) { fs.files[src] = good; }, src, kKey1 + "x", kKey2, kWrongKeys,
       "Failed decoding the file (Error 23)"},
      {"wrong key 2", [&](auto& fs) { fs.files[src] = good; }, src, kKey1, "other", kWrongKeys, ""},
      {"cut inside the salt", [&](auto& fs) { fs.files[src] = cut(27 + L / 2); }, src, kKey1, kKey2,
       kWrongKeys, ""},
      {"cut right after the salt", [&](auto& fs) { fs.files[src] = cut(27 + L); }, src, kKey1,
       kKey2, kWrongKeys, ""},
      {"first check byte altered", [&](auto& fs) { fs.files[src] = flipped(good.size() - 2); }, src,
       kKey1, kKey2, kWrongKeys, ""},
      {"second check byte altered", [&](auto& fs) { fs.files[src] = flipped(good.size() - 1); },
       src, kKey1, kKey2, kWrongKeys, ""},
      {"body byte altered", [&](auto& fs) { fs.files[src] = flipped(good.size() / 2); }, src, kKey1,
       kKey2, kWrongKeys, ""},
      {"only the signature", [&](auto& fs) { fs.files[src] = cut(27); }, src, kKey1, kKey2,
       kUnprotectFailed, ""},
      {"cut inside the extension", [&](auto& fs) { fs.files[src] = cut(27 + L + 1); }, src, kKey1,
       kKey2, kUnprotectFailed, ""},
      {"checksum mismatch",
       [&](auto& fs) {
         // A body whose own checksum does not match, wrapped by protect() so the header and the
         // check bytes are sound and only the checksum can fail.
         Bytes body = {72, 69,   51, 13,   0x61, 3,    0, 0,    0,   3,
                       0,  0x61, 2,  0x62, 2,    0x63, 1, 0x0D, 0x0D};
         fs.files[src] = protect(body, "wab");
       },
       src, kKey1, kKey2, kBadChecksum, "Compression checksum error (Error 5)"},
      {"unknown compression letter",
       [&](auto& fs) {
         // A sound file whose body names a compression letter the decoder does not know.
         fs.files[src] = protect(Bytes{72, 69, 57, 13, 1}, "wab");
       },
       src, kKey1, kKey2, kUnprotectFailed,
       std::string("File error: ") + kIdentificationError + " (Error 22)"},
      {"empty body", [&](auto& fs) { fs.files[src] = protect({}, "wab"); }, src, kKey1, kKey2,
       kUnprotectFailed, ""},
      {"extension leading out of the folder",
       [&](auto& fs) {
         // The stored extension carries backslashes and .. parts; the test expects the engine to
         // refuse it rather than write outside the folder.
         fs.files[src] = protect(Bytes{72, 69, 48, 13, 'x'}, "wab\\..\\..\\evil");
       },
       src, kKey1, kKey2, kUnprotectFailed, ""},
      {"protected file unreadable past its signature",
       [&](auto& fs) {
         fs.files[src] = good;
         // failRead makes reads of the source fail; the message quotes the read error under Error
         // 22.
         fs.failRead.insert(src);
       },
       src, kKey1, kKey2, kUnprotectFailed, "File error: Input/output error (Error 22)"},
      {"disk full writing the plain file",
       [&](auto& fs) {
         fs.files[src] = good;
         // Writes fail once 100 bytes have gone out, partway through the plain file.
         fs.failWriteAfter = 100;
       },
       src, kKey1, kKey2, kUnprotectFailed, "File error: No space left on device (Error 22)"},
      {"protected file cannot be deleted",
       [&](auto& fs) {
         fs.files[src] = good;
         // Removing the source fails after the output was written, yet the files must end as
         // before, so nothing new may remain.
         fs.failRemove.insert(src);
       },
       src, kKey1, kKey2, kUnprotectFailed, ""},
      {"unreadable plain file",
       [&](auto& fs) {
         fs.files["C:\\p.wab"] = big;
         fs.failRead.insert("C:\\p.wab");
       },
       "C:\\p.wab", kKey1, kKey2, kProtectFailed, "File error: Input/output error (Error 12)"},
      {"disk full writing the protected file",
       [&](auto& fs) {
         fs.files["C:\\p.wab"] = big;
         fs.failWriteAfter = 1000;
       },
       "C:\\p.wab", kKey1, kKey2, kProtectFailed, "File error: No space left on device (Error 12)"},
      {"read-only folder",
       [&](auto& fs) {
         fs.files["C:\\p.wab"] = big;
         // Committing the written file fails, as it would in a folder that cannot be written to.
         fs.failCommit = true;
       },
       "C:\\p.wab", kKey1, kKey2, kProtectFailed, ""},
      {"plain file cannot be deleted",
       [&](auto& fs) {
         fs.files["C:\\p.wab"] = big;
         // The read and the write succeed; only removing the plain source is denied, and its
         // reason is quoted.
         fs.failRemove.insert("C:\\p.wab");
       },
       "C:\\p.wab", kKey1, kKey2, kProtectFailed, "File error: Permission denied (Error 12)"},
      // What reached the disk is read back before it becomes visible.
      {"protected file reads back changed",
       [&](auto& fs) {
         fs.files["C:\\p.wab"] = big;
         // The bytes read back differ from those written, so the output must never become visible.
         fs.corruptReadBack = true;
       },
       "C:\\p.wab", kKey1, kKey2, kProtectFailed, ""},
      {"plain file reads back changed",
       [&](auto& fs) {
         fs.files[src] = good;
         fs.corruptReadBack = true;
       },
       src, kKey1, kKey2, kUnprotectFailed, ""},
  };
  for (const auto& c : cases) {
    FakeFileSystem fs;
    c.setup(fs);
    // Snapshot of every file and its bytes, compared after the crypt.
    const auto before = fs.files;
    CryptoEngine engine(fs);
    // Target equals source, so a success would replace it; each case expects failure with written
    // naming the source.
    const EngineResult r = engine.cryptFile(c.source, c.source, c.key1, c.key2);
    EXPECT_EQ(r.written, c.source) << c.name;
    EXPECT_EQ(r.error, c.code) << c.name << ": " << r.text;
    if (!c.text.empty()) {
      EXPECT_EQ(r.text, c.text) << c.name;
    }
    // The file error is what 12 and 22 quote, and nothing else carries one.
    if (c.code == kProtectFailed || c.code == kUnprotectFailed) {
      EXPECT_FALSE(r.fileError.empty()) << c.name;
      EXPECT_EQ(r.text, errorTextFor(c.code, r.fileError)) << c.name;
    } else {
      EXPECT_EQ(r.fileError, "") << c.name;
    }
    // Whatever failed, no file was added, changed or removed.
    EXPECT_EQ(fs.files, before) << c.name;
  }
}

TEST(CryptoEngine, ReadBackThatDiffersKeepsTheSourceAndSaysWhy) {
  FakeFileSystem fs;
  fs.files["C:\\b\\book.wab"] = text(3000);
  fs.corruptReadBack = true;
  CryptoEngine engine(fs);
  const EngineResult r = engine.cryptFile("C:\\b\\book.wab", "C:\\b\\book.wab", kKey1, kKey2);
  EXPECT_EQ(r.error, kProtectFailed);
  // The text tells that the read-back differed.
  EXPECT_NE(r.text.find("read back"), std::string::npos) << r.text;
  // Only the source remains.
  EXPECT_EQ(fs.files.size(), 1u);
}

TEST(CryptoEngine, CryptKeepsASourceThatAnotherProgramReplacedMeanwhile) {
  // The moment between reading the source and removing it: another program puts a file
  // of the same bytes under its name. The new file stays, and so does the folder.
  for (const char* name : {"C:\\b\\book.wab", "C:\\b\\book.qev"}) {
    SCOPED_TRACE(name);
    FakeFileSystem fs;
    fs.files["C:\\b\\book.wab"] = text(3000);
    // The fake tells files apart by inode; identical bytes under another inode count as another
    // file.
    fs.inode["C:\\b\\book.wab"] = 1;
    CryptoEngine engine(fs);
    if (std::string(name).ends_with(".qev")) {
      // For the .qev run, book.qev is made first by protecting, which removes book.wab.
      engine.cryptFile("C:\\b\\book.wab", "C:\\b\\book.wab", kKey1, kKey2);
      ASSERT_EQ(fs.files.count("C:\\b\\book.wab"), 0u);
    }
    const auto before = fs.files;
    // Just before the counterpart is written.
    bool swapped = false;
    // The hook fires at the start of the first write of the counterpart, before the engine would
    // remove the source.
    fs.fault = [&](fake::FileOp op, const std::string&) {
      if (op == fake::FileOp::BeginWrite && !swapped) {
        swapped = true;
        fs.files[name] = before.at(name);
        fs.inode[name] += 1000;  // the same bytes, another file
      }
      return std::string();
    };
    const EngineResult r = engine.cryptFile(name, name, kKey1, kKey2);
    EXPECT_TRUE(swapped);
    EXPECT_NE(r.error, kNoError);
    EXPECT_NE(r.text.find("replaced it meanwhile"), std::string::npos) << r.text;
    // Both the replacement and the folder are as they were just before the crypt.
    EXPECT_EQ(fs.files, before);
  }
}

TEST(CryptoEngine, WriteOptionsRefuseToReplaceAFile) {
  FakeFileSystem fs;
  fs.files["C:\\b\\book.wab"] = text(3000);
  fs.put("C:\\b\\book.qev", "older protected file");
  CryptoEngine engine(fs);
  tw::platform::WriteOptions refuse;
  // Refuse forbids replacing an existing output, so protecting onto the existing book.qev fails
  // with kProtectFailed.
  refuse.existing = tw::platform::ExistingFile::Refuse;
  EXPECT_EQ(engine.cryptFile("C:\\b\\book.wab", "C:\\b\\book.qev", kKey1, kKey2, refuse).error,
            kProtectFailed);
  // The older file keeps its content.
  EXPECT_EQ(fs.files.at("C:\\b\\book.qev"),
            Bytes({'o', 'l', 'd', 'e', 'r', ' ', 'p', 'r', 'o', 't',
                   'e', 'c', 't', 'e', 'd', ' ', 'f', 'i', 'l', 'e'}));
}

// `plain` as the engine protects it, with `extension` stored.
Bytes protectedByTheEngine(const Bytes& plain, const std::string& extension,
                           const std::string& k1 = kKey1, const std::string& k2 = kKey2) {
  // The source name carries the extension the engine stores; encodeFile writes to made.qev, which
  // is returned.
  FakeFileSystem fs;
  const std::string source = "C:\\m\\book" + (extension.empty() ? "" : "." + extension);
  fs.files[source] = plain;
  CryptoEngine engine(fs);
  const EngineResult r = engine.encodeFile(source, "C:\\m\\made.qev", k1, k2);
  EXPECT_TRUE(r.ok()) << r.text;
  return fs.files["C:\\m\\made.qev"];
}

// The two steps of a crypt: the plan names what is to be written before anything is, the
// write takes exactly that name, and a refused name is answered as the write would have.
TEST(CryptoEngine, PlanNamesTheOutputBeforeAnythingIsWritten) {
  const tw::platform::KeyRing ring{{kKey1, kKey2}, {}, {}};
  // Protecting puts .qev next to the target; unprotecting uses the target's folder and stem (the
  // third case, Ann in C:\c) with the stored extension as stored (wa~), and no dot when none was
  // stored.
  struct Case {
    const char* source;
    Bytes bytes;
    const char* target;
    bool protecting;
    const char* output;
  } cases[] = {
      {"C:\\b\\ann.wab", text(2000), "C:\\b\\ann.wab", true, "C:\\b\\ann.qev"},
      {"C:\\b\\ann.qev", protectedByTheEngine(text(50), "wab"), "C:\\b\\ann.qev", false,
       "C:\\b\\ann.wab"},
      {"C:\\b\\ann.qev", protectedByTheEngine(text(50), "wa~"), "C:\\c\\Ann.WAB", false,
       "C:\\c\\Ann.wa~"},
      {"C:\\b\\ann.qev", protectedByTheEngine(text(50), ""), "C:\\b\\ann.qev", false, "C:\\b\\ann"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    FakeFileSystem fs;
    fs.files[c.source] = c.bytes;
    CryptoEngine engine(fs);
    const auto before = fs.files;
    const CryptPlan plan = engine.planCrypt(c.source, c.target, ring);
    ASSERT_TRUE(plan.ok()) << plan.text;
    EXPECT_EQ(plan.protecting, c.protecting);
    EXPECT_EQ(plan.output, c.output);
    EXPECT_EQ(plan.pair, 0u);
    // Planning writes nothing.
    EXPECT_EQ(fs.files, before);
    // The write goes to exactly the name it is given, the source stays unless asked.
    CryptPlan elsewhere = plan;
    elsewhere.output = "C:\\b\\chosen.out";
    const EngineResult written = engine.writePlanned(c.source, elsewhere, ring);
    ASSERT_TRUE(written.ok()) << written.text;
    EXPECT_EQ(written.written, "C:\\b\\chosen.out");
    // The source and the chosen output, nothing else: the source stays because the output is not
    // its name.
    EXPECT_EQ(fs.files.size(), 2u);
    EXPECT_EQ(fs.files.count(c.source), 1u);
  }
}

TEST(CryptoEngine, APlanIsNotWrittenFromAnotherFilePutInTheSourcesPlace) {
  const tw::platform::KeyRing ring{{kKey1, kKey2}, {}, {}};
  for (const char* source : {"C:\\b\\ann.wab", "C:\\b\\ann.qev"}) {
    SCOPED_TRACE(source);
    FakeFileSystem fs;
    fs.files[source] =
        std::string(source).ends_with(".qev") ? protectedByTheEngine(text(300), "wab") : text(300);
    CryptoEngine engine(fs);
    const CryptPlan plan = engine.planCrypt(source, source, ring);
    ASSERT_TRUE(plan.ok()) << plan.text;
    // Same bytes, new inode: the file the plan was made from is gone although its content matches.
    fs.inode[source] += 1000;  // the same bytes, another file
    const auto before = fs.files;
    const EngineResult r = engine.writePlanned(source, plan, ring, {}, true);
    EXPECT_NE(r.error, kNoError);
    // The write refuses with this reason and touches nothing.
    EXPECT_NE(r.text.find("changed while it was read"), std::string::npos) << r.text;
    EXPECT_EQ(fs.files, before);
  }
}

TEST(CryptoEngine, PlanFailsAsTheCryptWouldBeforeWriting) {
  const tw::platform::KeyRing ring{{kKey1, kKey2}, {}, {}};
  Bytes damaged = protectedByTheEngine(text(500), "wab");
  damaged.back() ^= 0x55;  // the check bytes at the end
  struct Case {
    const char* name;
    Bytes bytes;
    const char* target;
  } cases[] = {
      {"C:\\b\\empty.wab", {}, "C:\\b\\empty.qev"},
      {"C:\\b\\plain.qev", text(100), "C:\\b\\plain.wab"},
      {"C:\\b\\other.qev", protectedByTheEngine(text(100), "wab", "some other key", "x"),
       "C:\\b\\other.wab"},
      {"C:\\b\\slash.qev", protect(Bytes{72, 69, 48, 13, 'x'}, "a\\b"), "C:\\b\\slash.qev"},
      {"C:\\b\\self.qev", protectedByTheEngine(text(100), "qev"), "C:\\b\\self.qev"},
      {"C:\\b\\damaged.qev", damaged, "C:\\b\\damaged.wab"},
  };
  // Each case fails as a whole crypt; planning and then writing must give the same result.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFileSystem fs;
    fs.files[c.name] = c.bytes;
    const auto before = fs.files;
    CryptoEngine engine(fs);
    const EngineResult whole = engine.cryptFile(c.name, c.target, ring);
    ASSERT_FALSE(whole.ok());
    EXPECT_EQ(fs.files, before);
    const CryptPlan plan = engine.planCrypt(c.name, c.target, ring);
    if (plan.ok()) {  // the header is sound: the body's verdict comes with the write
      EXPECT_EQ(engine.writePlanned(c.name, plan, ring), whole);
    } else {
      // A failed plan is an EngineResult and must equal the whole crypt's result.
      EXPECT_EQ(static_cast<const EngineResult&>(plan), whole);
    }
    EXPECT_EQ(fs.files, before);
  }
}

TEST(CryptoEngine, ARefusedOutputIsAnsweredAfterTheFilesOwnVerdict) {
  const tw::platform::KeyRing ring{{kKey1, kKey2}, {}, {}};
  FakeFileSystem fs;
  fs.files["C:\\b\\book.wab"] = text(3000);
  fs.files["C:\\b\\sound.qev"] = protectedByTheEngine(text(300), "wab");
  Bytes damaged = protectedByTheEngine(text(300), "wab");
  damaged.back() ^= 0x55;
  fs.files["C:\\b\\damaged.qev"] = damaged;
  const auto before = fs.files;
  CryptoEngine engine(fs);
  const std::string why = "written from another book";
  // A protect plan refused for a reason gives Error 12 quoting that reason, with written naming
  // the source.
  const EngineResult refused = engine.refusePlanned(
      "C:\\b\\book.wab", engine.planCrypt("C:\\b\\book.wab", "C:\\b\\book.qev", ring), ring, why);
  EXPECT_EQ(refused.text, "File error: written from another book (Error 12)");
  EXPECT_EQ(refused.fileError, why);
  EXPECT_EQ(refused.written, "C:\\b\\book.wab");
  const EngineResult sound = engine.refusePlanned(
      "C:\\b\\sound.qev", engine.planCrypt("C:\\b\\sound.qev", "C:\\b\\sound.qev", ring), ring,
      why);
  // A sound protected file refused the same way gives Error 22 with the reason.
  EXPECT_EQ(sound.error, kUnprotectFailed);
  EXPECT_EQ(sound.fileError, why);
  const CryptPlan plan = engine.planCrypt("C:\\b\\damaged.qev", "C:\\b\\damaged.qev", ring);
  ASSERT_TRUE(plan.ok()) << plan.text;
  // The damaged file's header plans fine, so the answer is the file's own verdict, the one
  // checkFile gives, not the refusal reason.
  const EngineResult verdict = engine.refusePlanned("C:\\b\\damaged.qev", plan, ring, why);
  EXPECT_NE(verdict.error, kNoError);
  EXPECT_EQ(verdict, engine.checkFile("C:\\b\\damaged.qev", ring));
  // Neither planning nor refusing wrote anything.
  EXPECT_EQ(fs.files, before);
}

TEST(CryptoEngine, keyIsValid) {
  struct Case {
    const char* key;
    bool valid;
  } cases[] = {{"", false},          {"abcd", false},   {"abcde", true},
               {"aaaaa", false},     {"ababab", false}, {"ababa", true},
               {"abcabc", false},    {"abcab", true},   {"abcdeabcde", false},
               {"abcdeabcdf", true}, {"Aaaaa", true},   {"zorvelintabuskadremovaliqeb1", true}};
  // A key needs five or more characters and must not be a shorter block repeated whole: abcab
  // passes because its last piece is cut short, and Aaaaa passes because case counts.
  for (const auto& c : cases) EXPECT_EQ(keyIsValid(c.key), c.valid) << c.key;
}

// The key check as first written (quadratic): every period up to half the length, each
// piece compared with the first. The linear check must agree with it on every key.
bool keyIsValidByEveryPeriod(std::string_view key) {
  const std::size_t n = key.size();
  if (n < 5) return false;
  // For each period p up to n/2, the key is rejected only if every later piece of length p is
  // complete and equals the first; a short last piece counts as a difference. Example: ababa, n =
  // 5, p = 2 matches ab at 2, finds one character left at 4, so it differs and the key passes.
  for (std::size_t p = 1; p <= n / 2; ++p) {
    bool differs = false;
    for (std::size_t start = p; start < n && !differs; start += p)
      differs = n - start < p || key.compare(start, p, key, 0, p) != 0;
    if (!differs) return false;
  }
  return true;
}

TEST(CryptoEngine, KeyIsValidAgreesWithTheCheckOfEveryPeriod) {
  std::mt19937 rng(7);
  std::vector<std::string> keys;
  // Short alphabets make repeats and near-repeats likely.
  for (int alphabet : {1, 2, 3, 26})
    for (int round = 0; round < 3000; ++round) {
      // Random keys of 0 to 39 characters over alphabets of 1, 2, 3 and 26 letters.
      std::string k(rng() % 40, 'a');
      for (char& c : k) c = static_cast<char>('a' + rng() % alphabet);
      keys.push_back(k);
    }
  // Whole repeats, a repeat with one character changed, cut short or lengthened.
  for (int round = 0; round < 3000; ++round) {
    std::string block(1 + rng() % 12, 'a');
    for (char& c : block) c = static_cast<char>('a' + rng() % 3);
    std::string k;
    // A block of 1 to 12 letters repeated 1 to 8 times, then variants that break, shorten or
    // extend the repeat.
    for (std::size_t times = 1 + rng() % 8; times > 0; --times) k += block;
    keys.push_back(k);
    std::string changed = k;
    // Flips the low bit of one character.
    changed[rng() % k.size()] ^= 1;
    keys.push_back(changed);
    keys.push_back(k.substr(0, k.size() - 1));
    keys.push_back(k + block[0]);
    keys.push_back(block[block.size() - 1] + k);
  }
  for (const auto& k : keys)
    ASSERT_EQ(keyIsValid(k), keyIsValidByEveryPeriod(k)) << '"' << k << '"';
}

TEST(CryptoEngine, KeyIsValidOnMultiMegabyteKeys) {
  // The quadratic check took about half a minute on keys of this size.
  const std::size_t n = std::size_t{4} << 20;
  std::string repeated;
  while (repeated.size() < n) repeated += "zorvelintabuskadremovaliqeb1";
  // Cut to a whole number of 28-character blocks, so the key is an exact repeat.
  repeated.resize(n - n % 28);
  std::string random(n, 'x');
  std::mt19937 rng(3);
  for (char& c : random) c = static_cast<char>(rng());
  std::string oneOff = repeated;
  // One changed last character breaks the whole repeat, so the key passes.
  oneOff.back() ^= 1;
  EXPECT_FALSE(keyIsValid(repeated));
  EXPECT_TRUE(keyIsValid(random));
  EXPECT_TRUE(keyIsValid(oneOff));
  EXPECT_FALSE(keyIsValid(std::string(n, 'a')));
  // The last character alone breaks every period.
  EXPECT_TRUE(keyIsValid(std::string(n - 1, 'a') + 'b'));
}

TEST(CryptoEngine, PathHelpers) {
  struct Case {
    const char* path;
    const char* ext;
    const char* stripped;
  } cases[] = {
      {"C:\\a\\Main.WAB", "wab", "C:\\a\\Main"},
      {"C:\\a\\book.", "", "C:\\a\\book"},
      {"C:\\a\\book", "", "C:\\a\\book"},
      {"C:\\my.folder\\book", "", "C:\\my.folder\\book"},
      {"C:\\a\\x.tar.GZ", "gz", "C:\\a\\x.tar"},
      {"C:\\a\\CAF\xC3\x89.\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9", "C:\\a\\CAF\xC3\x89"},
  };
  // Extensions come back in lower case; a dot in a folder name is no extension, and a trailing dot
  // gives an empty extension and is dropped.
  for (const auto& c : cases) {
    EXPECT_EQ(extensionOf(c.path), c.ext) << c.path;
    EXPECT_EQ(withoutExtension(c.path), c.stripped) << c.path;
  }
}

TEST(CryptoEngine, FileKindAndErrorTexts) {
  FakeFileSystem fs;
  fs.put("C:\\sig.txt", std::string(kSignature) + "rest");
  fs.put("C:\\short.qev", "= QEV");
  fs.put("C:\\short.txt", "= QEV");
  CryptoEngine engine(fs);
  // Kind 1 when the signature is there, whatever the name; 2 for a .qev name without it, even for
  // a missing file; 0 otherwise.
  EXPECT_EQ(engine.fileKind("C:\\sig.txt"), 1);
  EXPECT_EQ(engine.fileKind("C:\\short.qev"), 2);
  EXPECT_EQ(engine.fileKind("C:\\short.txt"), 0);
  EXPECT_EQ(engine.fileKind("C:\\missing.Qev"), 2);
}

// Every error number the engine's messages know, under its name: the numbers are in the
// messages and are the exit statuses of tarnward-cli, so they never change.
TEST(CryptoEngine, EveryErrorNumberHasItsNameAndMessage) {
  struct Case {
    const char* name;
    EngineError error;
    int number;
    const char* text;
  } cases[] = {
      {"no error", kNoError, 0, ""},
      {"no text", kNoText, 1, "Cannot continue without text (Error 1)"},
      {"no key", kNoKey, 2, "Cannot continue without key (Error 2)"},
      {"bad key", kBadKey, 3, "Key too small/is repeating (Error 3)"},
      {"no source", kNoSource, 4, "Source file not found (Error 4)"},
      {"bad checksum", kBadChecksum, 5, "Compression checksum error (Error 5)"},
      {"empty source", kEmptySource, 6, "Cannot process empty file (Error 6)"},
      {"text not protected", kTextNotProtected, 10,
       "Crypto version unknown/contains errors (Error 10)"},
      {"protect aborted", kProtectAborted, 11, "Encoding has been aborted by user"},
      {"protect failed", kProtectFailed, 12, "File error: disk gone (Error 12)"},
      {"not a protected file", kNotAProtectedFile, 20,
       "Crypto file version unknown/contains errors (Error 20)"},
      {"unprotect aborted", kUnprotectAborted, 21, "Decoding has been aborted by user"},
      {"unprotect failed", kUnprotectFailed, 22, "File error: disk gone (Error 22)"},
      {"wrong keys", kWrongKeys, 23, "Failed decoding the file (Error 23)"},
      {"text header damaged", kTextHeaderDamaged, 30,
       "Crypto header or footer format incomplete/contains errors (Error 30)"},
      {"text wrong keys", kTextWrongKeys, 33, "Failed decoding the text (Error 33)"},
      // Not the engine's own: a host whose settings cannot be used gives its own text.
      {"keys unusable", kKeysUnusable, -1, ""},
      {"unknown number", static_cast<EngineError>(77), 77, ""},
  };
  // Only 12 and 22 quote the file error; 11 and 21 carry no number in their text; unknown numbers
  // and kKeysUnusable give an empty text.
  for (const auto& c : cases) {
    EXPECT_EQ(int{c.error}, c.number) << c.name;
    EXPECT_EQ(errorTextFor(c.error, "disk gone"), c.text) << c.name;
    // failure() sets written to the source and keeps the file error only for 12 and 22.
    const EngineResult r = EngineResult::failure(c.error, "C:\\src.wab", "disk gone");
    EXPECT_EQ(r.error, c.error) << c.name;
    EXPECT_EQ(r.text, c.text) << c.name;
    EXPECT_EQ(r.written, "C:\\src.wab") << c.name;
    const bool quoted = c.error == kProtectFailed || c.error == kUnprotectFailed;
    EXPECT_EQ(r.fileError, quoted ? "disk gone" : "") << c.name;
    EXPECT_EQ(r.ok(), c.error == kNoError) << c.name;
  }
}

TEST(CryptoEngine, ProgressAndEvents) {
  FakeFileSystem fs;
  fs.files["C:\\p.wab"] = text(300000);
  Recorder rec;
  CryptoEngine engine(fs, &rec);
  ASSERT_TRUE(engine.cryptFile("C:\\p.wab", "C:\\p.wab", kKey1, kKey2).ok());
  // A 300000-byte file reports progress at least ten times.
  ASSERT_GE(rec.shown.size(), 10u);
  // The last value shown is 0, the peak is at least 95, and 56 appears among them.
  EXPECT_EQ(rec.shown.back(), 0.0f);
  EXPECT_NE(std::find(rec.shown.begin(), rec.shown.end(), 56.0f), rec.shown.end());
  EXPECT_GE(*std::max_element(rec.shown.begin(), rec.shown.end()), 95.0f);
  const int encodeEvents = rec.events;
  EXPECT_GE(encodeEvents, 300);

  rec.shown.clear();
  ASSERT_TRUE(engine.cryptFile("C:\\p.qev", "C:\\p.qev", kKey1, kKey2).ok());
  EXPECT_EQ(rec.shown.back(), 0.0f);
  EXPECT_GE(*std::max_element(rec.shown.begin(), rec.shown.end()), 95.0f);
  EXPECT_LE(*std::max_element(rec.shown.begin(), rec.shown.end()), 100.0f);
  // rec.events is not reset, so this asks only that decoding raised at least one event more.
  EXPECT_GT(rec.events, encodeEvents);
}

TEST(CryptoEngine, CheckReadsWithoutWriting) {
  FakeFileSystem fs;
  fs.files["C:\\c.qev"] = readVector("contacts.qev");
  const auto before = fs.files;
  CryptoEngine engine(fs);
  const CheckFileResult sound = engine.checkFile("C:\\c.qev", kKey1, kKey2);
  ASSERT_TRUE(sound.ok()) << sound.text;
  const CheckResult& r = sound.found;
  EXPECT_EQ(r.extension, "wab");
  EXPECT_EQ(r.plainSize, readVector("contacts.wab").size());
  EXPECT_EQ(r.protectedSize, before.at("C:\\c.qev").size());
  // The body was compressed, not stored.
  EXPECT_FALSE(r.stored);
  const CheckFileResult wrong = engine.checkFile("C:\\c.qev", kKey1, "wrong");
  EXPECT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error, kWrongKeys);
  EXPECT_EQ(wrong.found.plainSize, 0u);  // nothing found in a file that does not decode
  fs.put("C:\\plain.wab", "text");
  const CheckFileResult plain = engine.checkFile("C:\\plain.wab", kKey1, kKey2);
  EXPECT_FALSE(plain.ok());
  EXPECT_EQ(plain.error, kNotAProtectedFile);
  // Checking wrote nothing: only the two files put there remain.
  EXPECT_EQ(fs.files.size(), 2u);
}

}  // namespace
}  // namespace tw::engine
