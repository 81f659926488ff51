/*
 * Waits `seconds` by the pump's monotonic clock, idling the pump for whatever time remains.
 */
#include "platform/EventPump.h"

namespace tw::platform {

void pauseSeconds(EventPump& pump, double seconds) {
  // Zero, negative or NaN durations return at once.
  if (!(seconds > 0)) return;
  pump.pauseStarting(seconds);
  const double end = pump.monotonicSeconds() + seconds;
  for (double now = pump.monotonicSeconds(); now < end; now = pump.monotonicSeconds())
    pump.idle(end - now);
}

}  // namespace tw::platform
