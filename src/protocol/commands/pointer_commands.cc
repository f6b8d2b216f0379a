#include "protocol/commands/pointer_commands.h"

#include "protocol/commands/session_resources.h"
#include "protocol/dispatcher.h"
#include "protocol/images/color_table.h"
#include "protocol/platform_layer.h"
#include "protocol/session_context.h"

namespace {
constexpr uint64_t kNoPointer = 0;

void SetPointer(QxSessionContext& session, uint64_t image) {
  if (const auto setPointer = PlatformEntry(session.platform, &PlatformLayerInterface::setPointer))
    setPointer(session.driver, image);
}
}  // namespace

uint32_t Qx2CmdHideMousePointer(QxSessionContext& session) {
  SetPointer(session, kNoPointer);
  return kQxDone;
}

uint32_t Qx2CmdRestoreMousePointer(QxSessionContext& session) {
  SetPointer(session, session.pointerImage);
  return kQxDone;
}

bool validate_QX2_SET_MOUSE_POINTER(QxCommandStream& stream, QxMousePointerParams& p) {
  if (!StreamReadU8(stream, p.flags) || !StreamReadPoint(stream, p.hotspotX, p.hotspotY)) return QxDataRejected(stream);
  if (p.flags & QxMousePointerParams::kMonochrome) return Qx2ReceiveBitmap(stream, p.color) || QxDataRejected(stream);

  if (!StreamReadU8(stream, p.colorFlags)) return QxDataRejected(stream);
  const QxColor* palette = DefaultPalette().data();
  if (p.colorFlags & QxMousePointerParams::kHasColorTable) {
    uint32_t count = 0;
    if (!ReceiveColorTable(stream, count, p.colorTable)) return QxDataRejected(stream);
    palette = p.colorTable.data();
  }
  if (!Qx2ReceiveBitmap(stream, p.color)) return QxDataRejected(stream);
  p.color.description.colorTable = palette;
  if (p.colorFlags & QxMousePointerParams::kHasAlpha) {
    if (!Qx2ReceiveBitmap(stream, p.alpha)) return QxDataRejected(stream);
    p.alpha.description.colorTable = DefaultPalette().data();
  }
  return Qx2ReceiveBitmap(stream, p.mask) || QxDataRejected(stream);
}
