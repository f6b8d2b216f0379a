#pragma once
// Adapter queries for machines with several graphics adapters: which adapters drive an active display, grouped by
// vendor; the adapter to prefer among them; and whether the machine has a graphics card at all. The driver itself
// asks none of these.

#include <set>
#include <unordered_map>

#include "com_ptr.h"
#include "dxgi.h"
#include "probing/copy_engine/gpu_vendor.h"

namespace ovn::gfx {

using CopyEngine::GpuVendor;

// Adapters in the order of their interface pointers, each held once.
struct AdapterPointerOrder {
  bool operator()(const win32::ComPtr<IDXGIAdapter1>& one, const win32::ComPtr<IDXGIAdapter1>& other) const {
    return one.Get() < other.Get();
  }
};
using AdapterSet = std::set<win32::ComPtr<IDXGIAdapter1>, AdapterPointerOrder>;
using AdaptersByVendor = std::unordered_map<GpuVendor, AdapterSet>;

// True when two or more adapters drive active displays; the map receives each display-driving adapter under its
// vendor (the primary display's adapter alone when the display configuration cannot be read).
bool CheckMultiGpuBeingUsed(IDXGIFactory2* factory, AdaptersByVendor& adapters);
// The same with a factory of its own, for callers that only want the answer.
bool CheckMultiGpuBeingUsed();

// Among several display-driving adapters an Nvidia one, then Amd, then Intel; otherwise the first one known.
win32::ComPtr<IDXGIAdapter1> GetAdapterWithPreference(IDXGIFactory2* factory);

// Whether an Nvidia, Amd or Intel adapter is present; software and unknown adapters do not count.
bool GpuPresent();

}  // namespace ovn::gfx
