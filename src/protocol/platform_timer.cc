/*
 * Wraps one engine timer, reaching the engine through the platform's entries. Create registers the
 * object itself as the timer's context with Fire as the function, and Fire passes the call on to
 * the stored callback. Start runs create, period and enable in that order and destroys the timer
 * if one fails.
 */
#include "protocol/platform_timer.h"

#include "protocol/platform_layer.h"
#include "trace/boundary.h"

bool PlatformTimer::Create(const PlatformLayerInterface* platform, void* context, engine::TimerCallback callback) {
  Destroy();
  const auto create = PlatformEntry(platform, &PlatformLayerInterface::createTimer);
  if (!create) return false;
  // Stored before the create call, because Destroy needs the platform and Fire needs the callback.
  platform_ = platform;
  context_ = context;
  callback_ = callback;
  if (!create(this, Fire, &handle_)) {
    // The entry can fail with the handle already filled, as when the new timer cannot be disabled.
    Destroy();
    return false;
  }
  return handle_ != nullptr;
}

bool PlatformTimer::Start(const PlatformLayerInterface* platform, void* context, engine::TimerCallback callback,
                          uint32_t periodMs) {
  if (Create(platform, context, callback) && SetPeriod(periodMs) && Enable(true)) return true;
  Destroy();
  return false;
}

bool PlatformTimer::SetPeriod(uint32_t periodMs) {
  const auto set = PlatformEntry(platform_, &PlatformLayerInterface::setTimerPeriod);
  return handle_ && set && set(handle_, periodMs);
}

bool PlatformTimer::Enable(bool enable) {
  const auto set = PlatformEntry(platform_, &PlatformLayerInterface::enableTimer);
  return handle_ && set && set(handle_, enable);
}

void PlatformTimer::Fire(void* timer) {
  const auto& owner = *static_cast<const PlatformTimer*>(timer);
  // The callback may destroy its own timer: nothing of the owner is read once it runs.
  trace::AtBoundary("PlatformTimer callback",
                    [callback = owner.callback_, context = owner.context_] { callback(context); });
}

void PlatformTimer::Destroy() {
  if (handle_) {
    if (const auto destroy = PlatformEntry(platform_, &PlatformLayerInterface::destroyTimer)) destroy(&handle_);
  }
  handle_ = nullptr;
}
