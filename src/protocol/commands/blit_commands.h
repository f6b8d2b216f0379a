#pragma once
// Copies within the current surface, and blits of bitmaps or other surfaces onto it.

#include <array>
#include <cstdint>

#include "protocol/command_stream.h"
#include "protocol/images/bitmap_receive.h"

struct QxSessionContext;

struct QxScreenCopyParams {
  uint8_t rop = 0;
  QxRect sourceRect;
  int32_t destX = 0;
  int32_t destY = 0;
};

// BITBLT: a raster operation with a source (a cached bitmap or another surface) or without one.
struct QxBitBltParams {
  uint8_t rop = 0;
  uint8_t sourceFlags = 0;
  uint16_t sourceSurface = 0;
  std::array<QxColor, 256> colorTable{};  // the bitmap's palette when it brings one
  QxBitmap bitmap;
  QxRect sourceRect;
  int32_t destX = 0;
  int32_t destY = 0;
  QxRect destRect;  // the rectangle drawn to: read without a source, written by the renderer with one
};

// PARTIAL_BITBLT_TRICK and BITBLT_TRICK: a cached bitmap, in part or whole, at a point.
struct QxBitbltTrickParams {
  QxRect sourceRect;
  QxBitmap bitmap;
  int32_t destX = 0;
  int32_t destY = 0;
};

bool validate_QX2_SCR_TO_SCR_BLT(QxCommandStream& stream, QxScreenCopyParams& p);
uint32_t Qx2CmdSrcToSrcBlt(QxSessionContext& session, QxScreenCopyParams& p);

bool validate_QX2_BITBLT(QxCommandStream& stream, QxBitBltParams& p);
uint32_t Qx2CmdBitBlt(QxSessionContext& session, QxBitBltParams& p);

bool validate_QX2_PARTIAL_BITBLT_TRICK(QxCommandStream& stream, QxBitbltTrickParams& p);
bool validate_QX2_BITBLT_TRICK(QxCommandStream& stream, QxBitbltTrickParams& p);

// The bitmap's colour mode as the renderer's operation record carries it: 0 to 9, else 0xFFFFFFFF.
uint32_t ColorModeToBppIndex(uint32_t colorMode);
