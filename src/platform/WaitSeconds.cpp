#include "platform/EventPump.h"

namespace tw::platform {

void WaitSeconds(EventPump& pump, double seconds) {
  if (!(seconds > 0)) return;
  const double end = pump.monotonicSeconds() + seconds;
  while (pump.monotonicSeconds() < end) pump.processEvents();
}

}  // namespace tw::platform
