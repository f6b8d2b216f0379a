#pragma once
// The functions that the renderer library exports.

#include <cstdint>

#include "gfx/renderer.h"

#define GFXRENDER_API extern "C" __attribute__((visibility("default")))

// The engine's function table and session handle, kept for the library's own queries.
GFXRENDER_API uint32_t GfxLoadTable(const void* engineTable, uint64_t engineSession);
GFXRENDER_API void GfxUnloadTable();
// A renderer for the parameters, or null.
GFXRENDER_API ovn::gfx::GfxRenderer* GfxInitRenderer(const ovn::gfx::RendererParams* params);
GFXRENDER_API bool GfxSetGraphParam(ovn::gfx::GfxRenderer* renderer, const void* params);
GFXRENDER_API bool GfxRegisterSeamless(ovn::gfx::GfxRenderer* renderer, uint64_t windowInfo);
GFXRENDER_API bool GfxSetSeamlessMode(ovn::gfx::GfxRenderer* renderer, bool seamless);
