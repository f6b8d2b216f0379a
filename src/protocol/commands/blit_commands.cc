#include "protocol/commands/blit_commands.h"

#include "protocol/commands/handler_support.h"
#include "protocol/dispatcher.h"
#include "protocol/images/bitmap_notifications.h"
#include "protocol/platform_layer.h"
#include "protocol/session_context.h"

namespace {

using ovn::gfx::BlitNotification;
using ovn::gfx::DrawOperation;
using ovn::gfx::GfxSurface;

constexpr uint8_t kScreenCopy = 0xA2;
constexpr uint32_t kScreenCopyFlags = 2;
constexpr uint8_t kBlitNotificationType = 23;

// The renderer may ask for the server to be told what it drew.
void RelayNotification(QxSessionContext& session, const BlitNotification& notification) {
  if (!notification.notify) return;
  if (notification.a != 0) {
    NotifyBitmapDrawn(session, notification.a, notification.b, notification.c, kBlitNotificationType);
    return;
  }
  if (const auto update = PlatformEntry(session.platform, &PlatformLayerInterface::updateGraphicsMode)) {
    const engine::ModeArgument mode{0, notification.right - notification.left, notification.bottom - notification.top};
    update(&session, &mode);
  }
}

}  // namespace

bool validate_QX2_SCR_TO_SCR_BLT(QxCommandStream& stream, QxScreenCopyParams& p) {
  const bool valid = StreamReadU8(stream, p.rop) && StreamReadRectangleShort(stream, p.sourceRect) &&
                     StreamReadCoordinates(stream, p.destX, p.destY) && ovn::gfx::RopUsesSource(p.rop);
  return valid || QxDataRejected(stream);
}

uint32_t Qx2CmdSrcToSrcBlt(QxSessionContext& session, QxScreenCopyParams& p) {
  const auto width = static_cast<uint32_t>(p.sourceRect.Width());
  const auto height = static_cast<uint32_t>(p.sourceRect.Height());
  BlitNotification notification;
  const DrawOperation op{kScreenCopy, kScreenCopyFlags};
  const uint32_t status = ForSurface<&GfxSurface::ScrToScrBlt>(
      session, "Qx2CmdSrcToSrcBlt", base::Point{p.destX, p.destY}, base::Point{p.sourceRect.left, p.sourceRect.top},
      width, height, p.rop, &notification, &op);
  if (status == kQxDone) RelayNotification(session, notification);
  return status;
}
