#pragma once
// A reader of another process's shared surfaces, and the example for anyone who writes one. It owns a queue into
// which the server sends, connects, subscribes to a surface or a region of it, and reads each frame from the
// shared segment under the frame buffer's shared lock, as the server expects of a reader:
// - it takes a control-block slot and adds itself to the surface's client map under that id;
// - after each wake-up it consumes the update and copies the pixels, holding the shared lock briefly;
// - it answers the server's create and destroy commands, and stops using a surface marked destroyed.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/geometry.h"
#include "shared_surfaces/memory/bitmap_provider.h"
#include "shared_surfaces/memory/control_buffer.h"
#include "shared_surfaces/memory/surface_object.h"
#include "shared_surfaces/messages/commands.h"
#include "shared_surfaces/messages/connection_interfaces.h"
#include "shared_surfaces/transport/ipc.h"

namespace surface_reader {

// The three generations of connect.
enum class ConnectGeneration { kConnect, kConnectV3, kConnectEx };

struct ConnectRequest {
  ConnectGeneration generation = ConnectGeneration::kConnectEx;
  uint32_t contextId = 1;
  std::string moduleName;
  std::string credential;
  bool subscriptionEnabled = true;
  uint32_t flags = 0;
  uint32_t connectVersion = 0x100400AA;
};

struct Frame {
  uint32_t surfaceId = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t stride = 0;
  std::vector<uint8_t> pixels;  // blue, green, red, unused; top row first
};

class SurfaceClient : public gbuffer::IClientConnectionInterfaceOha {
 public:
  // The reader of the server in process serverProcessId; its queue is named after this process and the tag.
  explicit SurfaceClient(uint32_t serverProcessId, const std::string& queueTag = "");
  ~SurfaceClient() override;

  // Waits until the server's queue exists, at most timeoutMs.
  bool WaitForServer(int timeoutMs);
  // The validator's answer; nothing when refused or unanswered.
  std::optional<std::string> Connect(const ConnectRequest& request, int timeoutMs);
  // Subscribes (or unsubscribes) and, on success, attaches the instance the server sends.
  bool Subscribe(uint32_t surfaceId, const base::Rect& region, uint32_t objectVersion, bool subscribe, int timeoutMs);
  // Waits for the next frame of the attached surface and copies it out. False when none came in time, the
  // server went, the surface was destroyed or stop (when given) was set.
  bool ReadFrame(Frame& frame, int timeoutMs, const std::atomic<bool>* stop = nullptr);
  void Disconnect();
  // Sends raw bytes to the server's queue, opened again once when a send fails (the server may have made it anew);
  // also the way of every command.
  bool SendRaw(const std::vector<uint8_t>& message);

  bool ServerGone() const { return serverGone_.load(); }
  bool Attached() const { return surface_ != nullptr; }
  uint32_t Slot() const { return slot_; }
  gbuffer::SHMSurfaceObjectBase* Surface() const { return surface_.get(); }
  gbuffer::SHMControlBuffer* Control() const { return control_ ? control_->Get() : nullptr; }
  const std::string& QueueName() const { return queueName_; }
  gbuffer::ManagedSharedMemoryObjectBase* SegmentObject() const { return segment_.get(); }
  const std::string& ObjectName() const { return objectName_; }
  uint32_t ContextId() const { return contextId_; }

  // Received from the server, on the client's listener thread.
  bool OnConnectResponse(uint32_t contextId, std::string result) override;
  bool OnDisconnect(uint32_t contextId) override;
  bool OnCreateSurface(uint32_t surfaceId, std::string segmentName, std::string objectName) override;
  bool OnDestroySurface(uint32_t surfaceId) override;
  bool OnCreateSurfaceEx(const gbuffer::SurfaceExData& block) override;
  bool OnDestroySurfaceEx(const gbuffer::SurfaceExData& block) override;
  bool OnSubscribeSurfaceResponse(const gbuffer::SurfaceExData& block) override;
  bool OnTraceMessage(const std::string& text, uint32_t flag) override;

  // What the server said, in order: the command ids it sent.
  std::vector<uint16_t> ReceivedCommands();
  // Waits until the server has sent command, at most timeoutMs.
  bool HasReceived(uint16_t command, int timeoutMs);

 private:
  struct Event {
    uint16_t command = 0;
    std::optional<std::string> text;
    bool status = false;
  };
  bool WaitFor(uint16_t command, int timeoutMs, Event& event);
  void Push(Event event);
  bool Attach(uint32_t surfaceId, const std::string& segmentName, const std::string& objectName,
              uint32_t objectVersion);
  void Detach();
  bool ServerAlive() const;
  static void RemoveQueuesOfEndedReaders();

  uint32_t serverProcessId_ = 0;
  uint32_t contextId_ = 1;
  std::string queueName_;
  std::unique_ptr<gbuffer::SharedMemoryObject<gbuffer::SHMControlBuffer>> control_;
  std::unique_ptr<gbuffer::ManagedSharedMemoryObjectBase> segment_;
  std::unique_ptr<gbuffer::SHMSurfaceObjectBase> surface_;
  uint32_t slot_ = gbuffer::kNoShmClient;
  uint32_t surfaceObjectVersion_ = 0;
  std::string objectName_;
  // The server's queue; opened again when the server has made it anew. Replaced on the caller's thread only, under
  // serverLock_, which every send holds, so that the listener thread's answers never meet a replacement.
  std::mutex serverLock_;
  std::unique_ptr<GenericIpc::IpcCall> server_;

  std::atomic<bool> stopping_{false};
  std::atomic<bool> serverGone_{false};
  GenericIpc::IpcService service_;
  std::unique_ptr<GenericIpc::IpcListener<gbuffer::IClientConnectionInterfaceOha, gbuffer::ClientCommands>> listener_;

  // Guards events_, received_ and the attachment made from the listener thread.
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<Event> events_;
  std::vector<uint16_t> received_;
};

}  // namespace surface_reader
