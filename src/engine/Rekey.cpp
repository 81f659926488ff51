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

// The whole of `in` decoded under (k1, k2) into `plain`, with its stored extension.
EngineError decodeAll(Cipher& cipher, bool twoThreads, tw::platform::FileReader& in,
                      const std::string& k1, const std::string& k2, HashSink& plain,
                      std::string& extension, std::string& why) {
  ProgressMeter quiet;
  streams::ProtectedFileDecoder decoder(cipher, quiet, twoThreads);
  EngineError code = decoder.readHeader(in, k1, k2, why);
  if (code == kNoError) code = decoder.readBody(&plain, why);
  extension = decoder.extension();
  return code;
}

// Reads the signature and the old header behind it: the body's offset, or 0 when the file
// ends first. Salt, extension and zero byte: deciphered with `old` only to find where the
// body starts, which leaves `old` where the body's deciphering goes on.
std::uint64_t skipHeader(pipeline::ByteReader& bytes, Cipher& old, std::uint8_t* signature) {
  if (bytes.take(signature, kSignatureSize) < kSignatureSize) return 0;
  std::uint64_t at = kSignatureSize;
  const int first = bytes.next();
  if (first < 0) return 0;
  const unsigned saltLength = old.decryptByte(static_cast<std::uint8_t>(first));
  for (unsigned k = 2; k <= saltLength; ++k) {
    const int c = bytes.next();
    if (c < 0) return 0;
    old.decryptByte(static_cast<std::uint8_t>(c));
  }
  at += saltLength;
  for (;;) {
    const int c = bytes.next();
    if (c < 0) return 0;
    ++at;
    if (old.decryptByte(static_cast<std::uint8_t>(c)) == 0) break;
  }
  return at;
}

// The new file into `writer`: the signature, a header of `salt` and `extension`, the body
// deciphered with `old` chunk by chunk, all enciphered under (n1, n2), then the salt's two
// check bytes; false with `why`.
bool writeRekeyed(tw::platform::AtomicWriter& writer, const std::uint8_t* signature,
                  const std::string& salt, const std::string& extension, const std::string& n1,
                  const std::string& n2, pipeline::ByteReader& bytes, Cipher& old,
                  std::uint64_t bodySize, std::string& why) {
  std::string header = salt + extension;
  header += '\0';
  Cipher fresh;
  fresh.setKeys(n1, n2);
  fresh.encryptBytes(reinterpret_cast<std::uint8_t*>(header.data()), header.size());
  if (!streams::writeTo(writer, signature, kSignatureSize, why) ||
      !streams::writeTo(writer, header.data(), header.size(), why))
    return false;
  Bytes chunk;
  for (std::uint64_t done = 0; done < bodySize;) {
    const auto n =
        static_cast<std::size_t>(std::min<std::uint64_t>(pipeline::kChunk, bodySize - done));
    chunk.resize(n);
    if (bytes.take(chunk.data(), n) < n) {
      why = bytes.failed() ? bytes.error() : "";
      return false;
    }
    old.decryptBytes(chunk.data(), chunk.data(), n);
    fresh.encryptBytes(chunk.data(), n);
    if (!streams::writeTo(writer, chunk.data(), n, why)) return false;
    done += n;
  }
  std::uint8_t checks[2] = {static_cast<std::uint8_t>(salt[salt.size() - 2]),
                            static_cast<std::uint8_t>(salt[salt.size() - 1])};
  fresh.encryptBytes(checks, 2);
  return streams::writeTo(writer, checks, 2, why);
}

// The file written, read back under the new pair: true when it holds `extension` and decodes
// to the bytes of `oldPlain`, else false with `why`.
bool readsBackSame(Cipher& cipher, bool twoThreads, tw::platform::AtomicWriter& writer,
                   const std::string& n1, const std::string& n2, const std::string& extension,
                   const HashSink& oldPlain, std::string& why) {
  auto back = streams::readBackOf(writer, why);
  if (!back) return false;
  HashSink newPlain;
  std::string newExtension;
  if (const EngineError code =
          decodeAll(cipher, twoThreads, *back, n1, n2, newPlain, newExtension, why);
      code != kNoError) {
    why = "the file under the new pass phrases does not read back (error " + std::to_string(code) +
          ")";
    return false;
  }
  if (newExtension != extension || newPlain.hash().digest() != oldPlain.hash().digest() ||
      newPlain.hash().length() != oldPlain.hash().length()) {
    why = "the file under the new pass phrases does not decode to the same bytes";
    return false;
  }
  return true;
}

}  // namespace

EngineResult CryptoEngine::rekeyFile(const std::string& path, const tw::platform::KeyPair& from,
                                     const tw::platform::KeyPair& to) {
  const std::string o1 = utf8ToAnsi(from.key1), o2 = utf8ToAnsi(from.key2);
  const std::string n1 = utf8ToAnsi(to.key1), n2 = utf8ToAnsi(to.key2);
  if (o1.empty() || !keyIsValid(n1)) return EngineResult::failure(kBadKey, path);
  try {
    const auto before = files_.identity(path);
    std::string why;
    // 1. The old file decodes soundly with the old pair: its decoded bytes' digest.
    HashSink oldPlain;
    std::string extension;
    {
      const auto in = files_.openRead(path);
      if (!in) return failed(kUnprotectFailed, path, in.text());
      const EngineError code =
          decodeAll(cipher_, twoThreads_, **in, o1, o2, oldPlain, extension, why);
      if (code != kNoError) return failed(code, path, why);
    }
    // 2. The same stream under the new pair, into a temporary file beside the old one.
    auto opened = files_.openRead(path);
    if (!opened) return failed(kUnprotectFailed, path, opened.text());
    auto in = std::move(*opened);
    auto reading = std::make_unique<pipeline::ByteReader>(*in);
    pipeline::ByteReader& bytes = *reading;
    const auto size = static_cast<std::uint64_t>(std::max<std::int64_t>(in->size(), 0));
    std::uint8_t signature[kSignatureSize];
    Cipher old;
    old.setKeys(o1, o2);
    const std::uint64_t at = skipHeader(bytes, old, signature);
    if (at == 0 || size < at + 2) return failed(kUnprotectFailed, path, streams::kSourceChanged);
    const std::uint64_t bodySize = size - at - 2;

    const std::string salt = makeSalt(cipher_, random_);
    tw::platform::WriteOptions options;
    options.permissionsFrom = path;
    auto begun = files_.beginWrite(path, options);
    if (!begun) return failed(kUnprotectFailed, path, begun.text());
    auto& writer = *begun;
    if (!writeRekeyed(*writer, signature, salt, extension, n1, n2, bytes, old, bodySize, why))
      return failed(kUnprotectFailed, path, why);

    // Windows renames nothing over a file that is open.
    reading.reset();
    in.reset();

    // 3. Read back under the new pair: the same extension and the same decoded bytes.
    if (!readsBackSame(cipher_, twoThreads_, *writer, n1, n2, extension, oldPlain, why))
      return failed(kUnprotectFailed, path, why);
    // A file changed or replaced meanwhile keeps its place.
    if (files_.identity(path) != before)
      return failed(kUnprotectFailed, path, streams::kSourceChanged);
    if (const tw::platform::Status committed = writer->commit(); !committed)
      return failed(kUnprotectFailed, path, committed.text());
    return {kNoError, {}, {}, path};
  } catch (const std::bad_alloc&) {
    return failed(kUnprotectFailed, path, "Out of memory");
  } catch (const std::length_error&) {
    return failed(kUnprotectFailed, path, "Out of memory");
  }
}

}  // namespace tw::engine
