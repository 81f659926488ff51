#pragma once
// The two pass phrases of the run.

#include <string>

namespace tw::mainwindow {

struct PassPhrases {
  std::string key1, key2;
};

PassPhrases passPhrases();

}  // namespace tw::mainwindow
