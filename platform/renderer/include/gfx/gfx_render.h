#pragma once
// The functions that the renderer library exports.

#include <cstdint>

#include "gfx/render_context.h"
#include "gfx/renderer.h"

#define GFXRENDER_API extern "C" __attribute__((visibility("default")))

// The engine's function table and session handle, kept for the library's own queries.
// Loads stack: an unload gives back the calling thread's newest load (the newest of all when it made none), and the
// tables loaded before it are in force again. A renderer keeps what it bound from the tables in force when made.
GFXRENDER_API uint32_t GfxLoadTable(const void* engineTable, uint64_t engineSession);
GFXRENDER_API void GfxUnloadTable();
// A render context for a renderer made outside a session, or null; the caller deletes it after the renderer.
GFXRENDER_API ovn::gfx::GfxRenderContext* CreateGfxContext();
// A renderer for the parameters, or null.
GFXRENDER_API ovn::gfx::GfxRenderer* GfxInitRenderer(const ovn::gfx::RendererParams* params);
GFXRENDER_API bool GfxSetGraphParam(ovn::gfx::GfxRenderer* renderer, const void* params);
GFXRENDER_API bool GfxRegisterSeamless(ovn::gfx::GfxRenderer* renderer, uint64_t windowInfo);
GFXRENDER_API bool GfxSetSeamlessMode(ovn::gfx::GfxRenderer* renderer, bool seamless);
