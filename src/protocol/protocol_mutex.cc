/*
 * A per-thread flag makes nested locks on one thread do nothing, so the outermost one, which set
 * owns_, alone clears it and unlocks.
 */
#include "protocol/protocol_mutex.h"

namespace {
thread_local bool t_held = false;
}  // namespace

std::mutex& QxProtocolMutex() {
  static std::mutex mutex;
  return mutex;
}

QxProtocolLock::QxProtocolLock() {
  if (t_held) return;
  QxProtocolMutex().lock();
  t_held = owns_ = true;
}

QxProtocolLock::QxProtocolLock(std::adopt_lock_t) {
  t_held = owns_ = true;
}

QxProtocolLock::~QxProtocolLock() {
  if (!owns_) return;
  t_held = false;
  QxProtocolMutex().unlock();
}
