#include "shared_surfaces/memory/control_buffer.h"

#include <atomic>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/interprocess/exceptions.hpp>

#include "shared_surfaces/memory/shared_clock.h"
#include "shared_surfaces/service_trace.h"
#include "win32/process.h"

namespace gbuffer {

namespace {

// A slot's wait for a new frame has no practical end.
constexpr uint32_t kUpdateWaitSeconds = 4294967295u;

std::atomic_ref<uint8_t> Atomic(uint8_t& byte) {
  return std::atomic_ref<uint8_t>(byte);
}

}  // namespace

SHMControlBuffer::SHMControlBuffer()
    : lock(1), updateSemaphore{bip::interprocess_semaphore(0), bip::interprocess_semaphore(0),
                               bip::interprocess_semaphore(0), bip::interprocess_semaphore(0),
                               bip::interprocess_semaphore(0), bip::interprocess_semaphore(0),
                               bip::interprocess_semaphore(0), bip::interprocess_semaphore(0),
                               bip::interprocess_semaphore(0), bip::interprocess_semaphore(0)} {}

bool SHMControlBuffer::TryLockOnce() {
  const uint64_t seconds = lockTimeoutSeconds == 0 ? uint64_t{kUpdateWaitSeconds} : lockTimeoutSeconds;
  try {
    return lock.timed_wait(DeadlineAfter(std::chrono::seconds(seconds)));
  } catch (const bip::interprocess_exception&) {
    return false;
  }
}

void SHMControlBuffer::Lock(LockRule rule) {
  while (!TryLockOnce()) {
    uint8_t expected = 0;
    Atomic(lockTimedOut).compare_exchange_strong(expected, 1);
    if (rule == LockRule::kClient) continue;
    expected = 1;
    if (Atomic(lockTimedOut).compare_exchange_strong(expected, 0)) lock.post();
  }
}

uint32_t SHMControlBuffer::FindClient(uint32_t processId) {
  Lock(LockRule::kServer);
  uint32_t found = kNoShmClient;
  uint32_t stale = kNoShmClient;
  for (uint32_t i = 0; i < kReaderSlots && found == kNoShmClient; ++i) {
    if (clientProcessId[i] != processId) continue;
    if (clientActive[i]) {
      found = i;
    } else if (stale == kNoShmClient) {
      stale = i;
    }
  }
  Unlock();
  return found != kNoShmClient ? found : stale;
}

uint32_t SHMControlBuffer::GetClientProcessId(uint32_t id) {
  if (id >= kReaderSlots) return kNoProcessId;
  Lock(LockRule::kServer);
  const uint32_t processId = clientProcessId[id];
  Unlock();
  return processId;
}

void SHMControlBuffer::RemoveClient(uint32_t id) {
  if (id >= kReaderSlots) return;
  Lock(LockRule::kServer);
  if (clientActive[id]) {
    clientActive[id] = 0;
    updateSemaphore[id].post();
  }
  Unlock();
}

void SHMControlBuffer::NotifyAll() {
  for (uint32_t i = 0; i < kReaderSlots; ++i) {
    if (!Atomic(clientActive[i]).load()) continue;
    uint8_t expected = 0;
    if (Atomic(updateSignalled[i]).compare_exchange_strong(expected, 1)) updateSemaphore[i].post();
  }
}

void SHMControlBuffer::RecoverLock() {
  uint8_t expected = 1;
  if (Atomic(lockTimedOut).compare_exchange_strong(expected, 0)) lock.post();
}

void SHMControlBuffer::Shutdown() {
  try {
    SetStopped();
    NotifyAll();
  } catch (const bip::interprocess_exception&) {
  }
}

void SHMControlBuffer::SetStopped() {
  Lock(LockRule::kServer);
  stopped = 1;
  Unlock();
}

uint32_t SHMControlBuffer::RegisterClient() {
  const uint32_t processId = GetCurrentProcessId();
  Lock(LockRule::kClient);
  uint32_t slot = kNoShmClient;
  for (uint32_t i = 0; i < kReaderSlots; ++i) {
    if (clientActive[i]) continue;
    slot = i;
    clientActive[i] = 1;
    clientProcessId[i] = processId;
    Atomic(updateSignalled[i]).store(0);
    break;
  }
  Unlock();
  return slot;
}

void SHMControlBuffer::UnregisterClient(uint32_t id) {
  if (id >= kReaderSlots) return;
  Lock(LockRule::kClient);
  clientActive[id] = 0;
  clientProcessId[id] = 0;
  Unlock();
}

bool SHMControlBuffer::WaitForUpdate(uint32_t id) {
  if (id >= kReaderSlots) {
    TraceLine(true, "%s:: invalid shm client id.\n", "WaitForUpdate");
    return false;
  }
  if (!Atomic(clientActive[id]).load()) {
    TraceLine(false, "%s:: client has been removed or was not active.\n", "WaitForUpdate");
    return false;
  }
  try {
    updateSemaphore[id].timed_wait(DeadlineAfter(std::chrono::seconds(kUpdateWaitSeconds)));
  } catch (const bip::interprocess_exception& e) {
    TraceLine(true, "%s:: exception in timed_wait. error: code: %d, msg: %s\n", "SHMControlBuffer::WaitForUpdate",
              static_cast<int>(e.get_error_code()), e.what());
    return false;
  }
  Atomic(updateSignalled[id]).exchange(0);
  return true;
}

bool SHMControlBuffer::IsStopped() {
  if (!TryLockOnce()) {
    Atomic(lockTimedOut).store(1);
    return false;
  }
  const bool result = stopped != 0;
  Unlock();
  return result;
}

bool SHMControlBuffer::IsClientActive(uint32_t id) {
  if (!TryLockOnce()) {
    Atomic(lockTimedOut).store(1);
    return false;
  }
  const bool result = id < kReaderSlots && clientActive[id] != 0;
  Unlock();
  return result;
}

uint32_t SHMControlBuffer::FindFreeSlot() {
  for (uint32_t i = 0; i < kReaderSlots; ++i)
    if (!Atomic(clientActive[i]).load()) return i;
  return kNoShmClient;
}

}  // namespace gbuffer
