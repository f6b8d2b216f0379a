#include "probing/gpu/display_paths.h"

#include <new>

#include "trace/trace.h"

namespace ovn::gfx {
namespace {

constexpr char kWho[] = "ovn::gfx::GetDisplayConfig";
constexpr LONG kOutOfMemory = static_cast<LONG>(0x8007000E);

}  // namespace

LONG GetDisplayConfig(UINT32 flags, std::vector<DISPLAYCONFIG_PATH_INFO>& paths,
                      std::vector<DISPLAYCONFIG_MODE_INFO>& modes) {
  paths.clear();
  modes.clear();
  for (int attempt = 0; attempt < kDisplayConfigAttempts; ++attempt) {
    UINT32 pathCount = 0;
    UINT32 modeCount = 0;
    if (const LONG sized = GetDisplayConfigBufferSizes(flags, &pathCount, &modeCount); sized != ERROR_SUCCESS) {
      DVQ_TRACE(DVQ_ERROR, "%s: GetDisplayConfigBufferSizes failed, error %d", kWho, static_cast<int>(sized));
      return sized;
    }
    if (pathCount == 0 || modeCount == 0) {
      DVQ_TRACE(DVQ_ERROR, "%s: no display path (%u paths, %u modes)", kWho, pathCount, modeCount);
      return static_cast<LONG>(ERROR_NOT_FOUND);
    }
    DVQ_TRACE(DVQ_INFO, "%s: %u paths, %u modes", kWho, pathCount, modeCount);
    try {
      paths.assign(pathCount, DISPLAYCONFIG_PATH_INFO{});
      modes.assign(modeCount, DISPLAYCONFIG_MODE_INFO{});
    } catch (const std::bad_alloc&) {
      DVQ_TRACE(DVQ_ERROR, "%s: out of memory for %u paths and %u modes", kWho, pathCount, modeCount);
      paths.clear();
      modes.clear();
      return kOutOfMemory;
    }
    const LONG queried = QueryDisplayConfig(flags, &pathCount, paths.data(), &modeCount, modes.data(), nullptr);
    DVQ_TRACE(DVQ_INFO, "%s: QueryDisplayConfig gave %d", kWho, static_cast<int>(queried));
    if (queried == ERROR_SUCCESS) {
      paths.resize(pathCount);
      modes.resize(modeCount);
      return ERROR_SUCCESS;
    }
    paths.clear();
    modes.clear();
    if (queried != static_cast<LONG>(ERROR_INSUFFICIENT_BUFFER)) {
      DVQ_TRACE(DVQ_ERROR, "%s: QueryDisplayConfig failed, error %d", kWho, static_cast<int>(queried));
      return queried;
    }
  }
  DVQ_TRACE(DVQ_ERROR, "%s: the display configuration changed during each of %d queries", kWho, kDisplayConfigAttempts);
  return static_cast<LONG>(ERROR_INSUFFICIENT_BUFFER);
}

}  // namespace ovn::gfx
