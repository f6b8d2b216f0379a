#include "render_context.h"

namespace gfxrender {
namespace {

// Every engine of this library draws in system memory, so each engine combination that an adapter may offer is
// served: the 3D engine alone or with any of the copy, compute and Direct3D engines beside it.
constexpr uint32_t kRequired = ovn::gfx::kEngineFlagEnabled | ovn::gfx::kEngineFlagHardware;
constexpr uint32_t kServed =
    kRequired | ovn::gfx::kEngineFlagCopy | ovn::gfx::kEngineFlagCompute | ovn::gfx::kEngineFlagDirect3D;

}  // namespace

bool RenderContext::EngineFlagsAccepted() const {
  return (configuration_.engineFlags & kRequired) == kRequired && (configuration_.engineFlags & ~kServed) == 0;
}

}  // namespace gfxrender
