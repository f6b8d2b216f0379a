// Releasing references and destroying shared instances: when the last holder lets go, or when the display surface
// goes away. Clients are told and given a short while to answer before the shared memory is removed.

#include "shared_surfaces/server/gbuffer_server.h"
#include "shared_surfaces/service_trace.h"

namespace gbuffer {

// Gives back one holder's reference and destroys the instance when the count reaches 0. With
// holders A and B the count is 2: releasing A leaves 1, releasing A again finds no holder and
// changes nothing, and releasing B destroys the instance. An unknown surface or instance is
// ignored. The key must not be a reference to the key stored in the map, because the entry is
// erased before the key is used again.
void GBufferServerOha::DecrementSurfaceRef(const SharedSurfaceKey& key, const SurfaceHolder& holder, bool wait) {
  const char* const function = "GBufferServerOha::DecrementSurfaceRef";
  const MainLock lock(mainLock_);
  const auto surface = surfaces_.find(key.surfaceId);
  if (surface == surfaces_.end()) return;
  const auto instance = surface->second.surfaceContexts.find(key);
  if (instance == surface->second.surfaceContexts.end()) return;
  // Only what the holder took is given back.
  if (instance->second.holders.erase(holder) == 0) return;
  if (instance->second.refCount < 1) {
    TraceLine(true, "%s:: ref count is %d smaller than requested count %d. surfaceId %d, region {%d,%d,%d,%d}\n",
              function, instance->second.refCount, 1, key.surfaceId, key.left, key.top, key.right, key.bottom);
  } else {
    --instance->second.refCount;
  }
  if (instance->second.refCount != 0) {
    TraceLine(false, "%s:: ref count is %d. surfaceId %d, region {%d,%d,%d,%d}\n", function, instance->second.refCount,
              key.surfaceId, key.left, key.top, key.right, key.bottom);
    return;
  }
  TraceLine(false, "%s:: ref count reached 0. cleaning up: surfaceId %d, region {%d,%d,%d,%d}\n", function,
            key.surfaceId, key.left, key.top, key.right, key.bottom);
  // Copied first because the erase below ends the record. Erasing before the destruction means
  // that later lookups no longer find the instance.
  const uint32_t objectVersion = instance->second.objectVersion;
  surface->second.surfaceContexts.erase(instance);
  DestroySurfaceImpl(key, objectVersion, wait);
}

// Works in three steps: tell the clients under mainLock_, optionally wait for their answers, then
// remove the shared object. The removal goes ahead even if clients stay silent. Without a provider
// the result is false.
bool GBufferServerOha::DestroySurfaceImpl(const SharedSurfaceKey& key, uint32_t objectVersion, bool wait) {
  bool waiting = false;
  {
    const MainLock lock(mainLock_);
    if (provider_) provider_->SetSurfaceDestroyed(key);
    // Stored, not added, so each destruction starts a new count. With 3 clients it starts at 3,
    // and the third answer brings it to 0 and ends the wait.
    pendingDestroyResponses_.store(static_cast<int32_t>(clients_.size()));
    if (wait && !clients_.empty()) {
      const std::lock_guard<std::mutex> event(destroyResponseMutex_);
      // Cleared before any command goes out; clearing it after sending could wipe out an answer
      // that came in at once.
      destroyResponsesIn_ = false;
      waiting = true;
    }
    std::optional<SurfaceExData> block;
    // Compared as signed numbers, so a version of 0xFFFFFFFF counts as -1 and not as a very large
    // one.
    if (static_cast<int32_t>(objectVersion) >= static_cast<int32_t>(kObjectVersion2)) {
      DestroySurfaceV2RequestData record;
      record.surfaceId = key.surfaceId;
      record.region = key.Region();
      block = MakeSurfaceExData(record, objectVersion, SurfaceMessageType::kDestroyRequest, kDestroySurfaceDataSize);
    }
    // The plain command carries just the surface id, while the Ex command also carries region and
    // version and skips clients that have an older way context. Send results are not looked at,
    // since a client that cannot be reached must not stop the destruction.
    for (auto& [clientId, client] : clients_) {
      if (!block) {
        SendToClient(client, DestroySurfaceCommand(nullptr, key.surfaceId));
      } else if (!HasOlderWayContext(client)) {
        SendToClient(client, DestroySurfaceExCommand(nullptr, *block));
      }
    }
    // Resets the marks of all surfaces, not just this one, so they can be announced again. A
    // repeated announcement does not raise a count, because holders is a set.
    for (auto& [surfaceId, surface] : surfaces_)
      for (auto& [clientId, sent] : surface.createSent) sent = false;
  }
  if (waiting) {
    std::unique_lock<std::mutex> event(destroyResponseMutex_);
    // The predicate covers an answer that arrived before the wait began, as well as spurious
    // wakeups. The result is false when 500 ms pass without the flag.
    const bool answered = destroyResponseEvent_.wait_for(event, std::chrono::milliseconds(kDestroyAnswerWaitMs),
                                                         [this] { return destroyResponsesIn_; });
    destroyResponsesIn_ = false;
    event.unlock();
    if (!answered || pendingDestroyResponses_.load() > 0)
      TraceLine(false, "%s:: some clients (count %d) are not responsive. surfaceId %d\n",
                "GBufferServerOha::DestroySurfaceImpl", pendingDestroyResponses_.load(), key.surfaceId);
  }
  std::unique_lock<std::recursive_mutex> main(mainLock_, std::defer_lock);
  std::unique_lock<std::mutex> copy(copyLock_, std::defer_lock);
  // std::lock acquires the two without a fixed order. Holding copyLock_ keeps the shared memory
  // from being removed while pixels are being copied into it.
  std::lock(main, copy);
  return provider_ && provider_->DestroySharedObject(key);
}

bool GBufferServerOha::OnDestroySurfaceResponse(uint32_t surfaceId, bool status) {
  TraceLine(false, "%s:: received destroy surface response. surfaceId %d\n",
            "GBufferServerOha::OnDestroySurfaceResponse", surfaceId);
  // fetch_sub returns the old value, so the answer that moves the count from 1 to 0 raises the
  // event. Later answers take it below 0 and raise nothing. An answer with a false status counts
  // too.
  if (pendingDestroyResponses_.fetch_sub(1) - 1 == 0) {
    {
      const std::lock_guard<std::mutex> event(destroyResponseMutex_);
      destroyResponsesIn_ = true;
    }
    destroyResponseEvent_.notify_one();
  }
  return status;
}

// Same counting as the plain response, but a block of another message type is refused before it
// can lower the count.
bool GBufferServerOha::OnDestroySurfaceExResponse(const SurfaceExData& block) {
  const char* const function = "GBufferServerOha::OnDestroySurfaceExResponse";
  if (block.messageType != static_cast<uint32_t>(SurfaceMessageType::kDestroyResponse)) {
    TraceLine(true, "%s:: invalid data. messageType %d, objectVersion %d\n", function, block.messageType,
              block.objectVersion);
    return false;
  }
  const SurfaceV3ResponseData response = SurfaceV3ResponseData::FromBlock(block);
  TraceLine(false,
            "%s:: received destroy surface (EX) response. surfaceId %d, region {%d,%d,%d,%d}, objectVersion %d\n",
            function, response.surfaceId, response.region.left, response.region.top, response.region.right,
            response.region.bottom, block.objectVersion);
  if (pendingDestroyResponses_.fetch_sub(1) - 1 == 0) {
    {
      const std::lock_guard<std::mutex> event(destroyResponseMutex_);
      destroyResponsesIn_ = true;
    }
    destroyResponseEvent_.notify_one();
  }
  return true;
}

// Takes the surface and its subscriptions out of the tables under the lock, then destroys the
// copied instances without holding it, as each may wait for clients. Once the surface is erased, a
// late DecrementSurfaceRef finds nothing and cannot destroy an instance twice. An unknown surface
// gives true.
bool GBufferServerOha::DestroySurface(uint32_t surfaceId) {
  std::vector<std::pair<SharedSurfaceKey, uint32_t>> instances;
  {
    const MainLock lock(mainLock_);
    const auto surface = surfaces_.find(surfaceId);
    if (surface != surfaces_.end())
      for (const auto& [key, instance] : surface->second.surfaceContexts)
        instances.emplace_back(key, instance.objectVersion);
    for (auto& [clientId, client] : clients_) {
      for (auto& [contextId, context] : client.contexts) {
        std::erase_if(context.subscriptions, [&](const auto& entry) { return entry.first.surfaceId == surfaceId; });
      }
    }
    surfaces_.erase(surfaceId);
  }
  bool result = true;
  // The call stands before the && so that one failure does not skip the remaining instances.
  for (const auto& [key, objectVersion] : instances) result = DestroySurfaceImpl(key, objectVersion, true) && result;
  return result;
}

bool GBufferServerOha::DestroyAllSurfaces() {
  TraceLine(false, "%s:: cleanup all surfaces\n", "GBufferServerOha::DestroyAllSurfaces");
  // The ids are copied because DestroySurface erases from surfaces_, which would break a loop over
  // the table itself.
  std::vector<uint32_t> surfaceIds;
  {
    const MainLock lock(mainLock_);
    for (const auto& [surfaceId, surface] : surfaces_) surfaceIds.push_back(surfaceId);
  }
  bool result = true;
  IGBufferOha& display = *this;
  for (const uint32_t surfaceId : surfaceIds) result = display.DestroySurface(surfaceId) && result;
  return result;
}

}  // namespace gbuffer
