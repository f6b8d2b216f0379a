// The functions of the renderer library.

#include <new>

#include "engine_tables.h"
#include "gfx/gfx_render.h"
#include "render_context.h"
#include "software_renderer.h"

namespace {

// An unchecked downcast: the pointer must have come from GfxInitRenderer.
gfxrender::SoftwareRenderer* Ours(ovn::gfx::GfxRenderer* renderer) {
  return static_cast<gfxrender::SoftwareRenderer*>(renderer);
}

}  // namespace

constexpr uint32_t kLoaded = 0;
constexpr uint32_t kNotLoaded = 1;

GFXRENDER_API uint32_t GfxLoadTable(const void* table, uint64_t session) {
  // Growing the list of loads can throw; the exception becomes a status code here and does not
  // cross the exported interface.
  try {
    gfxrender::LoadEngineTables(table, session);
    return kLoaded;
  } catch (...) {
    return kNotLoaded;
  }
}

GFXRENDER_API void GfxUnloadTable() {
  gfxrender::UnloadEngineTables();
}

// Call this on the thread that called GfxLoadTable, because only that thread's loads can be
// claimed. Otherwise the context carries null tables, and a renderer made with it gets no mode
// object.
GFXRENDER_API ovn::gfx::GfxRenderContext* CreateGfxContext() {
  try {
    return new gfxrender::RenderContext(gfxrender::ClaimEngineTables());
  } catch (...) {
    return nullptr;
  }
}

GFXRENDER_API ovn::gfx::GfxRenderer* GfxInitRenderer(const ovn::gfx::RendererParams* params) {
  if (!params) return nullptr;
  return new (std::nothrow) gfxrender::SoftwareRenderer(*params);
}

// Beyond the null checks, params must point to at least kGraphParamBytes readable bytes, since
// that many are copied whatever the caller passed.
GFXRENDER_API bool GfxSetGraphParam(ovn::gfx::GfxRenderer* renderer, const void* params) {
  if (!renderer || !params) return false;
  Ours(renderer)->SetGraphParam(params);
  return true;
}

GFXRENDER_API bool GfxRegisterSeamless(ovn::gfx::GfxRenderer* renderer, uint64_t windowInfo) {
  if (!renderer) return false;
  Ours(renderer)->RegisterSeamless(windowInfo);
  return true;
}

GFXRENDER_API bool GfxSetSeamlessMode(ovn::gfx::GfxRenderer* renderer, bool seamless) {
  if (!renderer) return false;
  Ours(renderer)->SetSeamless(seamless);
  return true;
}
