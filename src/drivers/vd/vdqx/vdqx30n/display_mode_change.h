#pragma once
// Display-mode changes that the engine sends through set-information: the current mode announced again (class 2) and
// a new display description (class 37), which reaches the server as a capability update or a display change.

#include <cstdint>

#include "engine/driver_link.h"

struct QxSessionContext;

// Class 2: announces the last display mode again, when there was one with a size.
uint32_t ReannounceDisplayMode(QxSessionContext& session);
// Class 37: answers 1070 while the last announcement lacked the capabilities-update flag. A request too short for
// the parts it names changes nothing; more than ten size pairs are cut to ten.
uint32_t SetDisplayDescription(QxSessionContext& session, const engine::SetInformationRequest& request);
