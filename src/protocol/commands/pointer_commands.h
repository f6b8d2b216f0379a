#pragma once
// The local mouse pointer: the shape the server sets, hiding it and showing again the one it last set.

#include <array>
#include <cstdint>

#include "protocol/command_stream.h"
#include "protocol/images/bitmap_receive.h"

struct QxSessionContext;

struct QxMousePointerParams {
  static constexpr uint8_t kMonochrome = 0x01;
  static constexpr uint8_t kHasColorTable = 0x01;
  static constexpr uint8_t kHasAlpha = 0x02;
  uint8_t flags = 0;
  int32_t hotspotX = 0;
  int32_t hotspotY = 0;
  uint8_t colorFlags = 0;
  std::array<QxColor, 256> colorTable{};
  QxBitmap color;  // monochrome: the AND mask above the XOR mask, twice the pointer's height
  QxBitmap alpha;
  QxBitmap mask;
  bool planesKept = true;  // no later plane was decoded over an earlier one
};

bool validate_QX2_SET_MOUSE_POINTER(QxCommandStream& stream, QxMousePointerParams& p);

// 5 when a plane it needs is missing, too small or of another depth; 2 without scratch room; else what creating and
// setting the pointer answered.
uint32_t Qx2CmdSetMousePointer(QxSessionContext& session, QxMousePointerParams& p);
uint32_t Qx2CmdHideMousePointer(QxSessionContext& session);
uint32_t Qx2CmdRestoreMousePointer(QxSessionContext& session);
