#pragma once
// A progress sink that keeps every value shown and counts the event calls.

#include <vector>

#include "engine/CryptoEngine.h"

namespace tw::engine::test {

struct Recorder : ProgressSink {
  std::vector<float> shown;
  int events = 0;
  void ShowProgress(float p) override { shown.push_back(p); }
  void ProcessEvents() override { ++events; }
};

}  // namespace tw::engine::test
