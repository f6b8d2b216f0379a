// The upstream writes: through the engine's channel write with a length prefix, and straight through the direct
// write of the data-arrival hook.

#include <chrono>
#include <cstring>
#include <thread>

#include "protocol/engine_link.h"
#include "protocol/platform_entries.h"
#include "protocol/platform_layer.h"
#include "protocol/upstream/upstream_send_scope.h"
#include "trace/trace.h"

namespace {

constexpr uint16_t kLengthPrefixBytes = 2;
constexpr auto kDirectWriteRetryDelay = std::chrono::milliseconds(1);
// The direct write's fixed arguments around the priority: the packet is one buffer and carries no flags.
constexpr uint32_t kDirectWriteReserved = 0;
constexpr uint32_t kDirectWriteOneBuffer = 1;
constexpr uint32_t kDirectWriteNoFlags = 0;

uint32_t UpstreamPriority(uint32_t priority) {
  return priority == kUpstreamPriorityHigh || priority == kUpstreamPriorityHighest ? priority : kUpstreamPriorityNormal;
}

}  // namespace

namespace platform_entries {

bool SendToServer(engine::DriverRecord* driver, const void* data, uint16_t length, uint32_t priority) {
  const uint32_t blockLength = uint32_t{length} + kLengthPrefixBytes;
  auto* block = static_cast<uint8_t*>(PlAllocate(blockLength));
  if (!block) {
    DVQ_TRACE(DVQ_ERROR, "SendToServer: no memory for %u bytes", blockLength);
    return false;
  }
  block[0] = static_cast<uint8_t>(length);
  block[1] = static_cast<uint8_t>(length >> 8);
  if (length) std::memcpy(block + kLengthPrefixBytes, data, length);
  engine::ChannelWriteRecord record{};
  record.priority = UpstreamPriority(priority);
  record.block = block;
  record.length = blockLength;
  // The block is the engine's once handed over, whatever the write answered.
  if (!WdSetInfo(driver, engine::wd_class::kChannelWrite, &record, sizeof record)) {
    DVQ_TRACE(DVQ_ERROR, "SendToServer: the write of %u bytes failed", blockLength);
    return false;
  }
  return true;
}

bool SendToServerDirect(engine::DriverRecord* /*driver*/, const void* data, uint16_t length, uint32_t priority) {
  for (;;) {
    const EngineLink& link = TheEngineLink();
    const engine::DirectWriteFunction write = link.directWrite;
    void* const context = link.writeContext;
    if (!write || !context) {
      DVQ_TRACE(DVQ_ERROR, "SendToServerDirect: no direct write");
      return false;
    }
    const uint32_t result = write(context, link.graphicsChannel, data, length, kDirectWriteReserved,
                                  kDirectWriteOneBuffer, UpstreamPriority(priority), kDirectWriteNoFlags);
    if (result == engine::status::kSuccess) return true;
    if (result != engine::status::kWriteBusy && result != engine::status::kWriteBusyAgain) {
      DVQ_TRACE(DVQ_ERROR, "SendToServerDirect: the write failed with %u", result);
      return false;
    }
    if (UpstreamSenderStopping()) {
      DVQ_TRACE(DVQ_INFO, "SendToServerDirect: the sender stops; the busy write is given up");
      return false;
    }
    std::this_thread::sleep_for(kDirectWriteRetryDelay);
  }
}

}  // namespace platform_entries
