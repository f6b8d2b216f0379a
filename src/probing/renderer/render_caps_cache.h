#pragma once
// The renderer self-check's results in the current user's registry: one key per GPU and renderer engine type, and
// the run state on the GPU key that stops a second run. Stateless: every operation opens and closes its own keys.

#include <cstdint>
#include <memory>
#include <string>

namespace ovn::gfx {

enum EngineType : uint32_t {
  WARP = 0,
  GPU = 1,
  D3D_ENGINE = 2,
  COPY_ENGINE = 3,
  COMPUTE_ENGINE = 4,
  ALL_ENGINES = 5,
};

struct RenderResult {
  uint32_t EngineType = WARP;
  bool Supported = false;
  uint32_t NumberOfFrames = 0;
  uint64_t RenderTimeInMs = 0;
  uint32_t FramePerSecond = 0;
};

inline constexpr char16_t kRenderCapsKey[] =
    u"SOFTWARE\\Orvane\\YRA Client\\Engine\\Configuration\\Advanced\\Modules\\GfxRender\\RenderCaps";
inline constexpr char16_t kRenderCapsRunState[] = u"RenderCapsRunState";

class IRenderCapsCache {
 public:
  virtual std::u16string GetKeyPath(uint32_t engineType) = 0;
  virtual bool SaveRenderSupport(const RenderResult& result) = 0;
  // EngineType in, the other fields out; true when all four values were there.
  virtual bool ReadRenderSupport(RenderResult& result) = 0;
  virtual bool WriteRunState(bool started) = 0;
  // 0 no run state, 1 started, 2 any other value.
  virtual uint32_t ReadRunState() = 0;
  virtual std::string EngineTypeToString(uint32_t engineType) = 0;

 protected:
  ~IRenderCapsCache() = default;
};

class RenderCapsCache final : public IRenderCapsCache {
 public:
  std::u16string GetKeyPath(uint32_t engineType) override;
  bool SaveRenderSupport(const RenderResult& result) override;
  bool ReadRenderSupport(RenderResult& result) override;
  bool WriteRunState(bool started) override;
  uint32_t ReadRunState() override;
  std::string EngineTypeToString(uint32_t engineType) override;

  // The GPU key: the base key joined with the default adapter's description, fixed at first use.
  static const std::u16string& GpuKey();
};

std::unique_ptr<RenderCapsCache> CreateRenderCapsCache();

}  // namespace ovn::gfx
