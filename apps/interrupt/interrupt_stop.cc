#include "interrupt_stop.h"

namespace app {

namespace {

// Only lock-free atomics are touched in the handler.
std::atomic<std::atomic<bool>*> g_stop{nullptr};
std::atomic<int> g_signal{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

void OnSignal(int signal) {
  g_signal.store(signal);
  if (std::atomic<bool>* stop = g_stop.load()) stop->store(true);
}

}  // namespace

InterruptStop::InterruptStop(std::atomic<bool>& stop) {
  g_signal = 0;
  g_stop = &stop;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // The handler is used once; the next signal finds the default action and ends the process.
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  sigaction(SIGINT, &action, &previousInterrupt_);
  sigaction(SIGTERM, &action, &previousTerminate_);
}

InterruptStop::~InterruptStop() {
  sigaction(SIGINT, &previousInterrupt_, nullptr);
  sigaction(SIGTERM, &previousTerminate_, nullptr);
  g_stop = nullptr;
}

int InterruptStop::Signal() const {
  return g_signal.load();
}

}  // namespace app
