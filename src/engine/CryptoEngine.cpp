/*
 * Protects and unprotects files by their content: entry checks and the file's leading signature
 * pick the direction, encode runs a ProtectedFileEncoder over separate readings of the source into
 * an atomic writer, and decode runs a ProtectedFileDecoder either into a writer or, for checks,
 * into no sink. Every run uses the engine's one cipher_, meter_ and random_, so runs on one engine
 * cannot overlap. planCrypt finds, without writing, the output name and the first key pair that
 * opens a file. writePlanned then writes to that exact name, and refuses if another file has taken
 * the source's place since the plan.
 */
#include "engine/CryptoEngine.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "names/WindowsPath.h"

namespace tw::engine {

namespace {

constexpr const char* kNoMemoryToDecode = "Not enough memory to read and decode the file";

bool sameFileName(const std::string& a, const std::string& b) {
  return tw::platform::samePath(a, b);
}

// A stored extension names a file beside the target; anything that could reach another
// folder or is no valid file-name character is refused.
bool safeExtension(const std::string& ansi) {
  for (char ch : ansi) {
    const auto c = static_cast<unsigned char>(ch);
    // Control characters are refused first, which also keeps a zero byte away from strchr, whose
    // search would match the string's terminator.
    if (c < 32 || std::strchr("\\/:*?\"<>|", c)) return false;
  }
  // An empty extension passes; "." and ".." alone would name a folder.
  return ansi != "." && ansi != "..";
}

}  // namespace

// Random bytes pass sixteen times through the cipher, each round under a fresh random 16-byte key,
// deciphering on every third round and enciphering on the others. The cipher is left keyed with
// the last round's key, so a caller must set its own keys afterwards.
std::string makeSalt(Cipher& cipher, std::mt19937& random) {
  std::uniform_int_distribution<int> lengthPick(0, 223);
  std::uniform_int_distribution<int> bytePick(0, 255);
  const int length = lengthPick(random) + 32;
  std::string s(static_cast<std::size_t>(length - 1), '\0');
  for (char& c : s) c = static_cast<char>(bytePick(random));
  for (int round = 1; round <= 16; ++round) {
    std::string key(16, '\0');
    for (char& c : key) c = static_cast<char>(bytePick(random));
    cipher.setKeys(key, {});
    for (char& c : s) {
      const auto v = static_cast<std::uint8_t>(c);
      c = static_cast<char>(round % 3 == 0 ? cipher.decryptByte(v) : cipher.encryptByte(v));
    }
  }
  // The first byte holds the full length: a pick of 0 gives length 32, 31 scrambled bytes and a
  // 32-byte result starting with byte 32; the largest, 255, still fits one char.
  return static_cast<char>(length) + s;
}

// random_ is seeded once per engine from random_device.
CryptoEngine::CryptoEngine(tw::platform::FileSystem& files, ProgressSink* sink)
    : files_(files), meter_(sink), random_(std::random_device{}()) {}

EngineResult CryptoEngine::failed(EngineError error, const std::string& source,
                                  const std::string& why) {
  // Both overloads set the meter back to 0 before reporting; the platform overload also passes its
  // error code on.
  meter_.showNow(0);
  return EngineResult::failure(error, source, why);
}

EngineResult CryptoEngine::failed(EngineError error, const std::string& source,
                                  const tw::platform::Error& why) {
  meter_.showNow(0);
  return EngineResult::failure(error, source, why.text, why.code);
}

bool CryptoEngine::fileExists(const std::string& path) const {
  // A path whose length cannot be read counts as absent.
  return files_.fileLength(path).ok();
}

FileKind CryptoEngine::fileKind(const std::string& path) const {
  // An unreadable or short file is padded with zeros to the signature's size, so memcmp always
  // reads a full signature's worth.
  tw::platform::Bytes head = files_.readPrefix(path, kSignatureSize).valueOr(tw::platform::Bytes());
  head.resize(kSignatureSize, 0);
  if (std::memcmp(head.data(), kSignature, kSignatureSize) == 0) return kProtectedFile;
  if (path.size() >= 4) {
    std::string tail = path.substr(path.size() - 4);
    // Only ASCII letters are upper-cased, so "book.qev" and "BOOK.Qev" both give
    // kPlainFileNamedQev when the signature is missing.
    for (char& c : tail) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    if (tail == ".QEV") return kPlainFileNamedQev;
  }
  return kPlainFile;
}

EngineError CryptoEngine::entryChecks(const std::string& source, const std::string& key1) {
  // The order decides which error is reported: a bad key wins over a missing source, and a missing
  // source over an empty one.
  if (!keyIsValid(utf8ToAnsi(key1))) return kBadKey;
  const auto length = files_.fileLength(source);
  if (!length) return kNoSource;
  if (*length < 1) return kEmptySource;
  return kNoError;
}

EngineResult CryptoEngine::cryptFile(const std::string& source, const std::string& target,
                                     const std::string& key1, const std::string& key2,
                                     const tw::platform::WriteOptions& options) {
  if (const EngineError error = entryChecks(source, key1); error != kNoError)
    return EngineResult::failure(error, source);
  // The direction comes from the content, not the name: a plain file whose name ends in .qev is
  // refused rather than protected again.
  switch (fileKind(source)) {
    case kPlainFile:
      return encodeFile(source, target, key1, key2, options);
    case kProtectedFile:
      return decodeFile(source, target, key1, key2, options);
    default:
      return EngineResult::failure(kNotAProtectedFile, source);
  }
}

namespace {

// A file made from another keeps its permissions unless it replaces one.
tw::platform::WriteOptions writeOptions(tw::platform::WriteOptions options,
                                        const std::string& source) {
  // Only an empty permissionsFrom is filled; a caller's choice stands.
  if (options.permissionsFrom.empty()) options.permissionsFrom = source;
  return options;
}

constexpr const char* kUnsafeExtension = "The stored extension is not a valid file-name extension";

// The second and third readings of a book run side by side: a book rewritten in place
// meanwhile could give both the same mix of old and new bytes, which the check would pass.
// A book replaced by another file is not: both readers stay on the file they opened.
bool changedInPlace(const std::optional<tw::platform::FileIdentity>& before,
                    const std::optional<tw::platform::FileIdentity>& after) {
  // A missing identity on either side is never a change, and neither is a different device or
  // inode.
  return before && after && before->device == after->device && before->inode == after->inode &&
         (before->size != after->size || before->modifiedNs != after->modifiedNs);
}

bool extensionIsSound(const streams::ProtectedFileDecoder& decoder) {
  return !decoder.extensionTooLong() && safeExtension(decoder.extension());
}

constexpr const char* kOverItself =
    "The stored extension would write the plain file over the protected one";

// The plain file's path: the target less its extension, plus the stored one.
std::string plainNameFor(const std::string& target, const std::string& ansiExtension) {
  // Example: target "C:\b\book.qev" with stored "wab" gives "C:\b\book.wab"; an empty stored
  // extension gives "C:\b\book" with no dot.
  return withoutExtension(target) + (ansiExtension.empty() ? "" : "." + ansiToUtf8(ansiExtension));
}

}  // namespace

EngineResult CryptoEngine::encodeFile(const std::string& source, const std::string& target,
                                      const std::string& key1, const std::string& key2,
                                      const tw::platform::WriteOptions& options) {
  // The output is the target with .qev in place of its extension, used exactly; the source is
  // removed afterwards only when the target is the source itself.
  return encode(source, {withoutExtension(target) + ".qev", true, target == source, options}, key1,
                key2);
}

EngineResult CryptoEngine::encode(const std::string& source, const Destination& to,
                                  const std::string& key1, const std::string& key2) {
  const std::string k1 = utf8ToAnsi(key1), k2 = utf8ToAnsi(key2);
  // The key schedule cannot run without key 1.
  if (k1.empty()) return EngineResult::failure(kBadKey, source);
  auto failed = [&](const std::string& why) { return this->failed(kProtectFailed, source, why); };
  try {
    // Identity as first opened: replaceSource later removes the source only by this identity.
    const auto read = files_.identity(source);
    streams::ProtectedFileEncoder encoder(cipher_, meter_, twoThreads_);
    std::string err;
    {
      const auto reader = files_.openRead(source);
      if (!reader) return failed(reader.text());
      if (!encoder.count(**reader, err)) return failed(err);
    }
    // The file shrank since the entry checks.
    if (encoder.length() == 0) return EngineResult::failure(kEmptySource, source);
    const std::string& output = to.path;
    meter_.reset();
    encoder.plan();
    bool existed = false;
    streams::ProtectedFileCheck check(k1, k2);
    // Taken just before the second and third readings, so a rewrite in place during them is caught
    // by the change check after the write.
    const auto before = files_.identity(source);
    auto written = writeProtected(encoder, check, source, output, k1, k2, to.options, existed);
    if (!written) return this->failed(kProtectFailed, source, written.error());
    auto writer = std::move(*written);
    // The check's events, counted on the worker, come where the check used to run.
    for (std::uint64_t k = check.events(); k > 0; --k) meter_.events();
    if (!check.passed(err)) return failed(err);
    if (changedInPlace(before, files_.identity(source))) return failed(streams::kSourceChanged);
    // Committed only after the check passed and the source proved unchanged.
    if (const tw::platform::Status committed = writer->commit(); !committed)
      return this->failed(kProtectFailed, source, committed.error());
    meter_.showNow(0);
    // The source is removed last, after the new file is committed.
    if (to.removeSource && !replaceSource(source, read, output, existed, err)) return failed(err);
    return {kNoError, {}, {}, output};
  } catch (const std::bad_alloc&) {
    return failed("Out of memory");
  }
}

tw::platform::Result<std::unique_ptr<tw::platform::AtomicWriter>> CryptoEngine::writeProtected(
    streams::ProtectedFileEncoder& encoder, streams::ProtectedFileCheck& check,
    const std::string& source, const std::string& output, const std::string& k1,
    const std::string& k2, const tw::platform::WriteOptions& options, bool& existed) {
  // makeSalt rekeys cipher_ for its own rounds, so the setKeys below must come after it.
  const std::string salt = makeSalt(cipher_, random_);
  // The salt's last two plain bytes are kept as check bytes; a salt has at least 32 bytes, so both
  // indices exist.
  const std::uint8_t checks[2] = {static_cast<std::uint8_t>(salt[salt.size() - 2]),
                                  static_cast<std::uint8_t>(salt[salt.size() - 1])};
  // Header: the salt, the source's extension in ANSI, then a zero byte as terminator, all
  // enciphered in one run under the real keys.
  std::string header = salt + utf8ToAnsi(extensionOf(source));
  header += '\0';
  cipher_.setKeys(k1, k2);
  cipher_.encryptBytes(reinterpret_cast<std::uint8_t*>(header.data()), header.size());

  // Recorded before beginWrite, so replaceSource knows whether removing the output restores the
  // folder.
  existed = fileExists(output);
  auto writer = files_.beginWrite(output, writeOptions(options, source));
  if (!writer) return writer;
  // The second reading feeds the encoder; the third goes to the check.
  const auto again = files_.openRead(source);
  if (!again) return again.error();
  auto third = files_.openRead(source);
  if (third)
    check.setSource(std::move(*third), {});
  else
    check.setSource(nullptr, third.text());
  std::string why;
  if (!encoder.write(**again, **writer, header, checks, check, why))
    return tw::platform::makeError(tw::platform::ErrorCode::Other, why);
  return writer;
}

bool CryptoEngine::replaceSource(const std::string& source,
                                 const std::optional<tw::platform::FileIdentity>& read,
                                 const std::string& output, bool existed, std::string& err) {
  // Nothing is removed when the output took the source's own path or the source is already gone.
  if (sameFileName(output, source) || !fileExists(source)) return true;
  if (!read) {
    err = "The source cannot be told apart from a file put in its place";
  } else if (const platform::Status removed = files_.removeFileIf(source, *read); removed) {
    return true;
  } else {
    err = removed.text();
  }
  // Keep the folder as it was: the source stays, the new copy goes.
  if (!existed) (void)files_.removeFile(output);
  return false;
}

EngineResult CryptoEngine::decodeFile(const std::string& source, const std::string& target,
                                      const std::string& key1, const std::string& key2,
                                      const tw::platform::WriteOptions& options) {
  // exact is false, so the output name is rebuilt from the stored extension; the source goes
  // afterwards only when target and source are the same path.
  return decode(source, {target, false, target == source, options}, key1, key2, Mode::kWrite,
                nullptr);
}

CheckFileResult CryptoEngine::checkFile(const std::string& path, const std::string& key1,
                                        const std::string& key2) {
  CheckFileResult result;
  EngineError error = entryChecks(path, key1);
  if (error == kNoError && fileKind(path) != kProtectedFile) error = kNotAProtectedFile;
  if (error != kNoError)
    static_cast<EngineResult&>(result) = EngineResult::failure(error, path);
  else
    static_cast<EngineResult&>(result) =
        decode(path, {path, false, false, {}}, key1, key2, Mode::kCheck, &result.found);
  // On any failure the found details are reset, so a caller never sees fields filled before the
  // failure.
  if (!result.ok()) result.found = CheckResult{};
  return result;
}

EngineResult CryptoEngine::decode(const std::string& source, const Destination& to,
                                  const std::string& key1, const std::string& key2, Mode mode,
                                  CheckResult* check) {
  const std::string k1 = utf8ToAnsi(key1), k2 = utf8ToAnsi(key2);
  if (k1.empty()) return EngineResult::failure(kBadKey, source);
  try {
    const auto read = files_.identity(source);
    std::string why;
    const auto in = files_.openRead(source);
    if (!in) return failed(kUnprotectFailed, source, in.text());
    streams::ProtectedFileDecoder decoder(cipher_, meter_, twoThreads_);
    if (check)
      check->protectedSize = static_cast<std::uint64_t>(std::max<std::int64_t>((*in)->size(), 0));
    if (const EngineError code = decoder.readHeader(**in, k1, k2, why); code != kNoError)
      return failed(code, source, why);
    // Write mode leaves here: writePlain decodes the body into the output.
    if (mode == Mode::kWrite) return writePlain(decoder, source, to, read);

    // Check mode decodes the body into no sink; check must be non-null here, and both check-mode
    // callers pass one.
    EngineError code = decoder.readBody(nullptr, why);
    // An unsound stored extension fails a check just as it would fail a write.
    if (code == kNoError && !extensionIsSound(decoder))
      code = kUnprotectFailed, why = kUnsafeExtension;
    if (code != kNoError) return failed(code, source, why);
    check->extension = ansiToUtf8(decoder.extension());
    check->compressedSize = decoder.bodySize();
    check->plainSize = decoder.plainSize();
    check->stored = decoder.storedForm();
    meter_.showNow(0);
    return {kNoError, {}, {}, source};
  } catch (const std::bad_alloc&) {
    return failed(kUnprotectFailed, source, kNoMemoryToDecode);
  } catch (const std::length_error&) {
    // length_error is reported the same way as bad_alloc.
    return failed(kUnprotectFailed, source, kNoMemoryToDecode);
  }
}

std::unique_ptr<tw::platform::AtomicWriter> CryptoEngine::openPlain(
    const streams::ProtectedFileDecoder& decoder, const std::string& source, const Destination& to,
    std::string& output, bool& existed, std::string& why) {
  // An exact destination is used as given, and the stored extension is not consulted.
  if (to.exact) {
    output = to.path;
  } else {
    // No reason is set here: writePlain reports the unsafe extension itself after decoding, before
    // it looks at the refusal.
    if (!extensionIsSound(decoder)) return nullptr;
    output = plainNameFor(to.path, decoder.extension());
    // A stored extension that names the protected file itself would put the plain bytes
    // in its place.
    if (tw::platform::samePath(output, source)) {
      why = kOverItself;
      return nullptr;
    }
  }
  existed = fileExists(output);
  auto begun = files_.beginWrite(output, writeOptions(to.options, source));
  if (!begun) {
    why = begun.text();
    return nullptr;
  }
  return std::move(*begun);
}

// The file's own verdicts come first, then those of the output, as when the whole file was
// decoded before anything was written: a refused output is still decoded to the end.
EngineResult CryptoEngine::writePlain(streams::ProtectedFileDecoder& decoder,
                                      const std::string& source, const Destination& to,
                                      const std::optional<tw::platform::FileIdentity>& read) {
  std::string output, refused, why;
  bool existed = false;
  auto writer = openPlain(decoder, source, to, output, existed, refused);
  std::optional<streams::WriterSink> sink;
  if (writer) sink.emplace(*writer);
  if (const EngineError code = decoder.readBody(sink ? &*sink : nullptr, why); code != kNoError)
    return failed(code, source, why);
  // An exact destination ignores the stored extension, so only a derived name is refused here.
  if (!to.exact && !extensionIsSound(decoder))
    return failed(kUnprotectFailed, source, kUnsafeExtension);
  if (!writer) return failed(kUnprotectFailed, source, refused);
  // After decoding, the order is: the sink's write failures, a read-back of what was written, the
  // commit, then removal of the source.
  if (!sink->sound()) return failed(kUnprotectFailed, source, sink->failure());
  if (!sink->readsBack(why)) return failed(kUnprotectFailed, source, why);
  if (const tw::platform::Status committed = writer->commit(); !committed)
    return failed(kUnprotectFailed, source, committed.text());
  if (to.removeSource && !replaceSource(source, read, output, existed, why))
    return failed(kUnprotectFailed, source, why);
  meter_.showNow(0);
  return {kNoError, {}, {}, output};
}

namespace {

// probePair, with running out of memory as a file that cannot be read.
CryptoEngine::ProbeResult probeOrFail(CryptoEngine& engine, const std::string& source,
                                      const tw::platform::KeyPair& pair) {
  CryptoEngine::ProbeResult probe;
  try {
    probe = engine.probePair(source, pair);
  } catch (const std::bad_alloc&) {
    static_cast<EngineResult&>(probe) =
        EngineResult::failure(kUnprotectFailed, source, "Out of memory");
    // Marked unreadable so that planCrypt stops trying further pairs.
    probe.unreadable = true;
  }
  return probe;
}

}  // namespace

CryptPlan CryptoEngine::planCrypt(const std::string& source, const std::string& target,
                                  const tw::platform::KeyRing& ring, std::size_t firstPair) {
  CryptPlan plan;
  // Recorded before anything is read, so writePlanned can tell whether another file has taken the
  // source's place.
  plan.read = files_.identity(source);
  // fail stores the verdict in the plan and returns a copy, keeping whatever fields were set
  // before.
  auto fail = [&](const EngineResult& r) {
    static_cast<EngineResult&>(plan) = r;
    return plan;
  };
  if (const EngineError error = entryChecks(source, ring.current.key1); error != kNoError)
    return fail(EngineResult::failure(error, source));
  const FileKind kind = fileKind(source);
  // A plain file is planned for protecting under the current keys; no pair is tried.
  if (kind == kPlainFile) {
    plan.protecting = true;
    plan.output = withoutExtension(target) + ".qev";
    plan.written = source;
    return plan;
  }
  if (kind != kProtectedFile) return fail(EngineResult::failure(kNotAProtectedFile, source));
  const auto pairs = ring.pairs();
  std::optional<EngineResult> refused;
  // Pairs are tried from firstPair on, in the ring's order, and the first that opens the file
  // under a usable name wins. Example: with pairs A and B and firstPair 0, A failing with
  // kWrongKeys and B opening a file whose stored extension is "wab" gives pair 1 and the target's
  // name with ".wab".
  for (std::size_t i = firstPair; i < pairs.size(); ++i) {
    const ProbeResult probe = probeOrFail(*this, source, pairs[i]);
    EngineResult result = probe;
    if (probe.ok()) {
      const std::string output = plainNameFor(target, probe.extension);
      // A name the stored extension cannot give is refused as the write would refuse it:
      // after the whole file was decoded, whose own verdict comes first.
      const bool sound = !probe.extensionTooLong && safeExtension(probe.extension);
      if (!sound || tw::platform::samePath(output, source)) {
        result = refusedName(source, pairs[i], sound);
      } else {
        plan.output = output;
        plan.pair = i;
        plan.written = source;
        return plan;
      }
      // A refusal other than wrong keys is the final verdict for a file these keys opened, and it
      // ends the search.
      if (result.error != kWrongKeys) return fail(result);
    } else if (probe.unreadable) {
      return fail(result);  // a file that cannot be read cannot be read with any pair
    }
    // Only the first refusal is kept, to be reported when no pair fits.
    if (!refused) refused = result;
  }
  meter_.showNow(0);
  // With no pair tried at all, because firstPair is past the end, the result is kWrongKeys.
  return fail(refused ? *refused : EngineResult::failure(kWrongKeys, source));
}

EngineResult CryptoEngine::refusedName(const std::string& source, const tw::platform::KeyPair& pair,
                                       bool sound) {
  // A full check-mode decode with the pair comes first, so a damaged file reports its damage
  // rather than the name.
  EngineResult result = verdictWith(source, pair);
  // Only a file that decodes cleanly gets the name refusal: over itself when the extension is
  // sound, an unsafe extension otherwise.
  if (result.ok())
    result = failed(kUnprotectFailed, source, sound ? kOverItself : kUnsafeExtension);
  return result;
}

EngineResult CryptoEngine::verdictWith(const std::string& source,
                                       const tw::platform::KeyPair& pair) {
  CheckResult ignored;
  // The details go to a local and are dropped; only the verdict is returned.
  return decode(source, {source, false, false, {}}, pair.key1, pair.key2, Mode::kCheck, &ignored);
}

EngineResult CryptoEngine::writePlanned(const std::string& source, const CryptPlan& plan,
                                        const tw::platform::KeyRing& ring,
                                        const tw::platform::WriteOptions& options,
                                        bool removeSource) {
  // exact is true, so the planned name is used as it is and not rebuilt from the stored extension.
  const Destination to{plan.output, true, removeSource, options};
  // Another file put in its place since the plan would be written under the planned name.
  if (files_.identity(source) != plan.read)
    return failed(plan.protecting ? kProtectFailed : kUnprotectFailed, source,
                  streams::kSourceChanged);
  if (plan.protecting) return encode(source, to, ring.current.key1, ring.current.key2);
  const auto pairs = ring.pairs();
  // A pair index past the ring's end gives kWrongKeys.
  if (plan.pair >= pairs.size()) return EngineResult::failure(kWrongKeys, source);
  const tw::platform::KeyPair& pair = pairs[plan.pair];
  return decode(source, to, pair.key1, pair.key2, Mode::kWrite, nullptr);
}

EngineResult CryptoEngine::refusePlanned(const std::string& source, const CryptPlan& plan,
                                         const tw::platform::KeyRing& ring,
                                         const std::string& why) {
  if (plan.protecting) return failed(kProtectFailed, source, why);
  const auto pairs = ring.pairs();
  // Unprotecting checks the planned pair first, so the file's own failure outranks the caller's
  // reason; a pair past the end skips that check.
  if (plan.pair < pairs.size()) {
    EngineResult verdict = verdictWith(source, pairs[plan.pair]);
    if (!verdict.ok()) return verdict;
  }
  return failed(kUnprotectFailed, source, why);
}

}  // namespace tw::engine
