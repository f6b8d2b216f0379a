#pragma once
// The first base of the renderer self-check: the test render context and the render-context configuration word of
// each renderer engine type, and the preparation that starts a renderer for one engine type.

#include <array>
#include <cstdint>

#include "engine/records.h"
#include "gfx/render_context.h"
#include "gfx/renderer.h"
#include "probing/renderer/test_render_context.h"

namespace ovn::gfx {

class TestGfxRenderer {
 public:
  virtual ~TestGfxRenderer() = default;

  // The engine word that the render context is given for an engine type: 0 for WARP and GPU.
  uint32_t EngineWord(uint32_t engineType) const;

  // Configures the context for the engine type, starts a renderer of the kind on the start record's window and
  // checks that it took the configuration. False, traced, when any step fails.
  bool PrepareEngine(GfxRenderContext& context, const engine::MonitorLayout& layout, uint32_t rendererKind,
                     uint32_t engineType, const RendererParams& startRecord, bool createPrimarySurface);

 protected:
  TestGfxRenderContext testContext_;
  // D3D_ENGINE, COPY_ENGINE, COMPUTE_ENGINE, ALL_ENGINES: the 3D engine, with the engines each adds beside it.
  static constexpr uint32_t kBaseEngine = kEngineFlagEnabled | kEngineFlagHardware;
  std::array<uint32_t, 4> engineWords_{kBaseEngine | kEngineFlagDirect3D, kBaseEngine | kEngineFlagCopy,
                                       kBaseEngine | kEngineFlagCompute,
                                       kBaseEngine | kEngineFlagDirect3D | kEngineFlagCopy | kEngineFlagCompute};
};

// What the render context is told of the monitors.
MonitorDescription MonitorDescriptionOf(const engine::MonitorLayout& layout, const RendererParams& startRecord);

}  // namespace ovn::gfx
