#pragma once
// The display configuration of the machine: one active path for each output of each graphics adapter, from the
// adapter's source (a place on the desktop) to its monitor, with a source mode and a target mode for each path. It
// follows the adapters (dxgi_machine.h) and the monitors (win32/monitors.h) as they are when asked.

#include "win32/types.h"

inline constexpr UINT32 QDC_ALL_PATHS = 0x1;
inline constexpr UINT32 QDC_ONLY_ACTIVE_PATHS = 0x2;
inline constexpr UINT32 DISPLAYCONFIG_PATH_ACTIVE = 0x1;
inline constexpr UINT32 DISPLAYCONFIG_PATH_MODE_IDX_INVALID = 0xFFFFFFFF;

enum DISPLAYCONFIG_MODE_INFO_TYPE : UINT32 {
  DISPLAYCONFIG_MODE_INFO_TYPE_SOURCE = 1,
  DISPLAYCONFIG_MODE_INFO_TYPE_TARGET = 2,
};

enum DISPLAYCONFIG_PIXELFORMAT : UINT32 { DISPLAYCONFIG_PIXELFORMAT_32BPP = 4 };

enum DISPLAYCONFIG_TOPOLOGY_ID : UINT32 { DISPLAYCONFIG_TOPOLOGY_INTERNAL = 0x1 };

struct POINTL {
  LONG x;
  LONG y;
};

struct DISPLAYCONFIG_2DREGION {
  UINT32 cx;
  UINT32 cy;
};

struct DISPLAYCONFIG_PATH_SOURCE_INFO {
  LUID adapterId;
  UINT32 id;
  UINT32 modeInfoIdx;
  UINT32 statusFlags;
};

struct DISPLAYCONFIG_PATH_TARGET_INFO {
  LUID adapterId;
  UINT32 id;
  UINT32 modeInfoIdx;
  UINT32 outputTechnology;
  UINT32 rotation;
  UINT32 scaling;
  UINT32 refreshNumerator;
  UINT32 refreshDenominator;
  UINT32 scanLineOrdering;
  BOOL targetAvailable;
  UINT32 statusFlags;
};

struct DISPLAYCONFIG_PATH_INFO {
  DISPLAYCONFIG_PATH_SOURCE_INFO sourceInfo;
  DISPLAYCONFIG_PATH_TARGET_INFO targetInfo;
  UINT32 flags;
};

struct DISPLAYCONFIG_SOURCE_MODE {
  UINT32 width;
  UINT32 height;
  DISPLAYCONFIG_PIXELFORMAT pixelFormat;
  POINTL position;
};

struct DISPLAYCONFIG_TARGET_MODE {
  DISPLAYCONFIG_2DREGION activeSize;
  DISPLAYCONFIG_2DREGION totalSize;
};

struct DISPLAYCONFIG_MODE_INFO {
  DISPLAYCONFIG_MODE_INFO_TYPE infoType;
  UINT32 id;
  LUID adapterId;
  union {
    DISPLAYCONFIG_TARGET_MODE targetMode;
    DISPLAYCONFIG_SOURCE_MODE sourceMode;
  };
};

extern "C" {
// The counts that QueryDisplayConfig needs room for now.
VDQX_PLATFORM_API LONG GetDisplayConfigBufferSizes(UINT32 flags, UINT32* pathCount, UINT32* modeCount);
// Fills the arrays and sets the counts to what it filled; ERROR_INSUFFICIENT_BUFFER when either array is too small
// for the configuration as it is now (it may have changed since the sizes were asked for). The topology is asked
// for only with QDC_DATABASE_CURRENT, which this machine does not keep: it must be null.
VDQX_PLATFORM_API LONG QueryDisplayConfig(UINT32 flags, UINT32* pathCount, DISPLAYCONFIG_PATH_INFO* paths,
                                          UINT32* modeCount, DISPLAYCONFIG_MODE_INFO* modes,
                                          DISPLAYCONFIG_TOPOLOGY_ID* topology);
}
