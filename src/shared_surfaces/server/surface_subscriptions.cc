// Display surfaces becoming shared instances: the older way, where every non-primary surface is pushed to clients
// without subscriptions, and the subscription way, where a client asks for a surface or a region of it.

#include "shared_surfaces/server/gbuffer_server.h"
#include "shared_surfaces/service_trace.h"

namespace gbuffer {

namespace {

// Takes the V2 record, which is the base of the V3 one, so it serves both.
const char* Reason(const SurfaceSubscriptionV2Request& request) {
  return request.subscribe ? "subscribe" : "unsubscribe";
}

// Equal edges are not inverted: {0,0,0,0} passes, which matters because it asks for the full
// surface. {10,0,5,20} is inverted.
bool IsInverted(const base::Rect& r) {
  return r.right < r.left || r.bottom < r.top;
}

}  // namespace

// Records the surface, pushes it to older way clients, then replays the subscriptions that were
// waiting for it. An id that is already in the table keeps its first record, because try_emplace
// does not overwrite.
bool GBufferServerOha::CreateSurface(uint32_t surfaceId, uint32_t width, uint32_t height, uint32_t flag) {
  TraceLine(false, "%s:: surfaceId %d\n", "GBufferServerOha::CreateSurface", surfaceId);
  bool olderWayClients = false;
  {
    const MainLock lock(mainLock_);
    surfaces_.try_emplace(surfaceId, CreateSurfaceData{surfaceId, width, height, flag, {}, {}});
    for (const auto& [clientId, client] : clients_) olderWayClients = olderWayClients || HasOlderWayContext(client);
  }
  // Surface 0 is the primary surface and is not pushed; clients get it by subscribing.
  if (surfaceId != 0 && olderWayClients) {
    const SharedSurfaceKey key(surfaceId, {0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)},
                               kObjectVersion1);
    if (!CreateSurfaceImpl(key, flag)) return false;
    if (!UpdateSurfaces(key)) return false;
  }
  // Copied out because handling a request can move its entry to another key in the same map, which
  // must not happen during the loop.
  std::vector<Subscription> deferred;
  {
    const MainLock lock(mainLock_);
    for (const auto& [clientId, client] : clients_)
      for (const auto& [contextId, context] : client.contexts)
        for (const auto& [key, subscription] : context.subscriptions)
          if (key.surfaceId == surfaceId) deferred.push_back(subscription);
  }
  for (const Subscription& subscription : deferred)
    OnSubscribeSurfaceRequestImpl(subscription.request, subscription.objectVersion);
  return true;
}

// Makes the full-size instance if there is none and announces it to the older way clients not yet
// told. The result is false if any send failed, yet the instance stays, with the clients that were
// reached as its holders. mainLock_ is held throughout, so no client can join or leave between the
// sending and the counting.
bool GBufferServerOha::CreateSurfaceImpl(const SharedSurfaceKey& key, uint32_t flag) {
  const char* const function = "GBufferServerOha::CreateSurfaceImpl";
  const MainLock lock(mainLock_);
  if (!provider_ && !EnsureBitmapProvider()) return false;
  const auto surface = surfaces_.find(key.surfaceId);
  if (surface == surfaces_.end()) {
    TraceLine(true, "%s:: surface is not found. surfaceId %d\n", function, key.surfaceId);
    return false;
  }
  SharedObjectNames names;
  SurfaceContext* instance = FindInstance(key);
  const bool created = instance == nullptr;
  if (created) {
    if (!provider_->CreateSharedObject(key, flag != 0, kObjectVersion1, names)) return false;
  } else {
    // An existing instance is announced under the names it already has, so all its readers open
    // the same memory.
    names = {instance->segmentName, instance->objectName};
  }
  bool result = true;
  std::vector<uint32_t> reached;
  for (auto& [clientId, client] : clients_) {
    // The [] lookup adds a false mark for a client seen for the first time, so a missing mark
    // reads as not yet told.
    if (key.surfaceId == 0 || !HasOlderWayContext(client) || surface->second.createSent[clientId]) continue;
    if (SendToClient(client, CreateSurfaceCommand(nullptr, key.surfaceId, names.segmentName, names.objectName))) {
      TraceLine(false, "%s:: sending create surface command: surfaceId %d, clientId %d\n", function, key.surfaceId,
                clientId);
      reached.push_back(clientId);
    } else {
      TraceLine(true, "%s:: sending create surface command failed for surfaceId %d, clientId %d\n", function,
                key.surfaceId, clientId);
      result = false;
    }
    // Set after a failed send too, so this client is not tried again until DestroySurfaceImpl
    // resets the marks.
    surface->second.createSent[clientId] = true;
  }
  if (created) {
    SurfaceContext fresh;
    fresh.objectVersion = kObjectVersion1;
    fresh.segmentName = names.segmentName;
    fresh.objectName = names.objectName;
    // Starts from the present number of exits, so that a client which ended before this instance
    // existed is not taken for one that left its frame buffer locked.
    fresh.clientExitsAtLastWrite = clientExits_.load();
    instance = &surface->second.surfaceContexts.emplace(key, std::move(fresh)).first->second;
  }
  // Clients that were reached become holders. With three older way clients and one failed send,
  // the count ends at 2 and the result is false.
  for (const uint32_t clientId : reached)
    if (instance->holders.insert({clientId, SurfaceHolder::kOlderWay}).second) ++instance->refCount;
  return result;
}

// Tells one context that works the older way about the surfaces that already exist, and returns
// the keys that were created or announced. An unknown context, or one with subscriptions, gets an
// empty list.
std::vector<SharedSurfaceKey> GBufferServerOha::SendCreateSurfaceCommand(uint32_t clientId, uint32_t contextId) {
  const char* const function = "GBufferServerOha::SendCreateSurfaceCommand";
  const MainLock lock(mainLock_);
  std::vector<SharedSurfaceKey> keys;
  const ClientContext* context = FindContext(clientId, contextId);
  if (!context || context->subscriptionEnabled) return keys;
  // The loop works from copied ids and looks each surface up again, so it does not depend on an
  // iterator into surfaces_ across the calls it makes.
  std::vector<uint32_t> surfaceIds;
  for (const auto& [surfaceId, surface] : surfaces_) surfaceIds.push_back(surfaceId);
  for (const uint32_t surfaceId : surfaceIds) {
    auto surface = surfaces_.find(surfaceId);
    if (surface == surfaces_.end() || surfaceId == 0) continue;
    // The mark belongs to the client, not the context, so a second context of the same client does
    // not cause a second announcement. find is used so that looking does not add a mark.
    if (const auto mark = surface->second.createSent.find(clientId);
        mark != surface->second.createSent.end() && mark->second)
      continue;
    const SharedSurfaceKey key(
        surfaceId, {0, 0, static_cast<int32_t>(surface->second.width), static_cast<int32_t>(surface->second.height)},
        kObjectVersion1);
    SurfaceContext* instance = FindInstance(key);
    if (!instance) {
      // CreateSurfaceImpl announces the new instance to this client itself and also sets the mark
      // and the holder, so nothing more is sent for it here.
      if (!CreateSurfaceImpl(key, surface->second.flag)) {
        TraceLine(true, "%s:: CreateSurfaceImpl failed for surfaceId %d, clientId %d, contextId %d\n", function,
                  surfaceId, clientId, contextId);
        continue;
      }
      keys.push_back(key);
      continue;
    }
    // at() cannot throw here: the context was found in this client's entry and mainLock_ has been
    // held since.
    auto& client = clients_.at(clientId);
    if (!SendToClient(client, CreateSurfaceCommand(nullptr, surfaceId, instance->segmentName, instance->objectName))) {
      TraceLine(true, "%s:: sending create surface command failed for surfaceId %d, clientId %d, contextId %d\n",
                function, surfaceId, clientId, contextId);
      // The mark stays unset, so a later call tries this surface again.
      continue;
    }
    TraceLine(false, "%s:: sending create surface command: surfaceId %d, clientId %d, contextId %d\n", function,
              surfaceId, clientId, contextId);
    surface->second.createSent[clientId] = true;
    if (instance->holders.insert({clientId, SurfaceHolder::kOlderWay}).second) ++instance->refCount;
    keys.push_back(key);
  }
  return keys;
}

// The older response names just the surface, so the key is rebuilt from the table: a 1920 by 1080
// surface gives {0,0,1920,1080} at version 1. This must match the key that CreateSurface and
// SendCreateSurfaceCommand build, or the instance is not found. For an unknown surface the region
// stays empty.
bool GBufferServerOha::OnCreateSurfaceResponse(uint32_t surfaceId, bool status) {
  TraceLine(false, "%s:: received create surface response. surfaceId %d, status %d\n",
            "GBufferServerOha::OnCreateSurfaceResponse", surfaceId, status ? 1 : 0);
  if (!status) return false;
  SharedSurfaceKey key(surfaceId, {}, kObjectVersion1);
  {
    const MainLock lock(mainLock_);
    if (const auto surface = surfaces_.find(surfaceId); surface != surfaces_.end()) {
      key.right = static_cast<int32_t>(surface->second.width);
      key.bottom = static_cast<int32_t>(surface->second.height);
    }
  }
  return NotifyUpdate(key);
}

// Checks a client's request in steps, records it, and passes it on to
// OnSubscribeSurfaceRequestImpl. The order decides what the client hears: a wrong message type or
// an unknown context gets no answer, while the later refusals of a subscribe are answered with a
// failed status.
bool GBufferServerOha::OnSubscribeSurfaceRequest(const SurfaceExData& block) {
  const char* const function = "GBufferServerOha::OnSubscribeSurfaceRequest";
  if (block.messageType != static_cast<uint32_t>(SurfaceMessageType::kSubscriptionRequest)) {
    TraceLine(true, "%s:: invalid data. messageType %d, objectVersion %d\n", function, block.messageType,
              block.objectVersion);
    return false;
  }
  uint32_t objectVersion = block.objectVersion;
  // A client newer than the server is served at the server's newest version instead of being
  // turned away. The lowered version goes into every key and answer made from this request.
  if (static_cast<int32_t>(objectVersion) > static_cast<int32_t>(kNewestObjectVersion)) {
    TraceLine(false, "%s:: client has newer surface object version than server. server will use version %d\n", function,
              kNewestObjectVersion);
    objectVersion = kNewestObjectVersion;
  }
  // The copy carries the lowered version, so FromBlock sees that one and not the version the
  // client sent.
  SurfaceExData versioned = block;
  versioned.objectVersion = objectVersion;
  const SurfaceSubscriptionV3Request request = SurfaceSubscriptionV3Request::FromBlock(versioned);
  TraceLine(false,
            "%s:: received subscription request for client id : %d, context id: %d, surface id: %d, region id: "
            "%lld, region: {%d,%d,%d,%d}, objectVersion %d, reason: %s\n",
            function, request.clientId, request.contextId, request.surfaceId, static_cast<long long>(request.regionId),
            request.region.left, request.region.top, request.region.right, request.region.bottom, objectVersion,
            Reason(request));

  // Both facts are read in one go under the lock and kept as plain values, because a context
  // pointer must not be used after the lock is released.
  bool known = false;
  bool olderWay = false;
  {
    const MainLock lock(mainLock_);
    if (const ClientContext* context = FindContext(request.clientId, request.contextId)) {
      known = true;
      olderWay = !context->subscriptionEnabled;
    }
  }
  // A request of a client that is not connected has no effect.
  if (!known) return false;

  // Applies to subscribing alone, so a client can still unsubscribe after sharing has been
  // disabled. Without an owner there is nobody to ask and the check is skipped.
  if (owner_ && request.subscribe &&
      !owner_->IsSharingAllowed(request.surfaceId != 0 ? kApplicationSharing : kPrimarySharing)) {
    TraceLine(false, "%s:: %s sharing is disabled\n", function, request.surfaceId != 0 ? "app" : "desktop");
    SendSubscriptionResponse(request, objectVersion, false);
    return false;
  }
  if (olderWay) {
    TraceLine(true, "%s:: context does not have subscription enabled\n", function);
    SendSubscriptionResponse(request, objectVersion, false);
    return false;
  }
  // Tested before anything is stored, so neither an unknown version nor an inverted region gets
  // into the subscription table. Unsubscribing with such data fails without an answer.
  if (!IsKnownObjectVersion(objectVersion) || IsInverted(request.region)) {
    if (request.subscribe) SendSubscriptionResponse(request, objectVersion, false);
    return false;
  }
  // The request is stored before it is processed. If the surface does not exist yet, this entry is
  // what CreateSurface later finds and replays; the region then comes back unchanged and the entry
  // sits under the region as requested.
  const base::Rect validated = ValidateSurfaceRegion(request.surfaceId, request.region);
  UpdateSubscriptionState(request, objectVersion, SharedSurfaceKey(request.surfaceId, request.region, objectVersion),
                          SharedSurfaceKey(request.surfaceId, validated, objectVersion));
  return OnSubscribeSurfaceRequestImpl(request, objectVersion);
}

// Fits a requested region to the surface. On a 1920 by 1080 surface {-10,20,2000,500} becomes
// {0,20,1920,500}. Each edge is checked against one side only, so a region wholly outside such as
// {2000,0,2100,100} becomes {2000,0,1920,100}, which is inverted; the caller has to test for that.
// A region of an unknown surface is returned as it is.
base::Rect GBufferServerOha::ValidateSurfaceRegion(uint32_t surfaceId, const base::Rect& region) {
  const char* const function = "GBufferServerOha::ValidateSurfaceRegion";
  const MainLock lock(mainLock_);
  const auto surface = surfaces_.find(surfaceId);
  if (surface == surfaces_.end()) return region;
  const auto width = static_cast<int32_t>(surface->second.width);
  const auto height = static_cast<int32_t>(surface->second.height);
  // Just the all-zero region stands for the full surface; {5,5,5,5} is empty as well but goes
  // through the clamping below.
  if (region == base::Rect{}) {
    TraceLine(false, "%s:: surface region is empty. using surface of full size. { 0,0,%d,%d }\n", function, width,
              height);
    return {0, 0, width, height};
  }
  // The edges are clamped one by one in a copy, and each change is traced, so a region that sticks
  // out on two sides gives two trace lines.
  base::Rect r = region;
  if (r.left < 0) {
    r.left = 0;
    TraceLine(true, "%s:: surface region (left) is outside of primary surface. surfaceId %d\n", function, surfaceId);
  }
  if (r.top < 0) {
    r.top = 0;
    TraceLine(true, "%s:: surface region (top) is outside of primary surface. surfaceId %d\n", function, surfaceId);
  }
  if (r.right > width) {
    r.right = width;
    TraceLine(true, "%s:: surface region (right) is outside of primary surface. surfaceId %d\n", function, surfaceId);
  }
  if (r.bottom > height) {
    r.bottom = height;
    TraceLine(true, "%s:: surface region (bottom) is outside of primary surface. surfaceId %d\n", function, surfaceId);
  }
  return r;
}

// Moves a subscription from the key as requested to the key as validated, or removes both when
// unsubscribing. For example, a full-surface request stored as {0,0,0,0} before the surface exists
// moves to {0,0,1920,1080} once a surface of that size is there. An unknown context changes
// nothing and gives false.
bool GBufferServerOha::UpdateSubscriptionState(const SurfaceSubscriptionV3Request& request, uint32_t objectVersion,
                                               const SharedSurfaceKey& oldKey, const SharedSurfaceKey& newKey) {
  const MainLock lock(mainLock_);
  ClientContext* context = FindContext(request.clientId, request.contextId);
  if (!context) return false;
  // Erasing comes first because try_emplace keeps an existing entry. When both keys are equal,
  // this lets a repeated request replace the stored one, including its region id.
  context->subscriptions.erase(oldKey);
  if (request.subscribe) {
    context->subscriptions.try_emplace(newKey, Subscription{request, objectVersion});
  } else {
    context->subscriptions.erase(newKey);
  }
  TraceLine(
      false, "%s:: update %s for context %d. surfaceId %d, region id: %lld, region {%d,%d,%d,%d}, objectVersion %d\n",
      "GBufferServerOha::UpdateSubscriptionState", Reason(request), request.contextId, request.surfaceId,
      static_cast<long long>(request.regionId), newKey.left, newKey.top, newKey.right, newKey.bottom, objectVersion);
  return true;
}

// Carries out a request that is already stored. It runs for a fresh request and again from
// CreateSurface for requests that had to wait, so it validates the region itself and does not rely
// on the caller's result.
bool GBufferServerOha::OnSubscribeSurfaceRequestImpl(const SurfaceSubscriptionV3Request& request,
                                                     uint32_t objectVersion) {
  const char* const function = "GBufferServerOha::OnSubscribeSurfaceRequestImpl";
  TraceLine(false,
            "%s:: processing subscription request for client id : %d, context id: %d, surface id: %d, region id: "
            "%lld, region: {%d,%d,%d,%d}, objectVersion %d, reason: %s\n",
            function, request.clientId, request.contextId, request.surfaceId, static_cast<long long>(request.regionId),
            request.region.left, request.region.top, request.region.right, request.region.bottom, objectVersion,
            Reason(request));
  {
    const MainLock lock(mainLock_);
    // No answer is sent yet and the result is true: the stored subscription waits, and the client
    // hears about it when the surface is created.
    if (!surfaces_.contains(request.surfaceId)) {
      TraceLine(false,
                "%s:: OSS surface is not yet created. request will be processed when primary surface is created.\n",
                function);
      return true;
    }
  }
  const base::Rect validated = ValidateSurfaceRegion(request.surfaceId, request.region);
  // The size may have become known since the request was stored. The entry then has to move to the
  // clamped key, so that the subscription and the shared instance go by the same key.
  if (validated != request.region)
    UpdateSubscriptionState(request, objectVersion, SharedSurfaceKey(request.surfaceId, request.region, objectVersion),
                            SharedSurfaceKey(request.surfaceId, validated, objectVersion));
  const SharedSurfaceKey key(request.surfaceId, validated, objectVersion);
  if (!request.subscribe) {
    // The holder must be the same client and context pair that CreateSurfaceExImpl added,
    // otherwise nothing is released. It does not wait, because client commands run on the listener
    // thread, which also has to take in the clients' destroy answers.
    DecrementSurfaceRef(key, {request.clientId, request.contextId}, false);
    return true;
  }
  // What is left after clamping must still be a region that a surface may be.
  if (IsInverted(validated) || !IsShareableRegion(key) ||
      !CreateSurfaceExImpl(request.clientId, request.contextId, request.regionId, key, objectVersion, false, true)) {
    SendSubscriptionResponse(request, objectVersion, false);
    return false;
  }
  return UpdateSurfaces(key);
}

// Gives one context access to an instance: finds or creates it, adds the context as a holder,
// answers the subscription if asked to, and sends the names of the shared objects. Contexts that
// ask for the same surface, region and version share one instance; a different region or version
// gets its own. The whole sequence runs under mainLock_, so the instance cannot be destroyed
// between counting the holder and sending its names.
bool GBufferServerOha::CreateSurfaceExImpl(uint32_t clientId, uint32_t contextId, uint64_t regionId,
                                           const SharedSurfaceKey& key, uint32_t objectVersion, bool flag,
                                           bool respond) {
  const char* const function = "GBufferServerOha::CreateSurfaceExImpl";
  const MainLock lock(mainLock_);
  if (!provider_ && !EnsureBitmapProvider()) return false;
  const auto client = clients_.find(clientId);
  if (client == clients_.end()) {
    TraceLine(true, "%s:: client is not found. clientId %d\n", function, clientId);
    return false;
  }
  // Client and context are checked before any shared memory is made, so no instance is created for
  // someone who has already gone.
  if (!client->second.contexts.contains(contextId)) {
    TraceLine(true, "%s:: context is not found. clientId %d\n", function, contextId);
    return false;
  }
  const auto surface = surfaces_.find(key.surfaceId);
  if (surface == surfaces_.end()) {
    TraceLine(true, "%s:: surface is not found. surfaceId %d\n", function, key.surfaceId);
    return false;
  }
  SurfaceContext* instance = FindInstance(key);
  if (!instance) {
    SharedObjectNames names;
    // On failure nothing has been added to the tables yet, so there is nothing to undo.
    if (!provider_->CreateSharedObject(key, flag, objectVersion, names)) {
      TraceLine(true,
                "%s:: BitmapProvider::CreateSharedObject failed for surfaceId %d, region {%d,%d,%d,%d}, clientId %d, "
                "contextId %d\n",
                function, key.surfaceId, key.left, key.top, key.right, key.bottom, clientId, contextId);
      return false;
    }
    SurfaceContext fresh;
    fresh.objectVersion = objectVersion;
    fresh.segmentName = names.segmentName;
    fresh.objectName = names.objectName;
    fresh.clientExitsAtLastWrite = clientExits_.load();
    // The pointer stays good for the rest of the method: entries of a std::map do not move, and
    // the lock keeps others from erasing it.
    instance = &surface->second.surfaceContexts.emplace(key, std::move(fresh)).first->second;
    TraceLine(false,
              "%s:: new shared memory surface is created. surfaceId %d, region {%d,%d,%d,%d}, clientId %d, "
              "contextId %d\n",
              function, key.surfaceId, key.left, key.top, key.right, key.bottom, clientId, contextId);
  }
  // A holder counts once, however often it asks.
  if (instance->holders.insert({clientId, contextId}).second) ++instance->refCount;
  // A second context brings the count to 2 and is traced as reuse. A sole holder that asks again
  // leaves the count at 1, so nothing is traced.
  if (instance->refCount > 1)
    TraceLine(false,
              "%s:: found existing surface with ref count %d. reusing it. surfaceId %d, region {%d,%d,%d,%d}, "
              "clientId %d, contextId %d, objectVersion %d\n",
              function, instance->refCount, key.surfaceId, key.left, key.top, key.right, key.bottom, clientId,
              contextId, objectVersion);
  // The answer goes out before the create command, so the client learns that its request was
  // accepted before it is given the names to open. It is built from the key, so the region in it
  // is the clamped one and not the one first asked for.
  if (respond) {
    SurfaceSubscriptionV3Request answered;
    answered.clientId = clientId;
    answered.contextId = contextId;
    answered.surfaceId = key.surfaceId;
    answered.region = key.Region();
    answered.subscribe = 1;
    answered.regionId = regionId;
    SendSubscriptionResponse(answered, objectVersion, true);
  }
  // The V3 record is the V2 record and the region id.
  const auto describe = [&](CreateSurfaceV2RequestData& record) {
    record.clientId = clientId;
    record.contextId = contextId;
    record.surfaceId = key.surfaceId;
    record.region = key.Region();
    record.segmentName = instance->segmentName;
    record.objectName = instance->objectName;
  };
  // The version picks the record layout and the matching size, which must be changed together.
  // Clients on the V2 layout are not sent a region id.
  std::optional<SurfaceExData> block;
  if (UsesV3Records(objectVersion)) {
    CreateSurfaceV3RequestData record;
    describe(record);
    record.regionId = regionId;
    block = MakeSurfaceExData(record, objectVersion, SurfaceMessageType::kCreateRequest, kCreateSurfaceV3DataSize);
  } else {
    CreateSurfaceV2RequestData record;
    describe(record);
    block = MakeSurfaceExData(record, objectVersion, SurfaceMessageType::kCreateRequest, kCreateSurfaceV2DataSize);
  }
  // A block that could not be made counts as a failed send, and && keeps the empty optional from
  // being read.
  const bool sent = block && SendToClient(client->second, CreateSurfaceExCommand(nullptr, *block));
  if (sent) {
    TraceLine(false,
              "%s:: sending create surface command: surfaceId %d, region {%d,%d,%d,%d}, clientId %d, contextId %d, "
              "objectVersion %d\n",
              function, key.surfaceId, key.left, key.top, key.right, key.bottom, clientId, contextId, objectVersion);
  } else {
    TraceLine(true,
              "%s:: sending create surface command failed for surfaceId %d, region {%d,%d,%d,%d}, clientId %d, "
              "contextId %d, objectVersion %d\n",
              function, key.surfaceId, key.left, key.top, key.right, key.bottom, clientId, contextId, objectVersion);
  }
  return sent;
}

// Answers a request by copying its fields back with a status of 1 or 0, so the client can match
// the answer to what it asked. The result is false when the client is no longer connected, when
// the block cannot be made or when the send fails.
bool GBufferServerOha::SendSubscriptionResponse(const SurfaceSubscriptionV3Request& request, uint32_t objectVersion,
                                                bool status) {
  const MainLock lock(mainLock_);
  const auto client = clients_.find(request.clientId);
  if (client == clients_.end()) return false;
  std::optional<SurfaceExData> block;
  if (UsesV3Records(objectVersion)) {
    SurfaceSubscriptionV3Response response;
    // The assignment through the base copies the V2 part alone, so the region id has to be set
    // separately below.
    static_cast<SurfaceSubscriptionV2Request&>(response) = request;
    response.status = status ? 1 : 0;
    response.regionId = request.regionId;
    block = MakeSurfaceExData(response, objectVersion, SurfaceMessageType::kSubscriptionResponse,
                              kSubscriptionV3ResponseDataSize);
  } else {
    SurfaceSubscriptionV2Response response;
    static_cast<SurfaceSubscriptionV2Request&>(response) = request;
    response.status = status ? 1 : 0;
    block = MakeSurfaceExData(response, objectVersion, SurfaceMessageType::kSubscriptionResponse,
                              kSubscriptionV2ResponseDataSize);
  }
  return block && SendToClient(client->second, SubscribeSurfaceResponseCommand(nullptr, *block));
}

// Unlike the older response, this one brings the region itself, so the key is built from the
// answer without looking at the surface table. The client therefore has to return the region and
// version it was sent, or the key will not match its instance.
bool GBufferServerOha::OnCreateSurfaceExResponse(const SurfaceExData& block) {
  const char* const function = "GBufferServerOha::OnCreateSurfaceExResponse";
  if (block.messageType != static_cast<uint32_t>(SurfaceMessageType::kCreateResponse)) {
    TraceLine(true, "%s:: invalid data. messageType %d, objectVersion %d\n", function, block.messageType,
              block.objectVersion);
    return false;
  }
  const SurfaceV3ResponseData response = SurfaceV3ResponseData::FromBlock(block);
  TraceLine(false,
            "%s:: received create surface (EX) response. surfaceId %d, region {%d,%d,%d,%d}, objectVersion %d, "
            "status %d\n",
            function, response.surfaceId, response.region.left, response.region.top, response.region.right,
            response.region.bottom, block.objectVersion, response.status);
  return NotifyUpdate(SharedSurfaceKey(response.surfaceId, response.region, block.objectVersion));
}

// Tells each subscriber that its subscription has ended and empties the subscription lists.
// Holders and instances are not touched here; they go through DecrementSurfaceRef or
// DestroySurface.
void GBufferServerOha::UnSubscribeAllSurfaces() {
  const char* const function = "GBufferServerOha::UnSubscribeAllSurfaces";
  TraceLine(false, "%s:: Entry\n", function);
  {
    const MainLock lock(mainLock_);
    for (auto& [clientId, client] : clients_) {
      for (auto& [contextId, context] : client.contexts) {
        for (auto& [key, subscription] : context.subscriptions) {
          // Changed in the stored request because the response copies this field, and the client
          // must see the message as an unsubscribe. The status is success, since nothing was
          // refused.
          subscription.request.subscribe = 0;
          SendSubscriptionResponse(subscription.request, subscription.objectVersion, true);
        }
        // Emptied after the loop, because erasing entries while walking over them would invalidate
        // the iteration.
        context.subscriptions.clear();
      }
    }
  }
  TraceLine(false, "%s:: Exit\n", function);
}

// Searches the subscriptions and not the instances, so a subscription still waiting for its
// surface to be created counts as well. Any region or version of the surface will do, and the
// first match ends the search.
bool GBufferServerOha::IsSubscriptionOnSurface(uint32_t surfaceId) {
  const char* const function = "GBufferServerOha::IsSubscriptionOnSurface";
  TraceLine(false, "%s:: Entry\n", function);
  const MainLock lock(mainLock_);
  for (const auto& [clientId, client] : clients_)
    for (const auto& [contextId, context] : client.contexts)
      for (const auto& [key, subscription] : context.subscriptions)
        if (key.surfaceId == surfaceId) {
          TraceLine(false, "%s:: a context is found for the surface %d\n", function, surfaceId);
          return true;
        }
  TraceLine(false, "%s:: Exit: a context is not found for the surface %d\n", function, surfaceId);
  return false;
}

}  // namespace gbuffer
