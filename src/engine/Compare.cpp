// Comparing a protected file's contents with a plain file: how the program tells that a
// plain book is already safe in a protected file before it lets the book go.

#include <new>
#include <stdexcept>

#include "engine/CryptoEngine.h"

namespace tw::engine {

CompareResult CryptoEngine::compareContent(const std::string& protectedPath,
                                           const std::string& plainPath, const std::string& key1,
                                           const std::string& key2) {
  // The key and source checks come first, then the signature: a plain file is refused before
  // either file is opened.
  EngineError error = entryChecks(protectedPath, key1);
  if (error == kNoError && fileKind(protectedPath) != kProtectedFile) error = kNotAProtectedFile;
  if (error != kNoError) return {EngineResult::failure(error, protectedPath)};
  // Running out of memory while decoding, as bad_alloc or length_error, becomes a failure of the
  // protected file rather than an exception.
  try {
    return compareStreams(protectedPath, plainPath, key1, key2);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  return {EngineResult::failure(kUnprotectFailed, protectedPath,
                                "Not enough memory to read and decode the file")};
}

CompareResult CryptoEngine::compareStreams(const std::string& protectedPath,
                                           const std::string& plainPath, const std::string& key1,
                                           const std::string& key2) {
  const auto in = files_.openRead(protectedPath);
  if (!in) return {EngineResult::failure(kUnprotectFailed, protectedPath, in.text())};
  const auto plain = files_.openRead(plainPath);
  if (!plain) return {EngineResult::failure(kUnprotectFailed, protectedPath, plain.text())};
  std::string why;
  // A local meter, so comparing moves nothing on the engine's own meter_.
  ProgressMeter quiet;
  streams::ProtectedFileDecoder decoder(cipher_, quiet, twoThreads_);
  streams::CompareSink compare(**plain);
  EngineError code = decoder.readHeader(**in, utf8ToAnsi(key1), utf8ToAnsi(key2), why);
  // The decoded bytes stream into the compare sink, which matches them against the plain file as
  // they come; nothing is written.
  if (code == kNoError) code = decoder.readBody(&compare, why);
  // Wrong keys or a damaged file fail the call instead of being reported as Different.
  if (code != kNoError) return {EngineResult::failure(code, protectedPath, why)};
  CompareResult result;
  result.written = protectedPath;
  // Only a body that decoded fully reaches end(), whose answer alone decides Same or Different;
  // its reason is not returned.
  result.comparison = compare.end(why) ? Comparison::Same : Comparison::Different;
  return result;
}

}  // namespace tw::engine
