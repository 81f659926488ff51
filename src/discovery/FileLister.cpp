/*
 * Rebuilds the name list from the file system on each refresh and hands names out by index.
 */
#include "discovery/FileLister.h"

namespace tw::discovery {

bool FileLister::refresh() {
  entries_.clear();
  error_.clear();
  selected = -1;
  if (!files_) {
    error_ = "no file system";
    return false;
  }
  auto names = files_->listFiles(folder, pattern);
  if (!names) {
    error_ = names.text();
    return false;
  }
  entries_ = std::move(*names);
  return true;
}

std::string FileLister::entry(int index) const {
  // The -1 of no selection falls here and gives "".
  if (index < 0 || index >= count()) return {};
  return entries_[std::size_t(index)];
}

}  // namespace tw::discovery
