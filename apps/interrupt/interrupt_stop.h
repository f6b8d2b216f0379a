#pragma once
// Ctrl-C (SIGINT) and SIGTERM set a stop flag instead of ending the program, so that the host closes its session
// (and the shared surfaces and queues go with it) and a reader disconnects and removes its queue. A second signal
// ends the program at once. One at a time: the owner installs the handlers for its lifetime and puts the previous
// ones back.

#include <atomic>
#include <csignal>

namespace app {

class InterruptStop {
 public:
  explicit InterruptStop(std::atomic<bool>& stop);
  ~InterruptStop();
  InterruptStop(const InterruptStop&) = delete;
  InterruptStop& operator=(const InterruptStop&) = delete;

  // The signal that stopped the session, or 0.
  int Signal() const;

 private:
  struct sigaction previousInterrupt_ {};
  struct sigaction previousTerminate_ {};
};

}  // namespace app
