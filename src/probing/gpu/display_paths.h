#pragma once
// The machine's display configuration as the adapter queries read it: its paths and modes, asked for again when the
// configuration changes between the size query and the query itself, a bounded number of times.

#include <vector>

#include "display_config.h"

namespace ovn::gfx {

// Tries that GetDisplayConfig makes when the configuration keeps changing under it; then it gives up with 122.
inline constexpr int kDisplayConfigAttempts = 8;

// A Win32 error code (0 success, 1168 when there is no path, 122 when the configuration would not hold still) or
// E_OUTOFMEMORY; the arrays hold what QueryDisplayConfig filled, and are empty on any failure.
LONG GetDisplayConfig(UINT32 flags, std::vector<DISPLAYCONFIG_PATH_INFO>& paths,
                      std::vector<DISPLAYCONFIG_MODE_INFO>& modes);

}  // namespace ovn::gfx
