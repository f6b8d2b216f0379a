#pragma once
// Monitors of the machine and their DPI. The machine has one 1920 × 1080 monitor at 96 DPI unless a test sets others
// (win32/machine_testing.h).

#include <string>
#include <vector>

#include "win32/types.h"

enum MONITOR_DPI_TYPE { MDT_EFFECTIVE_DPI = 0, MDT_ANGULAR_DPI = 1, MDT_RAW_DPI = 2, MDT_DEFAULT = MDT_EFFECTIVE_DPI };

using DPI_AWARENESS_CONTEXT = struct DPI_AWARENESS_CONTEXT__*;
inline const DPI_AWARENESS_CONTEXT DPI_AWARENESS_CONTEXT_UNAWARE =
    reinterpret_cast<DPI_AWARENESS_CONTEXT>(static_cast<intptr_t>(-1));
inline const DPI_AWARENESS_CONTEXT DPI_AWARENESS_CONTEXT_SYSTEM_AWARE =
    reinterpret_cast<DPI_AWARENESS_CONTEXT>(static_cast<intptr_t>(-2));
inline const DPI_AWARENESS_CONTEXT DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE =
    reinterpret_cast<DPI_AWARENESS_CONTEXT>(static_cast<intptr_t>(-3));
inline const DPI_AWARENESS_CONTEXT DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 =
    reinterpret_cast<DPI_AWARENESS_CONTEXT>(static_cast<intptr_t>(-4));

extern "C" {
VDQX_PLATFORM_API HRESULT GetDpiForMonitor(HMONITOR monitor, MONITOR_DPI_TYPE type, UINT* dpiX, UINT* dpiY);
VDQX_PLATFORM_API DPI_AWARENESS_CONTEXT SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT context);
}

namespace win32 {

// One monitor of the machine, as the graphics stand-ins see it.
struct MonitorDescription {
  HMONITOR handle = nullptr;  // assigned by the machine
  RECT rect{0, 0, 1920, 1080};
  RECT work{0, 0, 1920, 1040};
  UINT dpi = 96;
  bool primary = true;
  std::u16string deviceName = u"\\\\.\\DISPLAY1";
};

// The monitors of the machine, primary first.
VDQX_PLATFORM_API std::vector<MonitorDescription> MachineMonitors();

}  // namespace win32
