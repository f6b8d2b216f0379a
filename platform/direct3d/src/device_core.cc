/*
 * Marks a device removed and completes its fences, and keeps the process-wide refusal messages and
 * feature switches that tests read and set. One mutex guards both, and readers get copies. The
 * queue hooks go from an IUnknown through StandInObject to the object's timeline, and do nothing
 * for a null pointer or an object without a timeline.
 */
#include "device_core.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "d3d_testing.h"
#include "gpu_timeline.h"
#include "win32/com.h"
#include "win32/kernel_objects.h"

namespace d3d {

namespace {

constexpr size_t kRefusalLength = 512;

struct TestState {
  std::mutex mutex;
  std::vector<std::string> messages;
  testing::DeviceFeatures features;
};

TestState& State() {
  static TestState* state = new TestState;  // GPU workers may report while the process ends
  return *state;
}

// StandInObject does not derive from IUnknown, so this casts across to a sibling base at run time;
// null comes back when the object lacks that base.
StandInObject* Behind(IUnknown* object) {
  return object ? dynamic_cast<StandInObject*>(object) : nullptr;
}

}  // namespace

void DeviceCore::Remove() {
  // Set before the fences complete, so that a thread woken by one already sees the device as
  // removed.
  removed_ = true;
  std::vector<std::shared_ptr<FenceState>> alive;
  {
    const std::lock_guard lock(mutex_);
    for (const auto& fence : fences_) {
      if (auto held = fence.lock()) alive.push_back(std::move(held));
    }
  }
  // Runs after mutex_ is released, on strong references, so a fence cannot go away midway and
  // AddFence is not blocked meanwhile.
  for (const auto& fence : alive) fence->CompleteAll();
}

void DeviceCore::AddFence(const std::shared_ptr<FenceState>& fence) {
  const std::lock_guard lock(mutex_);
  fences_.push_back(fence);
}

void ReportRefusal(const char* format, ...) {
  char text[kRefusalLength];
  va_list arguments;
  va_start(arguments, format);
  // Longer text is cut to 511 characters and the terminator.
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  TestState& state = State();
  const std::lock_guard lock(state.mutex);
  state.messages.emplace_back(text);
}

bool InjectedFailure(const char* method, HRESULT& result) {
  DWORD error = 0;
  if (!win32::InjectedCallFails(method, error)) return false;
  // The cast keeps the bits: 0x80070005 becomes a negative HRESULT, which FAILED recognises.
  // Without an injected failure, result is left untouched.
  result = static_cast<HRESULT>(error);
  return true;
}

DeviceFeaturesNow CurrentDeviceFeatures() {
  TestState& state = State();
  const std::lock_guard lock(state.mutex);
  return {state.features.device5, state.features.context4, state.features.uma};
}

namespace testing {

void SetDeviceFeatures(const DeviceFeatures& features) {
  TestState& state = State();
  const std::lock_guard lock(state.mutex);
  state.features = features;
}

void ResetDevices() {
  SetDeviceFeatures(DeviceFeatures{});
}

void HoldQueue(IUnknown* queueOrContext) {
  if (StandInObject* const object = Behind(queueOrContext); object && object->Timeline()) object->Timeline()->Hold();
}

void ReleaseQueue(IUnknown* queueOrContext) {
  if (StandInObject* const object = Behind(queueOrContext); object && object->Timeline()) {
    object->Timeline()->Release();
  }
}

void DrainQueue(IUnknown* queueOrContext) {
  if (StandInObject* const object = Behind(queueOrContext); object && object->Timeline()) object->Timeline()->Drain();
}

void RemoveDevice(IUnknown* deviceOrChild) {
  if (StandInObject* const object = Behind(deviceOrChild)) object->Core().Remove();
}

std::vector<std::string> DebugMessages() {
  TestState& state = State();
  const std::lock_guard lock(state.mutex);
  return state.messages;
}

void ClearDebugMessages() {
  TestState& state = State();
  const std::lock_guard lock(state.mutex);
  state.messages.clear();
}

}  // namespace testing

}  // namespace d3d
