// Moving a protected file to other pass phrases without a plain copy anywhere: the body's
// compressed stream is the same under any phrases, so it is deciphered with the old pair and
// enciphered with the new one chunk by chunk, in memory. The new file becomes visible only
// once it has read back and decoded to the very bytes the old one decodes to.

#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

#include "engine/CryptoEngine.h"
#include "engine/Pipeline.h"

namespace tw::engine {
namespace {

// Keeps the digest and length of the decoded bytes.
class HashSink : public streams::PlainSink {
 public:
  const pipeline::ContentHash& hash() const { return hash_; }

 protected:
  bool take(const std::uint8_t* data, std::size_t size, std::string&) override {
    hash_.add(data, size);
    return true;
  }

 private:
  pipeline::ContentHash hash_;
};

}  // namespace

// NOLINTNEXTLINE(readability-function-size,readability-function-cognitive-complexity): to be split
EngineResult CryptoEngine::rekeyFile(const std::string& path, const tw::platform::KeyPair& from,
                                     const tw::platform::KeyPair& to) {
  const std::string o1 = utf8ToAnsi(from.key1), o2 = utf8ToAnsi(from.key2);
  const std::string n1 = utf8ToAnsi(to.key1), n2 = utf8ToAnsi(to.key2);
  if (o1.empty() || !keyIsValid(n1)) return EngineResult::failure(kBadKey, path);
  try {
    const auto before = files_.identity(path);
    std::string why;
    ProgressMeter quiet;
    // 1. The old file decodes soundly with the old pair: its decoded bytes' digest.
    HashSink oldPlain;
    std::string extension;
    {
      const auto in = files_.openRead(path);
      if (!in) return failed(kUnprotectFailed, path, in.text());
      streams::ProtectedFileDecoder decoder(cipher_, quiet, twoThreads_);
      EngineError code = decoder.readHeader(**in, o1, o2, why);
      if (code == kNoError) code = decoder.readBody(&oldPlain, why);
      if (code != kNoError) return failed(code, path, why);
      extension = decoder.extension();
    }
    // 2. The same stream under the new pair, into a temporary file beside the old one.
    auto opened = files_.openRead(path);
    if (!opened) return failed(kUnprotectFailed, path, opened.text());
    auto in = std::move(*opened);
    auto reading = std::make_unique<pipeline::ByteReader>(*in);
    pipeline::ByteReader& bytes = *reading;
    const auto size = static_cast<std::uint64_t>(std::max<std::int64_t>(in->size(), 0));
    std::uint8_t signature[kSignatureSize];
    if (bytes.take(signature, kSignatureSize) < kSignatureSize)
      return failed(kUnprotectFailed, path, streams::kSourceChanged);
    Cipher old;
    old.setKeys(o1, o2);
    // Salt, extension and zero byte: deciphered only to find where the body starts.
    std::uint64_t at = kSignatureSize;
    const int first = bytes.next();
    if (first < 0) return failed(kUnprotectFailed, path, streams::kSourceChanged);
    const unsigned saltLength = old.decryptByte(static_cast<std::uint8_t>(first));
    for (unsigned k = 2; k <= saltLength; ++k) {
      const int c = bytes.next();
      if (c < 0) return failed(kUnprotectFailed, path, streams::kSourceChanged);
      old.decryptByte(static_cast<std::uint8_t>(c));
    }
    at += saltLength;
    for (;;) {
      const int c = bytes.next();
      if (c < 0) return failed(kUnprotectFailed, path, streams::kSourceChanged);
      ++at;
      if (old.decryptByte(static_cast<std::uint8_t>(c)) == 0) break;
    }
    if (size < at + 2) return failed(kUnprotectFailed, path, streams::kSourceChanged);
    const std::uint64_t bodySize = size - at - 2;

    const std::string salt = makeSalt(cipher_, random_);
    std::string header = salt + extension;
    header += '\0';
    Cipher fresh;
    fresh.setKeys(n1, n2);
    fresh.encryptBytes(reinterpret_cast<std::uint8_t*>(header.data()), header.size());
    tw::platform::WriteOptions options;
    options.permissionsFrom = path;
    auto writer = files_.beginWrite(path, &why, options);
    if (!writer || !writer->write(signature, kSignatureSize, &why) ||
        !writer->write(header.data(), header.size(), &why))
      return failed(kUnprotectFailed, path, why);
    Bytes chunk;
    for (std::uint64_t done = 0; done < bodySize;) {
      const auto n =
          static_cast<std::size_t>(std::min<std::uint64_t>(pipeline::kChunk, bodySize - done));
      chunk.resize(n);
      if (bytes.take(chunk.data(), n) < n)
        return failed(kUnprotectFailed, path, bytes.failed() ? bytes.error() : "");
      old.decryptBytes(chunk.data(), chunk.data(), n);
      fresh.encryptBytes(chunk.data(), n);
      if (!writer->write(chunk.data(), n, &why)) return failed(kUnprotectFailed, path, why);
      done += n;
    }
    std::uint8_t checks[2] = {static_cast<std::uint8_t>(salt[salt.size() - 2]),
                              static_cast<std::uint8_t>(salt[salt.size() - 1])};
    fresh.encryptBytes(checks, 2);
    if (!writer->write(checks, 2, &why)) return failed(kUnprotectFailed, path, why);

    // Windows renames nothing over a file that is open.
    reading.reset();
    in.reset();

    // 3. Read back under the new pair: the same extension and the same decoded bytes.
    {
      auto back = writer->readBack(&why);
      if (!back) return failed(kUnprotectFailed, path, why);
      HashSink newPlain;
      streams::ProtectedFileDecoder decoder(cipher_, quiet, twoThreads_);
      EngineError code = decoder.readHeader(*back, n1, n2, why);
      if (code == kNoError) code = decoder.readBody(&newPlain, why);
      if (code != kNoError)
        return failed(kUnprotectFailed, path,
                      "the file under the new pass phrases does not read back (error " +
                          std::to_string(code) + ")");
      if (decoder.extension() != extension ||
          newPlain.hash().digest() != oldPlain.hash().digest() ||
          newPlain.hash().length() != oldPlain.hash().length())
        return failed(kUnprotectFailed, path,
                      "the file under the new pass phrases does not decode to the same bytes");
    }
    // A file changed or replaced meanwhile keeps its place.
    if (files_.identity(path) != before)
      return failed(kUnprotectFailed, path, streams::kSourceChanged);
    if (!writer->commit(&why)) return failed(kUnprotectFailed, path, why);
    return {kNoError, {}, {}, path};
  } catch (const std::bad_alloc&) {
    return failed(kUnprotectFailed, path, "Out of memory");
  } catch (const std::length_error&) {
    return failed(kUnprotectFailed, path, "Out of memory");
  }
}

}  // namespace tw::engine
