// The functions of the renderer library.

#include <atomic>
#include <new>

#include "gfx/gfx_render.h"
#include "software_renderer.h"

namespace {

// The engine's function table and session, kept between load and unload.
std::atomic<const void*> engineTable{nullptr};
std::atomic<uint64_t> engineSession{0};

gfxrender::SoftwareRenderer* Ours(ovn::gfx::GfxRenderer* renderer) {
  return static_cast<gfxrender::SoftwareRenderer*>(renderer);
}

}  // namespace

GFXRENDER_API uint32_t GfxLoadTable(const void* table, uint64_t session) {
  engineTable = table;
  engineSession = session;
  return 0;
}

GFXRENDER_API void GfxUnloadTable() {
  engineTable = nullptr;
  engineSession = 0;
}

GFXRENDER_API ovn::gfx::GfxRenderer* GfxInitRenderer(const ovn::gfx::RendererParams* params) {
  if (!params) return nullptr;
  return new (std::nothrow) gfxrender::SoftwareRenderer(*params);
}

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
