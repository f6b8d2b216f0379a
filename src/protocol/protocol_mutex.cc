#include "protocol/protocol_mutex.h"

#include <utility>

namespace {

struct ThreadLockState {
  bool held = false;
  std::vector<std::function<void()>> deferred;
};

ThreadLockState& ThisThread() {
  thread_local ThreadLockState state;
  return state;
}

}  // namespace

std::mutex& QxProtocolMutex() {
  static std::mutex mutex;
  return mutex;
}

QxProtocolLock::QxProtocolLock() {
  QxProtocolMutex().lock();
  ThisThread().held = true;
}

QxProtocolLock::~QxProtocolLock() {
  ThreadLockState& state = ThisThread();
  state.held = false;
  std::vector<std::function<void()>> deferred = std::exchange(state.deferred, {});
  QxProtocolMutex().unlock();
  for (auto& work : deferred) work();
}

bool QxProtocolLock::HeldByThisThread() {
  return ThisThread().held;
}

void QxProtocolLock::RunAfterRelease(std::function<void()> work) {
  if (HeldByThisThread()) {
    ThisThread().deferred.push_back(std::move(work));
    return;
  }
  work();
}
