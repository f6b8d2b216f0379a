#include "probing/renderer/test_renderer.h"

#include <algorithm>
#include <cstring>

#include "probing/renderer/render_caps_cache.h"
#include "trace/trace.h"

namespace ovn::gfx {
namespace {

constexpr uint32_t kLayeredKind = 7;
constexpr uint32_t kFirstWordedEngine = D3D_ENGINE;

base::Rect Corners(const engine::MonitorRect& r) {
  return {r.x, r.y, r.x + r.width, r.y + r.height};
}

}  // namespace

MonitorDescription MonitorDescriptionOf(const engine::MonitorLayout& layout, const RendererParams& startRecord) {
  MonitorDescription description;
  description.layoutFlags = static_cast<uint16_t>(layout.primaryIndex);
  description.scaling = layout.scaled;
  description.width = startRecord.width;
  description.height = startRecord.height;
  const uint32_t count = std::min(layout.count, engine::kMaxMonitors);
  for (uint32_t i = 0; i < count; ++i)
    description.monitors.push_back({Corners(layout.monitors[i].a), Corners(layout.monitors[i].b)});
  return description;
}

uint32_t TestGfxRenderer::EngineWord(uint32_t engineType) const {
  if (engineType < kFirstWordedEngine) return 0;
  if (engineType > ALL_ENGINES) {
    DVQ_TRACE(DVQ_ERROR, "TestGfxRenderer::PrepareEngine: no engine type %u", engineType);
    return 0;
  }
  return engineWords_[engineType - kFirstWordedEngine];
}

bool TestGfxRenderer::PrepareEngine(GfxRenderContext& context, const engine::MonitorLayout& layout,
                                    uint32_t rendererKind, uint32_t engineType, const RendererParams& startRecord,
                                    bool createPrimarySurface) {
  const uint32_t word = EngineWord(engineType);
  context.SetWindow(startRecord.window);
  context.SetWidth(startRecord.width);
  context.SetHeight(startRecord.height);
  context.SetProfile(startRecord.profile);
  context.SetColorCode(startRecord.colorCode);
  context.SetMonitors(MonitorDescriptionOf(layout, startRecord));
  context.SetStartOption(startRecord.startOption);
  RenderSettings* settings = context.Settings();
  context.SetPresentsToWindow(rendererKind == kRendererKindSoftwareWindow || rendererKind == kLayeredKind);
  context.SetLayeredPresent(rendererKind == kLayeredKind);
  context.SetEngineFlags(word);
  context.SetSoftwareAdapter(engineType == WARP);
  context.SetWithoutSession(true);
  // Test frames are timed, so presents must not wait for the display.
  if (settings) settings->presentInterval = 0;

  testContext_.ReleaseRenderer();
  if (!testContext_.StartRenderer(startRecord, createPrimarySurface)) {
    DVQ_TRACE(DVQ_ERROR, "TestGfxRenderer::PrepareEngine: no renderer for engine type %u", engineType);
    return false;
  }
  GfxRenderer* renderer = testContext_.Renderer();
  if (!renderer || !testContext_.GetSurface(kPrimarySurfaceId)) {
    DVQ_TRACE(DVQ_ERROR, "TestGfxRenderer::PrepareEngine: no renderer or no primary surface");
    return false;
  }
  if (renderer->Kind() != rendererKind) {
    DVQ_TRACE(DVQ_ERROR, "TestGfxRenderer::PrepareEngine: renderer kind %u, asked for %u", renderer->Kind(),
              rendererKind);
    return false;
  }
  if (!(word & kEngineFlagEnabled)) return true;
  auto* own = dynamic_cast<GfxRenderContext*>(renderer->Context());
  if (!own) {
    DVQ_TRACE(DVQ_ERROR, "TestGfxRenderer::PrepareEngine: the renderer has no render context");
    return false;
  }
  if (!own->EngineFlagsAccepted()) {
    DVQ_TRACE(DVQ_ERROR, "TestGfxRenderer::PrepareEngine: the render context refused engine word 0x%x", word);
    return false;
  }
  return true;
}

}  // namespace ovn::gfx
