#pragma once
// The two doors through which the protocol handlers reach the display: an operation of the display, or one of the
// display's current surface. They turn the outcome into the handlers' statuses and never throw.

#include <cstdint>
#include <type_traits>
#include <utility>

#include "display/gfx_display.h"
#include "trace/trace.h"

namespace ovn::gfx {

enum ForwardStatus : uint32_t {
  kForwardDone = 0,       // done, or skipped
  kForwardNoSurface = 4,  // the display has no current surface
  kForwardFailed = 6,     // no display, or the operation failed
};

// An operation of the display: CmdForDisplay<&GfxDisplay::CmdChangeSurface>(display, id, &lastPoint).
template <auto Member, typename... Args>
uint32_t CmdForDisplay(GfxDisplay* display, Args&&... args) {
  if (!display) {
    DVQ_TRACE(DVQ_ERROR, "CmdForDisplay: no display");
    return kForwardFailed;
  }
  if ((display->*Member)(std::forward<Args>(args)...)) return kForwardDone;
  DVQ_TRACE(DVQ_ERROR, "CmdForDisplay: the operation failed");
  return kForwardFailed;
}

// An operation of the current surface: CmdForSurface<&GfxSurface::SolidFill>(display, &rect, nullptr, 1, &op).
// While windows are bound to application surfaces, drawing aimed at the primary surface is dropped.
template <auto Member, typename... Args>
uint32_t CmdForSurface(GfxDisplay* display, Args&&... args) {
  if (!display) {
    DVQ_TRACE(DVQ_ERROR, "CmdForSurface: no display");
    return kForwardFailed;
  }
  GfxSurface* surface = display->GetCurrentSurface();
  if (!surface) {
    DVQ_TRACE(DVQ_ERROR, "CmdForSurface: no current surface");
    return kForwardNoSurface;
  }
  if (surface->Id() == 0 && display->HasWindowSurface()) {
    DVQ_TRACE(DVQ_INFO, "CmdForSurface: primary surface skipped while windows are bound to surfaces");
    return kForwardDone;
  }
  if (static_cast<bool>((surface->*Member)(std::forward<Args>(args)...))) return kForwardDone;
  DVQ_TRACE(DVQ_ERROR, "CmdForSurface: the surface operation failed");
  return kForwardFailed;
}

}  // namespace ovn::gfx
