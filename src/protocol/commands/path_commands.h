#pragma once
// Operands of DRAW_PATH (segments, or subpaths of coded steps) and GRADIENT_FILL (vertices and a mesh).

#include <cstdint>
#include <vector>

#include "protocol/command_stream.h"

struct QxPathSegment {
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
struct QxPathPoint {
  uint8_t code = 0;
  uint32_t value = 0;
};
struct QxSubpath {
  uint8_t type = 0;
  uint32_t pointCount = 0;
  std::vector<QxPathPoint> points;
};

struct QxDrawPathParams {
  enum Kind : uint8_t { kSubpaths = 0, kSegments = 1 };
  uint8_t flags = 0;
  QxColor color;
  uint8_t option = 0;
  int32_t startX = 0;
  int32_t startY = 0;
  uint32_t count = 0;
  std::vector<QxPathSegment> segments;
  std::vector<QxSubpath> subpaths;
  uint8_t Kind() const { return flags & 0x07; }
};

struct QxGradientVertex {
  int32_t x = 0, y = 0;
  uint16_t red = 0, green = 0, blue = 0, alpha = 0;
};

struct QxGradientFillParams {
  uint8_t mode = 0;
  uint32_t vertexCount = 0;
  std::vector<QxGradientVertex> vertices;
  uint32_t meshCount = 0;
  std::vector<uint32_t> mesh;  // meshCount elements of 2 (rectangles) or 3 (triangles) vertex numbers
};

bool ParseDrawPath(QxCommandStream& stream, QxDrawPathParams& p);
bool ParseGradientFill(QxCommandStream& stream, QxGradientFillParams& p);
