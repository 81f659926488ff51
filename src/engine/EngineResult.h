#pragma once
// What a call of the crypto engine did, handed back by the call itself: nothing is read
// back from the engine afterwards.

#include <cstdint>
#include <string>

#include "platform/Error.h"

namespace tw::engine {

// The engine's error numbers. The values are the numbers its messages carry and the exit
// statuses of tarnward-cli crypt and check, so they never change.
enum EngineError : std::int16_t {
  // Given in the engine's place by a host whose settings cannot be used, so that no book
  // goes to the engine with the built-in phrases instead of the user's.
  kKeysUnusable = -1,
  kNoError = 0,
  kNoText = 1,       // a text call without text
  kNoKey = 2,        // a text call without key 1
  kBadKey = 3,       // key 1 shorter than 5 characters or one block repeated
  kNoSource = 4,     // not found, or not a regular file
  kBadChecksum = 5,  // the compressed body does not match its checksum
  kEmptySource = 6,
  kTextNotProtected = 10,   // a text without the signature (the text form of 20)
  kProtectAborted = 11,     // the user stopped protecting
  kProtectFailed = 12,      // a file error while protecting (the text says which)
  kNotAProtectedFile = 20,  // named .qev but without the signature
  kUnprotectAborted = 21,   // the user stopped unprotecting
  kUnprotectFailed = 22,    // a file error while unprotecting, or a damaged body
  kWrongKeys = 23,          // the check bytes do not match: other phrases, or damage
  kTextHeaderDamaged = 30,  // a protected text cut short or damaged at either end
  kTextWrongKeys = 33,      // the text form of 23
};

// Message for an error number; 12 and 22 quote `fileError`. Empty for no error and for a
// number without a message.
std::string errorTextFor(EngineError error, const std::string& fileError = {});

struct EngineResult {
  EngineError error = kNoError;
  std::string text;       // the message of `error`, as the user reads it
  std::string fileError;  // what went wrong with a file, quoted by 12 and 22
  std::string written;    // the path written; the source when nothing was
  // What kind of failure the output's own file system step met, where the caller may act
  // on it (ErrorCode::Exists: its name was taken); Other for the rest.
  tw::platform::ErrorCode fileCode = tw::platform::ErrorCode::Other;

  bool ok() const { return error == kNoError; }
  bool operator==(const EngineResult&) const = default;
  // A failed call that wrote nothing (`written` is the source).
  static EngineResult failure(EngineError error, const std::string& source,
                              const std::string& fileError = {},
                              tw::platform::ErrorCode fileCode = tw::platform::ErrorCode::Other) {
    const bool quoted = error == kProtectFailed || error == kUnprotectFailed;
    return {error, errorTextFor(error, fileError), quoted ? fileError : std::string(), source,
            fileCode};
  }
};

}  // namespace tw::engine
