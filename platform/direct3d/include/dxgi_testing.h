#pragma once
// For tests only: the graphics adapters of this process's machine. Nothing outside tests/ includes this header.

#include <vector>

#include "dxgi_machine.h"

namespace dxgi::testing {

// Replaces the adapters (an empty list leaves the machine without any); ResetAdapters brings the software one back.
VDQX_PLATFORM_API void SetAdapters(std::vector<AdapterDescription> adapters);
VDQX_PLATFORM_API void ResetAdapters();

}  // namespace dxgi::testing
