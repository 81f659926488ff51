#include "workflows/BackupRestoreKeys.h"

namespace tw::workflows {

BackupKeys::BackupKeys(platform::FileSystem& files, std::string key1, std::string key2,
                       engine::ProgressSink* progress)
    : engine_(files, progress), key1_(std::move(key1)), key2_(std::move(key2)) {}

engine::EngineResult BackupKeys::writeCopy(const std::string& book, const std::string& copy) {
  engine::OutputRules rules;
  rules.write.existing = platform::ExistingFile::Refuse;
  return engine_.encodeFile(book, copy, key1_, key2_, rules);
}

engine::EngineResult BackupKeys::restoreCopy(const std::string& copy, const std::string& target) {
  return engine_.decodeFile(copy, target, key1_, key2_);
}

engine::CheckFileResult BackupKeys::check(const std::string& copy) {
  return engine_.checkFile(copy, key1_, key2_);
}

engine::CompareResult BackupKeys::compare(const std::string& copy, const std::string& plain) {
  return engine_.compareContent(copy, plain, key1_, key2_);
}

bool BackupKeys::isProtected(const std::string& path) const {
  return engine_.fileKind(path) == engine::kProtectedFile;
}

}  // namespace tw::workflows
