#include "discovery/FileLister.h"

namespace tw::discovery {

bool FileLister::Refresh() {
  entries_.clear();
  error_.clear();
  ListIndex = -1;
  if (!files_) {
    error_ = "no file system";
    return false;
  }
  auto names = files_->listFiles(Path, Pattern, &error_);
  if (!names) return false;
  entries_ = std::move(*names);
  return true;
}

std::string FileLister::List(int index) const {
  if (index < 0 || index >= ListCount()) return {};
  return entries_[std::size_t(index)];
}

}  // namespace tw::discovery
