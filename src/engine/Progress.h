#pragma once
// How the engine reports progress and lets the user interface breathe. The engine only
// reports; drawing, clamping and pausing belong to the sink (the window or the CLI).

#include <cmath>
#include <cstdint>

namespace tw::engine {

// A run of progress steps: one every `stride` bytes, each showing base + span * done / whole.
struct ProgressSteps {
  std::uint64_t stride;
  double base, span;
};

class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  virtual void showProgress(float percent) = 0;
  virtual void processEvents() = 0;
};

// Keeps the last percentage shown (the engine's lastProgress) so the sink is called only
// when the rounded value changes.
class ProgressMeter {
 public:
  explicit ProgressMeter(ProgressSink* sink = nullptr) : sink_(sink) {}
  void setSink(ProgressSink* sink) { sink_ = sink; }
  ProgressSink* sink() const { return sink_; }

  void reset() { last_ = 0; }
  std::int16_t last() const { return last_; }

  void events() {
    if (sink_) sink_->processEvents();
  }
  // Rounds to the nearest integer, halves to even (the default floating-point mode).
  void show(double percent) {
    const auto rounded = static_cast<std::int16_t>(std::nearbyint(percent));
    if (rounded != last_) {
      last_ = rounded;
      if (sink_) sink_->showProgress(rounded);
    }
  }
  // One step of a run: the events, then the figure.
  void step(const ProgressSteps& steps, double done, double whole) {
    events();
    show(steps.base + steps.span * done / whole);
  }
  // Unconditional call (the reset to 0 at the end of an operation).
  void showNow(float percent) {
    if (sink_) sink_->showProgress(percent);
  }

 private:
  ProgressSink* sink_;
  std::int16_t last_ = 0;
};

}  // namespace tw::engine
