/*
 * Turns received bitmaps into the colour and mask planes from which the platform layer makes a
 * pointer. The parser receives up to three bitmaps and notes whether the earlier ones outlived the
 * later ones in the decode ring. The handler then builds the planes in one of three ways, for
 * monochrome, alpha or plain colour pictures, and passes them to the platform callback. The planes
 * are only views of the received bitmaps or of a block in the scratch area, so they must not be
 * kept beyond that call.
 */
#include "protocol/commands/pointer_commands.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "base/checked.h"
#include "protocol/commands/session_resources.h"
#include "protocol/dispatcher.h"
#include "protocol/images/color_table.h"
#include "protocol/images/decoded_bitmap_index.h"
#include "protocol/platform_layer.h"
#include "protocol/session_context.h"
#include "trace/trace.h"

namespace {

using ovn::gfx::BitmapDescription;

constexpr uint64_t kNoPointer = 0;
constexpr uint32_t kPointerPixelBytes = 4;
// The top byte is 0 in both colours, so converted monochrome pixels carry no alpha value.
constexpr uint32_t kWhite = 0x00FFFFFF;
constexpr uint32_t kBlack = 0;

// Also false for a plane that was not received, whose bits are null.
bool HasDepth(const QxBitmap& plane, uint32_t colorMode) {
  return plane.bits && plane.description.colorMode == colorMode;
}

// The leftmost pixel is the highest bit of its byte: x = 10 lies in byte 1 and is shifted down by
// 7 - 2 = 5.
bool BitSet(const uint8_t* row, uint32_t x) {
  return (row[x / 8] >> (7 - x % 8)) & 1;
}

engine::PointerBitmapDescriptor PlaneOf(const BitmapDescription& d, const void* bits) {
  return {d.width, d.height, ovn::gfx::BitsPerPixel(d.colorMode), d.stride, bits};
}

struct PointerPlanes {
  bool monochrome = false;
  engine::PointerBitmapDescriptor color{};
  engine::PointerBitmapDescriptor mask{};
};

// A block of width x height 32-bit pixels in the scratch area; null when the size overflows or cannot be had.
uint32_t* PixelBlock(QxSessionContext& session, uint32_t width, uint32_t height) {
  const auto pixels = base::CheckedMul(width, height);
  const auto size = pixels ? base::CheckedMul(*pixels, kPointerPixelBytes) : std::nullopt;
  // An area of zero gives null as well, so an empty picture is reported by the callers as
  // kQxNoMemory.
  return size && *size ? reinterpret_cast<uint32_t*>(AllocDecodeSpace(session, *size)) : nullptr;
}

// The AND mask is the upper half of the picture, the XOR mask the lower.
uint32_t MonochromePlanes(QxSessionContext& session, const QxBitmap& picture, PointerPlanes& planes) {
  if (!HasDepth(picture, ovn::gfx::kColorMode1Bpp) || picture.description.height < 2) return kQxMissingData;
  // A 32 x 64 picture with a stride of 4 gives two halves of 32 rows, the XOR mask starting 4 * 32
  // = 128 bytes in. With an odd height the last row belongs to neither half.
  BitmapDescription half = picture.description;
  half.height /= 2;
  const uint8_t* andMask = picture.bits;
  const uint8_t* xorMask = picture.bits + size_t{half.stride} * half.height;
  // The slots change their meaning here. Left monochrome, the colour slot carries the AND mask and
  // the mask slot the XOR mask; after conversion the XOR bits have become the colour picture and
  // the AND mask sits in the mask slot.
  if (!session.convertMonoCursorToColor) {
    planes.monochrome = true;
    planes.color = PlaneOf(half, andMask);
    planes.mask = PlaneOf(half, xorMask);
    return kQxDone;
  }
  uint32_t* pixels = PixelBlock(session, half.width, half.height);
  if (!pixels) return kQxNoMemory;
  for (uint32_t r = 0; r < half.height; ++r) {
    const uint8_t* row = xorMask + size_t{r} * half.stride;
    uint32_t* out = pixels + size_t{r} * half.width;
    for (uint32_t x = 0; x < half.width; ++x) out[x] = BitSet(row, x) ? kWhite : kBlack;
  }
  planes.color = {half.width, half.height, 32, half.width * kPointerPixelBytes, pixels};
  planes.mask = PlaneOf(half, andMask);
  return kQxDone;
}

// Colour bytes and an alpha plane join into 32-bit pixels; what the alpha plane does not cover is 0.
uint32_t AlphaPlanes(QxSessionContext& session, const QxMousePointerParams& p, PointerPlanes& planes) {
  const BitmapDescription& c = p.color.description;
  const BitmapDescription& a = p.alpha.description;
  // Whole bytes only: 24 bits give 3 and 32 give 4, while 16 give 2 and are refused below.
  const uint32_t colorBytes = ovn::gfx::BitsPerPixel(c.colorMode) / 8;
  if (!p.alpha.bits || (colorBytes != 3 && colorBytes != 4) || !HasDepth(p.alpha, ovn::gfx::kColorMode8Bpp) ||
      !HasDepth(p.mask, ovn::gfx::kColorMode1Bpp))
    return kQxMissingData;
  // The engine reads the mask over the alpha plane's area, at the mask's own stride.
  const BitmapDescription& m = p.mask.description;
  if (m.width < a.width || m.height < a.height) return kQxMissingData;
  uint32_t* pixels = PixelBlock(session, c.width, c.height);
  if (!pixels) return kQxNoMemory;
  // Cleared first because the loops fill only the area that both planes share. With a 32 x 32
  // colour picture and a 24 x 32 alpha plane, the last 8 columns stay 0.
  std::memset(pixels, 0, size_t{c.width} * c.height * kPointerPixelBytes);
  const uint32_t rows = std::min(c.height, a.height);
  const uint32_t columns = std::min(c.width, a.width);
  for (uint32_t r = 0; r < rows; ++r) {
    const uint8_t* colorRow = p.color.bits + size_t{r} * c.stride;
    const uint8_t* alphaRow = p.alpha.bits + size_t{r} * a.stride;
    auto* out = reinterpret_cast<uint8_t*>(pixels + size_t{r} * c.width);
    for (uint32_t x = 0; x < columns; ++x) {
      // Three bytes are copied from a four-byte source too; its fourth byte gives way to the value
      // from the alpha plane.
      std::memcpy(out + size_t{x} * kPointerPixelBytes, colorRow + size_t{x} * colorBytes, 3);
      out[size_t{x} * kPointerPixelBytes + 3] = alphaRow[x];
    }
  }
  planes.color = {c.width, c.height, 32, c.width * kPointerPixelBytes, pixels};
  planes.mask = {a.width, a.height, 1, m.stride, p.mask.bits};
  return kQxDone;
}

// The picture is drawn through its mask as it stands: both live in the decode ring until the call returns.
uint32_t ColorPlanes(const QxMousePointerParams& p, PointerPlanes& planes) {
  if (!HasDepth(p.mask, ovn::gfx::kColorMode1Bpp) || ovn::gfx::BitsPerPixel(p.color.description.colorMode) == 0)
    return kQxMissingData;
  planes.color = PlaneOf(p.color.description, p.color.bits);
  planes.mask = PlaneOf(p.mask.description, p.mask.bits);
  return kQxDone;
}

// Does nothing when the platform layer has no setPointer entry; hiding and restoring report done
// either way.
void SetPointer(QxSessionContext& session, uint64_t image) {
  if (const auto setPointer = PlatformEntry(session.platform, &PlatformLayerInterface::setPointer))
    setPointer(session.driver, image);
}
}  // namespace

uint32_t Qx2CmdSetMousePointer(QxSessionContext& session, QxMousePointerParams& p) {
  if (!p.color.bits) {
    DVQ_TRACE(DVQ_ERROR, "Qx2CmdSetMousePointer: the pointer has no pixels");
    return kQxMissingData;
  }
  if (!p.planesKept) {
    DVQ_TRACE(DVQ_ERROR, "Qx2CmdSetMousePointer: a plane was overwritten in the decode ring; the pointer stays");
    return kQxDone;
  }
  PointerPlanes planes;
  uint32_t status = kQxDone;
  if (p.flags & QxMousePointerParams::kMonochrome)
    status = MonochromePlanes(session, p.color, planes);
  else if (p.colorFlags & QxMousePointerParams::kHasAlpha)
    status = AlphaPlanes(session, p, planes);
  else
    status = ColorPlanes(p, planes);
  // No platform call has been made yet, so refused planes leave the present pointer as it is.
  if (status != kQxDone) {
    DVQ_TRACE(DVQ_ERROR, "Qx2CmdSetMousePointer: planes refused (%u)", status);
    return status;
  }
  const auto create = PlatformEntry(session.platform, &PlatformLayerInterface::createAndSetCursor);
  // Without this entry the command still counts as done; with it, the callback's answer becomes
  // the status of the command.
  if (!create) return kQxDone;
  return create(&session, static_cast<uint32_t>(p.hotspotX), static_cast<uint32_t>(p.hotspotY), planes.monochrome,
                planes.color.bits, &planes.color, planes.mask.bits, &planes.mask);
}

uint32_t Qx2CmdHideMousePointer(QxSessionContext& session) {
  SetPointer(session, kNoPointer);
  return kQxDone;
}

// Hiding does not touch session.pointerImage, so the image can be set again from there.
uint32_t Qx2CmdRestoreMousePointer(QxSessionContext& session) {
  SetPointer(session, session.pointerImage);
  return kQxDone;
}

bool validate_QX2_SET_MOUSE_POINTER(QxCommandStream& stream, QxMousePointerParams& p) {
  if (!StreamReadU8(stream, p.flags) || !StreamReadPoint(stream, p.hotspotX, p.hotspotY)) return QxDataRejected(stream);
  // One picture holds both masks, so no later bitmap can overwrite it and the ring check further
  // down is not needed.
  if (p.flags & QxMousePointerParams::kMonochrome) return Qx2ReceiveBitmap(stream, p.color) || QxDataRejected(stream);

  if (!StreamReadU8(stream, p.colorFlags)) return QxDataRejected(stream);
  const QxColor* palette = nullptr;
  if (!ReadPalette(stream, p.colorFlags & QxMousePointerParams::kHasColorTable, p.colorTable, palette) ||
      !Qx2ReceiveBitmap(stream, p.color))
    return QxDataRejected(stream);
  p.color.description.colorTable = palette;
  // A stream without a session has no ring to watch; the marks then go unused and planesKept keeps
  // its default.
  QxDecodeStaging* staging = stream.session ? &stream.session->decodeStaging : nullptr;
  // Each mark is taken right after its plane arrives, so that the check at the end can tell
  // whether later planes ran over it. The mask comes last and needs no mark, and an alpha plane
  // that was not sent counts as kept.
  const QxRingMark afterColor = staging ? MarkDecodeRing(*staging) : QxRingMark{};
  QxRingMark afterAlpha = afterColor;
  if (p.colorFlags & QxMousePointerParams::kHasAlpha) {
    if (!Qx2ReceiveBitmap(stream, p.alpha)) return QxDataRejected(stream);
    p.alpha.description.colorTable = DefaultPalette().data();
    if (staging) afterAlpha = MarkDecodeRing(*staging);
  }
  if (!Qx2ReceiveBitmap(stream, p.mask)) return QxDataRejected(stream);
  // A small ring may have taken back an earlier plane's bytes for a later one.
  const auto kept = [&](const QxBitmap& plane, QxRingMark mark) {
    return !plane.bits ||
           RingKeptSince(*staging, mark, plane.bits, size_t{plane.description.stride} * plane.description.height);
  };
  if (staging) p.planesKept = kept(p.color, afterColor) && kept(p.alpha, afterAlpha);
  return true;
}
