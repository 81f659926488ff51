#pragma once
// What an interruption (Ctrl-C, a termination request; on Windows also Ctrl-Break and a
// closing console) leaves behind: nothing. The temporaries of unfinished writes are
// registered here; once the handler is installed, an interruption removes them and ends
// the process with status 130. A commit defers it: a rename in progress completes, and the
// interruption takes effect right after, so a book is never caught between two names.

#include <string>

namespace tw::platform {

inline constexpr int kInterruptedStatus = 130;

// Installs the handler (once per process; tarnward-cli does, the window program does not).
// `message` (a string that lives as long as the process) goes to standard error first.
void installInterruptCleanup(const char* message = nullptr);

// One registered temporary: a host path (and, on Windows, the open handle through which it
// is removed, since its name cannot be opened again while it is written). Held while the
// temporary may exist under that name; released before the name goes or is renamed.
class InterruptibleTemporary {
 public:
  InterruptibleTemporary() = default;
  ~InterruptibleTemporary() { release(); }
  InterruptibleTemporary(const InterruptibleTemporary&) = delete;
  InterruptibleTemporary& operator=(const InterruptibleTemporary&) = delete;

  // False when the registry is full or the path too long: the temporary is then only
  // removed by the next run's clean-up of stale temporaries.
  bool hold(const std::string& host, void* handle = nullptr);
  void release();

 private:
  int slot_ = -1;
};

// While one lives, an interruption waits; when the last one goes, a waiting interruption
// takes effect (the registered temporaries removed, status 130).
class InterruptionDeferred {
 public:
  InterruptionDeferred();
  ~InterruptionDeferred();
  InterruptionDeferred(const InterruptionDeferred&) = delete;
  InterruptionDeferred& operator=(const InterruptionDeferred&) = delete;
};

}  // namespace tw::platform
