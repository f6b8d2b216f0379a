#pragma once
// How drawing handlers call the current surface, and what the call came to. Without a display a handler answers 6;
// the forwarder's own outcome (done or skipped, no current surface, a failed operation) is traced by the forwarder
// and kept in the result, but a handler does not pass it on as its status.

#include <cstdint>
#include <utility>

#include "display/forwarders.h"
#include "protocol/dispatcher.h"
#include "protocol/session_context.h"
#include "trace/trace.h"

struct SurfaceCall {
  bool hadDisplay = false;
  uint32_t forwarded = ovn::gfx::kForwardFailed;  // the forwarder's answer; kForwardFailed without a display

  // The handler's status: 6 without a display, else 0 whatever the forwarder answered.
  uint32_t HandlerStatus() const { return hadDisplay ? kQxDone : kQxFailed; }
};

template <auto Operation, typename... Args>
SurfaceCall ForSurface(QxSessionContext& session, const char* handlerName, Args&&... args) {
  if (!session.display) {
    DVQ_TRACE(DVQ_ERROR, "%s: no display", handlerName);
    return {};
  }
  return {true, ovn::gfx::CmdForSurface<Operation>(session.display, std::forward<Args>(args)...)};
}
