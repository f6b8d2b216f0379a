#pragma once
// The process-exit watcher: reports through a callback each watched client process that ends, and answers whether
// a process has exited. Processes are watched in groups that fit one system wait (62 processes beside the group's
// stop and wake events); each group has its own thread, so there is no limit on how many are watched. The
// callback runs without the watcher's lock, so it may call back into the watcher and take the server's lock.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "win32/handles.h"

namespace GenericIpc {

using ProcessExitCallback = std::function<void(uint32_t processId)>;

class ProcessWait {
 public:
  virtual ~ProcessWait() = default;
  // True when the process is (now or already) watched; false when it cannot be opened.
  virtual bool WaitOnProcess(uint32_t processId) = 0;
  // True when the process has exited, cannot be opened, or its exit is being reported.
  virtual bool IsProcessExit(uint32_t processId) = 0;
};

class WindowsProcessWait : public ProcessWait {
 public:
  explicit WindowsProcessWait(ProcessExitCallback callback);
  ~WindowsProcessWait() override;

  bool WaitOnProcess(uint32_t processId) override;
  bool IsProcessExit(uint32_t processId) override;

  // The system's limit on one wait, less the two events of a group.
  static constexpr size_t kProcessesPerGroup = 62;

 private:
  struct Group {
    win32::UniqueHandle stopEvent;
    win32::UniqueHandle wakeEvent;
    std::unordered_map<HANDLE, uint32_t> watched;
    std::thread thread;
  };

  Group& AddGroup();
  void WaitThread(Group& group, ProcessExitCallback callback);
  bool IsWatched(uint32_t processId) const;

  ProcessExitCallback callback_;
  // Guards every group's watched table and exiting_.
  mutable std::mutex lock_;
  std::vector<std::unique_ptr<Group>> groups_;
  std::unordered_set<uint32_t> exiting_;
};

std::unique_ptr<ProcessWait> CreateProcessWait(ProcessExitCallback callback);

}  // namespace GenericIpc
