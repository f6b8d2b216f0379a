#pragma once
// SHMControlBuffer: the block that coordinates the readers of one server process, at offset 0 of the object
// "IpcGBufferOhaSharedMemoryObject_<pid>". It has ten reader slots, each with a process id and a semaphore that is
// posted when something changes, and a semaphore of count 1 that serves as the block's mutex. That lock is a
// semaphore so that the server can post it when a reader died holding it. Other processes map the block, so its
// layout is binding.

#include <cstddef>
#include <cstdint>

#include <boost/interprocess/sync/interprocess_semaphore.hpp>

#include "shared_surfaces/memory/surface_object.h"

namespace gbuffer {

inline constexpr uint32_t kNoShmClient = kReaderSlots;
inline constexpr uint32_t kNoProcessId = 0xFFFFFFFF;
inline constexpr uint32_t kControlLockTimeoutSeconds = 1;

struct SHMControlBuffer {
  SHMControlBuffer();

  uint8_t stopped = 0;
  uint8_t clientActive[kReaderSlots] = {};
  uint8_t padding1 = 0;
  uint32_t clientProcessId[kReaderSlots] = {};
  uint32_t padding2 = 0;
  bip::interprocess_semaphore lock;
  uint32_t lockTimeoutSeconds = kControlLockTimeoutSeconds;
  uint8_t lockTimedOut = 0;
  uint8_t updateSignalled[kReaderSlots] = {};
  uint8_t padding3 = 0;
  bip::interprocess_semaphore updateSemaphore[kReaderSlots];

  // The server's operations. A wait for the lock that times out forces it free, once per time-out.
  uint32_t FindClient(uint32_t processId);
  uint32_t GetClientProcessId(uint32_t id);
  void RemoveClient(uint32_t id);
  void NotifyAll();
  void RecoverLock();
  void Shutdown();
  void SetStopped();

  // The reader's operations. A reader never forces the lock.
  uint32_t RegisterClient();
  void UnregisterClient(uint32_t id);
  bool WaitForUpdate(uint32_t id);
  bool IsStopped();
  bool IsClientActive(uint32_t id);
  uint32_t FindFreeSlot();

 private:
  enum class LockRule { kServer, kClient };
  bool TryLockOnce();
  void Lock(LockRule rule);
  void Unlock() { lock.post(); }
};

static_assert(sizeof(SHMControlBuffer) == 248);
static_assert(offsetof(SHMControlBuffer, clientActive) == 1 && offsetof(SHMControlBuffer, clientProcessId) == 12 &&
              offsetof(SHMControlBuffer, lock) == 56 && offsetof(SHMControlBuffer, lockTimeoutSeconds) == 72 &&
              offsetof(SHMControlBuffer, lockTimedOut) == 76 && offsetof(SHMControlBuffer, updateSignalled) == 77 &&
              offsetof(SHMControlBuffer, updateSemaphore) == 88);

}  // namespace gbuffer
