#include <mutex>
#include <stdexcept>

#include "dxcore.h"
#include "telemetry/com_reference.h"
#include "telemetry/library_handle.h"
#include "telemetry/telemetry.h"

namespace ovn::gfx::telemetry {

namespace {

// Throws on any failure; the caller keeps 0 then.
uint64_t CountNeuralProcessors() {
  const detail::LibraryHandle dxcore(kDXCoreLibrary);
  const auto create =
      reinterpret_cast<DXCoreCreateAdapterFactoryFn>(dxcore.GetProcAddress(kDXCoreCreateAdapterFactory));
  void* made = nullptr;
  const HRESULT created = create(IID_IDXCoreAdapterFactory1, &made);
  const detail::ComReference<IDXCoreAdapterFactory1> factory(static_cast<IDXCoreAdapterFactory1*>(made));
  if (FAILED(created) || !factory) throw std::runtime_error("DXCoreCreateAdapterFactory failed");
  void* listed = nullptr;
  const HRESULT listing =
      factory->CreateAdapterListByWorkload(DXCoreWorkload::MachineLearning, DXCoreRuntimeFilterFlags::None,
                                           DXCoreHardwareTypeFilterFlags::NPU, IID_IDXCoreAdapterList, &listed);
  const detail::ComReference<IDXCoreAdapterList> list(static_cast<IDXCoreAdapterList*>(listed));
  if (FAILED(listing) || !list) throw std::runtime_error("CreateAdapterListByWorkload failed");
  return list->GetAdapterCount();
}

}  // namespace

uint64_t GetNPUCount() {
  static std::once_flag counted;
  static uint64_t count = 0;
  std::call_once(counted, [] {
    try {
      count = CountNeuralProcessors();
    } catch (...) {
      // Without DXCore the machine has no neural processors that anything could use.
      count = 0;
    }
  });
  return count;
}

void Telemetry::CollectNPUs(ITelemetryCollector* collector) {
  if (!collector) throw std::invalid_argument("ovn::gfx::telemetry::Telemetry::CollectNPUs invalid collector!");
  collector->SetNPUCount(GetNPUCount());
}

}  // namespace ovn::gfx::telemetry
