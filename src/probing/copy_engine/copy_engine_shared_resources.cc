// How the copy engine reaches a Direct3D 11 texture or another engine's destination as a Direct3D 12 resource, and
// its explicit barriers.
#include "probing/copy_engine/d3d12_copy_engine.h"
#include "trace/trace.h"

namespace CopyEngine {

bool D3D12CopyEngine::GetSharedHandle(ID3D11Texture2D* texture, SharedHandle& handle) {
  constexpr const char* kOperation = "GetSharedHandle";
  if (!texture) return false;
  D3D11_TEXTURE2D_DESC description{};
  texture->GetDesc(&description);
  win32::ComPtr<IDXGIResource1> resource;
  if (const HRESULT queried = win32::ComPtr<ID3D11Texture2D>(texture).As(resource); FAILED(queried)) {
    TraceFailure(kOperation, name_, queried);
    return false;
  }
  HANDLE made = nullptr;
  HRESULT result = E_INVALIDARG;
  if (description.MiscFlags & D3D11_RESOURCE_MISC_SHARED_NTHANDLE) {
    result = resource->CreateSharedHandle(nullptr, GENERIC_ALL, nullptr, &made);
    handle = SharedHandle(true, SUCCEEDED(result) ? made : nullptr);
  } else if (description.MiscFlags & D3D11_RESOURCE_MISC_SHARED) {
    result = resource->GetSharedHandle(&made);
    handle = SharedHandle(false, SUCCEEDED(result) ? made : nullptr);
  }
  if (FAILED(result)) {
    TraceFailure(kOperation, name_, result);
    return false;
  }
  return true;
}

void D3D12CopyEngine::GetD3D12ResourceSource(win32::ComPtr<ID3D12Resource>& resource, ID3D11Texture2D* texture,
                                             D3D12CopyEngine* other, SharedHandle& handle) {
  constexpr const char* kOperation = "GetD3D12ResourceSource";
  resource.Reset();
  if (!device_) {
    TraceFailure(kOperation, name_, E_FAIL);
    return;
  }
  if (other && other->usingD3D12_) {
    if (other->destination_ && other->device_.Get() == device_.Get()) {
      resource = other->destination_;
      return;
    }
    if (other->destination_) {
      HANDLE made = nullptr;
      const HRESULT shared =
          other->device_->CreateSharedHandle(other->destination_.Get(), nullptr, GENERIC_ALL, nullptr, &made);
      if (FAILED(shared)) {
        TraceFailure(kOperation, name_, shared);
        return;
      }
      handle = SharedHandle(true, made);
    } else {
      texture = other->texture_.Get();
    }
  }
  if (texture && !handle.handle() && !GetSharedHandle(texture, handle)) {
    TraceFailure(kOperation, name_, E_FAIL);
    return;
  }
  if (!handle.handle()) return;
  const HRESULT opened =
      device_->OpenSharedHandle(handle.handle(), IID_ID3D12Resource, resource.ReleaseAndGetVoidAddress());
  if (FAILED(opened)) {
    DVQ_TRACE(DVQ_ERROR, "%s (%s): OpenSharedHandle failed, hr = 0x%x, other engine %d", kOperation, name_.c_str(),
              static_cast<unsigned>(opened), other != nullptr);
    resource.Reset();
  }
}

HRESULT D3D12CopyEngine::TransitionResource(ID3D11Texture2D* texture, D3D12_RESOURCE_STATES before,
                                            D3D12_RESOURCE_STATES after, UINT subresource) {
  constexpr const char* kOperation = "TransitionResource";
  if (!initialised_) return E_FAIL;
  SharedHandle handle;
  win32::ComPtr<ID3D12Resource> resource;
  GetD3D12ResourceSource(resource, texture, nullptr, handle);
  if (!resource) {
    TraceFailure(kOperation, name_, E_FAIL);
    return E_FAIL;
  }
  if (!queueManager_) return E_FAIL;
  Direct3D12Queue& queue = queueManager_->GetCommandQueue(D3D12_COMMAND_LIST_TYPE_DIRECT, true);
  if (!queue.Ready()) return E_FAIL;
  D3D12_RESOURCE_BARRIER barrier{};
  barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
  barrier.Flags = D3D12_RESOURCE_BARRIER_FLAG_NONE;
  barrier.Transition = {resource.Get(), subresource, before, after};
  if (const HRESULT recorded = queue.ResourceBarrier({barrier}); FAILED(recorded)) return recorded;
  HRESULT result = S_OK;
  if (queue.GetCommandListState() == CommandListState::Recording) {
    result = queue.ExecuteCommandLists();
    if (SUCCEEDED(result) && queue.GetCommandListState() == CommandListState::Executing) {
      result = queue.WaitExecutionCompletion();
    }
  }
  return result;
}

}  // namespace CopyEngine
