#pragma once
// Operands of TEXTOUT: a run of glyphs, each a cached object, drawn from an origin.

#include <cstdint>
#include <span>
#include <vector>

#include "protocol/command_stream.h"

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

bool validate_QX2_TEXTOUT(QxCommandStream& stream, QxTextOutParams& p);
