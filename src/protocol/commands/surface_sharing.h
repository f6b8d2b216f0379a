#pragma once
// The drawing start's part in surface sharing: when the session's profile capability asks for it, the process-wide
// AppShare is made (starting the shared-surface server) and the session's display is attached to it; the drawing
// stop detaches the display again.

#include <string>

#include "shared_surfaces/server/gbuffer_interfaces.h"

struct QxSessionContext;

// Admits a local reader through the session's platform layer: the session-capture validation where the layer has
// it, else the neighbouring channel's validation under the module name "OVNMTOP".
gbuffer::ConnectionValidator Qx2ConnectionValidator(QxSessionContext& session);

// After the display is kept: attach it to the AppShare, made first when there is none.
void Qx2StartSharing(QxSessionContext& session);
// Before the display goes: detach it.
void Qx2StopSharing();
