#pragma once
// The pass phrases that backup copies are written and read with, in one place: every
// backup copy written, read back, checked, compared or restored goes through here.

#include <string>

#include "engine/CryptoEngine.h"
#include "platform/FileSystem.h"

namespace tw::workflows {

class BackupKeys {
 public:
  // `key1`, `key2`: the pass phrases in force. `progress` (may be null) sees the work.
  BackupKeys(platform::FileSystem& files, std::string key1, std::string key2,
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

 private:
  engine::CryptoEngine engine_;
  std::string key1_, key2_;
};

}  // namespace tw::workflows
