#pragma once
// Copies within the current surface, and blits of bitmaps or other surfaces onto it.

#include <cstdint>

#include "protocol/command_stream.h"

struct QxSessionContext;

struct QxScreenCopyParams {
  uint8_t rop = 0;
  QxRect sourceRect;
  int32_t destX = 0;
  int32_t destY = 0;
};

bool validate_QX2_SCR_TO_SCR_BLT(QxCommandStream& stream, QxScreenCopyParams& p);
uint32_t Qx2CmdSrcToSrcBlt(QxSessionContext& session, QxScreenCopyParams& p);
