#pragma once
// An engine timer reached through the platform layer, owned: destroying the owner destroys the timer. The engine
// never calls a destroyed timer again once destroy has returned, so its callback's context may go right after;
// destroy must therefore not be called while holding a lock that the callback takes, except from the callback itself.
// The engine calls the owner, which calls the callback under the driver's exception guard: the timer's address is
// the engine's context, so the owner stays where it was made.

#include <cstdint>

#include "engine/helper_libraries.h"

struct PlatformLayerInterface;

class PlatformTimer {
 public:
  PlatformTimer() = default;
  ~PlatformTimer() { Destroy(); }
  PlatformTimer(const PlatformTimer&) = delete;
  PlatformTimer& operator=(const PlatformTimer&) = delete;

  // Makes a disabled timer that will call callback(context); false, owning nothing, when the engine made none.
  bool Create(const PlatformLayerInterface* platform, void* context, engine::TimerCallback callback);
  // Create, then the period and enable; false, owning nothing, when any step fails.
  bool Start(const PlatformLayerInterface* platform, void* context, engine::TimerCallback callback, uint32_t periodMs);
  bool SetPeriod(uint32_t periodMs);
  bool Enable(bool enable);
  void Destroy();

  explicit operator bool() const { return handle_ != nullptr; }
  engine::TimerHandle Handle() const { return handle_; }

 private:
  static void Fire(void* timer);

  void* context_ = nullptr;
  engine::TimerCallback callback_ = nullptr;
  const PlatformLayerInterface* platform_ = nullptr;
  engine::TimerHandle handle_ = nullptr;
};
