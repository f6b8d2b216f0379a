#pragma once
// The message-queue endpoints of the shared-surface service. Every party owns one queue into which the others
// send: the server reads its own queue through IpcListener on the listener thread that IpcService runs, and sends
// to each client through an IpcCall opened on the queue that the client named. Queues hold 32 messages of at most
// 32768 bytes; a send waits up to the endpoint's time-out for room.

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <boost/interprocess/ipc/message_queue.hpp>

#include "shared_surfaces/messages/commands.h"
#include "win32/types.h"

namespace GenericIpc {

inline constexpr int32_t kSendTimeoutMs = 2000;
inline constexpr int32_t kInterprocessLockTimeoutMs = BOOST_INTERPROCESS_TIMEOUT_WHEN_LOCKING_DURATION_MS;
inline constexpr unsigned kQueueMessages = 32;
inline constexpr int32_t kReceiveSliceMs = 1000;

enum class QueueMode {
  kOpen = 0,
  kCreate = 1,
  kCreateOrOpen = 2,
};

class Ipc {
 public:
  static constexpr unsigned max_message_size = 32768;

  // Library errors while opening or creating the queue leave as the library's exception.
  Ipc(const std::string& name, const SECURITY_ATTRIBUTES* security, QueueMode mode, int32_t timeoutMs);
  virtual ~Ipc();
  Ipc(const Ipc&) = delete;
  Ipc& operator=(const Ipc&) = delete;

  // False ends the thread that receives through this endpoint.
  virtual bool Receive() = 0;

  void Reset(const std::string& name, const SECURITY_ATTRIBUTES* security, QueueMode mode);
  // Waits for a message for at most kReceiveSliceMs (false when none came), so that the receiving thread looks at
  // the queue's lock, and at whether it should stop, even while nobody sends.
  bool receive(void* buffer, size_t bufferSize, size_t& received, unsigned& priority);
  // Whether the last receive failed on a lock whose holder died (the queue may be half changed): the library's
  // text for it, else empty.
  const std::string& Abandoned() const { return abandoned_; }
  // Makes a queue that this endpoint created anew under its name; false, and no queue, when that fails.
  bool Renew();
  bool send(std::span<const uint8_t> message);
  unsigned MaxMessageSize() const;
  const std::string& Name() const { return name_; }

  static bool Remove(const std::string& name);
  static void trace_exception(const std::exception& e);

 private:
  int32_t timeout_ = kSendTimeoutMs;
  std::string name_;
  // Held by every send and while Renew replaces the queue, which the receiving thread does while another thread may
  // send (the service's quit).
  std::mutex queueLock_;
  std::unique_ptr<boost::interprocess::message_queue> queue_;
  bool created_ = false;
  std::string abandoned_;
};

// The server's sending end towards one client.
class IpcCall : public Ipc {
 public:
  using Ipc::Ipc;
  bool Receive() override { return false; }
};

// The receiving end of a queue: decodes each message into one of Commands and executes it on the target. A
// message that cannot be decoded or executed is traced and skipped; a quit command ends the receiving thread only
// while the service is stopping, so no sender can stop it.
template <typename Target, typename Commands>
class IpcListener : public Ipc {
 public:
  IpcListener(const std::string& name, QueueMode mode, int32_t timeoutMs, Target* target,
              const std::atomic<bool>& stopping)
      : Ipc(name, nullptr, mode, timeoutMs), buffer_(MaxMessageSize(), 0), target_(target), stopping_(stopping) {}

  bool Receive() override;
  // The decoding step of Receive: the command of id with its argument bytes, or an exception.
  std::unique_ptr<gbuffer::Command> CreateCommand(uint16_t id, std::span<const uint8_t> arguments) {
    return Commands::Create(target_, id, arguments);
  }

 private:
  std::vector<uint8_t> buffer_;
  Target* target_;
  const std::atomic<bool>& stopping_;
};

// Owns the thread that keeps calling the listener's Receive.
class IpcService {
 public:
  IpcService() = default;
  virtual ~IpcService();
  IpcService(const IpcService&) = delete;
  IpcService& operator=(const IpcService&) = delete;

  bool Start(Ipc* listener);
  bool Stop();
  const std::atomic<bool>& Stopping() const { return stop_; }

 private:
  void ThreadBody();

  Ipc* listener_ = nullptr;
  std::thread thread_;
  std::atomic<bool> stop_{false};
};

}  // namespace GenericIpc

#include "shared_surfaces/transport/ipc_listener_inl.h"
