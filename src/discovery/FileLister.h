#pragma once
// The file lister: the names in one folder that match a wildcard pattern (Windows rules,
// case-insensitive, hidden files left out), rebuilt on refresh, with a selection.

#include <string>
#include <vector>

#include "platform/FileSystem.h"

namespace tw::discovery {

class FileLister {
 public:
  explicit FileLister(const platform::FileSystem* files = nullptr) : files_(files) {}
  void setFileSystem(const platform::FileSystem* files) { files_ = files; }

  std::string folder;           // current folder, Windows form
  std::string pattern = "*.*";  // "*.qev", "ann*.wab", "*.wab;*.qev"
  int selected = -1;            // selected entry, -1 for none

  // Lists folder with pattern again and clears the selection. False when the folder cannot
  // be listed: the list is then empty and error() says why.
  bool refresh();

  // Empties the list and the selection without listing anything.
  void clear() {
    entries_.clear();
    error_.clear();
    selected = -1;
  }

  int count() const { return int(entries_.size()); }
  // Entry `index` (a name without its folder); "" outside 0..count()-1.
  std::string entry(int index) const;
  const std::vector<std::string>& entries() const { return entries_; }
  // The selected entry's name, "" when nothing is selected.
  std::string selectedName() const { return entry(selected); }
  const std::string& error() const { return error_; }

 private:
  const platform::FileSystem* files_;
  std::vector<std::string> entries_;
  std::string error_;
};

}  // namespace tw::discovery
