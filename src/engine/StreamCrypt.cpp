// Protecting and unprotecting a source that has no name: the same passes and checks as for
// files, on readers the caller opens.

#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "engine/CryptoEngine.h"

namespace tw::engine {

namespace {

// Stands where a file's path would go in every result of the stream functions, since the source
// has no name.
constexpr const char* kStandardInput = "(standard input)";

bool soundExtension(const streams::ProtectedFileDecoder& decoder) {
  if (decoder.extensionTooLong()) return false;
  const std::string& ext = decoder.extension();
  for (const char ch : ext) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 32 || std::string_view("\\/:*?\"<>|").find(ch) != std::string_view::npos) return false;
  }
  return ext != "." && ext != "..";
}

// The header and the stream's first bytes only, under (k1, k2): a pair that does not fit is
// told after a few hundred bytes, and gives the sink nothing. `unreadable` when the source
// itself failed, which no other pair mends.
EngineError probeStart(const CryptoEngine::OpenSource& source, Cipher& cipher,
                       const std::string& k1, const std::string& k2, bool& unreadable,
                       std::string& why) {
  // Each call of the opener gives a fresh reader; a failed open marks the source unreadable, and
  // no other pair changes that.
  auto in = source(why);
  if (!in) {
    unreadable = true;
    return kUnprotectFailed;
  }
  ProgressMeter quiet;
  // A quiet meter on one thread, so a probe never moves the visible progress.
  streams::ProtectedFileDecoder probe(cipher, quiet, false);
  EngineError code = probe.readHeader(*in, k1, k2, why);
  if (code == kNoError) code = probe.readBodyStart(why);
  // A decode failure without a read failure, such as a pair that does not fit, leaves `unreadable`
  // false so the caller tries the next pair.
  unreadable = code != kNoError && probe.readFailed();
  return code;
}

// The whole stream under (k1, k2) into `sink` (none: checked only), with its stored
// extension as stored.
EngineError decodeWhole(const CryptoEngine::OpenSource& source, Cipher& cipher,
                        ProgressMeter& meter, bool twoThreads, const std::string& k1,
                        const std::string& k2, streams::PlainSink* sink, std::string& stored,
                        std::string& why) {
  auto in = source(why);
  if (!in) return kUnprotectFailed;
  streams::ProtectedFileDecoder decoder(cipher, meter, twoThreads);
  EngineError code = decoder.readHeader(*in, k1, k2, why);
  if (code == kNoError) code = decoder.readBody(sink, why);
  // Checked only after the whole body has decoded; the sink is asked last, so its text never hides
  // an earlier error.
  if (code == kNoError && !soundExtension(decoder))
    code = kUnprotectFailed, why = "The stored extension is not a valid file-name extension";
  if (code == kNoError && sink && !sink->sound()) code = kUnprotectFailed, why = sink->failure();
  stored = decoder.extension();
  return code;
}

}  // namespace

EngineResult CryptoEngine::encodeStream(const OpenSource& source, const std::string& extension,
                                        tw::platform::AtomicWriter& writer,
                                        const tw::platform::KeyRing& ring) {
  // Only the current pair encodes; it is converted to the code page before the strength check, so
  // the check sees the bytes that key the cipher.
  const std::string k1 = utf8ToAnsi(ring.current.key1), k2 = utf8ToAnsi(ring.current.key2);
  if (!keyIsValid(k1)) return EngineResult::failure(kBadKey, kStandardInput);
  auto failed = [&](const std::string& why) {
    return this->failed(kProtectFailed, kStandardInput, why);
  };
  try {
    streams::ProtectedFileEncoder encoder(cipher_, meter_, twoThreads_);
    std::string why;
    // The source is opened three times: to count its length, to encode it, and for the check; the
    // counting reader is dropped first.
    auto first = source(why);
    if (!first || !encoder.count(*first, why)) return failed(why);
    first.reset();
    if (encoder.length() == 0) return EngineResult::failure(kEmptySource, kStandardInput);
    meter_.reset();
    encoder.plan();
    const std::string salt = makeSalt(cipher_, random_);
    const std::uint8_t checks[2] = {static_cast<std::uint8_t>(salt[salt.size() - 2]),
                                    static_cast<std::uint8_t>(salt[salt.size() - 1])};
    std::string header = salt + utf8ToAnsi(extension);
    header += '\0';
    cipher_.setKeys(k1, k2);
    cipher_.encryptBytes(reinterpret_cast<std::uint8_t*>(header.data()), header.size());
    streams::ProtectedFileCheck check(k1, k2);
    auto again = source(why);
    if (!again) return failed(why);
    std::string thirdWhy;
    // A failed third open does not stop encoding here: the null reader and its text go to the
    // check, which gives the verdict in passed().
    auto third = source(thirdWhy);
    check.setSource(std::move(third), thirdWhy);
    if (!encoder.write(*again, writer, header, checks, check, why)) return failed(why);
    // The event pumps the check counted are replayed through the meter, one per count, before its
    // verdict is read.
    for (std::uint64_t k = check.events(); k > 0; --k) meter_.events();
    if (!check.passed(why)) return failed(why);
    // Unlike show(), this always calls the sink, so it is set back to 0 even when the meter's last
    // value is already 0.
    meter_.showNow(0);
    return {kNoError, {}, {}, kStandardInput};
  } catch (const std::bad_alloc&) {
    return failed("Out of memory");
  }
}

EngineResult CryptoEngine::decodeStream(const OpenSource& source, streams::PlainSink* sink,
                                        const tw::platform::KeyRing& ring, std::string& extension,
                                        std::optional<std::size_t>& pair) {
  auto failed = [&](EngineError code, const std::string& why) {
    return this->failed(code, kStandardInput, why);
  };
  // Holds the first refusal, so a run where no pair fits reports the first pair's reason rather
  // than a bare kWrongKeys.
  std::optional<EngineResult> refused;
  try {
    const auto pairs = ring.pairs();
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      // A `pair` given on entry limits the search to that index; on success it is set to the index
      // that worked.
      if (pair && *pair != i) continue;
      const std::string k1 = utf8ToAnsi(pairs[i].key1), k2 = utf8ToAnsi(pairs[i].key2);
      if (k1.empty()) continue;
      std::string why;
      bool unreadable = false;
      // The cheap probe runs first, so a pair that does not fit is passed over before the full
      // decode that feeds the sink.
      if (const EngineError code = probeStart(source, cipher_, k1, k2, unreadable, why);
          code != kNoError) {
        if (unreadable) return failed(code, why);
        if (!refused) refused = EngineResult::failure(code, kStandardInput, why);
        continue;
      }
      std::string stored;
      const EngineError code =
          decodeWhole(source, cipher_, meter_, twoThreads_, k1, k2, sink, stored, why);
      // Wrong keys found only by the full decode still let the next pair be tried.
      if (code == kWrongKeys) {
        if (!refused) refused = EngineResult::failure(code, kStandardInput, why);
        continue;
      }
      if (code != kNoError) return failed(code, why);
      extension = ansiToUtf8(stored);
      pair = i;
      meter_.showNow(0);
      return {kNoError, {}, {}, kStandardInput};
    }
  } catch (const std::bad_alloc&) {
    return failed(kUnprotectFailed, "Not enough memory to read and decode the file");
  } catch (const std::length_error&) {
    return failed(kUnprotectFailed, "Not enough memory to read and decode the file");
  }
  meter_.showNow(0);
  // Reached when no pair worked, for example when every first key is empty or `pair` names no
  // index: plain kWrongKeys, with no reason.
  return refused ? *refused : EngineResult::failure(kWrongKeys, kStandardInput);
}

}  // namespace tw::engine
