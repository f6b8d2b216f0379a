#include "protocol/commands/fill_commands.h"

#include <cstring>
#include <optional>

#include "base/checked.h"

#include "protocol/command_ids.h"
#include "protocol/commands/handler_support.h"
#include "protocol/commands/session_resources.h"
#include "protocol/dispatcher.h"
#include "protocol/images/color_table.h"
#include "protocol/session_context.h"

namespace {

using ovn::gfx::DrawOperation;
using ovn::gfx::GfxSurface;

constexpr uint32_t kFillOperationFlags = 2;
constexpr uint8_t kClip = 1;
constexpr uint8_t kNoClip = 0;

uint32_t Fill(QxSessionContext& session, const char* name, const QxRect& rect, uint8_t clip, uint8_t operationByte) {
  const DrawOperation op{operationByte, kFillOperationFlags};
  const SurfaceCall call = ForSurface<&GfxSurface::SolidFill>(session, name, &rect, nullptr, clip, &op);
  if (call.hadDisplay) MarkVisuallyDrawn(session, rect, visually_ready::kFill);
  return call.HandlerStatus();
}

// Both new-colour fills hand the renderer the operation of the clipped one, and never fail the session. The
// tracker keeps their colour for every later fill, so that it can tell a blacked-out monitor.
uint32_t FillNewColor(QxSessionContext& session, const char* name, const QxFillNewColorParams& p, uint8_t clip) {
  const DrawOperation op{QxCommandByte(QxCommand::kSolidFillNewColor), kFillOperationFlags};
  if (!ForSurface<&GfxSurface::SolidFill>(session, name, &p.rect, &p.color, clip, &op).hadDisplay) return kQxDone;
  if (session.visReady) {
    session.visReady->SetCurrentFillColor(p.color.redOrIndex, p.color.green, p.color.blue);
    session.visReady->SetCellRect(p.rect, visually_ready::kFill);
  }
  return kQxDone;
}

constexpr uint32_t kNibblesPerByte = 4;  // a byte of eight one-bit pixels widens to four bytes of two nibbles

// The four bytes that each byte of a one-bit row becomes: its pixels as nibbles of 0 or 1, leftmost first.
constexpr std::array<std::array<uint8_t, kNibblesPerByte>, 256> kWidenedBytes = [] {
  std::array<std::array<uint8_t, kNibblesPerByte>, 256> table{};
  for (uint32_t byte = 0; byte < 256; ++byte)
    for (uint32_t pair = 0; pair < kNibblesPerByte; ++pair) {
      const uint32_t high = (byte >> (7 - 2 * pair)) & 1;
      const uint32_t low = (byte >> (6 - 2 * pair)) & 1;
      table[byte][pair] = static_cast<uint8_t>(high << 4 | low);
    }
  return table;
}();

// Widens a one-bit pattern to four bits a pixel in the scratch area and points the pattern at it.
bool WidenOneBitPattern(QxSessionContext& session, QxBitmap& pattern) {
  ovn::gfx::BitmapDescription& d = pattern.description;
  const uint32_t rowBytes = (d.width + 7) / 8;
  const auto stride = base::CheckedMul(rowBytes, kNibblesPerByte);
  const auto size = stride ? base::CheckedMul(*stride, d.height) : std::nullopt;
  uint8_t* block = size ? AllocDecodeSpace(session, *size) : nullptr;
  if (!block) return false;
  for (uint32_t y = 0; y < d.height; ++y) {
    const uint8_t* source = pattern.bits + size_t{y} * d.stride;
    uint8_t* row = block + size_t{y} * *stride;
    for (uint32_t x = 0; x < rowBytes; ++x)
      std::memcpy(row + size_t{x} * kNibblesPerByte, kWidenedBytes[source[x]].data(), kNibblesPerByte);
  }
  d.colorMode = ovn::gfx::kColorMode4Bpp;
  d.stride = *stride;
  pattern.bits = block;
  return true;
}

}  // namespace

uint32_t Qx2CmdNewPatternBrush(QxSessionContext& session, QxPatternBrushParams& p) {
  if (!session.display) {
    DVQ_TRACE(DVQ_ERROR, "Qx2CmdNewPatternBrush: no display");
    return kQxFailed;
  }
  if (!p.pattern.bits) {
    DVQ_TRACE(DVQ_ERROR, "Qx2CmdNewPatternBrush: the pattern has no pixels");
    return kQxDone;
  }
  if (p.pattern.description.colorMode == ovn::gfx::kColorMode1Bpp && !WidenOneBitPattern(session, p.pattern)) {
    DVQ_TRACE(DVQ_ERROR, "Qx2CmdNewPatternBrush: no room to widen a %ux%u pattern", p.pattern.description.width,
              p.pattern.description.height);
    return kQxNoMemory;
  }
  return ForSurface<&GfxSurface::NewPatternBrush>(session, "Qx2CmdNewPatternBrush", &p.pattern.description,
                                                  p.pattern.bits, p.originX, p.originY)
      .HandlerStatus();
}

bool validate_QX2_NEW_PATTERN_BRUSH(QxCommandStream& stream, QxPatternBrushParams& p) {
  if (!StreamReadU8(stream, p.flags)) return QxDataRejected(stream);
  const QxColor* palette = nullptr;
  if (!ReadPalette(stream, p.flags & QxPatternBrushParams::kHasColorTable, p.colorTable, palette) ||
      !Qx2ReceiveBitmap(stream, p.pattern))
    return QxDataRejected(stream);
  p.pattern.description.colorTable = palette;
  if ((p.flags & QxPatternBrushParams::kHasOrigin) && !StreamReadPackedPair(stream, p.originX, p.originY))
    return QxDataRejected(stream);
  return true;
}

bool validate_QX2_SOLID_FILL(QxCommandStream& stream, QxFillParams& p) {
  return StreamReadRectangleShort(stream, p.rect) || QxDataRejected(stream);
}

bool validate_QX2_SOLID_FILL_NEW_COLOR(QxCommandStream& stream, QxFillNewColorParams& p) {
  return (StreamReadColor(stream, p.color) && StreamReadRectangleShort(stream, p.rect)) || QxDataRejected(stream);
}

bool validate_QX2_NEW_SOLID_BRUSH(QxCommandStream& stream, QxColorParams& p) {
  return StreamReadColor(stream, p.color) || QxDataRejected(stream);
}

bool validate_QX2_CHANGE_TEXT_COLOR(QxCommandStream& stream, QxColorParams& p) {
  return StreamReadColor(stream, p.color) || QxDataRejected(stream);
}

bool validate_QX2_CHANGE_TEXT_BACKGROUND_COLOR(QxCommandStream& stream, QxColorParams& p) {
  return StreamReadColor(stream, p.color) || QxDataRejected(stream);
}

uint32_t Qx2CmdSolidFill(QxSessionContext& session, QxFillParams& p) {
  return Fill(session, "Qx2CmdSolidFill", p.rect, kClip, QxCommandByte(QxCommand::kSolidFill));
}

uint32_t Qx2CmdSolidFillWithOutClipping(QxSessionContext& session, QxFillParams& p) {
  return Fill(session, "Qx2CmdSolidFillWithOutClipping", p.rect, kNoClip,
              QxCommandByte(QxCommand::kSolidFillNoClipping));
}

uint32_t Qx2CmdSolidFillNewColor(QxSessionContext& session, QxFillNewColorParams& p) {
  return FillNewColor(session, "Qx2CmdSolidFillNewColor", p, kClip);
}

uint32_t Qx2CmdSolidFillNewColorWithOutClipping(QxSessionContext& session, QxFillNewColorParams& p) {
  return FillNewColor(session, "Qx2CmdSolidFillNewColorWithOutClipping", p, kNoClip);
}

uint32_t Qx2CmdNewSolidBrush(QxSessionContext& session, QxColorParams& p) {
  return ForSurface<&GfxSurface::NewSolidBrush>(session, "Qx2CmdNewSolidBrush", p.color.Packed()).HandlerStatus();
}

uint32_t Qx2CmdChangeTextMode(QxSessionContext& session) {
  return ForSurface<&GfxSurface::ChangeTextMode>(session, "Qx2CmdChangeTextMode").HandlerStatus();
}

uint32_t Qx2CmdChangeTextColor(QxSessionContext& session, QxColorParams& p) {
  return ForSurface<&GfxSurface::ChangeTextColor>(session, "Qx2CmdChangeTextColor", &p.color).HandlerStatus();
}

uint32_t Qx2CmdChangeTextBackgroundColor(QxSessionContext& session, QxColorParams& p) {
  return ForSurface<&GfxSurface::ChangeTextBackgroundColor>(session, "Qx2CmdChangeTextBackgroundColor", &p.color)
      .HandlerStatus();
}
