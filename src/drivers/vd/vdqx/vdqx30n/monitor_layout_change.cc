#include "monitor_layout_change.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "protocol/capabilities/capability_table.h"
#include "protocol/capabilities/client_capabilities.h"
#include "protocol/engine_link.h"
#include "protocol/platform_layer.h"
#include "protocol/platform_memory.h"
#include "protocol/session_context.h"
#include "protocol/upstream/upstream_packets.h"
#include "trace/trace.h"

namespace {

bool SameRect(const engine::MonitorRect& a, const engine::MonitorRect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// A copy that holds no more monitors than the record has room for.
engine::MonitorLayout Bounded(const engine::MonitorLayout& layout) {
  engine::MonitorLayout copy = layout;
  copy.count = MonitorCount(layout);
  return copy;
}

// The server hears the size of the layout's monitors in a capability update, and the layout becomes the kept and
// the announced one.
void AnnounceLayoutSize(QxSessionContext& session, const engine::MonitorLayout& layout) {
  const base::Rect bounds = MonitorBoundingRect(layout);
  QxCapabilityRecord client;
  SendCapsUpdatePacket(session,
                       MakeDisplayBlock(static_cast<uint16_t>(bounds.Width()), static_cast<uint16_t>(bounds.Height())),
                       InitDefaultClientCaps(client, session));
  KeptMonitorLayout() = layout;
  AnnouncedMonitorLayout() = layout;
}

// Without enhanced mode change, a server that takes monitor information is sent the monitors themselves.
void SendMonitorInformation(QxSessionContext& session, const engine::MonitorLayout& layout) {
  if (!session.capabilities.monitors.present) return;
  QxCapabilityRecord record;
  FillMonitorInfo(layout, session, record);
  uint32_t size = 0;
  if (!WriteCapability(QxCapabilityRecord::kMonitorInfo, record, nullptr, &size)) return;
  const ovn::gfx::cache::CacheBlock payload(session.engineMemory, size);
  if (!payload || !WriteCapability(QxCapabilityRecord::kMonitorInfo, record, payload.data(), &size)) return;
  SendPacket29(session, std::span<const uint8_t>(payload.data(), size));
}

}  // namespace

engine::MonitorLayout& AnnouncedMonitorLayout() {
  static engine::MonitorLayout layout{};
  return layout;
}

bool CompareMonitorLayout(const engine::MonitorLayout* fresh, const engine::MonitorLayout* kept) {
  if (!fresh || !kept || MonitorCount(*fresh) != MonitorCount(*kept)) return false;
  for (uint32_t i = 0; i < MonitorCount(*fresh); ++i) {
    const engine::MonitorEntry& a = fresh->monitors[i];
    const engine::MonitorEntry& b = kept->monitors[i];
    if (!SameRect(a.a, b.a) || !SameRect(a.c, b.c)) return false;
  }
  return true;
}

uint32_t SetMonitorLayout(QxSessionContext& session, const engine::SetInformationRequest& request,
                          const void* pointer) {
  if (!pointer || !request.buffer || request.length < kMonitorLayoutBytes) {
    DVQ_TRACE(DVQ_WARNING, "DriverSetInformation: monitor layout of %u bytes ignored", request.length);
    return engine::status::kSuccess;
  }
  engine::MonitorLayout raw;
  std::memcpy(&raw, request.buffer, sizeof raw);
  const engine::MonitorLayout layout = Bounded(raw);

  if (session.capabilities.enhancedModeChange) {
    if (!WdQueryClass6(session.driver)) return engine::status::kSuccess;
    if (CompareMonitorLayout(&layout, &KeptMonitorLayout())) return engine::status::kSuccess;
    if (layout.count == 0) return engine::status::kSuccess;
    AnnounceLayoutSize(session, layout);
    return engine::status::kSuccess;
  }
  SendMonitorInformation(session, layout);
  KeptMonitorLayout() = layout;
  return engine::status::kSuccess;
}

void CheckLayoutAfterSeamlessChange(QxSessionContext& session, uint32_t seamlessState) {
  if (!session.capabilities.enhancedModeChange || seamlessState == 0) return;
  engine::MonitorLayout raw{};
  if (!EngineQueryInfo(engine::engine_class::kMonitorLayout, &raw, engine::kLayoutRequest)) return;
  const engine::MonitorLayout layout = Bounded(raw);
  if (CompareMonitorLayout(&layout, &AnnouncedMonitorLayout()) || layout.count == 0) return;
  AnnounceLayoutSize(session, layout);
}
