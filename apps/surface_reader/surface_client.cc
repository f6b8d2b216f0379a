#include "surface_client.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/interprocess/exceptions.hpp>
#include <boost/interprocess/sync/sharable_lock.hpp>

#include "shared_surfaces/memory/shared_clock.h"
#include "shared_surfaces/memory/shared_directory.h"
#include "shared_surfaces/messages/records.h"
#include "shared_surfaces/transport/object_names.h"
#include "win32/handles.h"
#include "win32/interprocess_directory.h"
#include "win32/process.h"
#include "win32/sync.h"

namespace surface_reader {

namespace bip = boost::interprocess;
using namespace gbuffer;

namespace {

constexpr int kPollMs = 50;
constexpr const char* kQueuePrefix = "VdqxSurfaceReader_";
constexpr int kAttachPollMs = 5;
constexpr uint32_t kReadLockMs = 1000;
// How long one wait for a frame lasts before the server and the stop flag are looked at again.
constexpr int kFrameWaitSliceMs = 250;

using Clock = std::chrono::steady_clock;

}  // namespace

SurfaceClient::SurfaceClient(uint32_t serverProcessId, const std::string& queueTag)
    : serverProcessId_(serverProcessId), queueName_(kQueuePrefix + std::to_string(GetCurrentProcessId()) + queueTag) {
  RemoveQueuesOfEndedReaders();
  GenericIpc::Ipc::Remove(queueName_);
  listener_ = std::make_unique<GenericIpc::IpcListener<IClientConnectionInterfaceOha, ClientCommands>>(
      queueName_, GenericIpc::QueueMode::kCreate, GenericIpc::kSendTimeoutMs, this, service_.Stopping());
  service_.Start(listener_.get());
}

SurfaceClient::~SurfaceClient() {
  service_.Stop();
  listener_.reset();
  const std::lock_guard<std::mutex> guard(lock_);
  Detach();
}

// A reader that was killed leaves its queue behind; the next reader to start removes it.
void SurfaceClient::RemoveQueuesOfEndedReaders() {
  const std::string directory = NativeSharedDirectory();
  if (directory.empty()) return;
  for (const std::string& name : win32::InterprocessObjectNames(directory)) {
    if (!name.starts_with(kQueuePrefix)) continue;
    uint32_t processId = 0;
    const char* digits = name.c_str() + std::strlen(kQueuePrefix);
    const auto [end, error] = std::from_chars(digits, name.c_str() + name.size(), processId);
    if (error != std::errc() || processId == 0) continue;
    const win32::UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, processId));
    if (!process || WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0) GenericIpc::Ipc::Remove(name);
  }
}

bool SurfaceClient::ServerAlive() const {
  const win32::UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, serverProcessId_));
  return process && WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

bool SurfaceClient::WaitForServer(int timeoutMs) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  const std::string name = GenericIpc::ServerQueueName(serverProcessId_);
  for (;;) {
    try {
      auto server = std::make_unique<GenericIpc::IpcCall>(name, nullptr, GenericIpc::QueueMode::kOpen,
                                                          GenericIpc::kSendTimeoutMs);
      const std::lock_guard<std::mutex> guard(serverLock_);
      server_ = std::move(server);
      return true;
    } catch (const bip::interprocess_exception&) {
    }
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
}

void SurfaceClient::Push(Event event) {
  {
    const std::lock_guard<std::mutex> guard(lock_);
    received_.push_back(event.command);
    events_.push_back(std::move(event));
  }
  changed_.notify_all();
}

bool SurfaceClient::WaitFor(uint16_t command, int timeoutMs, Event& event) {
  std::unique_lock<std::mutex> guard(lock_);
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    for (auto it = events_.begin(); it != events_.end(); ++it) {
      if (it->command != command) continue;
      event = *it;
      events_.erase(it);
      return true;
    }
    if (changed_.wait_until(guard, end) == std::cv_status::timeout) return false;
  }
}

bool SurfaceClient::HasReceived(uint16_t command, int timeoutMs) {
  std::unique_lock<std::mutex> guard(lock_);
  return changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                           [&] { return std::find(received_.begin(), received_.end(), command) != received_.end(); });
}

std::vector<uint16_t> SurfaceClient::ReceivedCommands() {
  const std::lock_guard<std::mutex> guard(lock_);
  return received_;
}

bool SurfaceClient::SendRaw(const std::vector<uint8_t>& message) {
  {
    const std::lock_guard<std::mutex> guard(serverLock_);
    if (!server_) return false;
    if (server_->send(message)) return true;
  }
  // A server whose queue a dead sender left locked makes it anew under its name: open it again and send once more.
  if (!ServerAlive() || !WaitForServer(0)) return false;
  const std::lock_guard<std::mutex> guard(serverLock_);
  return server_->send(message);
}

std::optional<std::string> SurfaceClient::Connect(const ConnectRequest& request, int timeoutMs) {
  if (!server_) return std::nullopt;
  contextId_ = request.contextId;
  const uint32_t self = GetCurrentProcessId();
  std::vector<uint8_t> message;
  switch (request.generation) {
    case ConnectGeneration::kConnect:
      message = ConnectCommand(nullptr, self, request.contextId, queueName_, request.credential).SerializeCommand();
      break;
    case ConnectGeneration::kConnectV3:
      message = ConnectV3Command(nullptr, self, request.contextId, queueName_, request.moduleName, request.credential)
                    .SerializeCommand();
      break;
    case ConnectGeneration::kConnectEx: {
      const ConnectV4Data data(self, request.contextId, queueName_, request.moduleName, request.credential,
                               request.subscriptionEnabled ? 1 : 0, request.flags);
      std::optional<ConnectExData> block;
      if (request.connectVersion == kConnectVersion3) {
        const ConnectV3Data v3 = data;
        block = MakeConnectExData(v3, request.connectVersion);
      } else {
        block = MakeConnectExData(data, request.connectVersion);
      }
      if (!block) return std::nullopt;
      message = ConnectExCommand(nullptr, *block).SerializeCommand();
      break;
    }
  }
  // The server may still be making its queue again: wait for it and send again.
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!SendRaw(message)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0 || !ServerAlive()) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    if (!WaitForServer(static_cast<int>(left))) return std::nullopt;
  }
  Event answer;
  if (!WaitFor(kConnectResponseCommand, timeoutMs, answer) || !answer.text || answer.text->empty()) return std::nullopt;
  return answer.text;
}

bool SurfaceClient::Subscribe(uint32_t surfaceId, const base::Rect& region, uint32_t objectVersion, bool subscribe,
                              int timeoutMs) {
  if (!server_) return false;
  SurfaceSubscriptionV3Request request;
  request.clientId = GetCurrentProcessId();
  request.contextId = contextId_;
  request.surfaceId = surfaceId;
  request.region = region;
  request.subscribe = subscribe ? 1 : 0;
  request.regionId = 1;
  std::optional<SurfaceExData> block;
  if (UsesV3Records(objectVersion)) {
    block = MakeSurfaceExData(request, objectVersion, SurfaceMessageType::kSubscriptionRequest, 64);
  } else {
    const SurfaceSubscriptionV2Request v2 = request;
    block = MakeSurfaceExData(v2, objectVersion, SurfaceMessageType::kSubscriptionRequest, 64);
  }
  if (!block || !SendRaw(SubscribeSurfaceRequestCommand(nullptr, *block).SerializeCommand())) return false;
  if (!subscribe) return true;
  Event answer;
  if (!WaitFor(kSubscriptionCommand, timeoutMs, answer) || !answer.status) return false;
  Event created;
  return WaitFor(kCreateSurfaceExCommand, timeoutMs, created) && created.status;
}

bool SurfaceClient::Attach(uint32_t surfaceId, const std::string& segmentName, const std::string& objectName,
                           uint32_t objectVersion) {
  // Names from the server are names in the shared directory, never paths.
  if (!GenericIpc::IsPlainObjectName(segmentName) || !GenericIpc::IsPlainObjectName(objectName)) return false;
  Detach();
  try {
    if (!control_) {
      control_ = std::make_unique<SharedMemoryObject<SHMControlBuffer>>(
          GenericIpc::GetSharedMemoryObjectName(serverProcessId_), SharedMemoryObjectBase::Access::kOpenOnly);
      if (!control_->Get()) return false;
    }
    if (slot_ == kNoShmClient) slot_ = control_->Get()->RegisterClient();
    if (slot_ == kNoShmClient) return false;
    segment_ = OpenSharedSegment(segmentName, objectVersion);
    surface_ = OpenSharedSurfaceObject(segment_.get(), objectName, objectVersion);
    if (!surface_) {
      segment_.reset();
      return false;
    }
  } catch (const bip::interprocess_exception& e) {
    surface_.reset();
    segment_.reset();
    return false;
  }
  surfaceObjectVersion_ = objectVersion;
  objectName_ = objectName;
  surface_->AddClient(slot_);
  (void)surfaceId;
  return true;
}

void SurfaceClient::Detach() {
  // The server marks an instance destroyed before it tells its readers and may free the client map right after,
  // without waiting for them: a destroyed instance's map is no longer the reader's to touch.
  if (surface_ && slot_ != kNoShmClient && !surface_->IsDestroyed()) surface_->RemoveClient(slot_);
  surface_.reset();
  segment_.reset();
}

bool SurfaceClient::ReadFrame(Frame& frame, int timeoutMs, const std::atomic<bool>* stop) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (serverGone_.load() || (stop && stop->load())) return false;
    const int remaining =
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
    if (remaining <= 0) return false;
    SHMControlBuffer* control = nullptr;
    {
      const std::lock_guard<std::mutex> guard(lock_);
      control = Control();
    }
    // The surface is attached on the listener thread when the server sends it.
    if (!control || slot_ == kNoShmClient) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kAttachPollMs));
      continue;
    }
    if (!std::atomic_ref<uint8_t>(control->clientActive[slot_]).load()) return false;
    const bool woken = control->updateSemaphore[slot_].timed_wait(
        gbuffer::DeadlineAfter(std::chrono::milliseconds(std::min(remaining, kFrameWaitSliceMs))));
    if (!woken) {
      if (!ServerAlive()) serverGone_.store(true);
      continue;
    }
    std::atomic_ref<uint8_t>(control->updateSignalled[slot_]).exchange(0);
    if (std::atomic_ref<uint8_t>(control->stopped).load()) {
      serverGone_.store(true);
      return false;
    }
    const std::lock_guard<std::mutex> guard(lock_);
    if (!surface_ || surface_->IsDestroyed()) continue;
    if (!surface_->ConsumeUpdate(slot_)) continue;
    SurfaceInfo info;
    surface_->GetSurfaceInfo(info);
    bip::sharable_lock<bip::interprocess_sharable_mutex> read(*surface_->GetFrameBufferLock(), bip::defer_lock);
    // A lock that another reader died holding fails at once; the server makes the surface again.
    bool locked = false;
    try {
      locked = read.timed_lock(gbuffer::DeadlineAfter(std::chrono::milliseconds(kReadLockMs)));
    } catch (const bip::interprocess_exception&) {
    }
    if (!locked) continue;
    frame.surfaceId = info.surfaceId;
    frame.width = info.width;
    frame.height = info.height;
    frame.stride = info.stride;
    frame.pixels.assign(info.data, info.data + info.size);
    return true;
  }
}

void SurfaceClient::Disconnect() {
  {
    const std::lock_guard<std::mutex> guard(lock_);
    Detach();
    if (control_ && slot_ != kNoShmClient) control_->Get()->UnregisterClient(slot_);
    slot_ = kNoShmClient;
    control_.reset();
  }
  SendRaw(DisconnectCommand(nullptr, GetCurrentProcessId(), contextId_).SerializeCommand());
}

bool SurfaceClient::OnConnectResponse(uint32_t /*contextId*/, std::string result) {
  Push({kConnectResponseCommand, std::move(result), true});
  return true;
}

bool SurfaceClient::OnDisconnect(uint32_t /*contextId*/) {
  serverGone_.store(true);
  Push({kDisconnectResponseCommand, std::nullopt, true});
  return true;
}

bool SurfaceClient::OnCreateSurface(uint32_t surfaceId, std::string segmentName, std::string objectName) {
  bool attached = false;
  {
    const std::lock_guard<std::mutex> guard(lock_);
    attached = Attach(surfaceId, segmentName, objectName, kObjectVersion1);
  }
  SendRaw(CreateSurfaceResponseCommand(nullptr, surfaceId, attached).SerializeCommand());
  Push({kCreateSurfaceCommand, std::nullopt, attached});
  return true;
}

bool SurfaceClient::OnDestroySurface(uint32_t surfaceId) {
  {
    const std::lock_guard<std::mutex> guard(lock_);
    Detach();
  }
  SendRaw(DestroySurfaceResponseCommand(nullptr, surfaceId, true).SerializeCommand());
  Push({kDestroySurfaceCommand, std::nullopt, true});
  return true;
}

bool SurfaceClient::OnCreateSurfaceEx(const SurfaceExData& block) {
  bool attached = false;
  SurfaceV3ResponseData answer;
  try {
    RecordReader reader(block.Readable());
    CreateSurfaceV3RequestData request;
    request.CreateSurfaceV2RequestData::ReadFields(reader);
    if (UsesV3Records(block.objectVersion)) request.regionId = reader.U64();
    {
      const std::lock_guard<std::mutex> guard(lock_);
      attached = Attach(request.surfaceId, request.segmentName, request.objectName, block.objectVersion);
    }
    answer.surfaceId = request.surfaceId;
    answer.region = request.region;
    answer.regionId = request.regionId;
  } catch (const std::exception& e) {
    attached = false;
  }
  answer.status = attached ? 1 : 0;
  std::optional<SurfaceExData> reply;
  if (UsesV3Records(block.objectVersion)) {
    reply = MakeSurfaceExData(answer, block.objectVersion, SurfaceMessageType::kCreateResponse, 64);
  } else {
    const SurfaceV2ResponseData v2 = answer;
    reply = MakeSurfaceExData(v2, block.objectVersion, SurfaceMessageType::kCreateResponse, 64);
  }
  if (reply) SendRaw(CreateSurfaceExResponseCommand(nullptr, *reply).SerializeCommand());
  Push({kCreateSurfaceExCommand, std::nullopt, attached});
  return true;
}

bool SurfaceClient::OnDestroySurfaceEx(const SurfaceExData& block) {
  SurfaceV3ResponseData answer;
  try {
    const auto request = ReadRecord<DestroySurfaceV2RequestData>(block.Readable());
    answer.surfaceId = request.surfaceId;
    answer.region = request.region;
  } catch (const std::exception&) {
  }
  {
    const std::lock_guard<std::mutex> guard(lock_);
    Detach();
  }
  answer.status = 1;
  std::optional<SurfaceExData> reply;
  if (UsesV3Records(block.objectVersion)) {
    reply = MakeSurfaceExData(answer, block.objectVersion, SurfaceMessageType::kDestroyResponse, 64);
  } else {
    const SurfaceV2ResponseData v2 = answer;
    reply = MakeSurfaceExData(v2, block.objectVersion, SurfaceMessageType::kDestroyResponse, 64);
  }
  if (reply) SendRaw(DestroySurfaceExResponseCommand(nullptr, *reply).SerializeCommand());
  Push({kDestroySurfaceExCommand, std::nullopt, true});
  return true;
}

bool SurfaceClient::OnSubscribeSurfaceResponse(const SurfaceExData& block) {
  bool status = false;
  try {
    status = SurfaceSubscriptionV3Response::FromBlock(block).status != 0;
  } catch (const std::exception&) {
  }
  Push({kSubscriptionCommand, std::nullopt, status});
  return true;
}

bool SurfaceClient::OnTraceMessage(const std::string& text, uint32_t /*flag*/) {
  Push({kTraceMessageCommand, text, true});
  return true;
}

}  // namespace surface_reader
