#include "protocol/commands/surface_commands.h"

#include "display/gfx_display.h"
#include "protocol/capabilities/client_capabilities.h"
#include "protocol/command_stream.h"
#include "protocol/dispatcher.h"
#include "protocol/session_context.h"
#include "trace/trace.h"

namespace {

using ovn::gfx::GfxDisplay;

// The server may address surfaces below the count of its off-screen-surface capability; without it, none.
uint32_t SurfaceLimit(const QxSessionContext& session) {
  return session.capabilities.oss.present ? session.capabilities.oss.maxSurfaces : 0;
}

// The display operation of a surface command, given the last point to carry across.
template <typename Operation>
uint32_t RunSurfaceCommand(QxSessionContext& session, const char* name, uint32_t surfaceId, Operation operation,
                           bool& succeeded, uint64_t& lastPoint) {
  succeeded = false;
  if (!session.display) {
    DVQ_TRACE(DVQ_ERROR, "%s: no display", name);
    return kQxFailed;
  }
  if (surfaceId >= SurfaceLimit(session)) return kQxNoSurface;
  QxCommandStream& stream = session.commandStream;
  lastPoint = ovn::gfx::PackLastPoint(stream.lastX, stream.lastY);
  succeeded = operation(*session.display, &lastPoint);
  if (succeeded) {
    stream.SetLastPoint({ovn::gfx::LastPointX(lastPoint), ovn::gfx::LastPointY(lastPoint)});
    return kQxDone;
  }
  DVQ_TRACE(DVQ_ERROR, "%s: CmdForDisplay failed for surface %u", name, surfaceId);
  return kQxNoSurface;
}

}  // namespace

bool validate_QX2_CREATE_SURFACE(QxCommandStream& stream, QxSurfaceParams& p) {
  return (StreamReadVarUInt(stream, p.surfaceId) && StreamReadPackedPair(stream, p.width, p.height)) ||
         QxDataRejected(stream);
}

bool validate_QX2_DELETE_SURFACE(QxCommandStream& stream, QxSurfaceParams& p) {
  return StreamReadVarUInt(stream, p.surfaceId) || QxDataRejected(stream);
}

uint32_t Qx2CmdCreateSurface(QxSessionContext& session, QxSurfaceParams& p) {
  bool created = false;
  uint64_t lastPoint = 0;
  const uint32_t status = RunSurfaceCommand(
      session, "Qx2CmdCreateSurface", p.surfaceId,
      [&](GfxDisplay& display, uint64_t* point) {
        return display.CmdCreateSurface(p.surfaceId, p.width, p.height, point);
      },
      created, lastPoint);
  if (created || status != kQxNoSurface || p.surfaceId >= SurfaceLimit(session)) return status;

  // A refusal is no error while the server has flag word 42: the client withdraws the word instead, once. The
  // record is the server's, so the word stays there and every later refusal answers 0 without a second update.
  if (!session.capabilities.flags42.present) return kQxNoSurface;
  if (session.cap42Offered) {
    session.cap42Offered = 0;
    SendUpdatedCaps(&session);
  }
  session.commandStream.SetLastPoint({ovn::gfx::LastPointX(lastPoint), ovn::gfx::LastPointY(lastPoint)});
  return kQxDone;
}

uint32_t Qx2CmdDeleteSurface(QxSessionContext& session, QxSurfaceParams& p) {
  bool deleted = false;
  uint64_t lastPoint = 0;
  return RunSurfaceCommand(
      session, "Qx2CmdDeleteSurface", p.surfaceId,
      [&](GfxDisplay& display, uint64_t* point) { return display.CmdDeleteSurface(p.surfaceId, point); }, deleted,
      lastPoint);
}

uint32_t Qx2CmdChangeSurface(QxSessionContext& session, QxSurfaceParams& p) {
  bool changed = false;
  uint64_t lastPoint = 0;
  return RunSurfaceCommand(
      session, "Qx2CmdChangeSurface", p.surfaceId,
      [&](GfxDisplay& display, uint64_t* point) { return display.CmdChangeSurface(p.surfaceId, point); }, changed,
      lastPoint);
}
