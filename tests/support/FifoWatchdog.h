#pragma once
// For tests that hand a FIFO to code that must refuse it: should the code open the FIFO
// and wait for a writer after all, the watchdog plays that writer (opens the writing end
// and closes it at once), so the test fails instead of hanging.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

namespace tw::test {

// Runs `work` on its own thread. False when it was still running after `limit`; it was
// then released by opening and closing the writing end of the FIFO at `fifoHostPath`
// until it ended.
template <typename Work>
bool finishesWithoutWaitingOnFifo(const std::string& fifoHostPath, Work&& work,
                                  std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  auto done = std::async(std::launch::async, std::forward<Work>(work));
  if (done.wait_for(limit) == std::future_status::ready) {
    done.get();
    return true;
  }
  while (done.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
    const int fd = ::open(fifoHostPath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
  }
  done.get();
  return false;
}

}  // namespace tw::test
