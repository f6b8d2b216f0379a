#include "shared_surfaces/transport/process_wait.h"

#include "shared_surfaces/service_trace.h"
#include "trace/boundary.h"
#include "win32/process.h"
#include "win32/sync.h"

namespace GenericIpc {

namespace {

constexpr DWORD kExitProbeMs = 5;
constexpr DWORD kStopIndex = WAIT_OBJECT_0;
constexpr DWORD kWakeIndex = WAIT_OBJECT_0 + 1;
constexpr DWORD kFirstProcessIndex = WAIT_OBJECT_0 + 2;

win32::UniqueHandle MakeAutoResetEvent() {
  return win32::UniqueHandle(CreateEventW(nullptr, FALSE, FALSE, nullptr));
}

}  // namespace

WindowsProcessWait::WindowsProcessWait(ProcessExitCallback callback) : callback_(std::move(callback)) {
  const std::lock_guard<std::mutex> guard(lock_);
  AddGroup();
}

WindowsProcessWait::~WindowsProcessWait() {
  for (auto& group : groups_) SetEvent(group->stopEvent.get());
  for (auto& group : groups_)
    if (group->thread.joinable()) group->thread.join();
  const std::lock_guard<std::mutex> guard(lock_);
  exiting_.clear();
  for (auto& group : groups_)
    for (auto& [handle, processId] : group->watched) CloseHandle(handle);
  groups_.clear();
}

WindowsProcessWait::Group& WindowsProcessWait::AddGroup() {
  auto group = std::make_unique<Group>();
  group->stopEvent = MakeAutoResetEvent();
  group->wakeEvent = MakeAutoResetEvent();
  // Room first: once its thread runs, the group must be kept without anything left that can fail.
  groups_.reserve(groups_.size() + 1);
  Group& added = *group;
  // The thread keeps its own copy of the callback for its whole life.
  added.thread = std::thread([this, &added, callback = callback_] {
    trace::AtBoundary("WindowsProcessWait::WaitThread", [&] { WaitThread(added, callback); });
  });
  groups_.push_back(std::move(group));
  return added;
}

bool WindowsProcessWait::IsWatched(uint32_t processId) const {
  for (const auto& group : groups_)
    for (const auto& [handle, watchedId] : group->watched)
      if (watchedId == processId) return true;
  return false;
}

bool WindowsProcessWait::WaitOnProcess(uint32_t processId) {
  const std::lock_guard<std::mutex> guard(lock_);
  if (IsWatched(processId)) return true;
  const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
  if (!process) {
    gbuffer::DebugLine("%s: OpenProcess Error %u\n", "WaitOnProcess", GetLastError());
    return false;
  }
  Group* target = nullptr;
  for (auto& group : groups_)
    if (group->watched.size() < kProcessesPerGroup) target = group.get();
  if (!target) target = &AddGroup();
  target->watched.emplace(process, processId);
  SetEvent(target->wakeEvent.get());
  return true;
}

bool WindowsProcessWait::IsProcessExit(uint32_t processId) {
  const std::lock_guard<std::mutex> guard(lock_);
  if (exiting_.contains(processId)) return true;
  const win32::UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, processId));
  if (!process) {
    gbuffer::DebugLine("%s: OpenProcess Error %u\n", "IsProcessExit", GetLastError());
    return true;
  }
  return WaitForSingleObject(process.get(), kExitProbeMs) == WAIT_OBJECT_0;
}

void WindowsProcessWait::WaitThread(Group& group, ProcessExitCallback callback) {
  bool onlyEvents = false;
  for (;;) {
    std::vector<HANDLE> handles{group.stopEvent.get(), group.wakeEvent.get()};
    {
      const std::lock_guard<std::mutex> guard(lock_);
      if (!onlyEvents)
        for (const auto& [handle, processId] : group.watched) handles.push_back(handle);
    }
    const DWORD result = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, INFINITE);
    // A refused wait is not repeated as it was: the next one waits for the events alone, until a change.
    onlyEvents = result == WAIT_FAILED;
    if (result == kStopIndex) return;
    if (result == kWakeIndex || result < kFirstProcessIndex || result >= handles.size()) continue;
    const HANDLE ended = handles[result - WAIT_OBJECT_0];
    uint32_t processId = 0;
    {
      const std::lock_guard<std::mutex> guard(lock_);
      const auto found = group.watched.find(ended);
      if (found == group.watched.end()) continue;
      processId = found->second;
      exiting_.insert(processId);
    }
    callback(processId);
    const std::lock_guard<std::mutex> guard(lock_);
    exiting_.erase(processId);
    group.watched.erase(ended);
    CloseHandle(ended);
  }
}

std::unique_ptr<ProcessWait> CreateProcessWait(ProcessExitCallback callback) {
  return std::make_unique<WindowsProcessWait>(std::move(callback));
}

}  // namespace GenericIpc
