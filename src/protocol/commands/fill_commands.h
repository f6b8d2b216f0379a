#pragma once
// Solid fills, with or without a new colour and with or without the clip region, and the brush and text state
// that later drawing uses.

#include <cstdint>

#include <array>

#include "protocol/command_stream.h"
#include "protocol/images/bitmap_receive.h"

struct QxSessionContext;

struct QxFillParams {
  QxRect rect;
};

struct QxFillNewColorParams {
  QxColor color;
  QxRect rect;
};

struct QxColorParams {
  QxColor color;
};

struct QxPatternBrushParams {
  static constexpr uint8_t kHasColorTable = 0x01;
  static constexpr uint8_t kHasOrigin = 0x02;
  uint8_t flags = 0;
  std::array<QxColor, 256> colorTable{};
  QxBitmap pattern;
  uint32_t originX = 0;
  uint32_t originY = 0;
};

bool validate_QX2_NEW_PATTERN_BRUSH(QxCommandStream& stream, QxPatternBrushParams& p);
bool validate_QX2_SOLID_FILL(QxCommandStream& stream, QxFillParams& p);
bool validate_QX2_SOLID_FILL_NEW_COLOR(QxCommandStream& stream, QxFillNewColorParams& p);
bool validate_QX2_NEW_SOLID_BRUSH(QxCommandStream& stream, QxColorParams& p);
bool validate_QX2_CHANGE_TEXT_COLOR(QxCommandStream& stream, QxColorParams& p);
bool validate_QX2_CHANGE_TEXT_BACKGROUND_COLOR(QxCommandStream& stream, QxColorParams& p);

uint32_t Qx2CmdSolidFill(QxSessionContext& session, QxFillParams& p);
uint32_t Qx2CmdSolidFillWithOutClipping(QxSessionContext& session, QxFillParams& p);
uint32_t Qx2CmdSolidFillNewColor(QxSessionContext& session, QxFillNewColorParams& p);
uint32_t Qx2CmdSolidFillNewColorWithOutClipping(QxSessionContext& session, QxFillNewColorParams& p);
// A one-bit pattern is widened to four bits a pixel in the scratch area first; 2 when that area cannot be had.
uint32_t Qx2CmdNewPatternBrush(QxSessionContext& session, QxPatternBrushParams& p);
uint32_t Qx2CmdNewSolidBrush(QxSessionContext& session, QxColorParams& p);
uint32_t Qx2CmdChangeTextMode(QxSessionContext& session);
uint32_t Qx2CmdChangeTextColor(QxSessionContext& session, QxColorParams& p);
uint32_t Qx2CmdChangeTextBackgroundColor(QxSessionContext& session, QxColorParams& p);
