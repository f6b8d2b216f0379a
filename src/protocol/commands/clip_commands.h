#pragma once
// The clip region of the current surface: none, one rectangle, or the union of rectangles in a cached region
// object.

#include <cstdint>
#include <vector>

#include "protocol/command_stream.h"

struct QxSessionContext;

struct QxSimpleClipParams {
  QxRect rect;
};

struct QxComplexClipParams {
  uint32_t count = 0;
  std::vector<QxRect> rects;  // rects[0] bounds the region; the others make it
};

bool validate_QX2_SIMPLE_CLIP_REGION(QxCommandStream& stream, QxSimpleClipParams& p);
bool validate_QX2_COMPLEX_CLIP_REGION(QxCommandStream& stream, QxComplexClipParams& p);

uint32_t Qx2CmdChangeNullClipRegion(QxSessionContext& session);
uint32_t Qx2CmdChangeSimpleClipRegion(QxSessionContext& session, QxSimpleClipParams& p);
uint32_t Qx2CmdChangeComplexClipRegion(QxSessionContext& session, QxComplexClipParams& p);
