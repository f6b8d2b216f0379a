#pragma once
// GBufferServerOha: the one process-wide server through which local processes read the surfaces that the display
// renders. It keeps the connected clients with their contexts and subscriptions, the display surfaces with the
// shared instances made of them and their holders, and the bitmap provider that owns the shared memory.
//
// Client commands run on the listener thread, process exits on the watcher's threads, display calls on engine
// threads. mainLock (recursive) guards both tables, every record in them and the provider; copyLock is held while
// the bitmap owner copies pixels into a locked frame buffer, and only the destruction of an instance takes both.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "shared_surfaces/memory/bitmap_provider.h"
#include "shared_surfaces/memory/surface_key.h"
#include "shared_surfaces/messages/commands.h"
#include "shared_surfaces/messages/connection_interfaces.h"
#include "shared_surfaces/messages/records.h"
#include "shared_surfaces/server/gbuffer_interfaces.h"
#include "shared_surfaces/transport/ipc.h"
#include "shared_surfaces/transport/process_wait.h"

namespace gbuffer {

// The module name that the first connect command stands for.
inline constexpr const char* kDefaultModuleName = "OVNMTOP";
// Bit of ConnectV4Data::flags by which a client asks for trace lines.
inline constexpr uint32_t kTraceMessagesFlag = 2;
inline constexpr int64_t kFrameBufferRetryMs = 5000;
inline constexpr int64_t kDestroyAnswerWaitMs = 500;

// Who holds a reference to an instance: a subscribing context, or a client served the older way (which holds one
// for every non-primary instance it was told of).
struct SurfaceHolder {
  static constexpr uint32_t kOlderWay = 0xFFFFFFFF;
  uint32_t clientId = 0;
  uint32_t contextId = kOlderWay;
  friend auto operator<=>(const SurfaceHolder&, const SurfaceHolder&) = default;
};

struct SurfaceContext {
  uint32_t refCount = 0;
  uint32_t objectVersion = 0;
  std::string segmentName;
  std::string objectName;
  bool updating = false;
  bool firstFrame = true;
  // A frame arrived while the instance was being updated, or its update failed: it is brought up to date again.
  bool updatePending = false;
  // Client exits counted when the frame buffer was last write-locked: one since then may have left it taken.
  uint64_t clientExitsAtLastWrite = 0;
  std::set<SurfaceHolder> holders;
};

struct CreateSurfaceData {
  uint32_t surfaceId = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t flag = 0;
  std::map<SharedSurfaceKey, SurfaceContext> surfaceContexts;
  std::unordered_map<uint32_t, bool> createSent;
};

struct Subscription {
  SurfaceSubscriptionV3Request request;
  uint32_t objectVersion = 0;
};

struct ClientContext {
  bool subscriptionEnabled = false;
  bool traceEnabled = false;
  std::map<SharedSurfaceKey, Subscription> subscriptions;
};

struct ClientEntry {
  std::unique_ptr<GenericIpc::IpcCall> ipc;
  std::unordered_map<uint32_t, ClientContext> contexts;
};

class GBufferServerOha : public IServerConnectionInterfaceOha, public IGBufferOha {
 public:
  GBufferServerOha(IBitmap* owner, ConnectionValidator validator, std::string queueName);
  ~GBufferServerOha() override;

  // Command face.
  bool Connect(uint32_t clientId, uint32_t contextId, std::string ipcName, std::string credential) override;
  bool OnDisconnect(uint32_t clientId, uint32_t contextId) override;
  bool ConnectV3(uint32_t clientId, uint32_t contextId, std::string ipcName, std::string moduleName,
                 std::string credential) override;
  bool ConnectEx(ConnectExData data) override;
  bool OnCreateSurfaceResponse(uint32_t surfaceId, bool status) override;
  bool OnDestroySurfaceResponse(uint32_t surfaceId, bool status) override;
  bool OnCreateSurfaceExResponse(const SurfaceExData& block) override;
  bool OnDestroySurfaceExResponse(const SurfaceExData& block) override;
  bool OnSubscribeSurfaceRequest(const SurfaceExData& block) override;

  // Display face.
  bool CreateSurface(uint32_t surfaceId, uint32_t width, uint32_t height, uint32_t flag) override;
  bool DestroySurface(uint32_t surfaceId) override;
  bool UpdateSurface(uint32_t surfaceId) override;
  bool DestroyAllSurfaces() override;
  void UnSubscribeAllSurfaces() override;
  bool IsSubscriptionOnSurface(uint32_t surfaceId) override;

  static void Trace(const std::string& text, bool isError);
  void SendTraceMessage(const std::string& text, bool isError);

  const std::string& QueueName() const { return queueName_; }

  // Connections.
  bool OnConnect(const ConnectV4Data& data);
  bool OnConnectHandler(const ConnectV4Data& data);
  bool EnsureBitmapProvider();
  void ClientProcessExit(uint32_t processId);
  bool RemoveClientsIfCrashed();

  // Creation and subscription.
  bool CreateSurfaceImpl(const SharedSurfaceKey& key, uint32_t flag);
  std::vector<SharedSurfaceKey> SendCreateSurfaceCommand(uint32_t clientId, uint32_t contextId);
  base::Rect ValidateSurfaceRegion(uint32_t surfaceId, const base::Rect& region);
  bool UpdateSubscriptionState(const SurfaceSubscriptionV3Request& request, uint32_t objectVersion,
                               const SharedSurfaceKey& oldKey, const SharedSurfaceKey& newKey);
  bool OnSubscribeSurfaceRequestImpl(const SurfaceSubscriptionV3Request& request, uint32_t objectVersion);
  bool CreateSurfaceExImpl(uint32_t clientId, uint32_t contextId, uint64_t regionId, const SharedSurfaceKey& key,
                           uint32_t objectVersion, bool flag, bool respond);
  bool SendSubscriptionResponse(const SurfaceSubscriptionV3Request& request, uint32_t objectVersion, bool status);

  // Updates.
  bool UpdateSurfaces(const SharedSurfaceKey& key);
  bool UpdateSurfaceHandler(std::vector<SharedSurfaceKey> keys);
  bool HandleRecreateSurface(const SharedSurfaceKey& key);
  bool RecreateSurface(const SharedSurfaceKey& key);
  bool NotifyUpdate(const SharedSurfaceKey& key);

  // Release and destruction.
  void DecrementSurfaceRef(const SharedSurfaceKey& key, const SurfaceHolder& holder, bool wait);
  bool DestroySurfaceImpl(const SharedSurfaceKey& key, uint32_t objectVersion, bool wait);

 private:
  using MainLock = std::unique_lock<std::recursive_mutex>;
  struct ReleasedReference {
    SharedSurfaceKey key;
    SurfaceHolder holder;
  };

  ClientContext* FindContext(uint32_t clientId, uint32_t contextId);
  SurfaceContext* FindInstance(const SharedSurfaceKey& key);
  bool SendToClient(ClientEntry& client, const Command& command);
  // The references that a context (or, with no context id, the whole client) holds.
  std::vector<ReleasedReference> CollectReferences(uint32_t clientId, std::optional<uint32_t> contextId);
  void ForgetClient(uint32_t clientId);
  bool HasOlderWayContext(const ClientEntry& client) const;
  // Holds mainLock from the first attempt to the end; on success copyLock is taken before mainLock goes.
  bool LockFrameBuffer(const SharedSurfaceKey& key, FrameBufferLock& lock, std::unique_lock<std::mutex>& copy);
  void RemoveObjectsOfEndedProcesses();

  std::string queueName_;
  std::atomic<bool> stopping_{false};
  GenericIpc::IpcService service_;
  std::unique_ptr<GenericIpc::IpcListener<IServerConnectionInterfaceOha, ServerCommands>> listener_;
  std::unique_ptr<BitmapProvider> provider_;
  IBitmap* owner_ = nullptr;
  std::unordered_map<uint32_t, ClientEntry> clients_;
  std::unordered_map<uint32_t, CreateSurfaceData> surfaces_;
  std::recursive_mutex mainLock_;
  std::mutex copyLock_;
  std::atomic<int32_t> pendingDestroyResponses_{0};
  // Counts the clients dropped for an ended process, so that a write lock that a dead reader left taken is
  // recognised even when the watcher reported the exit first.
  std::atomic<uint64_t> clientExits_{0};
  std::mutex destroyResponseMutex_;
  std::condition_variable destroyResponseEvent_;
  bool destroyResponsesIn_ = false;
  ConnectionValidator validator_;
  std::unique_ptr<GenericIpc::ProcessWait> processWait_;
  GenericIpc::ProcessExitCallback exitCallback_;
};

}  // namespace gbuffer
