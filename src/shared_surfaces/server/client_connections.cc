// Clients joining and leaving the server: connects of three generations, validated before anything is recorded;
// disconnects; process exits; and the release of the references that a leaving context or client held.

#include <boost/interprocess/exceptions.hpp>

#include "shared_surfaces/server/gbuffer_server.h"
#include "shared_surfaces/service_trace.h"
#include "shared_surfaces/transport/object_names.h"

namespace gbuffer {

bool GBufferServerOha::Connect(uint32_t clientId, uint32_t contextId, std::string ipcName, std::string credential) {
  return OnConnect(
      ConnectV4Data(clientId, contextId, std::move(ipcName), kDefaultModuleName, std::move(credential), 0, 0));
}

bool GBufferServerOha::ConnectV3(uint32_t clientId, uint32_t contextId, std::string ipcName, std::string moduleName,
                                 std::string credential) {
  return OnConnect(
      ConnectV4Data(clientId, contextId, std::move(ipcName), std::move(moduleName), std::move(credential), 0, 0));
}

bool GBufferServerOha::ConnectEx(ConnectExData data) {
  return OnConnect(ConnectV4Data::FromBlock(data));
}

bool GBufferServerOha::OnConnect(const ConnectV4Data& data) {
  if (!OnConnectHandler(data)) return false;
  for (const SharedSurfaceKey& key : SendCreateSurfaceCommand(data.clientId, data.contextId)) UpdateSurfaces(key);
  return true;
}

bool GBufferServerOha::OnConnectHandler(const ConnectV4Data& data) {
  const char* const function = "GBufferServerOha::OnConnectHandler";
  // Only a plain name stays inside the shared directory; any other cannot be a client's queue.
  if (!GenericIpc::IsPlainObjectName(data.ipcName)) return false;
  TraceLine(false, "%s:: received connect request for client id : %d, context id: %d, uses ipc: %s\n", function,
            data.clientId, data.contextId, data.ipcName.c_str());

  std::string answer;
  const bool admitted = validator_ && validator_(data.clientId, data.moduleName, data.credential, answer);
  if (!admitted) {
    TraceLine(true, "%s:: failed to validate connection, clientId %d, contextId %d\n", function, data.clientId,
              data.contextId);
    // The refusal is answered on a queue of its own and touches no table, so it is sent without the main lock: a
    // queue that nobody empties holds up this listener for the send's time-out, never the display's calls.
    try {
      GenericIpc::IpcCall refusal(data.ipcName, nullptr, GenericIpc::QueueMode::kOpen, GenericIpc::kSendTimeoutMs);
      refusal.send(ConnectResponseCommand(nullptr, data.contextId, std::string()).SerializeCommand());
    } catch (const boost::interprocess::interprocess_exception&) {
    }
    return false;
  }

  const MainLock lock(mainLock_);
  bool madeEntry = false;
  auto client = clients_.find(data.clientId);
  if (client == clients_.end()) {
    try {
      ClientEntry entry;
      entry.ipc = std::make_unique<GenericIpc::IpcCall>(data.ipcName, nullptr, GenericIpc::QueueMode::kOpen,
                                                        GenericIpc::kSendTimeoutMs);
      client = clients_.emplace(data.clientId, std::move(entry)).first;
      madeEntry = true;
    } catch (const boost::interprocess::interprocess_exception& e) {
      TraceLine(true, "%s:: boost exception. error: code: %d, msg: %s\n", function,
                static_cast<int>(e.get_error_code()), e.what());
      return false;
    }
  }
  ClientContext context;
  context.subscriptionEnabled = data.subscriptionEnabled != 0;
  context.traceEnabled = (data.flags & kTraceMessagesFlag) != 0;
  client->second.contexts.emplace(data.contextId, std::move(context));

  EnsureBitmapProvider();
  const bool sent = SendToClient(client->second, ConnectResponseCommand(nullptr, data.contextId, answer));
  if (sent && madeEntry && processWait_) processWait_->WaitOnProcess(data.clientId);
  return sent;
}

bool GBufferServerOha::EnsureBitmapProvider() {
  const MainLock lock(mainLock_);
  if (!provider_) {
    SharedMemoryObjectBase::Remove(GenericIpc::GetSharedMemoryObjectName());
    provider_ = std::make_unique<BitmapProvider>(GenericIpc::GetSharedMemoryObjectName(),
                                                 GenericIpc::GetManagedSharedMemoryName());
  }
  return provider_ != nullptr;
}

std::vector<GBufferServerOha::ReleasedReference> GBufferServerOha::CollectReferences(
    uint32_t clientId, std::optional<uint32_t> contextId) {
  std::vector<ReleasedReference> references;
  const auto client = clients_.find(clientId);
  if (client == clients_.end()) return references;
  // A client served the older way holds its references as a client; they go with its last older-way context.
  bool releasesOlderWay = !contextId.has_value();
  if (contextId) {
    const auto leaving = client->second.contexts.find(*contextId);
    bool otherOlderWay = false;
    for (const auto& [id, context] : client->second.contexts)
      otherOlderWay = otherOlderWay || (id != *contextId && !context.subscriptionEnabled);
    releasesOlderWay =
        leaving != client->second.contexts.end() && !leaving->second.subscriptionEnabled && !otherOlderWay;
  }
  for (const auto& [surfaceId, surface] : surfaces_) {
    for (const auto& [key, instance] : surface.surfaceContexts) {
      for (const SurfaceHolder& holder : instance.holders) {
        if (holder.clientId != clientId) continue;
        const bool olderWay = holder.contextId == SurfaceHolder::kOlderWay;
        if (olderWay ? releasesOlderWay : (!contextId || holder.contextId == *contextId))
          references.push_back({key, holder});
      }
    }
  }
  return references;
}

void GBufferServerOha::ForgetClient(uint32_t clientId) {
  clients_.erase(clientId);
  for (auto& [surfaceId, surface] : surfaces_) surface.createSent.erase(clientId);
}

bool GBufferServerOha::OnDisconnect(uint32_t clientId, uint32_t contextId) {
  const char* const function = "GBufferServerOha::OnDisconnect";
  TraceLine(false, "%s:: received disconnect request for client id : %d, context id: %d\n", function, clientId,
            contextId);
  std::vector<ReleasedReference> references;
  bool sent = false;
  {
    const MainLock lock(mainLock_);
    const auto client = clients_.find(clientId);
    if (client == clients_.end()) {
      TraceLine(true, "%s:: client not found. client id : %d\n", function, clientId);
      return false;
    }
    if (!client->second.contexts.contains(contextId)) {
      TraceLine(true, "%s:: context not found for client id : %d, looking for context id: %d\n", function, clientId,
                contextId);
      return false;
    }
    references = CollectReferences(clientId, contextId);
    sent = SendToClient(client->second, DisconnectResponseCommand(nullptr, contextId));
    client->second.contexts.erase(contextId);
    if (client->second.contexts.empty()) ForgetClient(clientId);
    for (const ReleasedReference& reference : references) DecrementSurfaceRef(reference.key, reference.holder, false);
  }
  return sent;
}

void GBufferServerOha::ClientProcessExit(uint32_t processId) {
  const char* const function = "GBufferServerOha::ClientProcessExit";
  TraceLine(false, "%s:: received process exit for clientId %d\n", function, processId);
  const MainLock lock(mainLock_);
  if (!clients_.contains(processId)) {
    TraceLine(true, "%s:: client not found. client id : %d\n", function, processId);
    return;
  }
  if (provider_) provider_->RemoveClientProcess(processId);
  clientExits_.fetch_add(1);
  const std::vector<ReleasedReference> references = CollectReferences(processId, std::nullopt);
  ForgetClient(processId);
  for (const ReleasedReference& reference : references) DecrementSurfaceRef(reference.key, reference.holder, false);
}

bool GBufferServerOha::RemoveClientsIfCrashed() {
  const MainLock lock(mainLock_);
  std::vector<uint32_t> exited;
  for (const auto& [clientId, client] : clients_)
    if (processWait_ && processWait_->IsProcessExit(clientId)) exited.push_back(clientId);
  if (clients_.empty() || !exited.empty()) {
    for (const uint32_t processId : exited) ClientProcessExit(processId);
    return true;
  }
  TraceLine(false, "%s:: slow clients detected or process exit is not yet detected.\n",
            "GBufferServerOha::RemoveClientsIfCrashed");
  return false;
}

}  // namespace gbuffer
