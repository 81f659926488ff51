#pragma once
// Pending-event processing and the monotonic clock that every pause in the system uses.

namespace tw::platform {

class EventPump {
 public:
  virtual ~EventPump() = default;
  // Process all pending user-interface events of this thread.
  virtual void processEvents() = 0;
  // Seconds on a monotonic clock (never jumps, never restarts at midnight).
  virtual double monotonicSeconds() = 0;
};

// Returns when `seconds` have passed, processing events meanwhile; <= 0 returns at once.
void WaitSeconds(EventPump& pump, double seconds);

}  // namespace tw::platform
