#include "platform/qt/QtEventPump.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <chrono>

namespace tw::platform {

void QtEventPump::processEvents() {
  // Without an application object (the command-line tool) there is nothing to process.
  if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

double QtEventPump::monotonicSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void QtEventPump::idle(double seconds) {
  processEvents();
  // Short naps keep the window answering within a couple of milliseconds.
  const double nap = std::clamp(seconds, 0.0, 0.002);
  if (nap > 0) QThread::usleep(static_cast<unsigned long>(nap * 1e6));
}

}  // namespace tw::platform
