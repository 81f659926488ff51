#pragma once
// Events through Qt, time from the steady clock.

#include "platform/EventPump.h"

namespace tw::platform {

class QtEventPump : public EventPump {
 public:
  void processEvents() override;
  double monotonicSeconds() override;
  void idle(double seconds) override;
};

}  // namespace tw::platform
