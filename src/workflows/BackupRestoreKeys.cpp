/*
 * Holds one engine and its own copy of the ring, so that writing, restoring, checking, comparing
 * and re-keying backup copies all use the same pass phrases: writes encode with the ring's current
 * pair, while reads and comparisons are given the whole ring.
 */
#include "workflows/BackupRestoreKeys.h"

#include <utility>

namespace tw::workflows {

BackupKeys::BackupKeys(platform::FileSystem& files, platform::KeyRing ring,
                       engine::ProgressSink* progress)
    : engine_(files, progress), ring_(std::move(ring)) {}

engine::EngineResult BackupKeys::writeCopy(const std::string& book, const std::string& copy) {
  platform::WriteOptions options;
  // Refuse means a taken name fails the write rather than being replaced.
  options.existing = platform::ExistingFile::Refuse;
  return engine_.encodeFile(book, copy, ring_.current.key1, ring_.current.key2, options);
}

engine::EngineResult BackupKeys::restoreCopy(const std::string& copy, const std::string& target) {
  return engine_.decodeFile(copy, target, ring_);
}

engine::CheckFileResult BackupKeys::check(const std::string& copy) {
  return engine_.checkFile(copy, ring_);
}

engine::CompareResult BackupKeys::compare(const std::string& copy, const std::string& plain) {
  return engine_.compareContent(copy, plain, ring_);
}

bool BackupKeys::isProtected(const std::string& path) const {
  return engine_.fileKind(path) == engine::kProtectedFile;
}

engine::EngineResult BackupKeys::toCurrentPair(const std::string& copy) {
  const engine::PairResult found = engine_.pairFor(copy, ring_);
  // A failed lookup, or one that found no pair, returns the lookup's own result cut down to its
  // EngineResult part.
  if (!found.ok() || !found.pair) return static_cast<const engine::EngineResult&>(found);
  // Pair index 0 needs no re-keying: success is returned naming the copy, and nothing is written.
  if (*found.pair == 0) return engine::EngineResult{engine::kNoError, {}, {}, copy};
  return engine_.rekeyFile(copy, ring_.pairs()[*found.pair], ring_.current);
}

}  // namespace tw::workflows
