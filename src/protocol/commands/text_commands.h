#pragma once
// Operands of TEXTOUT (a run of glyphs, each a cached object, drawn from an origin) and of the text-tracking
// commands (a bitmap drawn above the surface, or a rectangle of it taken away).

#include <cstdint>
#include <span>
#include <vector>

#include "protocol/command_stream.h"
#include "protocol/images/bitmap_receive.h"

struct QxSessionContext;

struct QxGlyph {
  uint32_t b = 0;  // height
  uint32_t a = 0;  // width
  int32_t dx1 = 0;
  int32_t dy1 = 0;
  int32_t dx2 = 0;
  int32_t dy2 = 0;
  uint16_t handle = 0;
  std::span<const uint8_t> bits;  // the rest of the glyph object, in the cache
};

struct QxTextOutParams {
  QxRect bounds;
  uint16_t count = 0;
  int32_t originX = 0;
  int32_t originY = 0;
  std::vector<QxGlyph> glyphs;
};

struct QxTextTrackingDrawParams {
  QxBitmap bitmap;
  int32_t x = 0;
  int32_t y = 0;
};

struct QxTextTrackingDeleteParams {
  uint32_t width = 0;
  uint32_t height = 0;
  int32_t x = 0;
  int32_t y = 0;
};

bool validate_QX2_TEXTOUT(QxCommandStream& stream, QxTextOutParams& p);
bool validate_QX2_TEXT_TRACKING_DRAW(QxCommandStream& stream, QxTextTrackingDrawParams& p);
bool validate_QX2_TEXT_TRACKING_DELETE(QxCommandStream& stream, QxTextTrackingDeleteParams& p);

uint32_t Qx2CmdTextOut(QxSessionContext& session, QxTextOutParams& p);
uint32_t Qx2CmdTextTrackingDraw(QxSessionContext& session, QxTextTrackingDrawParams& p);
uint32_t Qx2CmdTextTrackingDelete(QxSessionContext& session, QxTextTrackingDeleteParams& p);
