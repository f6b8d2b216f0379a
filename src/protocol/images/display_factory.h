#pragma once
// Makes the session's display, with the sharing mask that the session's capabilities allow. The session start makes
// displays only through the replaceable factory, so that another display can be supplied.

#include <memory>

#include "display/gfx_display.h"

struct QxSessionContext;

using CreateGfxDisplayFunction = std::unique_ptr<ovn::gfx::GfxDisplay> (*)(QxSessionContext& session);

// A new display for the session, or null when it cannot be made.
std::unique_ptr<ovn::gfx::GfxDisplay> CreateGfxDisplay(QxSessionContext& session);

CreateGfxDisplayFunction GetCreateGfxDisplayFactory();
void SetCreateGfxDisplayFactory(CreateGfxDisplayFunction factory);

// The sharing mask: bit 1 the primary surface, bit 2 the application surfaces.
uint32_t DisplaySharingMask(QxSessionContext& session);
