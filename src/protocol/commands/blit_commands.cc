#include "protocol/commands/blit_commands.h"

#include "protocol/command_ids.h"
#include "protocol/commands/handler_support.h"
#include "protocol/commands/session_resources.h"
#include "protocol/dispatcher.h"
#include "protocol/images/bitmap_notifications.h"
#include "protocol/images/color_table.h"
#include "protocol/platform_layer.h"
#include "protocol/session_context.h"

namespace {

using ovn::gfx::BlitNotification;
using ovn::gfx::DrawOperation;
using ovn::gfx::GfxSurface;

constexpr uint32_t kScreenCopyFlags = 2;
constexpr uint8_t kBlitNotificationType = 23;
constexpr uint32_t kBitBltFlags = 5;
constexpr uint32_t kHighestIndexedMode = 9;
constexpr uint32_t kNoBppIndex = 0xFFFFFFFF;

// A notification without a bitmap names a rectangle, which the screen copy makes the graphics mode's size...
void UpdateGraphicsModeTo(QxSessionContext& session, const BlitNotification& notification) {
  if (const auto update = PlatformEntry(session.platform, &PlatformLayerInterface::updateGraphicsMode)) {
    const engine::ModeArgument mode{0, notification.right - notification.left, notification.bottom - notification.top};
    update(&session, &mode);
  }
}

// ...and a bitmap blit tells the server as drawn whole.
void NotifyRectangleDrawn(QxSessionContext& session, const BlitNotification& notification) {
  NotifyBitmapDrawnFull(session,
                        QxRect{static_cast<int32_t>(notification.left), static_cast<int32_t>(notification.top),
                               static_cast<int32_t>(notification.right), static_cast<int32_t>(notification.bottom)});
}

// The renderer may ask for the server to be told what it drew: the bitmap it names, else its rectangle.
void RelayNotification(QxSessionContext& session, const BlitNotification& notification,
                       void (*relayRectangle)(QxSessionContext&, const BlitNotification&)) {
  if (!notification.notify) return;
  if (notification.a != 0) {
    NotifyBitmapDrawn(session, notification.a, notification.b, notification.c, kBlitNotificationType);
    return;
  }
  relayRectangle(session, notification);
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
  const DrawOperation op{QxCommandByte(QxCommand::kScrToScrBlt), kScreenCopyFlags};
  const SurfaceCall call = ForSurface<&GfxSurface::ScrToScrBlt>(
      session, "Qx2CmdSrcToSrcBlt", base::Point{p.destX, p.destY}, base::Point{p.sourceRect.left, p.sourceRect.top},
      width, height, p.rop, &notification, &op);
  if (!call.hadDisplay) return call.HandlerStatus();
  MarkVisuallyDrawn(session, p.destX, p.destY, int64_t{p.destX} + width, int64_t{p.destY} + height,
                    visually_ready::kBlitOrText);
  RelayNotification(session, notification, UpdateGraphicsModeTo);
  return kQxDone;
}

uint32_t ColorModeToBppIndex(uint32_t colorMode) {
  return colorMode <= kHighestIndexedMode ? colorMode : kNoBppIndex;
}

bool validate_QX2_BITBLT(QxCommandStream& stream, QxBitBltParams& p) {
  if (!StreamReadU8(stream, p.rop)) return QxDataRejected(stream);
  if (!ovn::gfx::RopUsesSource(p.rop)) return StreamReadRectangleShort(stream, p.destRect) || QxDataRejected(stream);

  if (!StreamReadU8(stream, p.sourceFlags)) return QxDataRejected(stream);
  if (p.sourceFlags & ovn::gfx::kSourceIsSurface) {
    if (!StreamReadU16(stream, p.sourceSurface)) return QxDataRejected(stream);
  } else {
    const QxColor* palette = nullptr;
    if (!ReadPalette(stream, p.sourceFlags & ovn::gfx::kSourceHasColorTable, p.colorTable, palette) ||
        !Qx2ReceiveBitmap(stream, p.bitmap))
      return QxDataRejected(stream);
    p.bitmap.description.colorTable = palette;
  }
  if ((p.sourceFlags & ovn::gfx::kSourceHasRect) && !StreamReadRectangle(stream, p.sourceRect))
    return QxDataRejected(stream);
  return StreamReadCoordinates(stream, p.destX, p.destY) || QxDataRejected(stream);
}

uint32_t Qx2CmdBitBlt(QxSessionContext& session, QxBitBltParams& p) {
  if (!session.display) {
    DVQ_TRACE(DVQ_ERROR, "Qx2CmdBitBlt: no display");
    return kQxFailed;
  }
  const bool usesSource = ovn::gfx::RopUsesSource(p.rop);
  GfxSurface* sourceSurface = nullptr;
  if (usesSource && (p.sourceFlags & ovn::gfx::kSourceIsSurface)) {
    sourceSurface = session.display->GetSurface(p.sourceSurface);
  } else if (usesSource && !p.bitmap.bits) {
    // A bitmap that did not decode (or was never read, after a rejection let through) draws nothing.
    DVQ_TRACE(DVQ_ERROR, "Qx2CmdBitBlt: the bitmap has no pixels");
    return kQxDone;
  }
  const DrawOperation op{QxCommandByte(QxCommand::kBitBlt), kBitBltFlags,
                         ColorModeToBppIndex(p.bitmap.description.colorMode)};
  BlitNotification notification;
  ForSurface<&GfxSurface::BitBlt>(session, "Qx2CmdBitBlt", &p.sourceRect, &p.destRect, base::Point{p.destX, p.destY},
                                  p.sourceFlags, sourceSurface, p.bitmap.description, p.bitmap.bits,
                                  p.bitmap.description.stride, p.rop, &notification, &op);
  // The operation has written the rectangle it drew to.
  MarkVisuallyDrawn(session, p.destRect, visually_ready::kBlitOrText);
  RelayNotification(session, notification, NotifyRectangleDrawn);
  return kQxDone;
}

static bool ReadTrickBitmap(QxCommandStream& stream, QxBitbltTrickParams& p) {
  if (!Qx2ReceiveBitmap(stream, p.bitmap)) return false;
  p.bitmap.description.colorTable = DefaultPalette().data();
  return StreamReadCoordinates(stream, p.destX, p.destY);
}

bool validate_QX2_PARTIAL_BITBLT_TRICK(QxCommandStream& stream, QxBitbltTrickParams& p) {
  return (StreamReadRectangle(stream, p.sourceRect) && ReadTrickBitmap(stream, p)) || QxDataRejected(stream);
}

bool validate_QX2_BITBLT_TRICK(QxCommandStream& stream, QxBitbltTrickParams& p) {
  return ReadTrickBitmap(stream, p) || QxDataRejected(stream);
}
