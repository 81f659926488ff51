#pragma once
// A progress sink that keeps every value shown and counts the event calls.

#include <vector>

#include "engine/CryptoEngine.h"

namespace tw::engine::test {

struct Recorder : ProgressSink {
  std::vector<float> shown;
  int events = 0;
  void showProgress(float p) override { shown.push_back(p); }
  void processEvents() override { ++events; }
};

}  // namespace tw::engine::test
