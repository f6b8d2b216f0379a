#include "protocol/commands/image_blit_workers.h"

#include <algorithm>
#include <span>

#include "base/checked.h"
#include "display/forwarders.h"
#include "display/sys_decode_buffer.h"
#include "protocol/command_ids.h"
#include "protocol/commands/video_blit_worker.h"
#include "protocol/dispatcher.h"
#include "protocol/images/bitmap_receive.h"
#include "protocol/session_context.h"
#include "trace/trace.h"

namespace {

using ovn::gfx::BlitImageParams;
using ovn::gfx::GfxSurface;
using ovn::gfx::PictureDescription;
using ovn::gfx::SysDecodeBuffer;

constexpr uint32_t kTrickBlitFlags = 5;
constexpr uint32_t kImageBlitFlags = 1;
constexpr uint32_t kNoCodec = 0xFFFFFFFF;
constexpr uint32_t kHighestCodec = 9;
constexpr uint32_t kRawCodec = 0;
constexpr uint8_t kAlphaPlane = 0x01;

constexpr bool IsVideoCodec(uint32_t codec) {
  return codec == 6 || codec == 7 || codec == 9;
}

// Decodes a still image and blits each of its regions; the region list is empty afterwards.
uint32_t BlitStillImage(QxSessionContext& session, QxUncachedBitmapParams& p, uint32_t codec) {
  ovn::gfx::BitmapDescription description = p.description;
  if (description.colorMode == ovn::gfx::kPixelFormat24Bit && codec != kRawCodec)
    description.colorMode = ovn::gfx::kPixelFormat32Bit;
  uint8_t* pixels = nullptr;
  uint32_t size = 0;
  const std::span<const uint8_t> data(p.frame->data, p.frame->colourLength);
  if (!Qx2DecodeFrame(session, codec, false, data, description, pixels, size)) {
    DVQ_TRACE(DVQ_ERROR, "GfxBitbltTrickWorkerAvoidCache: codec %u did not decode", codec);
    return kQxFailed;
  }
  const uint32_t format = description.colorMode;
  if (format != ovn::gfx::kPixelFormat24Bit && format != ovn::gfx::kPixelFormat32Bit) {
    DVQ_TRACE(DVQ_ERROR, "GfxBitbltTrickWorkerAvoidCache: pixel format %u", format);
    return kQxFailed;
  }
  // The rows as the decoder wrote them, padding and all.
  if (description.stride == 0) description.stride = DecodedStride(format, description.width);
  const uint32_t stride = description.stride;
  if ((p.alphaFlags & kAlphaPlane) && p.alphaLength && p.alpha)
    ApplyAlphaPlane(session, {p.alpha, p.alphaLength}, description.width, description.height, stride, format, pixels);

  const PictureDescription picture = ovn::gfx::PictureOfBitmap(description);
  const BlitImageParams blit{codec, kImageBlitFlags};
  if (p.regions) {
    for (uint8_t i = 0; i < p.regions->count && i < QxRegionList::kMaxRegions; ++i) {
      // A region is cut to the picture; one that is inverted or lies outside it draws nothing.
      const auto& region = p.regions->regions[i];
      const uint32_t left = region[0], top = region[1];
      const uint32_t right = std::min(region[2], description.width);
      const uint32_t bottom = std::min(region[3], description.height);
      if (left >= right || top >= bottom) continue;
      SysDecodeBuffer buffer(picture, stride, pixels);
      buffer.SetCapacity(size);  // the renderer reads no further than the decoder wrote
      const uint32_t status = ovn::gfx::CmdForSurface<&GfxSurface::BitBltImage>(
          session.display, base::Point{p.destX + static_cast<int32_t>(left), p.destY + static_cast<int32_t>(top)},
          base::Point{static_cast<int32_t>(left), static_cast<int32_t>(top)}, right - left, bottom - top, &buffer,
          &blit);
      if (status != ovn::gfx::kForwardDone) {
        DVQ_TRACE(DVQ_ERROR, "GfxBitbltTrickWorkerAvoidCache: region %u was not drawn", i);
        return kQxFailed;
      }
      MarkVisuallyDrawn(session, int64_t{p.destX} + left, int64_t{p.destY} + top, int64_t{p.destX} + right,
                        int64_t{p.destY} + bottom, visually_ready::kBlitOrText);
    }
    p.regions->count = 0;
  }
  return kQxDone;
}

}  // namespace

void GfxBitbltTrickWorker(QxSessionContext& session, QxBitbltTrickParams& p, bool partial) {
  if (!session.display || !p.bitmap.bits) {
    DVQ_TRACE(DVQ_ERROR, "GfxBitbltTrickWorker: %s", session.display ? "no pixels" : "no display");
    return;
  }
  const ovn::gfx::BitmapDescription& d = p.bitmap.description;
  const QxRect source =
      partial ? p.sourceRect : QxRect{0, 0, static_cast<int32_t>(d.width), static_cast<int32_t>(d.height)};
  // The whole bitmap description travels with the picture: paletted bitmaps bring their colour table.
  const PictureDescription picture = ovn::gfx::PictureOfBitmap(d);
  SysDecodeBuffer buffer(picture, d.stride, const_cast<uint8_t*>(p.bitmap.bits));
  buffer.SetCapacity(base::SaturatingMul(d.stride, d.height));
  const BlitImageParams blit{ColorModeToBppIndex(d.colorMode), kTrickBlitFlags};
  const uint32_t status = ovn::gfx::CmdForSurface<&GfxSurface::BitBltImage>(
      session.display, base::Point{p.destX, p.destY}, base::Point{source.left, source.top},
      static_cast<uint32_t>(source.Width()), static_cast<uint32_t>(source.Height()), &buffer, &blit);
  if (status != ovn::gfx::kForwardDone) {
    DVQ_TRACE(DVQ_ERROR, "GfxBitbltTrickWorker: the blit failed");
    return;
  }
  MarkVisuallyDrawn(session, p.destX, p.destY, int64_t{p.destX} + source.Width(), int64_t{p.destY} + source.Height(),
                    visually_ready::kBlitOrText);
}

uint32_t GfxBitbltTrickWorkerAvoidCache(QxSessionContext& session, QxUncachedBitmapParams& p) {
  if (!session.display || !p.frame || p.frame->codec == kNoCodec) {
    DVQ_TRACE(DVQ_ERROR, "GfxBitbltTrickWorkerAvoidCache: %s", session.display ? "no image" : "no display");
    return kQxFailed;
  }
  const uint32_t codec = p.frame->codec;
  if (codec > kHighestCodec) {
    DVQ_TRACE(DVQ_ERROR, "GfxBitbltTrickWorkerAvoidCache: codec %u", codec);
    return kQxFailed;
  }
  if (IsVideoCodec(codec)) return BlitVideoFrame(session, p, codec);
  return BlitStillImage(session, p, codec);
}

bool ParseBitbltImageAvoidCache(QxCommandStream& stream, QxUncachedBitmapParams& p) {
  return Qx2ReceiveUncachedBitmap(stream, p, QxCommandByte(QxCommand::kBitbltImageAvoidCache)) ||
         QxDataRejected(stream);
}
bool ParseExtendBitbltImageAvoidCache(QxCommandStream& stream, QxUncachedBitmapParams& p) {
  return Qx2ReceiveUncachedBitmap(stream, p, QxCommandByte(QxCommand::kExtendBitbltImageAvoidCache)) ||
         QxDataRejected(stream);
}
bool ParseBitbltImageRegionAvoidCache(QxCommandStream& stream, QxUncachedBitmapParams& p) {
  return Qx2ReceiveUncachedBitmap(stream, p, QxCommandByte(QxCommand::kBitbltImageRegionAvoidCache)) ||
         QxDataRejected(stream);
}
bool ParseBitbltImageAvoidCacheEx(QxCommandStream& stream, QxUncachedBitmapParams& p) {
  return Qx2ReceiveUncachedBitmap(stream, p, QxCommandByte(QxCommand::kBitbltImageAvoidCacheEx)) ||
         QxDataRejected(stream);
}

uint32_t Qx2CmdPartialBitbltTrick(QxSessionContext& session, QxBitbltTrickParams& p) {
  GfxBitbltTrickWorker(session, p, true);
  return kQxDone;
}

uint32_t Qx2CmdBitbltTrick(QxSessionContext& session, QxBitbltTrickParams& p) {
  GfxBitbltTrickWorker(session, p, false);
  return kQxDone;
}

// Only a frame whose last piece has arrived is drawn; the worker's failure is traced and not passed on.
uint32_t Qx2CmdBitbltImageAvoidCache(QxSessionContext& session, QxUncachedBitmapParams& p) {
  if (!p.complete || !p.frame || !p.frame->data) return kQxDone;
  if (GfxBitbltTrickWorkerAvoidCache(session, p) != kQxDone)
    DVQ_TRACE(DVQ_ERROR, "Qx2CmdBitbltImageAvoidCache: the frame of %u bytes was not drawn", p.frame->colourLength);
  return kQxDone;
}
