/*
 * Answers the display configuration queries from the monitors and adapters that the DXGI objects
 * also enumerate. Both entry points check their arguments, then look for an injected failure, and
 * only then build a fresh set of paths and modes. Nothing is kept between the two calls, so the
 * second one checks the caller's buffer sizes against the configuration as it is by then.
 */
#include "display_config.h"

#include <algorithm>
#include <vector>

#include "dxgi_objects.h"
#include "win32/kernel_objects.h"

namespace dxgi {

namespace {

struct DisplayPaths {
  std::vector<DISPLAYCONFIG_PATH_INFO> paths;
  std::vector<DISPLAYCONFIG_MODE_INFO> modes;
};

// Compares whole values, not bits, so a combination of flags is refused. Either accepted flag
// gives the same paths, as each path built here is active.
bool KnownFlags(UINT32 flags) {
  return flags == QDC_ALL_PATHS || flags == QDC_ONLY_ACTIVE_PATHS;
}

// Each path has its source mode and then its target mode.
void AddPath(DisplayPaths& config, LUID adapter, UINT32 outputIndex, const win32::MonitorDescription& monitor) {
  // Paths refer to their modes by position in the shared array. With one path already added,
  // firstMode is 2: the source mode goes to 2 and the target mode to 3.
  const auto firstMode = static_cast<UINT32>(config.modes.size());
  const auto width = static_cast<UINT32>(monitor.rect.right - monitor.rect.left);
  const auto height = static_cast<UINT32>(monitor.rect.bottom - monitor.rect.top);

  DISPLAYCONFIG_MODE_INFO source{};
  source.infoType = DISPLAYCONFIG_MODE_INFO_TYPE_SOURCE;
  source.id = outputIndex;
  source.adapterId = adapter;
  // The position keeps the desktop offset that the size loses: a monitor from left 1920 to right
  // 3840 is 1920 wide at x 1920.
  source.sourceMode = {width, height, DISPLAYCONFIG_PIXELFORMAT_32BPP, {monitor.rect.left, monitor.rect.top}};
  DISPLAYCONFIG_MODE_INFO target{};
  target.infoType = DISPLAYCONFIG_MODE_INFO_TYPE_TARGET;
  target.id = outputIndex;
  target.adapterId = adapter;
  target.targetMode = {{width, height}, {width, height}};
  config.modes.push_back(source);
  config.modes.push_back(target);

  DISPLAYCONFIG_PATH_INFO path{};
  path.sourceInfo = {adapter, outputIndex, firstMode, 0};
  path.targetInfo.adapterId = adapter;
  path.targetInfo.id = outputIndex;
  path.targetInfo.modeInfoIdx = firstMode + 1;
  path.targetInfo.targetAvailable = TRUE;
  path.flags = DISPLAYCONFIG_PATH_ACTIVE;
  config.paths.push_back(path);
}

DisplayPaths CurrentPaths() {
  DisplayPaths config;
  const std::vector<win32::MonitorDescription> monitors = win32::MachineMonitors();
  const std::vector<AdapterDescription> adapters = GraphicsAdapters();
  // The index must count graphics adapters only, as the factory does, or the LUID here would not
  // match the one the adapter reports. Output ids start again at 0 for each adapter.
  for (UINT index = 0; index < adapters.size(); ++index) {
    const std::vector<OutputDescription> outputs = AdapterOutputs(adapters[index], monitors.size());
    for (UINT32 output = 0; output < outputs.size(); ++output)
      AddPath(config, AdapterLuid(index), output, monitors[outputs[output].monitorIndex]);
  }
  return config;
}

}  // namespace

}  // namespace dxgi

extern "C" {

LONG GetDisplayConfigBufferSizes(UINT32 flags, UINT32* pathCount, UINT32* modeCount) {
  if (!pathCount || !modeCount || !dxgi::KnownFlags(flags)) return ERROR_INVALID_PARAMETER;
  DWORD injected = 0;
  if (win32::InjectedCallFails("GetDisplayConfigBufferSizes", injected)) return static_cast<LONG>(injected);
  const dxgi::DisplayPaths config = dxgi::CurrentPaths();
  *pathCount = static_cast<UINT32>(config.paths.size());
  *modeCount = static_cast<UINT32>(config.modes.size());
  return ERROR_SUCCESS;
}

LONG QueryDisplayConfig(UINT32 flags, UINT32* pathCount, DISPLAYCONFIG_PATH_INFO* paths, UINT32* modeCount,
                        DISPLAYCONFIG_MODE_INFO* modes, DISPLAYCONFIG_TOPOLOGY_ID* topology) {
  if (!pathCount || !modeCount || !paths || !modes || topology || !dxgi::KnownFlags(flags))
    return ERROR_INVALID_PARAMETER;
  DWORD injected = 0;
  if (win32::InjectedCallFails("QueryDisplayConfig", injected)) return static_cast<LONG>(injected);
  const dxgi::DisplayPaths config = dxgi::CurrentPaths();
  // Both sizes are checked before anything is written. Two outputs need 2 paths and 4 modes, so
  // room for 3 modes fails and leaves the counts and buffers as they were; on success the counts
  // shrink to what was filled.
  if (*pathCount < config.paths.size() || *modeCount < config.modes.size()) return ERROR_INSUFFICIENT_BUFFER;
  std::copy(config.paths.begin(), config.paths.end(), paths);
  std::copy(config.modes.begin(), config.modes.end(), modes);
  *pathCount = static_cast<UINT32>(config.paths.size());
  *modeCount = static_cast<UINT32>(config.modes.size());
  return ERROR_SUCCESS;
}

}  // extern "C"
