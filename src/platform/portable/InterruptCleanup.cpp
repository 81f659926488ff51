#include "platform/portable/InterruptCleanup.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cstring>

namespace tw::platform {

namespace {

// Fixed in size and filled before an interruption can look: the handler allocates nothing
// and calls only what a signal handler may.
constexpr int kSlots = 32;
constexpr std::size_t kPathBytes = 4096;
enum SlotState : int { kFree = 0, kFilling = 1, kReady = 2 };

struct Slot {
  std::atomic<int> state{kFree};
  char path[kPathBytes] = {};
  void* handle = nullptr;
};

Slot gSlots[kSlots];
std::atomic<int> gDeferred{0};
std::atomic<bool> gPending{false};
std::atomic<bool> gExiting{false};
std::atomic<bool> gInstalled{false};
const char* gMessage = nullptr;

void sayInterrupted() {
  if (!gMessage) return;
#ifdef _WIN32
  DWORD wrote = 0;
  ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), gMessage, DWORD(std::strlen(gMessage)), &wrote,
              nullptr);
#else
  [[maybe_unused]] const ssize_t wrote = ::write(STDERR_FILENO, gMessage, std::strlen(gMessage));
#endif
}

void removeRegistered() {
  for (Slot& slot : gSlots) {
    if (slot.state.load() != kReady) continue;
#ifdef _WIN32
    // Through the handle: the file written goes, whatever its name holds by now.
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (slot.handle)
      ::SetFileInformationByHandle(static_cast<HANDLE>(slot.handle), FileDispositionInfo,
                                   &disposition, sizeof disposition);
#else
    ::unlink(slot.path);
#endif
  }
}

[[noreturn]] void cleanUpAndExit() {
  if (gExiting.exchange(true)) {
    // Another thread is ending the process already.
    for (;;) {
#ifdef _WIN32
      ::Sleep(INFINITE);
#else
      ::pause();
#endif
    }
  }
  removeRegistered();
  sayInterrupted();
#ifdef _WIN32
  ::ExitProcess(kInterruptedStatus);
#else
  ::_exit(kInterruptedStatus);
#endif
}

// Pending first, deferral second; the end of a deferral looks in the other order, so one of
// the two always sees the other.
bool interruptNow() {
  gPending.store(true);
  return gDeferred.load() == 0;
}

#ifdef _WIN32
BOOL WINAPI onConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      if (interruptNow()) cleanUpAndExit();
      return TRUE;  // the commit in progress ends the process when it is through
    default:
      return FALSE;
  }
}
#else
void onSignal(int /*signal*/) {
  if (interruptNow()) cleanUpAndExit();
}
#endif

}  // namespace

void installInterruptCleanup(const char* message) {
  if (gInstalled.exchange(true)) return;
  gMessage = message;
#ifdef _WIN32
  ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
#else
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  for (const int signal : {SIGINT, SIGTERM}) {
    struct sigaction before {};
    // A signal ignored when the program started (a background job of a shell without job
    // control) stays ignored.
    if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
#endif
}

bool InterruptibleTemporary::hold(const std::string& host, void* handle) {
  release();
  if (host.size() >= kPathBytes) return false;
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (!gSlots[i].state.compare_exchange_strong(expected, kFilling)) continue;
    std::memcpy(gSlots[i].path, host.c_str(), host.size() + 1);
    gSlots[i].handle = handle;
    gSlots[i].state.store(kReady);
    slot_ = i;
    return true;
  }
  return false;
}

void InterruptibleTemporary::release() {
  if (slot_ < 0) return;
  gSlots[slot_].state.store(kFree);
  slot_ = -1;
}

InterruptionDeferred::InterruptionDeferred() { gDeferred.fetch_add(1); }

InterruptionDeferred::~InterruptionDeferred() {
  if (gDeferred.fetch_sub(1) == 1 && gPending.load()) cleanUpAndExit();
}

}  // namespace tw::platform
