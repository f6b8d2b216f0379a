#pragma once
// IpcListener::Receive, which is a template over the commands that the endpoint accepts.

#include <span>

#include "shared_surfaces/messages/commands.h"
#include "shared_surfaces/service_trace.h"

namespace GenericIpc {

inline constexpr size_t kCommandIdBytes = 2;

template <typename Target, typename Commands>
bool IpcListener<Target, Commands>::Receive() {
  size_t received = 0;
  unsigned priority = 0;
  if (!receive(buffer_.data(), buffer_.size(), received, priority)) {
    if (stopping_.load()) return false;
    // A sender died holding the queue's lock and may have left it half changed: the queue is made anew, and its
    // senders find the new one when they open it again by name.
    if (!Abandoned().empty()) {
      gbuffer::TraceLine(true, "%s:: %s (queue %s); the queue is made again\n", "IpcListener::Receive",
                         Abandoned().c_str(), Name().c_str());
      return Renew();
    }
    return true;
  }
  // A message too short for an id carries no command.
  if (received < kCommandIdBytes) {
    gbuffer::DebugLine("%s:: message of %d bytes has no command id\n", "IpcListener::Receive",
                       static_cast<int>(received));
    return true;
  }
  try {
    const auto id = static_cast<uint16_t>(buffer_[0] | (buffer_[1] << 8));
    const std::span<const uint8_t> arguments(buffer_.data() + kCommandIdBytes, received - kCommandIdBytes);
    const std::unique_ptr<gbuffer::Command> command = CreateCommand(id, arguments);
    if (command->Execute()) return true;
    return !stopping_.load();
  } catch (const std::exception& e) {
    trace_exception(e);
    return true;
  }
}

}  // namespace GenericIpc
