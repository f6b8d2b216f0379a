/*
 * Sends and receives size-limited messages over named Boost.Interprocess queues and runs the
 * thread that drains one. Reset makes or opens the queue for both the constructor and Renew, and
 * created_ decides whether this endpoint may remove the name. receive, send and Renew turn the
 * library's exceptions into false, whereas the constructor lets them out. IpcService loops on its
 * listener's Receive until that returns false or Stop sets the flag.
 */
#include "shared_surfaces/transport/ipc.h"

#include <system_error>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/interprocess/exceptions.hpp>

#include "shared_surfaces/memory/shared_clock.h"
#include "shared_surfaces/memory/shared_memory_object.h"
#include "shared_surfaces/messages/commands.h"
#include "shared_surfaces/service_trace.h"
#include "trace/boundary.h"

namespace GenericIpc {

namespace bip = boost::interprocess;

Ipc::Ipc(const std::string& name, const SECURITY_ATTRIBUTES* security, QueueMode mode, int32_t timeoutMs)
    : timeout_(timeoutMs) {
  Reset(name, security, mode);
}

Ipc::~Ipc() {
  // The mapping is closed before the name goes. An endpoint that merely opened the queue leaves
  // the name for its creator.
  queue_.reset();
  if (created_) Remove(name_);
}

void Ipc::Reset(const std::string& name, const SECURITY_ATTRIBUTES* /*security*/, QueueMode mode) {
  name_ = name;
  queue_.reset();
  // The queues are the owner's alone, whatever security the caller names.
  const bip::permissions ownerOnly(gbuffer::kOwnerOnlyPermissions);
  if (mode == QueueMode::kOpen) {
    queue_ = std::make_unique<bip::message_queue>(bip::open_only, name_.c_str());
  } else {
    try {
      queue_ = std::make_unique<bip::message_queue>(bip::create_only, name_.c_str(), kQueueMessages, max_message_size,
                                                    ownerOnly);
      created_ = true;
    } catch (const bip::interprocess_exception& e) {
      // Only kCreateOrOpen falls back to opening, and only when the name is taken; created_ then
      // stays false. With kCreate a taken name is an error.
      if (e.get_error_code() != bip::already_exists_error || mode != QueueMode::kCreateOrOpen) throw;
      queue_ = std::make_unique<bip::message_queue>(bip::open_only, name_.c_str());
    }
  }
  gbuffer::DebugLine("%s: message_queue is %s, lock %d, send %d\n", "Ipc::Reset", created_ ? "created" : "opened",
                     kInterprocessLockTimeoutMs, timeout_);
}

bool Ipc::receive(void* buffer, size_t bufferSize, size_t& received, unsigned& priority) {
  abandoned_.clear();
  if (!queue_) return false;
  try {
    bip::message_queue::size_type size = 0;
    // Running out of time returns false with abandoned_ empty, which is how a caller tells a quiet
    // queue from one whose lock holder died.
    if (!queue_->timed_receive(buffer, bufferSize, size, priority,
                               gbuffer::DeadlineAfter(std::chrono::milliseconds(kReceiveSliceMs))))
      return false;
    received = size;
    return true;
  } catch (const bip::interprocess_exception& e) {
    if (e.get_error_code() == bip::owner_dead_error) abandoned_ = e.what();
    gbuffer::DebugLine("%s:: exception in receiver message. error: code: %d, msg: %s\n", "Ipc::receive",
                       static_cast<int>(e.get_error_code()), e.what());
    return false;
  }
}

bool Ipc::Renew() {
  const std::lock_guard<std::mutex> guard(queueLock_);
  // Only the creator may replace the queue, since the old name is removed on the way.
  if (!created_) return false;
  queue_.reset();
  Remove(name_);
  // Cleared before the attempt: if Reset throws, the destructor will not remove a name that is no
  // longer this endpoint's, and a further Renew returns false.
  created_ = false;
  try {
    Reset(name_, nullptr, QueueMode::kCreate);
  } catch (const bip::interprocess_exception& e) {
    gbuffer::DebugLine("%s:: exception in making the queue again. error: code: %d, msg: %s\n", "Ipc::Renew",
                       static_cast<int>(e.get_error_code()), e.what());
    return false;
  }
  return true;
}

bool Ipc::send(std::span<const uint8_t> message) {
  // A message of exactly 32768 bytes passes; 32769 is refused before any lock is taken.
  if (message.size() > max_message_size) {
    gbuffer::DebugLine("%s:: command size (%d) is bigger than Ipc::max_message_size (%d).\n", "Ipc::send",
                       static_cast<int>(message.size()), static_cast<int>(max_message_size));
    return false;
  }
  const std::lock_guard<std::mutex> guard(queueLock_);
  if (!queue_) return false;
  try {
    // Taken after queueLock_ is held, so waiting for another sender does not use up the time-out.
    // With 32 messages queued, the next send waits this long for room and then returns false
    // without a trace line.
    const auto deadline = gbuffer::DeadlineAfter(std::chrono::milliseconds(timeout_));
    // The queue copies with memcpy, which must not be handed a null source even for an empty message.
    static constexpr uint8_t kNoBytes = 0;
    const uint8_t* bytes = message.empty() ? &kNoBytes : message.data();
    return queue_->timed_send(bytes, message.size(), 0, deadline);
  } catch (const bip::interprocess_exception& e) {
    gbuffer::DebugLine("%s:: exception in send message. error: code: %d, msg: %s\n", "Ipc::send",
                       static_cast<int>(e.get_error_code()), e.what());
    if (e.get_error_code() == bip::timeout_when_locking_error || e.get_error_code() == bip::owner_dead_error)
      gbuffer::DebugLine("%s:: remote process might have exited\n", "Ipc::send");
    return false;
  } catch (...) {
    gbuffer::DebugLine("%s:: exception in send message.\n", "Ipc::send");
    return false;
  }
}

unsigned Ipc::MaxMessageSize() const {
  return queue_ ? static_cast<unsigned>(queue_->get_max_msg_size()) : 0;
}

bool Ipc::Remove(const std::string& name) {
  return bip::message_queue::remove(name.c_str());
}

void Ipc::trace_exception(const std::exception& e) {
  gbuffer::DebugLine("%s:: exception: error: msg: %s\n", "Ipc::trace_exception", e.what());
}

// Joins the thread before the std::thread member is destroyed, which would terminate the process
// if it were still joinable. Stop sends through the listener, so the listener must outlive this
// call.
IpcService::~IpcService() {
  Stop();
}

bool IpcService::Start(Ipc* listener) {
  if (!listener) return false;
  // Reset before the thread starts, or a restart after Stop would leave the loop at once. A
  // running thread must be stopped first, because assigning over a joinable std::thread terminates
  // the process.
  stop_.exchange(false);
  listener_ = listener;
  thread_ = std::thread([this] { trace::AtBoundary("IpcService::ThreadBody", [this] { ThreadBody(); }); });
  return true;
}

void IpcService::ThreadBody() {
  while (!stop_.load()) {
    if (!listener_->Receive()) break;
  }
}

// False if nothing was ever started; a repeated call after a successful join returns true.
bool IpcService::Stop() {
  if (!listener_) return false;
  // Set before the quit is sent, because the listener obeys a quit only while the service is
  // stopping. The message wakes a waiting receive early; the flag is what ThreadBody tests between
  // messages.
  stop_.exchange(true);
  if (!thread_.joinable()) return true;
  const std::vector<uint8_t> quit = gbuffer::QuitCommand().SerializeCommand();
  listener_->send(quit);
  try {
    // Joining from the receiving thread itself throws system_error, which ends here as false.
    thread_.join();
  } catch (const std::system_error& e) {
    const char* text = e.what();
    gbuffer::DebugLine("%s:: exception in thread::join. error: code: %d, msg: %s\n", "IpcService::Stop",
                       e.code().value(), text && *text ? text : "Unknown exception");
    return false;
  }
  return true;
}

}  // namespace GenericIpc
