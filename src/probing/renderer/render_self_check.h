#pragma once
// The renderer self-check: once per GPU and user, each renderer engine type draws a fixed desktop scene five times
// on a 1920x1200 primary surface, which is read back and compared pixel by pixel; the outcome and the frame time go
// to the registry. A run state there makes the check happen once, also when a process died during it. Render tests
// of several processes are serialised by the named mutex "GfxRenderSelfCheckMutex".

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "gfx/renderer.h"
#include "probing/renderer/render_caps_cache.h"

namespace ovn::gfx {

struct RenderSelfCheckParams {
  std::unordered_set<uint32_t> engineTypes;
  bool dumpBitmaps = false;
  bool ignoreCache = false;
};

class IGfxRenderSelfCheck {
 public:
  virtual ~IGfxRenderSelfCheck() = default;
  virtual bool Run(const RenderSelfCheckParams& params) = 0;
  virtual bool IsRenderSupported(uint32_t engineType) = 0;
  virtual std::string EngineTypeToString(uint32_t engineType) = 0;
};

// Makes the renderer that one engine test draws with; the self-check releases it. Replaceable for tests.
using TestRendererFactory = std::function<GfxRenderer*(uint32_t engineType, const RendererParams& params)>;
TestRendererFactory& TestRendererMaker();

inline constexpr uint32_t kTestSurfaceWidth = 1920;
inline constexpr uint32_t kTestSurfaceHeight = 1200;
inline constexpr uint32_t kTestFrames = 5;

class GfxRenderSelfCheck final : public IGfxRenderSelfCheck {
 public:
  GfxRenderSelfCheck();
  bool Run(const RenderSelfCheckParams& params) override;
  bool IsRenderSupported(uint32_t engineType) override;
  std::string EngineTypeToString(uint32_t engineType) override;

 private:
  RenderSelfCheckParams BuildTestCases(const RenderSelfCheckParams& params);
  void ReadCachedResults();
  bool RunTestsUnderMutex(const std::vector<uint32_t>& engines, bool dumpBitmaps);
  bool EngineTest(uint32_t engineType, bool dumpBitmaps);

  std::vector<RenderResult> results_;
  std::unique_ptr<RenderCapsCache> store_;
};

std::unique_ptr<IGfxRenderSelfCheck> CreateGfxRenderSelfCheck();

// The query entry point's self-check: all six engine types, from the cache.
void RunRendererSelfCheck();

}  // namespace ovn::gfx
