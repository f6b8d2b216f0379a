#pragma once
// The bounded cursor over the downstream command stream and its readers. Every operand of every command is read
// through these; none of them touches a byte outside the buffer (or the cached object, in a sub-stream).
// The session owns one stream (QxSessionContext::commandStream); sub-streams over cached objects are short-lived
// copies made by Qx2ReceiveCacheContext.

#include <cstdint>
#include <span>

#include "base/byte_reader.h"
#include "base/geometry.h"
#include "gfx/color.h"

struct QxSessionContext;
struct QxErrorInfo;

// A colour operand, and the layout of every palette and colour-table entry.
using QxColor = ovn::gfx::GfxColor;
using QxRect = base::Rect;
using QxPoint = base::Point;

struct QxCommandStream {
  base::ByteReader reader;  // the received buffer, or the cached object in a sub-stream
  int32_t lastX = 0;        // origin of relative points and rectangles
  int32_t lastY = 0;
  uint16_t handle = 0;  // cache handle of the object, in sub-streams only
  uint8_t commandByte = 0;
  QxSessionContext* session = nullptr;
  QxErrorInfo* errorInfo = nullptr;

  QxPoint LastPoint() const { return {lastX, lastY}; }
  void SetLastPoint(QxPoint point) {
    lastX = point.x;
    lastY = point.y;
  }
};

bool StreamReadU8(QxCommandStream& stream, uint8_t& value);
bool StreamReadU16(QxCommandStream& stream, uint16_t& value);
bool StreamReadU32(QxCommandStream& stream, uint32_t& value);
bool StreamSkip(QxCommandStream& stream, uint32_t count);
// Borrows the next count bytes without copying them.
bool StreamReadBytes(QxCommandStream& stream, uint32_t count, std::span<const uint8_t>& bytes);

// 7 bits a byte, low group first, at most five bytes.
bool StreamReadVarUInt(QxCommandStream& stream, uint32_t& value);
// An unsigned pair in 1, 2, 4 or 8 bytes; a is the x or width, b the y or height.
bool StreamReadPackedPair(QxCommandStream& stream, uint32_t& a, uint32_t& b);
bool StreamReadDeltaPair(QxCommandStream& stream, int32_t& dx, int32_t& dy);

bool IsValidCoordinatePair(int32_t x, int32_t y);
bool IsValidRect(const QxRect& rect);

bool StreamReadPoint(QxCommandStream& stream, int32_t& x, int32_t& y);
bool StreamReadRectangle(QxCommandStream& stream, QxRect& rect);
// A point relative to the last point, which it then becomes.
bool StreamReadCoordinates(QxCommandStream& stream, int32_t& x, int32_t& y);
// A rectangle whose origin is relative to the last point; only the origin becomes the last point.
bool StreamReadRectangleShort(QxCommandStream& stream, QxRect& rect);
// One, two or three bytes by the session's colour mode (desktopColourCode).
bool StreamReadColor(QxCommandStream& stream, QxColor& color);
