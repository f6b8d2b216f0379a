// Queries of neighbouring channel drivers and of the session's position, through the driver record.

#include <cstring>

#include "protocol/engine_link.h"
#include "protocol/platform_entries.h"
#include "protocol/platform_layer.h"
#include "protocol/session_context.h"

namespace {

const char kQxiChannel[] = "OVNQXI";
constexpr uint32_t kChannelNameBytes = 8;
constexpr uint32_t kChannelByNameSize = 28;
constexpr uint32_t kQxiNoticeRequest = 79;
constexpr uint32_t kQxiNoticeBytes = 4;

}  // namespace

namespace platform_entries {

void PlQueryQxiChannel(QxSessionContext* session, uint8_t flag) {
  if (!session) return;
  const uint16_t channel = QueryChannelByName(session->driver, kQxiChannel);
  if (channel == 0) return;
  // The flag and three zero bytes, then the four that round the record up to its alignment, zero too: no byte of the
  // request is left unwritten.
  struct {
    uint64_t channel;
    uint32_t request;
    uint32_t size;
    uint8_t notice[kQxiNoticeBytes];
    uint8_t padding[4];
  } request{channel, kQxiNoticeRequest, kQxiNoticeBytes, {flag}, {}};
  static_assert(sizeof request == 24, "no padding is left for the compiler to add");
  EngineQueryInfo(engine::engine_class::kNeighbourChannel, &request, sizeof request);
}

}  // namespace platform_entries

uint16_t QueryChannelByName(engine::DriverRecord* driver, const char* name) {
  const size_t length = std::strlen(name);
  if (length >= kChannelNameBytes) return 0;
  engine::ChannelByNameRecord record{};
  record.size = kChannelByNameSize;
  record.version = engine::kChannelByNameVersion;
  record.lookup = engine::kChannelLookupByName;
  std::memcpy(record.name, name, length);
  if (!WdQueryInfo(driver, engine::wd_class::kChannelByName, &record, sizeof record)) return 0;
  return record.channel;
}

bool WdQueryClass6(engine::DriverRecord* driver, uint32_t* value) {
  engine::PositionInfo info{};
  const bool answered = WdQueryInfo(driver, engine::wd_class::kPositionInfo, &info, sizeof info);
  if (value) *value = answered ? info.value : 0;
  return answered && info.available != 0 && info.notClientRelative == 0;
}
