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
  // Process pending events, then let up to `seconds` pass idly (a pause's loop, so that
  // it does not keep a processor busy). The default only processes events.
  virtual void idle(double seconds) {
    (void)seconds;
    processEvents();
  }
  // Told by pauseSeconds when a pause of `seconds` begins (test fakes record pauses).
  virtual void pauseStarting(double seconds) { (void)seconds; }
};

// Returns when `seconds` have passed, processing events meanwhile; <= 0 returns at once.
void pauseSeconds(EventPump& pump, double seconds);

}  // namespace tw::platform
