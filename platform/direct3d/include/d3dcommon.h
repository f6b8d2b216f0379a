#pragma once
// What Direct3D 11 and 12 share: feature levels and driver types.

#include "win32/types.h"

enum D3D_FEATURE_LEVEL : UINT {
  D3D_FEATURE_LEVEL_10_0 = 0xA000,
  D3D_FEATURE_LEVEL_10_1 = 0xA100,
  D3D_FEATURE_LEVEL_11_0 = 0xB000,
  D3D_FEATURE_LEVEL_11_1 = 0xB100,
  D3D_FEATURE_LEVEL_12_0 = 0xC000,
};

enum D3D_DRIVER_TYPE : UINT {
  D3D_DRIVER_TYPE_UNKNOWN = 0,
  D3D_DRIVER_TYPE_HARDWARE = 1,
  D3D_DRIVER_TYPE_WARP = 5,
};

// The identifiers of the stand-in's own Direct3D interfaces: one family, numbered.
constexpr IID Direct3DInterfaceId(uint16_t number) {
  return IID{0x5d3d0000u + number, 0x7a11, 0x4c0e, {0x9b, 0x3a, 0x0d, 0x3d, 0x11, 0x12, 0x00, 0x00}};
}
