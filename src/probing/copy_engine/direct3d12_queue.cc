/*
 * Moves each pooled command list through a cycle: Closed, Recording after a reset, Executing after
 * submission, and Closed again once the fence shows that the GPU is done. Callers make the current
 * list record with ResetCommandAllocatorAndList, add commands, then submit through
 * ExecuteCommandLists, which files the entry in inFlight_ under its fence value. The next reset
 * finds the current list executing and switches to a finished one, waiting for the GPU only if
 * there is none. Completing an entry runs the callbacks and drops the references that kept its
 * resources alive.
 */
#include "probing/copy_engine/direct3d12_queue.h"

#include <exception>
#include <string>

#include "trace/trace.h"

namespace CopyEngine {

namespace {

// A batch of more commands than this is worth a warning in the log.
constexpr uint32_t kLargeBatch = 1000;

const char16_t* KindSuffix(D3D12_COMMAND_LIST_TYPE kind) {
  switch (kind) {
    case D3D12_COMMAND_LIST_TYPE_DIRECT:
      return u"_DirectQueue";
    case D3D12_COMMAND_LIST_TYPE_COMPUTE:
      return u"_ComputeQueue";
    case D3D12_COMMAND_LIST_TYPE_COPY:
      return u"_CopyQueue";
    default:
      return u"";
  }
}

// Accepts only the three kinds that KindSuffix has a suffix for; bundles and other kinds are
// refused before any Direct3D object is created.
bool ValidateCommandListType(D3D12_COMMAND_LIST_TYPE kind, const std::u16string& name) {
  const bool valid = kind == D3D12_COMMAND_LIST_TYPE_DIRECT || kind == D3D12_COMMAND_LIST_TYPE_COMPUTE ||
                     kind == D3D12_COMMAND_LIST_TYPE_COPY;
  if (valid) {
    TraceEvent("ValidateCommandListType", name, "queue kind accepted");
  } else {
    TraceFailure("ValidateCommandListType", name, E_INVALIDARG);
  }
  return valid;
}

}  // namespace

// Returns null until the first list exists. After that the lookup succeeds, because currentList_
// is only ever set to a list held in pool_ and entries are never removed from the pool. This is
// why methods that have checked Ready() dereference the result directly.
CommandListEntry* Direct3D12Queue::Current() {
  const auto found = pool_.find(currentList_.Get());
  return found == pool_.end() ? nullptr : &found->second;
}

const CommandListEntry* Direct3D12Queue::Current() const {
  const auto found = pool_.find(currentList_.Get());
  return found == pool_.end() ? nullptr : &found->second;
}

HRESULT Direct3D12Queue::Init(const std::u16string& baseName, ID3D12Device* device, const QueueTuning& tuning,
                              const std::shared_ptr<SharedResourcesStateCollection>& states,
                              D3D12_COMMAND_LIST_TYPE kind) {
  // A queue that is already set up keeps its kind, tuning and states; the new arguments are
  // ignored.
  if (Ready()) return S_OK;
  if (!device || !states) {
    TraceFailure("Init", baseName, E_INVALIDARG);
    return E_INVALIDARG;
  }
  kind_ = kind;
  // The name is built before validation so that a refused kind is traced with it. A base name
  // "Main" with the copy kind gives "Main_CopyQueue", while the fence gets the plain "Main".
  name_ = baseName + KindSuffix(kind);
  tuning_ = tuning;
  states_ = states;
  device_ = device;
  if (!ValidateCommandListType(kind, name_)) return E_INVALIDARG;
  // The order matters: the lists need kind_ and device_, and the fence needs the finished command
  // queue.
  if (const HRESULT created = CreateCommandQueue(); FAILED(created)) return created;
  if (const HRESULT created = CreateCommandAllocatorAndList(); FAILED(created)) return created;
  return CreateFence(baseName);
}

HRESULT Direct3D12Queue::CreateCommandQueue() {
  const D3D12_COMMAND_QUEUE_DESC description{kind_, D3D12_COMMAND_QUEUE_PRIORITY_NORMAL,
                                             D3D12_COMMAND_QUEUE_FLAG_DISABLE_GPU_TIMEOUT, 0};
  commandQueue_.Reset();
  const HRESULT created =
      device_->CreateCommandQueue(&description, IID_ID3D12CommandQueue, commandQueue_.ReleaseAndGetVoidAddress());
  if (FAILED(created)) {
    TraceFailure("CreateCommandQueue", name_, created);
    return created;
  }
  if (!name_.empty()) commandQueue_->SetName(name_.c_str());
  return S_OK;
}

HRESULT Direct3D12Queue::CreateCommandAllocatorAndList() {
  win32::ComPtr<ID3D12CommandAllocator> allocator;
  HRESULT result =
      device_->CreateCommandAllocator(kind_, IID_ID3D12CommandAllocator, allocator.ReleaseAndGetVoidAddress());
  if (FAILED(result)) {
    TraceFailure("CreateCommandAllocatorAndList", name_, result);
    return result;
  }
  win32::ComPtr<ID3D12GraphicsCommandList> list;
  result = device_->CreateCommandList(0, kind_, allocator.Get(), nullptr, IID_ID3D12GraphicsCommandList,
                                      list.ReleaseAndGetVoidAddress());
  if (FAILED(result)) {
    TraceFailure("CreateCommandList", name_, result);
    return result;
  }
  if (!name_.empty()) {
    // The pool size before insertion numbers the lists from 0, so the first is named with "_0" and
    // the second with "_1".
    const std::string count = std::to_string(pool_.size());
    list->SetName((name_ + u"_" + std::u16string(count.begin(), count.end())).c_str());
    allocator->SetName(name_.c_str());
  }
  // Direct3D 12 creates a command list open for recording. Closing it makes it match the entry's
  // initial Closed state, and a list must be closed before it can be reset.
  if (const HRESULT closed = list->Close(); FAILED(closed)) TraceFailure("CreateCommandList", name_, closed);
  CommandListEntry entry;
  entry.allocator = allocator;
  entry.list = list;
  entry.callbacks = &callbacks_;
  // The raw pointer is a valid key because the entry holds a reference to the same list. std::map
  // keeps its elements in place as it grows, which the entry pointers in inFlight_ depend on.
  pool_.emplace(list.Get(), std::move(entry));
  currentList_ = list;
  return S_OK;
}

HRESULT Direct3D12Queue::CreateFence(const std::u16string& baseName) {
  if (fence_ && fence_->Usable()) return S_OK;
  if (!commandQueue_) {
    TraceFailure("CreateFence", name_, E_FAIL);
    return E_FAIL;
  }
  // An allocation failure is turned into an HRESULT here, so Init reports it like its other
  // errors.
  try {
    fence_ = std::make_shared<Direct3D12QueueFence>();
  } catch (const std::exception& error) {
    DVQ_TRACE(DVQ_ERROR, "CreateFence (%s): %s", NarrowName(name_).c_str(), error.what());
    return E_FAIL;
  }
  return fence_->Create(baseName, device_.Get(), commandQueue_.Get());
}

// Makes sure the current list is recording, and must come before any command is recorded. A
// recording list is left alone so that its batch goes on growing; a closed one is reset; an
// executing one is first swapped through FindCommandList, so the current list may be a different
// one afterwards.
HRESULT Direct3D12Queue::ResetCommandAllocatorAndList() {
  constexpr const char* kOperation = "ResetCommandAllocatorAndList";
  if (!Ready()) {
    TraceFailure(kOperation, name_, E_FAIL);
    return E_FAIL;
  }
  if (Current()->state == CommandListState::Recording) return S_OK;
  if (Current()->state == CommandListState::Executing) {
    if (const HRESULT found = FindCommandList(); FAILED(found)) return found;
  }
  // A list that has been reset has no render target bound, so the remembered one is forgotten and
  // the next clear binds its target again.
  lastRenderTarget_ = 0;
  return ResetCommandAllocatorAndListImpl(*Current());
}

HRESULT Direct3D12Queue::ResetCommandAllocatorAndListImpl(CommandListEntry& entry) {
  constexpr const char* kOperation = "ResetCommandAllocatorAndListImpl";
  // An allocator's memory may be reused only after the GPU has finished with it, and the Closed
  // state stands for exactly that. The allocator is reset first, and the list then starts
  // recording into it.
  if (entry.state != CommandListState::Closed) {
    TraceFailure(kOperation, name_, E_FAIL);
    CopyEngineDebugLog("%s (%S) :: [CRITICAL_ERROR] command list is not closed and completed.\n", kOperation,
                       name_.c_str());
    return E_FAIL;
  }
  if (const HRESULT reset = entry.allocator->Reset(); FAILED(reset)) {
    CopyEngineDebugLog("%s (%S) :: Failed to reset ca, hr = 0x%x.\n", kOperation, name_.c_str(), reset);
    TraceFailure(kOperation, name_, reset);
    return reset;
  }
  if (const HRESULT reset = entry.list->Reset(entry.allocator.Get(), nullptr); FAILED(reset)) {
    CopyEngineDebugLog("%s (%S) :: Failed to reset cl, hr = 0x%x.\n", kOperation, name_.c_str(), reset);
    TraceFailure(kOperation, name_, reset);
    return reset;
  }
  entry.state = CommandListState::Recording;
  entry.fenceValue = 0;
  return S_OK;
}

// Picks a list that can be reset, in order of cost: one whose fence value has been reached, then
// any closed one, and finally a CPU wait for all submitted work.
HRESULT Direct3D12Queue::FindCommandList() {
  constexpr const char* kOperation = "FindCommandList";
  if (!fence_->HasFence()) TraceFailure("GetCompletedValue", name_, E_FAIL);
  completedValue_ = fence_->GetCompletedValue();
  // upper_bound gives the first value still pending, so the entry before it is the latest finished
  // one. With 4, 5 and 6 in flight and 5 completed, it points at 6, and the list of 5 is reused.
  // With 3 completed it points at the beginning, and nothing can be reused.
  const auto firstPending = inFlight_.upper_bound(completedValue_);
  if (firstPending != inFlight_.begin()) {
    currentList_ = std::prev(firstPending)->second->list;
    DVQ_TRACE(DVQ_INFO, "%s (%s): reusing the list of value %llu; pool %zu, completed %llu", kOperation,
              NarrowName(name_).c_str(), static_cast<unsigned long long>(std::prev(firstPending)->first), pool_.size(),
              static_cast<unsigned long long>(completedValue_));
    // Has to come after the uses of firstPending's predecessor, because it erases that element. It
    // also closes the chosen entry, which the reset that follows requires.
    ReleaseCompleted(completedValue_);
    return S_OK;
  }
  for (auto& [list, entry] : pool_) {
    if (entry.state == CommandListState::Closed) {
      currentList_ = entry.list;
      TraceEvent(kOperation, name_, "reusing a closed command list");
      return S_OK;
    }
  }
  CopyEngineDebugLog(
      "%s (%S) :: could not find an existing command list. wait on the CPU side for GPU operation to be completed. "
      "total %d, max %d.\n",
      kOperation, name_.c_str(), static_cast<int>(pool_.size()), static_cast<int>(tuning_.maxCommandLists));
  if (const HRESULT waited = WaitExecutionCompletionOnCurrentFence(); FAILED(waited)) return waited;
  // Growth comes after the wait, which has already closed every list, so the extra list serves to
  // avoid later stalls. It becomes the current one. If creating it fails, mayGrow_ stays false and
  // the pool keeps its size, but the call still succeeds because the current list is free again.
  if (mayGrow_ && pool_.size() < tuning_.maxCommandLists) {
    CopyEngineDebugLog("%s (%S) :: Adding new command list. total %d, max %d.\n", kOperation, name_.c_str(),
                       static_cast<int>(pool_.size()), static_cast<int>(tuning_.maxCommandLists));
    mayGrow_ = SUCCEEDED(CreateCommandAllocatorAndList());
  }
  return S_OK;
}

void Direct3D12Queue::Complete(CommandListEntry& entry) {
  entry.state = CommandListState::Closed;
  entry.fenceValue = 0;
  entry.commandCount = 0;
  // The callbacks run before keptAlive is cleared, so resources recorded by the copy and clear
  // methods still exist when they are passed on. A callback must not register or unregister
  // callbacks, since that would change the table being walked.
  for (const auto& [id, callback] : callbacks_) {
    for (ID3D12Resource* resource : entry.usedResources) callback(resource);
  }
  entry.usedResources.clear();
  entry.keptAlive.clear();
}

// Completes the entries up to and including the value, oldest first, and then removes them from
// inFlight_.
void Direct3D12Queue::ReleaseCompleted(uint64_t value) {
  const auto end = inFlight_.upper_bound(value);
  for (auto it = inFlight_.begin(); it != end; ++it) Complete(*it->second);
  inFlight_.erase(inFlight_.begin(), end);
}

// Applies the caller's submission policy to whatever has been recorded; RecordOnly falls into the
// default case and leaves the list open.
HRESULT Direct3D12Queue::ExecuteCommandLists(ExecuteMode mode) {
  switch (mode) {
    case ExecuteMode::Batched:
      // The threshold itself does not trigger a submission: with the default of 50, 50 commands
      // stay queued and the 51st sends the batch.
      if (queuedCommands_ <= tuning_.batchThreshold) return S_OK;
      DVQ_TRACE(DVQ_INFO, "ExecuteCommandLists (%s): batch of %u commands", NarrowName(name_).c_str(), queuedCommands_);
      break;
    case ExecuteMode::Submit:
    case ExecuteMode::SubmitAndWait:
      break;
    default:
      return S_OK;
  }
  HRESULT result = S_OK;
  if (GetCommandListState() == CommandListState::Recording) {
    result = ExecuteCommandLists();
    if (FAILED(result)) return result;
  }
  // The state is read again because the submission above has changed it. A list that was already
  // executing on entry is waited for as well.
  if (mode == ExecuteMode::SubmitAndWait && GetCommandListState() == CommandListState::Executing) {
    return WaitExecutionCompletion();
  }
  return result;
}

// Closes and submits the current list, then signals the fence behind it. The list stays current in
// the Executing state until the next reset swaps or recycles it.
HRESULT Direct3D12Queue::ExecuteCommandLists() {
  constexpr const char* kOperation = "ExecuteCommandLists";
  if (!Ready()) {
    TraceFailure(kOperation, name_, E_FAIL);
    return E_FAIL;
  }
  CommandListEntry& entry = *Current();
  if (entry.state == CommandListState::Closed) {
    TraceEvent(kOperation, name_, "nothing to submit");
    return S_OK;
  }
  if (entry.state == CommandListState::Executing) {
    TraceFailure(kOperation, name_, E_FAIL);
    CopyEngineDebugLog(
        "%s (%S) :: [API_ERROR][INVALID_STATE] Command list is closed but it has not yet finished on command queue.",
        kOperation, name_.c_str());
    return E_FAIL;
  }
  if (const HRESULT closed = entry.list->Close(); FAILED(closed)) {
    TraceFailure(kOperation, name_, closed);
    CopyEngineDebugLog("%s (%S) :: ID3D12GraphicsCommandList::Close failed, hr = 0x%x.\n", kOperation, name_.c_str(),
                       closed);
    return closed;
  }
  // The running count moves from the queue to the entry, so the next batch starts counting from 0.
  entry.commandCount = queuedCommands_;
  entry.state = CommandListState::Executing;
  queuedCommands_ = 0;
  ID3D12CommandList* const lists[] = {entry.list.Get()};
  commandQueue_->ExecuteCommandLists(1, lists);
  // The signal is queued after the list, so the fence reaches this value only once the list has
  // finished. No shared handle is made here; GetFenceSync asks for one when it is needed.
  const HRESULT signalled = fence_->SignalCommandQueue(lastSignal_, false);
  if (FAILED(signalled)) return signalled;
  entry.fenceValue = lastSignal_.value;
  inFlight_.emplace(entry.fenceValue, &entry);
  if (entry.commandCount > kLargeBatch) {
    TraceEvent(kOperation, name_, "more than 1000 queued commands");
    CopyEngineDebugLog("%s (%S) :: NUMBER OF QUEUED COMMAND IS MORE THAN 1000. %d", kOperation, name_.c_str(),
                       static_cast<int>(entry.commandCount));
  }
  DVQ_TRACE(DVQ_ENTRYEXIT, "%s (%s): %u commands, fence value %llu", kOperation, NarrowName(name_).c_str(),
            entry.commandCount, static_cast<unsigned long long>(entry.fenceValue));
  return signalled;
}

// Blocks until the current list's submission has finished, then releases it together with all
// earlier ones. The list is Closed afterwards, so a second call without a new submission returns
// E_FAIL.
HRESULT Direct3D12Queue::WaitExecutionCompletion() {
  constexpr const char* kOperation = "WaitExecutionCompletion";
  if (!fence_) {
    TraceFailure(kOperation, name_, E_FAIL);
    return E_FAIL;
  }
  CommandListEntry* const entry = Current();
  if (!entry || entry->state != CommandListState::Executing) {
    DVQ_TRACE(DVQ_ERROR, "%s (%s): the current list is in state %u", kOperation, NarrowName(name_).c_str(),
              entry ? static_cast<unsigned>(entry->state) : 0u);
    CopyEngineDebugLog("[API_ERROR][INVALID_STATE] Command list is not executed on the command queue.");
    return E_FAIL;
  }
  const uint64_t value = entry->fenceValue;
  if (const HRESULT waited = fence_->WaitExecutionCompletion(value); FAILED(waited)) return waited;
  completedValue_ = value;
  ReleaseCompleted(value);
  DVQ_TRACE(DVQ_ENTRYEXIT, "%s (%s): completed %llu", kOperation, NarrowName(name_).c_str(),
            static_cast<unsigned long long>(value));
  return S_OK;
}

// Drains the queue: waiting for the last signalled value covers the earlier submissions too, as
// values rise in submission order. FindCommandList uses it when no list is free.
HRESULT Direct3D12Queue::WaitExecutionCompletionOnCurrentFence() {
  constexpr const char* kOperation = "WaitExecutionCompletionOnCurrentFence";
  const uint64_t last = lastSignal_.value;
  DVQ_TRACE(DVQ_ENTRYEXIT, "%s (%s): waiting for %llu", kOperation, NarrowName(name_).c_str(),
            static_cast<unsigned long long>(last));
  if (const HRESULT waited = fence_->WaitExecutionCompletion(last); FAILED(waited)) {
    TraceFailure(kOperation, name_, waited);
    CopyEngineDebugLog(
        "%s (%S) :: [API_ERROR] Command list is closed but it has not yet finished on command queue. wait for "
        "completion failed. error 0x%x",
        kOperation, name_.c_str(), waited);
    return waited;
  }
  completedValue_ = last;
  HRESULT result = S_OK;
  for (auto& [list, entry] : pool_) {
    if (entry.fenceValue > last) {
      TraceFailure(kOperation, name_, E_FAIL);
      CopyEngineDebugLog("%s (%S) :: Invalid current fence value %#I64d, found one bigger %#I64d.\n", kOperation,
                         name_.c_str(), last, entry.fenceValue);
    }
    // Complete comes first because the reset refuses an entry that is not Closed. The reset leaves
    // the list recording, so it is closed again and its state set to match.
    Complete(entry);
    if (const HRESULT reset = ResetCommandAllocatorAndListImpl(entry); FAILED(reset)) return reset;
    result = entry.list->Close();
    if (FAILED(result)) {
      TraceFailure(kOperation, name_, result);
      CopyEngineDebugLog("%s (%S) :: ID3D12GraphicsCommandList::Close failed, hr = 0x%x.\n", kOperation, name_.c_str(),
                         result);
    }
    entry.state = CommandListState::Closed;
  }
  // The loop has already completed every entry in the pool, so the pointers are just dropped.
  // Going through ReleaseCompleted would complete the entries a second time.
  inFlight_.clear();
  DVQ_TRACE(DVQ_ENTRYEXIT, "%s (%s): pool of %zu lists", kOperation, NarrowName(name_).c_str(), pool_.size());
  return result;
}

// Gives another queue or device something to wait on, submitting the current list first if it is
// still recording. Both 0 and 1 pass SUCCEEDED, so callers have to compare the result with 1.
HRESULT Direct3D12Queue::GetFenceSync(FenceSync& sync, bool withSharedHandle) {
  constexpr const char* kOperation = "GetFenceSync";
  sync.fence.Reset();
  const CommandListEntry* const entry = Current();
  if (!entry || entry->state == CommandListState::Closed) return 0;
  if (entry->state == CommandListState::Recording) {
    if (const HRESULT submitted = ExecuteCommandLists(); FAILED(submitted)) return submitted;
    if (Current()->state != CommandListState::Executing) {
      TraceEvent(kOperation, name_, "nothing was submitted");
      return 0;
    }
  }
  if (Current()->state != CommandListState::Executing) {
    TraceFailure(kOperation, name_, E_FAIL);
    return E_FAIL;
  }
  sync.sharedHandle = nullptr;
  // While the current list is executing it is also the latest one submitted, so lastSignal_
  // belongs to it.
  sync.value = lastSignal_.value;
  sync.fence = lastSignal_.fence;
  if (!withSharedHandle) return 1;
  sync.sharedHandle = fence_->GetFenceSharedHandle();
  return sync.sharedHandle ? 1 : 0;
}

// Only records: the caller must have made the current list recording beforehand and must submit it
// afterwards with ExecuteCommandLists.
void Direct3D12Queue::CopyTextureRegion(const D3D12_TEXTURE_COPY_LOCATION& destination, UINT x, UINT y, UINT z,
                                        const D3D12_TEXTURE_COPY_LOCATION& source, const D3D12_BOX& box, bool track) {
  CommandListEntry* const entry = Current();
  if (!entry) {
    TraceFailure("CopyTextureRegion", name_, E_FAIL);
    return;
  }
  entry->list->CopyTextureRegion(&destination, x, y, z, &source, &box);
  ++queuedCommands_;
  // Direct3D 12 command lists do not keep their resources alive, so both ends of the copy are held
  // here until Complete. The set below holds each resource once per batch, so a callback sees it
  // once however often it was copied.
  entry->keptAlive.emplace_back(destination.pResource);
  entry->keptAlive.emplace_back(source.pResource);
  if (hasCallbacks_ && track) {
    entry->usedResources.insert(destination.pResource);
    entry->usedResources.insert(source.pResource);
  }
}

HRESULT Direct3D12Queue::ClearRenderTargetView(D3D12_CPU_DESCRIPTOR_HANDLE target, const float colour[4],
                                               UINT rectCount, const RECT* rects, ExecuteMode mode,
                                               ID3D12Resource* resource, bool transition) {
  constexpr const char* kOperation = "ClearRenderTargetView";
  if (target.ptr == 0 || !rects) return E_INVALIDARG;
  // Only direct queues can clear render targets; compute and copy queues are turned away before
  // anything is recorded.
  if (!currentList_ || kind_ != D3D12_COMMAND_LIST_TYPE_DIRECT) {
    TraceFailure(kOperation, name_, E_FAIL);
    return E_FAIL;
  }
  if (const HRESULT reset = ResetCommandAllocatorAndList(); FAILED(reset)) return reset;
  if (transition && resource) {
    const HRESULT moved =
        TransitionState({TransitionRequest{resource, D3D12_RESOURCE_STATE_RENDER_TARGET, 0}}, ExecuteMode::RecordOnly);
    if (FAILED(moved)) return moved;
  }
  // Looked up only now, because the reset above may have made another list current.
  CommandListEntry& entry = *Current();
  if (target.ptr != lastRenderTarget_) {
    entry.list->OMSetRenderTargets(1, &target, FALSE, nullptr);
    lastRenderTarget_ = target.ptr;
  }
  entry.list->ClearRenderTargetView(target, colour, rectCount, rects);
  ++queuedCommands_;
  if (resource) entry.keptAlive.emplace_back(resource);
  if (hasCallbacks_ && resource) entry.usedResources.insert(resource);
  return ExecuteCommandLists(mode);
}

uint32_t Direct3D12Queue::RegisterCallback(ResourceCallback callback) {
  const uint32_t id = nextCallbackId_++;
  callbacks_.emplace(id, std::move(callback));
  hasCallbacks_ = true;
  return id;
}

// The result tells whether any callbacks remain, not whether the id was found. With 1 and 2
// registered, removing 1 returns true and removing 2 then returns false.
bool Direct3D12Queue::UnregisterCallback(uint32_t id) {
  callbacks_.erase(id);
  hasCallbacks_ = !callbacks_.empty();
  return hasCallbacks_;
}

// Adds the resource for the callbacks only and takes no reference, so the caller has to keep it
// alive until the batch completes.
void Direct3D12Queue::TrackResource(ID3D12Resource* resource) {
  if (CommandListEntry* const entry = Current()) entry->usedResources.insert(resource);
}

CommandListState Direct3D12Queue::GetCommandListState() const {
  const CommandListEntry* const entry = Current();
  // Without a current list the answer is Closed, so submitting by mode before Init finds nothing
  // to do and returns S_OK.
  return entry ? entry->state : CommandListState::Closed;
}

}  // namespace CopyEngine
