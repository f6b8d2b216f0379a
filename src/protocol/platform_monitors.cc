// The monitor layout that the engine reports, kept for the process, and what is made of it: the bounding
// rectangle, the monitor capability and the graphics mode.

#include <algorithm>

#include "protocol/capabilities/capability_record.h"
#include "protocol/engine_link.h"
#include "protocol/platform_entries.h"
#include "protocol/platform_layer.h"
#include "protocol/session_context.h"
#include "trace/trace.h"

namespace {

constexpr uint32_t kFullScalePercent = 100;
constexpr uint16_t kDpiArraysBoth = 3;
constexpr uint32_t kModeObjectKind = 1;

// Right and bottom lie just past the last pixel: x 1920 with width 1280 gives the edges 1920 and
// 3200.
QxCapabilityRecord::Edges EdgesOf(const engine::MonitorRect& rect) {
  return {rect.x, rect.y, rect.x + rect.width, rect.y + rect.height};
}

}  // namespace

namespace platform_entries {

// Answers from the kept layout without asking the engine, so the rectangle is as old as the last
// successful RefreshMonitorLayout.
void PlGetMonitorLayout(base::Rect* bounds) {
  if (bounds) *bounds = MonitorBoundingRect(KeptMonitorLayout());
}

void PlGetMonitorInfo(QxSessionContext* session, QxCapabilityRecord* capabilities) {
  if (!session || !capabilities) return;
  engine::MonitorLayout layout{};
  // Clearing after a failure drops whatever the query may have written; the record then says
  // present with no monitors.
  if (!EngineQueryInfo(engine::engine_class::kMonitorLayout, &layout, engine::kLayoutRequest)) layout = {};
  FillMonitorInfo(layout, *session, *capabilities);
}

void PlUpdateGraphicsMode(QxSessionContext* session, const engine::ModeArgument* mode) {
  const engine::GraphicsLibrary* graphics = TheEngineLink().Graphics();
  uint64_t object = 0;
  // A zero status is success; on any other, the driver record is not touched.
  if (!session || !graphics || !graphics->createModeObject ||
      graphics->createModeObject(kModeObjectKind, mode, &object) != 0) {
    DVQ_TRACE(DVQ_ERROR, "PlUpdateGraphicsMode: no mode object");
    return;
  }
  if (!WdSetInfo(session->driver, engine::wd_class::kModeObject, &object, sizeof object))
    DVQ_TRACE(DVQ_ERROR, "PlUpdateGraphicsMode: the mode object was refused");
}

}  // namespace platform_entries

void FillMonitorInfo(const engine::MonitorLayout& layout, const QxSessionContext& session, QxCapabilityRecord& record) {
  // MonitorCount caps the count, which keeps the loop below inside layout.monitors.
  const uint32_t count = MonitorCount(layout);
  const bool scaled = layout.scaled != 0;
  auto& monitors = record.monitors;
  monitors.present = 1;
  monitors.count = static_cast<uint8_t>(count);
  monitors.primary = static_cast<uint8_t>(layout.primaryIndex);
  // With no monitors the DPI part and the launch monitor keep what the record held before.
  if (count == 0) return;
  auto& dpi = record.dpi;
  dpi.present = session.dpiHandling;
  if (dpi.present) {
    dpi.arrays = kDpiArraysBoth;
    dpi.count = static_cast<uint8_t>(count);
  }
  monitors.preferredLaunch = session.preferredLaunchMonitor;
  monitors.fourth = 1;
  for (uint32_t i = 0; i < count; ++i) {
    const engine::MonitorEntry& monitor = layout.monitors[i];
    // A scaled layout is described by rectangles b and d, an unscaled one by a and c.
    monitors.first[i] = EdgesOf(scaled ? monitor.b : monitor.a);
    monitors.second[i] = EdgesOf(scaled ? monitor.d : monitor.c);
    if (dpi.present) {
      dpi.first[i] = monitor.dpi;
      // A scaled layout reports 100 here whatever the monitor's own scale: a monitor at 150
      // percent gives 100 when scaled and 150 when not.
      dpi.second[i] = scaled ? kFullScalePercent : monitor.scalePercent;
    }
  }
}

engine::MonitorLayout& KeptMonitorLayout() {
  static engine::MonitorLayout layout{};
  return layout;
}

bool RefreshMonitorLayout(uint32_t requestKind) {
  // The answer goes to a local first, so a failed query leaves the kept layout as it was.
  engine::MonitorLayout fresh{};
  if (!EngineQueryInfo(engine::engine_class::kMonitorLayout, &fresh, requestKind)) return false;
  KeptMonitorLayout() = fresh;
  return true;
}

uint32_t MonitorCount(const engine::MonitorLayout& layout) {
  return std::min(layout.count, engine::kMaxMonitors);
}

// Starts from a default rectangle and moves each edge only outwards, so an empty layout gives that
// rectangle back.
base::Rect MonitorBoundingRect(const engine::MonitorLayout& layout) {
  base::Rect bounds;
  for (uint32_t i = 0; i < MonitorCount(layout); ++i) {
    const engine::MonitorRect& rect = layout.scaled ? layout.monitors[i].b : layout.monitors[i].a;
    bounds.left = std::min(bounds.left, rect.x);
    bounds.top = std::min(bounds.top, rect.y);
    bounds.right = std::max(bounds.right, rect.x + rect.width);
    bounds.bottom = std::max(bounds.bottom, rect.y + rect.height);
  }
  return bounds;
}
