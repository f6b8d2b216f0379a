#include "shared_surfaces/transport/object_names.h"

#include "shared_surfaces/service_trace.h"
#include "win32/process.h"

namespace GenericIpc {

namespace {

constexpr size_t kLongestObjectName = 200;

uint32_t ProcessOrSelf(uint32_t processId) {
  return processId != 0 ? processId : GetCurrentProcessId();
}

}  // namespace

std::string GetServerPipeName(const std::string& baseName, uint32_t sessionId) {
  if (sessionId == 0) {
    DWORD session = 0;
    if (!ProcessIdToSessionId(GetCurrentProcessId(), &session)) {
      gbuffer::DebugLine("%s: ProcessIdToSessionId failed with error %d\n", "GenericIpc::GetServerPipeName",
                         static_cast<int>(GetLastError()));
      session = 0;
    }
    sessionId = session;
  }
  return baseName + "_" + std::to_string(sessionId);
}

std::string ServerQueueName(uint32_t processId, uint32_t sessionId) {
  return GetServerPipeName(kServerQueueBaseName, sessionId) + "_" + std::to_string(ProcessOrSelf(processId));
}

std::string GetSharedMemoryObjectName(uint32_t processId) {
  return kSharedMemoryObjectPrefix + std::to_string(ProcessOrSelf(processId));
}

std::string GetManagedSharedMemoryName(uint32_t processId) {
  return kManagedSharedMemoryPrefix + std::to_string(ProcessOrSelf(processId));
}

std::string GetProcessObjectName(const std::string& name) {
  return name + "_" + std::to_string(GetCurrentProcessId());
}

bool IsPlainObjectName(const std::string& name) {
  if (name.empty() || name.size() > kLongestObjectName || name[0] == '.') return false;
  for (const char c : name) {
    const bool plain =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
    if (!plain) return false;
  }
  return true;
}

}  // namespace GenericIpc
