#pragma once
// The renderer self-check: once per GPU and user, each renderer engine type draws a fixed desktop scene five times
// on a 1920x1200 primary surface, which is read back and compared pixel by pixel; the outcome and the frame time go
// to the registry. A run state there makes the check happen once, also when a process died during it. Render tests
// of several processes are serialised by the named mutex "GfxRenderSelfCheckMutex".
//
// The check runs the renderer library outside any session: it loads engine tables of its own for the time of its
// run, makes a render context, and draws into a hidden test window. Everything it loads or makes it gives back on
// every path, and it leaves the tables of a session open in the process in force.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/records.h"
#include "gfx/render_context.h"
#include "gfx/renderer.h"
#include "probing/renderer/render_caps_cache.h"
#include "probing/renderer/test_renderer.h"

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

inline constexpr uint32_t kTestSurfaceWidth = 1920;
inline constexpr uint32_t kTestSurfaceHeight = 1200;

class GfxRenderSelfCheck final : public TestGfxRenderer, public IGfxRenderSelfCheck {
 public:
  GfxRenderSelfCheck();
  ~GfxRenderSelfCheck() override;

  // Nothing is thrown; what the run loaded and made is given back on every path.
  bool Run(const RenderSelfCheckParams& params) override;
  bool IsRenderSupported(uint32_t engineType) override;
  std::string EngineTypeToString(uint32_t engineType) override;

  // The engine tests without the interprocess lock.
  bool RunTestsWithoutMutex(const std::vector<uint32_t>& engines, bool dumpBitmaps);

 private:
  struct ContextDelete {
    void operator()(GfxRenderContext* context) const { delete context; }
  };

  bool RunSteps(const RenderSelfCheckParams& params);
  RenderSelfCheckParams BuildTestCases(const RenderSelfCheckParams& params);
  void ReadCachedResults();
  bool InitRenderContext();
  bool RunTestsUnderMutex(const std::vector<uint32_t>& engines, bool dumpBitmaps);
  bool RunEngineTests(const std::vector<uint32_t>& engines, bool dumpBitmaps);
  bool EngineTest(uint32_t rendererKind, uint32_t engineType, bool dumpBitmaps);
  void SaveResults();
  void CleanUp();

  TestOptions options_;
  engine::MonitorLayout layout_{};
  std::shared_ptr<GfxRenderContext> renderContext_;
  GfxRenderContext* contextHandle_ = nullptr;
  RendererParams startRecord_{};
  bool tablesLoaded_ = false;
  std::vector<RenderResult> results_;
  std::unique_ptr<RenderCapsCache> store_;
};

std::unique_ptr<IGfxRenderSelfCheck> CreateGfxRenderSelfCheck();

// The query entry point's self-check: all six engine types, from the cache.
void RunRendererSelfCheck();

}  // namespace ovn::gfx
