#pragma once
// The pass phrases that backup copies are written and read with, in one place: every
// backup copy written, read back, checked, compared or restored goes through here.

#include <string>

#include "config/KeyRing.h"
#include "engine/CryptoEngine.h"
#include "platform/FileSystem.h"

namespace tw::workflows {

class BackupKeys {
 public:
  // `ring`: the pass phrases in force (copies are written with its current pair and read
  // with any of its pairs). `progress` (may be null) sees the work.
  BackupKeys(platform::FileSystem& files, platform::KeyRing ring,
             engine::ProgressSink* progress = nullptr);

  void setProgressSink(engine::ProgressSink* sink) { engine_.setProgressSink(sink); }

  // Writes the plain book `book` as the protected copy `copy`, a name that must be free;
  // it becomes visible only once it reads back as the book's bytes.
  engine::EngineResult writeCopy(const std::string& book, const std::string& copy);
  // Decodes the protected copy `copy` into `target` (the book's own folder), which it
  // replaces only once written whole and read back.
  engine::EngineResult restoreCopy(const std::string& copy, const std::string& target);
  // Decodes the whole copy, writes nothing.
  engine::CheckFileResult check(const std::string& copy);
  // Whether the protected copy holds exactly the bytes of `plain`.
  engine::CompareResult compare(const std::string& copy, const std::string& plain);
  // Whether `path` starts as a protected file.
  bool isProtected(const std::string& path) const;
  // Re-enciphers the protected copy `copy` under the current pair when it opens only with
  // a retired one, so that forgetting that pair later strands no backup. No plain copy is
  // made; a failure leaves the copy as it was (it still opens with the ring).
  engine::EngineResult toCurrentPair(const std::string& copy);

 private:
  engine::CryptoEngine engine_;
  platform::KeyRing ring_;
};

}  // namespace tw::workflows
