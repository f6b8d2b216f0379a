// Pointer images: made by the engine's graphics library at the scale of the monitor they show on, and set through
// the driver record.

#include "protocol/engine_link.h"
#include "protocol/platform_entries.h"
#include "protocol/platform_layer.h"
#include "protocol/session_context.h"
#include "trace/trace.h"
#include "win32/window.h"

namespace {

constexpr uint32_t kFullScalePercent = 100;
constexpr uint32_t kPointerImageBusy = 0x80000013;

// The pointer flag wins over the layout's scaled flag, and with neither the answer is 100. Callers
// must pass an index below MonitorCount.
uint32_t MonitorScale(const engine::MonitorLayout& layout, uint32_t index, bool scaleFlag) {
  const engine::MonitorEntry& monitor = layout.monitors[index];
  if (scaleFlag) return monitor.pointerScalePercent;
  if (layout.scaled) return monitor.scalePercent;
  return kFullScalePercent;
}

// With several monitors the pointer takes the scale of the one that holds the cursor: the cursor's screen position
// counted from the primary monitor when the engine knows the session's position, else in the session window's
// client coordinates. Full scale where the cursor cannot be placed.
uint32_t ScaleAtCursor(const QxSessionContext& session, const engine::MonitorLayout& layout, uint32_t count,
                       bool scaleFlag, bool positionKnown) {
  POINT cursor{};
  if (!GetCursorPos(&cursor)) return kFullScalePercent;
  if (positionKnown) {
    // Only the low byte counts, as in the capability record, which stores this index in one byte.
    const uint32_t primary = layout.primaryIndex & 0xFF;
    if (primary < engine::kMaxMonitors) {
      // Moves the cursor into the layout's coordinates: with the primary monitor at x 1920, a
      // cursor at 100 becomes 2020.
      cursor.x += layout.monitors[primary].a.x;
      cursor.y += layout.monitors[primary].a.y;
    }
  } else {
    const auto* record = static_cast<const engine::WindowRecord*>(session.windowRecord);
    const HWND window = record ? static_cast<HWND>(record->window) : nullptr;
    if (!window || !ScreenToClient(window, &cursor)) return kFullScalePercent;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const engine::MonitorRect& a = layout.monitors[i].a;
    // Left and top edges belong to the monitor, right and bottom do not: x 1920 with width 1920
    // holds 1920 to 3839, and 3840 is outside.
    if (a.x <= cursor.x && cursor.x - a.x < a.width && a.y <= cursor.y && cursor.y - a.y < a.height)
      return MonitorScale(layout, i, scaleFlag);
  }
  return kFullScalePercent;
}

}  // namespace

namespace platform_entries {

bool PlSetPointer(engine::DriverRecord* driver, uint64_t image) {
  return WdSetInfo(driver, engine::wd_class::kPointerImage, &image, sizeof image);
}

// Picks a scale, has the image made, sets it and only then drops the previous one. The result is 0
// on every path, so a caller learns of a failure only from the trace.
uint32_t CreateAndSetCursor(QxSessionContext* session, uint32_t hotSpotX, uint32_t hotSpotY, bool monochrome,
                            const void* firstData, const engine::PointerBitmapDescriptor* first, const void* secondData,
                            const engine::PointerBitmapDescriptor* second) {
  const EngineLink& link = TheEngineLink();
  if (!session) return 0;
  uint64_t srccWord = 0;
  // A nonzero answer ends the call before a new image is made; otherwise the word read here goes
  // into the new image, as 0 when the entry is absent.
  if (link.sessionControl && link.sessionControl->pointerWord && link.sessionControl->pointerWord(&srccWord) != 0) {
    DVQ_TRACE(DVQ_INFO, "CreateAndSetCursor: the engine keeps the pointer");
    return 0;
  }
  engine::MonitorLayout& layout = KeptMonitorLayout();
  const bool scaleFlag = (monochrome ? layout.scaleMonochromePointers : layout.scaleColourPointers) != 0;
  // The layout is a reference to the kept one, so a refresh shows through it; the count is read
  // again afterwards because it may have changed.
  if (scaleFlag && MonitorCount(layout) == 1) RefreshMonitorLayout(engine::kLayoutRequestForPointer);
  const bool positionKnown = WdQueryClass6(session->driver);
  const uint32_t count = MonitorCount(layout);
  uint32_t scale = kFullScalePercent;
  if (count == 1) {
    scale = MonitorScale(layout, 0, scaleFlag);
  } else if (count > 1) {
    scale = ScaleAtCursor(*session, layout, count, scaleFlag, positionKnown);
  }
  const bool perMonitor = layout.scaled != 0 && count > 1;
  const engine::GraphicsLibrary* graphics = link.Graphics();
  uint64_t image = 0;
  const uint32_t result = graphics && graphics->createPointerImage
                              ? graphics->createPointerImage(hotSpotX, hotSpotY, firstData, first, secondData, second,
                                                             monochrome, srccWord, &image, scale, perMonitor)
                              : kPointerImageBusy;
  // A zero status without a handle counts as failure too, and the session then keeps its previous
  // image.
  if (result != 0 || !image) {
    DVQ_TRACE(DVQ_ERROR, "CreateAndSetCursor: no pointer image (0x%x)", result);
    return 0;
  }
  if (!PlSetPointer(session->driver, image)) DVQ_TRACE(DVQ_ERROR, "CreateAndSetCursor: the pointer was refused");
  // The graphics library cannot be null here: without it the result was kPointerImageBusy and the
  // call has ended.
  if (session->pointerImage && graphics->destroyPointerImage) graphics->destroyPointerImage(&session->pointerImage);
  session->pointerImage = image;
  return 0;
}

}  // namespace platform_entries
