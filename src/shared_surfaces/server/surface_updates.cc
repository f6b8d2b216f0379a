// Bringing the shared instances of a surface up to date after a frame: write-lock the frame buffer, have the
// owner copy the region in, unlock, and signal the readers. Readers that died holding a lock, or stopped reading,
// are dropped and the instance is made again with its pixels.

#include "shared_surfaces/server/gbuffer_server.h"
#include "shared_surfaces/service_trace.h"
#include "win32/time.h"

namespace gbuffer {

namespace {

int64_t NowMs() {
  return static_cast<int64_t>(GetTickCount64());
}

}  // namespace

bool GBufferServerOha::UpdateSurface(uint32_t surfaceId) {
  return UpdateSurfaces(SharedSurfaceKey(surfaceId, {}, kObjectVersion1));
}

bool GBufferServerOha::UpdateSurfaces(const SharedSurfaceKey& key) {
  bool result = true;
  // An instance that gets a new frame while it is being updated is marked, and its updater goes round again.
  for (bool again = true; again;) {
    std::vector<SharedSurfaceKey> chosen;
    {
      const MainLock lock(mainLock_);
      const auto surface = surfaces_.find(key.surfaceId);
      if (surface == surfaces_.end()) return result;
      for (auto& [instanceKey, instance] : surface->second.surfaceContexts) {
        if (!key.RegionIsZero() && instanceKey != key) continue;
        if (instance.updating) {
          instance.updatePending = true;
          continue;
        }
        instance.updating = true;
        instance.updatePending = false;
        chosen.push_back(instanceKey);
      }
    }
    if (chosen.empty()) return result;
    result = UpdateSurfaceHandler(chosen);
    again = false;
    const MainLock lock(mainLock_);
    for (const SharedSurfaceKey& done : chosen) {
      SurfaceContext* instance = FindInstance(done);
      if (!instance) continue;
      instance->updating = false;
      // A failed update leaves the instance pending, so that the next frame's update brings it up to date.
      if (!result) instance->updatePending = true;
      if (result && instance->updatePending) again = true;
    }
  }
  return result;
}

bool GBufferServerOha::UpdateSurfaceHandler(std::vector<SharedSurfaceKey> keys) {
  const char* const function = "GBufferServerOha::UpdateSurfaceHandler";
  if (!owner_) return false;
  for (const SharedSurfaceKey& key : keys) {
    bool first = false;
    {
      const MainLock lock(mainLock_);
      if (SurfaceContext* instance = FindInstance(key)) {
        first = instance->firstFrame;
        instance->firstFrame = false;
      }
      if (!HandleRecreateSurface(key)) {
        TraceLine(true, "%s:: HandleRecreateSurface failed for surfaceId %d, region {%d,%d,%d,%d}\n", function,
                  key.surfaceId, key.left, key.top, key.right, key.bottom);
        return false;
      }
    }
    FrameBufferLock lock;
    std::unique_lock<std::mutex> copy;
    if (!LockFrameBuffer(key, lock, copy)) {
      TraceLine(true, "%s:: LockFrameBuffer failed for surfaceId %d, region {%d,%d,%d,%d}\n", function, key.surfaceId,
                key.left, key.top, key.right, key.bottom);
      return false;
    }
    // An instance of no area has nothing to copy, and the owner would read an empty region as the whole surface.
    const bool copied = key.Region().IsEmpty() ||
                        owner_->CopyBitmap(key.surfaceId, key.Region(), false, lock.data, lock.stride, first ? 1 : 0);
    // A trace takes the main lock (to forward the line), which comes before the copy lock: it waits until the copy
    // lock is gone.
    copy.unlock();
    if (!copied)
      TraceLine(true, "%s:: CopyBitmap failed for surfaceId %d, region {%d,%d,%d,%d}\n", function, key.surfaceId,
                key.left, key.top, key.right, key.bottom);
    // Once the copy lock is gone the instance may be destroyed and made again under the same key: the unlock
    // reaches only the instance that this update locked.
    bool unlocked = false;
    {
      const MainLock main(mainLock_);
      unlocked = provider_ && provider_->UnlockFrameBuffer(key, lock);
    }
    if (!unlocked) {
      TraceLine(true, "%s:: UnlockFrameBuffer failed for surfaceId %d, region {%d,%d,%d,%d}\n", function, key.surfaceId,
                key.left, key.top, key.right, key.bottom);
      return false;
    }
    if (!NotifyUpdate(key)) {
      TraceLine(true, "%s:: NotifyUpdate failed for surfaceId %d, region {%d,%d,%d,%d}\n", function, key.surfaceId,
                key.left, key.top, key.right, key.bottom);
      return false;
    }
  }
  return true;
}

bool GBufferServerOha::HandleRecreateSurface(const SharedSurfaceKey& key) {
  const MainLock lock(mainLock_);
  if (!provider_ || !provider_->IsLockTimedOut(key)) return true;
  RemoveClientsIfCrashed();
  return RecreateSurface(key);
}

bool GBufferServerOha::LockFrameBuffer(const SharedSurfaceKey& key, FrameBufferLock& lock,
                                       std::unique_lock<std::mutex>& copy) {
  const MainLock main(mainLock_);
  if (!provider_) return false;
  const int64_t start = NowMs();
  const SurfaceContext* instance = FindInstance(key);
  const uint64_t exitsBefore = instance ? instance->clientExitsAtLastWrite : clientExits_.load();
  bool locked = provider_->LockFrameBuffer(key, lock);
  while (!locked) {
    if (!lock.timedOut) return false;
    const bool crashed = RemoveClientsIfCrashed() || clientExits_.load() != exitsBefore;
    bool recreate = crashed;
    if (!crashed && NowMs() - start >= kFrameBufferRetryMs) {
      TraceLine(false, "%s:: recreating surface after unable to get write lock on the surface. surfaceId %d\n",
                "GBufferServerOha::LockFrameBuffer", key.surfaceId);
      recreate = true;
    }
    if (recreate && !RecreateSurface(key)) return false;
    if (!provider_) return false;
    locked = provider_->LockFrameBuffer(key, lock);
  }
  if (SurfaceContext* written = FindInstance(key)) written->clientExitsAtLastWrite = clientExits_.load();
  // The copy starts before the main lock goes, so that no destruction can come between the lock and the copy.
  copy = std::unique_lock<std::mutex>(copyLock_);
  return true;
}

bool GBufferServerOha::RecreateSurface(const SharedSurfaceKey& key) {
  const char* const function = "GBufferServerOha::RecreateSurface";
  const MainLock lock(mainLock_);
  if (!provider_) return false;
  const auto surface = surfaces_.find(key.surfaceId);
  if (surface == surfaces_.end()) {
    TraceLine(true,
              "%s:: create surface data is not found on recovery from slow client or client crash. surfaceId %d\n",
              function, key.surfaceId);
    return false;
  }
  const auto instance = surface->second.surfaceContexts.find(key);
  if (instance == surface->second.surfaceContexts.end()) {
    TraceLine(true, "%s:: surface context is not found. surfaceId %d\n", function, key.surfaceId);
    return false;
  }
  const uint32_t size = provider_->GetSurfaceDataSize(key);
  if (size == 0) {
    TraceLine(true, "%s:: GetSurfaceDataSize returned zero. surfaceId %d\n", function, key.surfaceId);
    return false;
  }
  std::vector<uint8_t> pixels(size);
  provider_->GetSurfaceData(key, pixels.data());

  const uint32_t objectVersion = instance->second.objectVersion;
  const uint32_t flag = surface->second.flag;
  surface->second.surfaceContexts.erase(instance);
  if (!DestroySurfaceImpl(key, objectVersion, true)) {
    TraceLine(true, "%s:: DestroySurface failed during client crash recovery. surfaceId %d\n", function, key.surfaceId);
    return false;
  }
  if (objectVersion != kObjectVersion1) {
    std::vector<std::pair<std::pair<uint32_t, uint32_t>, uint64_t>> holders;
    for (const auto& [clientId, client] : clients_)
      for (const auto& [contextId, context] : client.contexts)
        for (const auto& [subscribedKey, subscription] : context.subscriptions)
          if (subscribedKey == key) holders.push_back({{clientId, contextId}, subscription.request.regionId});
    for (const auto& [holder, regionId] : holders) {
      if (!CreateSurfaceExImpl(holder.first, holder.second, regionId, key, objectVersion, false, true))
        TraceLine(true,
                  "%s:: CreateSurfaceExImpl failed during client crash recovery. clientId %d, contextId %d, "
                  "surfaceId %d\n",
                  function, holder.first, holder.second, key.surfaceId);
    }
  } else if (!CreateSurfaceImpl(key, flag)) {
    TraceLine(true, "%s:: CreateSurfaceImpl failed during client crash recovery. surfaceId %d\n", function,
              key.surfaceId);
    return false;
  }
  return provider_->SetSurfaceData(key, pixels.data());
}

bool GBufferServerOha::NotifyUpdate(const SharedSurfaceKey& key) {
  const MainLock lock(mainLock_);
  if (clients_.empty()) return true;
  if (!provider_) return false;
  std::vector<uint32_t> processIds;
  const bool ok = provider_->NotifyUpdate(key, processIds);
  for (const uint32_t processId : processIds) ClientProcessExit(processId);
  return ok;
}

}  // namespace gbuffer
