// Reading protected files with a key ring: each pair is first tried on the file's header and
// the first bytes of its compressed stream, which other phrases decipher to random bytes, so
// that a pair that does not fit costs a few hundred bytes instead of the whole file.

#include <new>
#include <stdexcept>

#include "engine/CryptoEngine.h"

namespace tw::engine {

// Checks one key pair against a file without decoding the whole of it. An empty first key fails as
// kBadKey before the file is opened. Otherwise the header is read, and the body start is read only
// if the header fits. The extension and its too-long flag are saved before the base result is
// replaced, then set again, so a probe that fails in the body still reports them.
CryptoEngine::ProbeResult CryptoEngine::probePair(const std::string& path,
                                                  const tw::platform::KeyPair& pair) {
  ProbeResult result;
  const std::string k1 = utf8ToAnsi(pair.key1), k2 = utf8ToAnsi(pair.key2);
  if (k1.empty()) {
    static_cast<EngineResult&>(result) = EngineResult::failure(kBadKey, path);
    return result;
  }
  const auto in = files_.openRead(path);
  // A file that cannot be opened is marked unreadable, so withRing returns at once instead of
  // trying the other pairs.
  if (!in) {
    static_cast<EngineResult&>(result) = EngineResult::failure(kUnprotectFailed, path, in.text());
    result.unreadable = true;
    return result;
  }
  std::string why;
  // Progress goes to this local meter, not meter_, so a probe shows nothing.
  ProgressMeter quiet;
  streams::ProtectedFileDecoder decoder(cipher_, quiet, false);
  EngineError code = decoder.readHeader(**in, k1, k2, why);
  if (code == kNoError) {
    result.extension = decoder.extension();
    result.extensionTooLong = decoder.extensionTooLong();
    code = decoder.readBodyStart(why);
  }
  // Read failures are kept apart from a wrong fit, so the caller can tell an unreadable file from
  // a pair that does not fit.
  const bool unreadable = decoder.readFailed();
  const std::string extension = result.extension;
  const bool tooLong = result.extensionTooLong;
  static_cast<EngineResult&>(result) = code == kNoError ? EngineResult{kNoError, {}, {}, path}
                                                        : EngineResult::failure(code, path, why);
  result.extension = extension;
  result.extensionTooLong = tooLong;
  result.unreadable = unreadable;
  return result;
}

// Tries the ring's pairs in order. The full call runs only for a pair whose probe passes, and any
// result but kWrongKeys ends the search, success or not. When every pair is refused, the first
// refusal is returned. For example, with pairs A, B, C: A's probe fails, B's call gives
// kWrongKeys, and C succeeds, so C's result is returned; had C failed too, A's refusal would be
// returned.
template <typename Result, typename Call>
Result CryptoEngine::withRing(const std::string& path, const tw::platform::KeyRing& ring,
                              Call call) {
  std::optional<Result> refused;
  for (const auto& pair : ring.pairs()) {
    ProbeResult probe;
    try {
      probe = probePair(path, pair);
    } catch (const std::bad_alloc&) {
      static_cast<EngineResult&>(probe) =
          EngineResult::failure(kUnprotectFailed, path, "Out of memory");
      probe.unreadable = true;
    }
    Result result;
    if (probe.ok()) {
      result = call(pair);
      if (result.error != kWrongKeys) return result;
    } else {
      // Only the base part is copied, so the fields specific to Result keep their defaults.
      static_cast<EngineResult&>(result) = probe;
      // A file that cannot be read cannot be read with any pair.
      if (probe.unreadable) return result;
    }
    // Only the first refusal is kept; later ones are dropped.
    if (!refused) refused = result;
  }
  meter_.showNow(0);
  if (refused) return *refused;
  Result none;  // a ring always holds a pair; kept for safety
  static_cast<EngineResult&>(none) = EngineResult::failure(kWrongKeys, path);
  return none;
}

EngineResult CryptoEngine::decodeFile(const std::string& source, const std::string& target,
                                      const tw::platform::KeyRing& ring,
                                      const tw::platform::WriteOptions& options) {
  return withRing<EngineResult>(source, ring, [&](const tw::platform::KeyPair& pair) {
    return decodeFile(source, target, pair.key1, pair.key2, options);
  });
}

// The entry checks use only the current key1. Plain files are encoded with the current pair alone,
// while protected files are decoded by trying every pair in the ring.
EngineResult CryptoEngine::cryptFile(const std::string& source, const std::string& target,
                                     const tw::platform::KeyRing& ring,
                                     const tw::platform::WriteOptions& options) {
  const auto& current = ring.current;
  if (const EngineError error = entryChecks(source, current.key1); error != kNoError)
    return EngineResult::failure(error, source);
  switch (fileKind(source)) {
    case kPlainFile:
      return encodeFile(source, target, current.key1, current.key2, options);
    case kProtectedFile:
      return decodeFile(source, target, ring, options);
    default:
      return EngineResult::failure(kNotAProtectedFile, source);
  }
}

CheckFileResult CryptoEngine::checkFile(const std::string& path,
                                        const tw::platform::KeyRing& ring) {
  // The checks and the kind test run once, before any pair is probed, so a wrong kind is reported
  // without opening the file per pair.
  EngineError error = entryChecks(path, ring.current.key1);
  if (error == kNoError && fileKind(path) != kProtectedFile) error = kNotAProtectedFile;
  if (error != kNoError) {
    CheckFileResult result;
    static_cast<EngineResult&>(result) = EngineResult::failure(error, path);
    return result;
  }
  return withRing<CheckFileResult>(path, ring, [&](const tw::platform::KeyPair& pair) {
    return checkFile(path, pair.key1, pair.key2);
  });
}

CompareResult CryptoEngine::compareContent(const std::string& protectedPath,
                                           const std::string& plainPath,
                                           const tw::platform::KeyRing& ring) {
  EngineError error = entryChecks(protectedPath, ring.current.key1);
  if (error == kNoError && fileKind(protectedPath) != kProtectedFile) error = kNotAProtectedFile;
  if (error != kNoError) return {EngineResult::failure(error, protectedPath)};
  return withRing<CompareResult>(protectedPath, ring, [&](const tw::platform::KeyPair& pair) {
    return compareContent(protectedPath, plainPath, pair.key1, pair.key2);
  });
}

// Reports the index of the pair that fits. The lambda reads nothing beyond what the probe read.
PairResult CryptoEngine::pairFor(const std::string& path, const tw::platform::KeyRing& ring) {
  std::size_t index = 0;
  PairResult found = withRing<PairResult>(path, ring, [&](const tw::platform::KeyPair& pair) {
    PairResult r;
    const auto pairs = ring.pairs();
    // The scan does not stop at a match, so among equal pairs the last one's index wins. With [A,
    // B, A] and A fitting, index is 2.
    for (std::size_t i = 0; i < pairs.size(); ++i)
      if (pairs[i] == pair) index = i;
    r.written = path;
    r.pair = index;
    return r;
  });
  // A failed search carries no index.
  if (!found.ok()) found.pair.reset();
  return found;
}

}  // namespace tw::engine
