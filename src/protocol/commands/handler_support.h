#pragma once
// How drawing handlers call the current surface: without a display they answer 6; the forwarder's own outcome
// (no current surface, a failed operation) is traced by it and not passed on.

#include <cstdint>
#include <utility>

#include "display/forwarders.h"
#include "protocol/dispatcher.h"
#include "protocol/session_context.h"
#include "trace/trace.h"

template <auto Operation, typename... Args>
uint32_t ForSurface(QxSessionContext& session, const char* handlerName, Args&&... args) {
  if (!session.display) {
    DVQ_TRACE(DVQ_ERROR, "%s: no display", handlerName);
    return kQxFailed;
  }
  ovn::gfx::CmdForSurface<Operation>(session.display, std::forward<Args>(args)...);
  return kQxDone;
}
