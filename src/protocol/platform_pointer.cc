// Pointer images: made by the engine's graphics library at the scale of the monitor they show on, and set through
// the driver record.

#include "protocol/engine_link.h"
#include "protocol/platform_entries.h"
#include "protocol/platform_layer.h"
#include "protocol/session_context.h"
#include "trace/trace.h"

namespace {

constexpr uint32_t kFullScalePercent = 100;
constexpr uint32_t kPointerImageBusy = 0x80000013;

uint32_t MonitorScale(const engine::MonitorLayout& layout, uint32_t index, bool scaleFlag) {
  const engine::MonitorEntry& monitor = layout.monitors[index];
  if (scaleFlag) return monitor.pointerScalePercent;
  if (layout.scaled) return monitor.scalePercent;
  return kFullScalePercent;
}

}  // namespace

namespace platform_entries {

bool PlSetPointer(engine::DriverRecord* driver, uint64_t image) {
  return WdSetInfo(driver, engine::wd_class::kPointerImage, &image, sizeof image);
}

uint32_t CreateAndSetCursor(QxSessionContext* session, uint32_t hotSpotX, uint32_t hotSpotY, bool monochrome,
                            const void* firstData, const engine::PointerBitmapDescriptor* first, const void* secondData,
                            const engine::PointerBitmapDescriptor* second) {
  const EngineLink& link = TheEngineLink();
  if (!session) return 0;
  uint64_t srccWord = 0;
  if (link.sessionControl && link.sessionControl->pointerWord && link.sessionControl->pointerWord(&srccWord) != 0) {
    DVQ_TRACE(DVQ_INFO, "CreateAndSetCursor: the engine keeps the pointer");
    return 0;
  }
  engine::MonitorLayout& layout = KeptMonitorLayout();
  const bool scaleFlag = (monochrome ? layout.scaleMonochromePointers : layout.scaleColourPointers) != 0;
  if (scaleFlag && MonitorCount(layout) == 1) RefreshMonitorLayout(engine::kLayoutRequestForPointer);
  const uint32_t count = MonitorCount(layout);
  uint32_t scale = kFullScalePercent;
  if (count == 1) {
    scale = MonitorScale(layout, 0, scaleFlag);
  } else if (count > 1) {
    // The stand-in's session window has no pointer position of its own to place the pointer on a monitor, so the
    // pointer keeps its full scale, as when the position cannot be read.
    WdQueryClass6(session->driver);
  }
  const bool perMonitor = layout.scaled != 0 && count > 1;
  const engine::GraphicsLibrary* graphics = link.Graphics();
  uint64_t image = 0;
  const uint32_t result = graphics && graphics->createPointerImage
                              ? graphics->createPointerImage(hotSpotX, hotSpotY, firstData, first, secondData, second,
                                                             monochrome, srccWord, &image, scale, perMonitor)
                              : kPointerImageBusy;
  if (result != 0 || !image) {
    DVQ_TRACE(DVQ_ERROR, "CreateAndSetCursor: no pointer image (0x%x)", result);
    return 0;
  }
  if (!PlSetPointer(session->driver, image)) DVQ_TRACE(DVQ_ERROR, "CreateAndSetCursor: the pointer was refused");
  if (session->pointerImage && graphics->destroyPointerImage) graphics->destroyPointerImage(&session->pointerImage);
  session->pointerImage = image;
  return 0;
}

}  // namespace platform_entries
