// The resource states that a queue tracks and the transition barriers it records from them.
#include "probing/copy_engine/direct3d12_queue.h"
#include "trace/trace.h"

namespace CopyEngine {

void Direct3D12Queue::SetResourceState(ID3D12Resource* resource, UINT subresource, D3D12_RESOURCE_STATES state) {
  if (!states_ || !resource) return;
  // An index the resource does not have (the all-subresources value among them) is no state to keep.
  if (subresource >= SubresourceCount(resource)) {
    TraceFailure("SetResourceState", name_, E_INVALIDARG);
    return;
  }
  std::vector<D3D12_RESOURCE_STATES>& tracked = (*states_)[resource];
  // Registering one subresource keeps what is known of the others.
  if (tracked.size() <= subresource) tracked.resize(size_t{subresource} + 1, D3D12_RESOURCE_STATE_COMMON);
  tracked[subresource] = state;
}

void Direct3D12Queue::RemoveResource(ID3D12Resource* resource) {
  if (states_) states_->erase(resource);
}

HRESULT Direct3D12Queue::TransitionStateGenerate(ID3D12Resource* resource, D3D12_RESOURCE_STATES state,
                                                 UINT subresource, std::vector<D3D12_RESOURCE_BARRIER>& barriers) {
  constexpr const char* kOperation = "TransitionStateGenerate";
  if (!resource) return E_INVALIDARG;
  if (!states_) return E_FAIL;
  const auto found = states_->find(resource);
  if (found == states_->end()) {
    DVQ_TRACE(DVQ_ERROR, "%s (%s): resource %p is not registered", kOperation, NarrowName(name_).c_str(),
              static_cast<void*>(resource));
    return E_FAIL;
  }
  std::vector<D3D12_RESOURCE_STATES>& tracked = found->second;
  if (subresource >= tracked.size()) {
    DVQ_TRACE(DVQ_ERROR, "%s (%s): subresource %u is not registered", kOperation, NarrowName(name_).c_str(),
              subresource);
    return E_FAIL;
  }
  const D3D12_RESOURCE_STATES before = tracked[subresource];
  if (before == state) return S_OK;
  tracked[subresource] = state;
  D3D12_RESOURCE_BARRIER barrier{};
  barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
  barrier.Flags = D3D12_RESOURCE_BARRIER_FLAG_NONE;
  barrier.Transition = {resource, subresource, before, state};
  barriers.push_back(barrier);
  return S_OK;
}

HRESULT Direct3D12Queue::TransitionState(const std::vector<TransitionRequest>& requests, ExecuteMode mode) {
  constexpr const char* kOperation = "TransitionState";
  if (!Ready()) {
    TraceFailure(kOperation, name_, E_FAIL);
    return E_FAIL;
  }
  if (requests.empty()) return S_OK;
  std::vector<D3D12_RESOURCE_BARRIER> barriers;
  // A barrier that is never recorded makes no state true, so what the generation stored for it is taken back.
  const auto failed = [&](HRESULT result) {
    for (auto it = barriers.rbegin(); it != barriers.rend(); ++it) {
      (*states_)[it->Transition.pResource][it->Transition.Subresource] = it->Transition.StateBefore;
    }
    TraceFailure(kOperation, name_, result);
    return result;
  };
  for (const TransitionRequest& request : requests) {
    const HRESULT generated = TransitionStateGenerate(request.resource, request.state, request.subresource, barriers);
    if (FAILED(generated)) return failed(generated);
  }
  if (barriers.empty()) return S_OK;
  if (!currentList_) return failed(E_FAIL);
  if (const HRESULT result = ResourceBarrier(barriers); FAILED(result)) return failed(result);
  // Recorded, the barriers are the list's: its submission makes the states true.
  return ExecuteCommandLists(mode);
}

HRESULT Direct3D12Queue::ResourceBarrier(const std::vector<D3D12_RESOURCE_BARRIER>& barriers) {
  if (barriers.empty()) return S_OK;
  if (!currentList_) {
    TraceFailure("ResourceBarrier", name_, E_FAIL);
    return E_FAIL;
  }
  if (const HRESULT reset = ResetCommandAllocatorAndList(); FAILED(reset)) return reset;
  CommandListEntry& entry = *Current();
  entry.list->ResourceBarrier(static_cast<UINT>(barriers.size()), barriers.data());
  for (const D3D12_RESOURCE_BARRIER& barrier : barriers) entry.keptAlive.emplace_back(barrier.Transition.pResource);
  return S_OK;
}

}  // namespace CopyEngine
