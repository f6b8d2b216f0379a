// The resource states that a debug layer checks when a command list is submitted: each barrier must start from the
// state the subresource is in, each copy or clear must find its resources in the state it needs (or reach it by
// promotion from common), and after the submission the states that decay go back to common.
#include <unordered_map>

#include "d3d12_objects.h"

namespace d3d {

namespace {

// The states of the header that a resource is written in; a resource in one of them is in no other state.
constexpr D3D12_RESOURCE_STATES kWriteStates = D3D12_RESOURCE_STATE_RENDER_TARGET | D3D12_RESOURCE_STATE_COPY_DEST;
// What a texture without simultaneous access is promoted to from common; others go to any state.
constexpr D3D12_RESOURCE_STATES kTexturePromotions = D3D12_RESOURCE_STATE_COPY_DEST | D3D12_RESOURCE_STATE_COPY_SOURCE;

bool Writes(D3D12_RESOURCE_STATES state) {
  return (state & kWriteStates) != 0;
}

// Whether a subresource in state `current` may be used as `needed` asks.
bool Satisfies(D3D12_RESOURCE_STATES current, D3D12_RESOURCE_STATES needed) {
  if (Writes(needed)) return current == needed;
  return (current & needed) == needed && !Writes(current);
}

bool Promotable(const ResourceStates& resource, D3D12_RESOURCE_STATES needed) {
  return resource.promotesToAnyState || (needed & ~kTexturePromotions) == 0;
}

// A resource's states while a list is played: they become the resource's only when the whole list passes.
struct Working {
  std::vector<D3D12_RESOURCE_STATES> states;
  std::vector<bool> promotedToRead;  // reached a read state by promotion, so it decays
};

}  // namespace

std::mutex& SubmissionMutex() {
  static std::mutex mutex;
  return mutex;
}

bool Queue12::ApplyStates(const CommandList12& list) {
  const std::lock_guard lock(SubmissionMutex());
  std::unordered_map<ResourceStates*, Working> working;
  for (const StateStep& step : list.stateSteps) {
    auto [entry, added] = working.try_emplace(step.resource.get());
    Working& now = entry->second;
    if (added) {
      now.states = step.resource->states;
      now.promotedToRead.assign(now.states.size(), false);
    }
    const bool all = step.subresource == D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES;
    const size_t first = all ? 0 : step.subresource;
    const size_t end = all ? now.states.size() : size_t{step.subresource} + 1;
    for (size_t s = first; s < end && s < now.states.size(); ++s) {
      D3D12_RESOURCE_STATES& state = now.states[s];
      if (step.barrier) {
        if (state != step.before) {
          ReportRefusal("%s: subresource %zu of the %s is in state 0x%x, not 0x%x", step.command, s, step.role, state,
                        step.before);
          return false;
        }
        state = step.state;
        now.promotedToRead[s] = false;
        continue;
      }
      if (Satisfies(state, step.state)) continue;
      const bool fromCommon = state == D3D12_RESOURCE_STATE_COMMON;
      const bool addsARead = now.promotedToRead[s] && !Writes(step.state);
      if (!step.resource->fixedState && (fromCommon || addsARead) && Promotable(*step.resource, step.state)) {
        state |= step.state;
        now.promotedToRead[s] = !Writes(step.state);
        continue;
      }
      ReportRefusal("%s: the %s is in state 0x%x, not in 0x%x", step.command, step.role, state, step.state);
      return false;
    }
  }
  const bool copyQueue = description_.Type == D3D12_COMMAND_LIST_TYPE_COPY;
  for (auto& [resource, now] : working) {
    for (size_t s = 0; s < now.states.size(); ++s) {
      const bool decays = copyQueue || resource->promotesToAnyState || now.promotedToRead[s];
      if (decays && !resource->fixedState) now.states[s] = D3D12_RESOURCE_STATE_COMMON;
    }
    resource->states = std::move(now.states);
  }
  return true;
}

}  // namespace d3d
