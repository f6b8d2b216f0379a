#include "probing/renderer/render_caps_cache.h"

#include <array>
#include <new>

#include "probing/gpu/gpu_description.h"
#include "probing/registry_results.h"
#include "trace/trace.h"

namespace ovn::gfx {
namespace {

constexpr const char* kEngineNames[] = {"WARP", "GPU", "D3D_ENGINE", "COPY_ENGINE", "COMPUTE_ENGINE", "ALL_ENGINES"};
constexpr char kUnknownEngine[] = "UnknownEngineType";

enum ValueIndex { kSupported, kNumberOfFrames, kRenderTimeInMs, kFramePerSecond, kValueCount };

std::array<ResultValue, kValueCount> ValuesOf(const RenderResult& result) {
  return {{
      {u"Supported", result.Supported ? 1u : 0u},
      {u"NumberOfFrames", result.NumberOfFrames},
      // The registry keeps the low 32 bits.
      {u"RenderTimeInMs", static_cast<uint32_t>(result.RenderTimeInMs)},
      {u"FramePerSecond", result.FramePerSecond},
  }};
}

}  // namespace

const std::u16string& RenderCapsCache::GpuKey() {
  static const std::u16string key = [] {
    const std::optional<std::u16string> gpu = decoder::GetGpuDescription();
    if (!gpu) DVQ_TRACE(DVQ_ERROR, "ovn::gfx::GetGpuDescription: no default adapter");
    return gpu ? JoinKeyPath(kRenderCapsKey, *gpu) : std::u16string(kRenderCapsKey);
  }();
  return key;
}

std::string RenderCapsCache::EngineTypeToString(uint32_t engineType) {
  return engineType < std::size(kEngineNames) ? kEngineNames[engineType] : kUnknownEngine;
}

std::u16string RenderCapsCache::GetKeyPath(uint32_t engineType) {
  return JoinKeyPath(GpuKey(), Utf8ToWide(EngineTypeToString(engineType)));
}

bool RenderCapsCache::SaveRenderSupport(const RenderResult& result) {
  const std::array<ResultValue, kValueCount> values = ValuesOf(result);
  return WriteResultValues(GetKeyPath(result.EngineType), values, "ovn::gfx::RenderCapsCache::SaveRenderSupport");
}

bool RenderCapsCache::ReadRenderSupport(RenderResult& result) {
  constexpr char kWho[] = "ovn::gfx::RenderCapsCache::ReadRenderSupport";
  std::array<ResultValue, kValueCount> values = ValuesOf({});
  const ResultRead read = ReadResultValues(GetKeyPath(result.EngineType), values, kWho);
  if (read == ResultRead::kKeyMissing)
    DVQ_TRACE(DVQ_INFO, "%s: nothing cached for %s", kWho, EngineTypeToString(result.EngineType).c_str());
  if (read == ResultRead::kKeyMissing || read == ResultRead::kKeyFailed) return false;
  // Values read before a missing one are kept; the others stay zero.
  result.Supported = values[kSupported].value == 1;
  result.NumberOfFrames = values[kNumberOfFrames].value;
  result.RenderTimeInMs = values[kRenderTimeInMs].value;
  result.FramePerSecond = values[kFramePerSecond].value;
  return read == ResultRead::kComplete;
}

bool RenderCapsCache::WriteRunState(bool started) {
  return WriteRunStateValue(GpuKey(), kRenderCapsRunState, started ? 1 : 0);
}

uint32_t RenderCapsCache::ReadRunState() {
  return ReadRunStateValue(GpuKey(), kRenderCapsRunState);
}

std::unique_ptr<RenderCapsCache> CreateRenderCapsCache() {
  return std::unique_ptr<RenderCapsCache>(new (std::nothrow) RenderCapsCache);
}

}  // namespace ovn::gfx
