#pragma once
// Operands of DRAW_PATH (segments, or subpaths of coded steps) and GRADIENT_FILL (vertices and a mesh).

#include <cstdint>
#include <vector>

#include "gfx/surface.h"
#include "protocol/command_stream.h"

struct QxSessionContext;

// Segments, points and vertices are parsed straight into the renderer's records, so that drawing them copies
// nothing.
using QxPathSegment = ovn::gfx::GfxPathSegment;
using QxPathPoint = ovn::gfx::GfxPathPoint;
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

using QxGradientVertex = ovn::gfx::GfxVertex;

struct QxGradientFillParams {
  uint8_t mode = 0;
  uint32_t vertexCount = 0;
  std::vector<QxGradientVertex> vertices;
  uint32_t meshCount = 0;
  std::vector<uint32_t> mesh;  // meshCount elements of 2 (rectangles) or 3 (triangles) vertex numbers
};

bool ParseDrawPath(QxCommandStream& stream, QxDrawPathParams& p);
bool ParseGradientFill(QxCommandStream& stream, QxGradientFillParams& p);

uint32_t Qx2CmdDrawPath(QxSessionContext& session, QxDrawPathParams& p);
uint32_t Qx2CmdGradientFill(QxSessionContext& session, QxGradientFillParams& p);
