#pragma once
// The graphics hardware of the machine, as DXGI and DXCore enumerate it: adapters in order, each with its outputs.
// An output shows one of the machine's monitors (win32/monitors.h) by its index there.

#include <optional>
#include <string>
#include <vector>

#include "win32/types.h"

namespace dxgi {

inline constexpr UINT kSoftwareAdapterVendorId = 0x1414;
inline constexpr UINT kSoftwareAdapterDeviceId = 0x008c;

enum class AdapterKind { kGraphics, kNeuralProcessor };

struct OutputDescription {
  size_t monitorIndex = 0;
  UINT colorSpace = 0;  // DXGI_COLOR_SPACE_TYPE
  UINT bitsPerColor = 8;
};

struct AdapterDescription {
  std::u16string description = u"Microsoft Basic Render Driver";
  UINT vendorId = kSoftwareAdapterVendorId;
  UINT deviceId = kSoftwareAdapterDeviceId;
  AdapterKind kind = AdapterKind::kGraphics;
  bool software = true;
  // None: one output for each monitor of the machine, as the software adapter has.
  std::optional<std::vector<OutputDescription>> outputs;
};

// The adapters now; the software adapter unless a test set others.
VDQX_PLATFORM_API std::vector<AdapterDescription> MachineAdapters();

}  // namespace dxgi
