#include "probing/copy_engine/d3d11_context_fence.h"

#include <exception>

#include "trace/trace.h"

namespace CopyEngine {

namespace {
constexpr DWORD kQueryPollMilliseconds = 1;
}  // namespace

HRESULT Direct3D11ContextFence::Create(std::u16string name, ID3D11Device* device, ID3D11DeviceContext* context) {
  if (!device || !context) {
    TraceFailure("Create", name, E_INVALIDARG);
    return E_INVALIDARG;
  }
  name_ = std::move(name);
  device_ = device;
  context_ = context;
  context4_.Reset();
  const HRESULT queried = context_.As(context4_);
  if (FAILED(queried)) {
    CopyEngineDebugLog("%s (%S) :: Failed to get m_d3d11DeviceContext4, hr = 0x%x..\n", "Create", name_.c_str(),
                       queried);
  } else if (const HRESULT made = CreateD3D11Fence(); SUCCEEDED(made)) {
    return made;
  }
  return CreateD3D11QueryEvent();
}

HRESULT Direct3D11ContextFence::CreateD3D11Fence() {
  constexpr const char* kOperation = "CreateD3D11Fence";
  if (!device_) {
    TraceFailure(kOperation, name_, E_FAIL);
    return E_FAIL;
  }
  if (const HRESULT queried = device_.As(device5_); FAILED(queried)) {
    CopyEngineDebugLog("%s (%S) :: Failed to QueryInterface<ID3D11Device5>. hr = 0x%x", kOperation, name_.c_str(),
                       queried);
    TraceFailure(kOperation, name_, queried);
    return queried;
  }
  const HRESULT created =
      device5_->CreateFence(0, D3D11_FENCE_FLAG_SHARED, IID_ID3D11Fence, fence_.ReleaseAndGetVoidAddress());
  if (FAILED(created)) {
    CopyEngineDebugLog("%s (%S) :: Failed to create d3d11 fence. hr = 0x%x", kOperation, name_.c_str(), created);
    TraceFailure(kOperation, name_, created);
    return created;
  }
  MakeEvent();
  nextValue_ = 1;
  return S_OK;
}

HRESULT Direct3D11ContextFence::CreateD3D11QueryEvent() {
  constexpr const char* kOperation = "CreateD3D11QueryEvent";
  if (!device_) {
    TraceFailure(kOperation, name_, E_FAIL);
    return E_FAIL;
  }
  const D3D11_QUERY_DESC description{D3D11_QUERY_EVENT, 0};
  const HRESULT created = device_->CreateQuery(&description, query_.ReleaseAndGetAddressOf());
  if (FAILED(created)) {
    CopyEngineDebugLog("%s (%S) :: Failed to create query with HRESULT 0x%x.", kOperation, name_.c_str(), created);
    TraceFailure(kOperation, name_, created);
  }
  return created;
}

HRESULT Direct3D11ContextFence::CreateSharedFence() {
  constexpr const char* kOperation = "CreateSharedFence";
  if (sharedHandle_) return S_OK;
  if (!fence_) {
    TraceFailure(kOperation, name_, E_FAIL);
    return E_FAIL;
  }
  sharedHandle_.reset();
  HANDLE handle = nullptr;
  const HRESULT created = fence_->CreateSharedHandle(nullptr, GENERIC_ALL, nullptr, &handle);
  if (FAILED(created)) {
    CopyEngineDebugLog("%s (%S) :: ID3D11Fence::CreateSharedHandle failed. hr = 0x%x.", kOperation, name_.c_str(),
                       created);
    TraceFailure(kOperation, name_, created);
    return created;
  }
  sharedHandle_.reset(handle);
  return S_OK;
}

HRESULT Direct3D11ContextFence::OpenSharedFence(HANDLE handle, win32::ComPtr<ID3D11Fence>& fence) {
  constexpr const char* kOperation = "OpenSharedFence";
  if (!device5_) {
    TraceFailure(kOperation, name_, E_FAIL);
    return E_FAIL;
  }
  const HRESULT result = OpenCached(handle, fence, [this](HANDLE shared, win32::ComPtr<ID3D11Fence>& opened) {
    return device5_->OpenSharedFence(shared, IID_ID3D11Fence, opened.ReleaseAndGetVoidAddress());
  });
  if (FAILED(result)) {
    CopyEngineDebugLog("%s (%S) :: ID3D11Device5::OpenSharedFence failed. hr = 0x%x.", kOperation, name_.c_str(),
                       result);
    TraceFailure(kOperation, name_, result);
  }
  return result;
}

HRESULT Direct3D11ContextFence::SignalCommandQueue(FenceSync& sync, bool withSharedHandle) {
  constexpr const char* kOperation = "SignalCommandQueue";
  if (!fence_ || !context4_ || !device_) {
    TraceFailure(kOperation, name_, E_FAIL);
    return E_FAIL;
  }
  if (withSharedHandle && !sharedHandle_) {
    if (const HRESULT made = CreateSharedFence(); FAILED(made)) return made;
  }
  const uint64_t value = nextValue_++;
  const HRESULT signalled = context4_->Signal(fence_.Get(), value);
  if (FAILED(signalled)) {
    CopyEngineDebugLog("%s (%S) :: ID3D11DeviceContext4::Signal failed, hr = 0x%x.\n", kOperation, name_.c_str(),
                       signalled);
    TraceFailure(kOperation, name_, signalled);
    return signalled;
  }
  sync.fence = win32::ComPtr<IUnknown>(fence_.Get());
  sync.value = value;
  sync.sharedHandle = withSharedHandle ? sharedHandle_.get() : nullptr;
  return S_OK;
}

HRESULT Direct3D11ContextFence::WaitCommandQueue(const FenceSync& sync, bool openShared) {
  const auto logWaitFailure = [](const char* operation, const char16_t* name, HRESULT result) {
    CopyEngineDebugLog("%s (%S) :: ID3D11DeviceContext4::Wait failed, hr = 0x%x.\n", operation, name, result);
  };
  return QueueWaitFor(device_ ? context4_.Get() : nullptr, logWaitFailure, sync, openShared,
                      [this](HANDLE handle, auto& fence) { return OpenSharedFence(handle, fence); });
}

HRESULT Direct3D11ContextFence::WaitCommandQueue(HANDLE sharedHandle, uint64_t value) {
  return WaitCommandQueue(FenceSync{sharedHandle, value, nullptr}, true);
}

bool Direct3D11ContextFence::WaitExecutionCompletion() {
  constexpr const char* kOperation = "WaitExecutionCompletion";
  if (fence_ && context4_) {
    const uint64_t value = nextValue_;
    if (const HRESULT signalled = context4_->Signal(fence_.Get(), value); FAILED(signalled)) {
      TraceFailure(kOperation, name_, signalled);
      return false;
    }
    ++nextValue_;
    const WaitOutcome outcome = WaitForValue(fence_.Get(), value);
    if (!outcome.reached) {
      TraceFailure(kOperation, name_, FAILED(outcome.armFailure) ? outcome.armFailure : HRESULT(outcome.waitStatus));
      return false;
    }
    return true;
  }
  if (query_) {
    // A device without fences is polled; a GPU that never gets there ends the poll after the time a fence waits.
    context_->End(query_.Get());
    const ULONGLONG deadline = GetTickCount64() + kFenceWaitMilliseconds;
    for (;;) {
      const HRESULT polled = context_->GetData(query_.Get(), nullptr, 0, 0);
      if (polled != S_FALSE) {
        if (FAILED(polled)) TraceFailure(kOperation, name_, polled);
        return SUCCEEDED(polled);
      }
      if (GetTickCount64() >= deadline) {
        TraceFailure(kOperation, name_, HRESULT(WAIT_TIMEOUT));
        return false;
      }
      Sleep(kQueryPollMilliseconds);
    }
  }
  TraceFailure(kOperation, name_, E_FAIL);
  return false;
}

uint64_t Direct3D11ContextFence::GetCompletedValue() const {
  return fence_ ? fence_->GetCompletedValue() : 0;
}

void Direct3D11ContextFence::Deinit() {
  fence_.Reset();
  context4_.Reset();
  context_.Reset();
  device5_.Reset();
  device_.Reset();
  name_.clear();
  nextValue_ = 1;
  const DWORD lastError = GetLastError();
  event_.reset();
  sharedHandle_.reset();
  SetLastError(lastError);
  query_.Reset();
  ForgetOpened();
}

std::shared_ptr<Direct3D11ContextFence> CreateD3D11ContextFence(std::u16string name, ID3D11Device* device,
                                                                ID3D11DeviceContext* context) {
  try {
    auto fence = std::make_shared<Direct3D11ContextFence>();
    if (FAILED(fence->Create(std::move(name), device, context))) return nullptr;
    return fence;
  } catch (const std::exception& error) {
    DVQ_TRACE(DVQ_ERROR, "CreateD3D11ContextFence: %s", error.what());
    return nullptr;
  }
}

}  // namespace CopyEngine
