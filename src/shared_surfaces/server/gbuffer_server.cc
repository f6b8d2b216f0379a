/*
 * Starts, stops and tears down the single process-wide server, and holds the lookup and send
 * helpers that its other methods build on. StartServer creates the server under a process-wide
 * lock and hooks it up to the trace output; StopServer undoes both. Construction first clears
 * shared objects left by ended processes, then creates the command queue and starts the listener.
 * Destruction runs the other way round: listening ends, clients are told, and then the tables and
 * the bitmap provider go. The Find helpers take no lock themselves, so their callers must hold
 * mainLock_ for as long as they use the returned pointer.
 */
#include "shared_surfaces/server/gbuffer_server.h"

#include <boost/interprocess/exceptions.hpp>
#include <charconv>

#include "shared_surfaces/memory/shared_directory.h"
#include "shared_surfaces/memory/shared_memory_object.h"
#include "shared_surfaces/service_trace.h"
#include "shared_surfaces/transport/object_names.h"
#include "win32/interprocess_directory.h"

namespace gbuffer {

namespace {

// The lock serializes start and stop. The owner keeps the server alive, and the raw pointer beside
// it is what StartServer hands out, so the two are set and cleared together.
struct ProcessWideServer {
  std::mutex lock;
  std::shared_ptr<GBufferServerOha> owner;
  std::atomic<GBufferServerOha*> server{nullptr};
};

// Never destroyed: the owner of the process's app share may stop the server while the process exits, after static
// objects made later than it are gone.
ProcessWideServer& TheServer() {
  static ProcessWideServer* const server = new ProcessWideServer;
  return *server;
}

// The context is the raw server pointer registered by StartServer, so the forwarder has to be
// unregistered before the server is released.
void ForwardTrace(void* context, const std::string& text, bool isError) {
  static_cast<GBufferServerOha*>(context)->SendTraceMessage(text, isError);
}

// The process id that a name of the service carries, or 0 when it is not one of the service's names.
uint32_t OwnerOfObjectName(const std::string& name) {
  // Stays empty when no prefix matches and also when nothing follows the prefix; both cases give
  // 0.
  std::string_view rest;
  const std::string queuePrefix = std::string(GenericIpc::kServerQueueBaseName) + "_";
  for (const std::string& prefix : {queuePrefix, std::string(GenericIpc::kSharedMemoryObjectPrefix),
                                    std::string(GenericIpc::kManagedSharedMemoryPrefix)}) {
    if (name.starts_with(prefix)) rest = std::string_view(name).substr(prefix.size());
  }
  if (rest.empty()) return 0;
  // The server's queue carries its session first.
  if (name.starts_with(GenericIpc::kServerQueueBaseName)) {
    // For a queue the rest looks like "1_4242": the part up to the first underscore is dropped and
    // "4242" is parsed. A queue name without that underscore gives 0.
    const size_t separator = rest.find('_');
    if (separator == std::string_view::npos) return 0;
    rest = rest.substr(separator + 1);
  }
  uint32_t processId = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), processId);
  // The digits must run to the end or to an underscore: "4242" and "4242_7" both give 4242, while
  // "42x" gives 0. A number too large for 32 bits sets the error and gives 0 as well.
  return error == std::errc() && (end == rest.data() + rest.size() || *end == '_') ? processId : 0;
}

}  // namespace

GBufferServerOha::GBufferServerOha(IBitmap* owner, ConnectionValidator validator, std::string queueName)
    : queueName_(std::move(queueName)), owner_(owner), validator_(std::move(validator)) {
  // Set before CreateProcessWait, which receives it. The process wait in turn must exist before
  // the leftovers are removed, because that step asks it whether a process has ended.
  exitCallback_ = [this](uint32_t processId) { ClientProcessExit(processId); };
  if (queueName_.empty()) queueName_ = GenericIpc::ServerQueueName();
  processWait_ = GenericIpc::CreateProcessWait(exitCallback_);
  RemoveObjectsOfEndedProcesses();
  SharedMemoryObjectBase::Remove(GenericIpc::GetSharedMemoryObjectName());
  // Old objects of these names are removed before the listener creates the queue, so creation does
  // not meet a leftover. The service starts last, when everything a command may need is in place.
  GenericIpc::Ipc::Remove(queueName_);
  listener_ = std::make_unique<GenericIpc::IpcListener<IServerConnectionInterfaceOha, ServerCommands>>(
      queueName_, GenericIpc::QueueMode::kCreate, GenericIpc::kSendTimeoutMs, this, service_.Stopping());
  service_.Start(listener_.get());
}

GBufferServerOha::~GBufferServerOha() {
  // Listening ends before the tables are taken apart.
  service_.Stop();
  listener_.reset();
  {
    const MainLock lock(mainLock_);
    for (auto& [clientId, client] : clients_) {
      for (const auto& [contextId, context] : client.contexts) {
        // One disconnect goes out per context, not per client. A failed send is traced and the
        // loop goes on to the rest.
        if (!SendToClient(client, DisconnectResponseCommand(nullptr, contextId)))
          TraceLine(true, "%s:: disonnect response failed for client id : %d, context id: %d\n",
                    "GBufferServerOha::~GBufferServerOha", clientId, contextId);
      }
    }
  }
  exitCallback_ = nullptr;
  processWait_.reset();
  validator_ = nullptr;
  surfaces_.clear();
  clients_.clear();
  provider_.reset();
}

// Objects of the service's names whose process has ended are what a killed server left behind.
void GBufferServerOha::RemoveObjectsOfEndedProcesses() {
  const std::string directory = NativeSharedDirectory();
  if (directory.empty()) return;
  for (const std::string& name : win32::InterprocessObjectNames(directory)) {
    const uint32_t processId = OwnerOfObjectName(name);
    // A name stays if it carries no process id or if its process still runs, so the objects of a
    // live process are not touched.
    if (processId == 0 || !processWait_->IsProcessExit(processId)) continue;
    SharedMemoryObjectBase::Remove(name);
  }
}

void GBufferServerOha::Trace(const std::string& text, bool isError) {
  TraceText(text, isError);
}

void GBufferServerOha::SendTraceMessage(const std::string& text, bool isError) {
  const MainLock lock(mainLock_);
  for (auto& [clientId, client] : clients_) {
    for (const auto& [contextId, context] : client.contexts) {
      if (!context.traceEnabled) continue;
      if (!SendToClient(client, TraceMessageCommand(nullptr, text, uint32_t{isError ? 1u : 0u}))) {
        // Reported through DebugLine because trace text can be forwarded back into this method.
        DebugLine("%s:: ERROR: failed to send trace message for client id : %d, context id: %d\n",
                  "GBufferServerOha::SendTraceMessage", clientId, contextId);
      }
      // The contexts of a client share one ipc, so the first context that wants traces is enough
      // and the client gets the text once.
      break;
    }
  }
}

// A client entry without an ipc counts as a failed send.
bool GBufferServerOha::SendToClient(ClientEntry& client, const Command& command) {
  return client.ipc && client.ipc->send(command.SerializeCommand());
}

// Points into clients_, so the result is good only until the entry is erased or mainLock_ is
// released.
ClientContext* GBufferServerOha::FindContext(uint32_t clientId, uint32_t contextId) {
  const auto client = clients_.find(clientId);
  if (client == clients_.end()) return nullptr;
  const auto context = client->second.contexts.find(contextId);
  return context == client->second.contexts.end() ? nullptr : &context->second;
}

SurfaceContext* GBufferServerOha::FindInstance(const SharedSurfaceKey& key) {
  const auto surface = surfaces_.find(key.surfaceId);
  if (surface == surfaces_.end()) return nullptr;
  const auto instance = surface->second.surfaceContexts.find(key);
  return instance == surface->second.surfaceContexts.end() ? nullptr : &instance->second;
}

// One context without subscriptions is enough to treat the whole client the older way. A client
// with no contexts gives false.
bool GBufferServerOha::HasOlderWayContext(const ClientEntry& client) const {
  for (const auto& [contextId, context] : client.contexts)
    if (!context.subscriptionEnabled) return true;
  return false;
}

// A second call returns the running server and ignores its arguments. The result is null when the
// shared directory is not available or when construction throws a boost interprocess exception.
IGBufferOha* StartServer(IBitmap* owner, ConnectionValidator validator) {
  ProcessWideServer& state = TheServer();
  const std::lock_guard<std::mutex> guard(state.lock);
  if (!state.server.load() && NativeSharedDirectory().empty()) {
    TraceLine(true, "%s:: the shared directory %s cannot be made private to this user; no surface is shared\n",
              "gbuffer::StartServer", SharedDirectory().c_str());
    return nullptr;
  }
  if (!state.server.load()) {
    try {
      state.owner = std::make_shared<GBufferServerOha>(owner, std::move(validator), std::string());
      state.server.store(state.owner.get());
      // Registered after construction has succeeded, so the forwarder is not given a half-built
      // server.
      SetTraceForwarder(&ForwardTrace, state.owner.get());
    } catch (const boost::interprocess::interprocess_exception& e) {
      state.server.store(nullptr);
      state.owner.reset();
      TraceLine(true, "%s:: boost exception. error: code: %d, msg: %s\n", "gbuffer::StartServer",
                static_cast<int>(e.get_error_code()), e.what());
    }
  }
  return state.server.load();
}

void StopServer() {
  ProcessWideServer& state = TheServer();
  // Takes over the owner so that the release at the end of the function happens after state.lock
  // is free; a destructor that sends to clients does not run under that lock.
  std::shared_ptr<GBufferServerOha> last;
  {
    const std::lock_guard<std::mutex> guard(state.lock);
    state.server.store(nullptr);
    SetTraceForwarder(nullptr, nullptr);
    last = std::move(state.owner);
  }
}

}  // namespace gbuffer
