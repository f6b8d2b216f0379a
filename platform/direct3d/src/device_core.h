#pragma once
// What every object of one Direct3D device shares with it: whether the device was removed, the fences it made
// (completed when it goes), and the way tests reach the stand-in behind an interface.

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "fence_state.h"
#include "win32/types.h"

namespace d3d {

class GpuTimeline;

class DeviceCore {
 public:
  bool Removed() const { return removed_; }
  void Remove();
  void AddFence(const std::shared_ptr<FenceState>& fence);

 private:
  std::atomic<bool> removed_{false};
  std::mutex mutex_;
  std::vector<std::weak_ptr<FenceState>> fences_;
};

// Implemented by every stand-in object beside its interface, so that the test hooks find it behind an IUnknown.
class StandInObject {
 public:
  virtual DeviceCore& Core() = 0;
  virtual GpuTimeline* Timeline() { return nullptr; }

 protected:
  ~StandInObject() = default;
};

// A refusal that a debug layer would report; kept for DebugMessages.
void ReportRefusal(const char* format, ...) __attribute__((format(printf, 1, 2)));
// True when a test armed this call to fail; the HRESULT is given.
bool InjectedFailure(const char* method, HRESULT& result);

struct DeviceFeaturesNow {
  bool device5;
  bool context4;
  bool uma;
};
DeviceFeaturesNow CurrentDeviceFeatures();

}  // namespace d3d
