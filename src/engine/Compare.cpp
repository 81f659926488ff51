// Comparing a protected file's contents with a plain file: how the program tells that a
// plain book is already safe in a protected file before it lets the book go.

#include <new>
#include <stdexcept>

#include "engine/CryptoEngine.h"

namespace tw::engine {

Comparison CryptoEngine::compareContent(const std::string& protectedPath,
                                        const std::string& plainPath, const std::string& key1,
                                        const std::string& key2) {
  reset();
  errNum_ = entryChecks(protectedPath, key1);
  if (errNum_ == kNoError && fileKind(protectedPath) != kProtectedFile)
    errNum_ = kNotAProtectedFile;
  Comparison result = Comparison::Unreadable;
  if (errNum_ == kNoError) {
    try {
      result = compareStreams(protectedPath, plainPath, key1, key2);
    } catch (const std::bad_alloc&) {
      fileError(kUnprotectFailed, "Not enough memory to read and decode the file");
    } catch (const std::length_error&) {
      fileError(kUnprotectFailed, "Not enough memory to read and decode the file");
    }
  }
  setErrorText();
  return result;
}

Comparison CryptoEngine::compareStreams(const std::string& protectedPath,
                                        const std::string& plainPath, const std::string& key1,
                                        const std::string& key2) {
  std::string why;
  auto in = files_.openRead(protectedPath, &why);
  auto plain = in ? files_.openRead(plainPath, &why) : nullptr;
  if (!plain) {
    fileError(kUnprotectFailed, why);
    return Comparison::Unreadable;
  }
  ProgressMeter quiet;
  streams::ProtectedFileDecoder decoder(cipher_, quiet, twoThreads_);
  streams::CompareSink compare(*plain);
  std::int16_t code = decoder.readHeader(*in, utf8ToAnsi(key1), utf8ToAnsi(key2), why);
  if (code == kNoError) code = decoder.readBody(&compare, why);
  if (code == kUnprotectFailed) {
    fileError(code, why);
  } else if (code != kNoError) {
    errNum_ = code;
  } else {
    return compare.end(why) ? Comparison::Same : Comparison::Different;
  }
  return Comparison::Unreadable;
}

}  // namespace tw::engine
