#pragma once
// Off-screen surfaces: creating, deleting and selecting the surface that later drawing addresses. Each surface keeps
// its own chain of relative coordinates: the stream's last point is handed to the display and taken back.

#include <cstdint>

struct QxSessionContext;
struct QxCommandStream;

struct QxSurfaceParams {
  uint32_t surfaceId = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

bool validate_QX2_CREATE_SURFACE(QxCommandStream& stream, QxSurfaceParams& p);
// DELETE_SURFACE and CHANGE_SURFACE.
bool validate_QX2_DELETE_SURFACE(QxCommandStream& stream, QxSurfaceParams& p);

uint32_t Qx2CmdCreateSurface(QxSessionContext& session, QxSurfaceParams& p);
uint32_t Qx2CmdDeleteSurface(QxSessionContext& session, QxSurfaceParams& p);
uint32_t Qx2CmdChangeSurface(QxSessionContext& session, QxSurfaceParams& p);
