#pragma once
// The names of the service's interprocess objects, per process: the server's queue, the control block and the base
// of the surface segments. Numbers are decimal without padding.

#include <cstdint>
#include <string>

namespace GenericIpc {

inline constexpr const char* kServerQueueBaseName = "IpcGBufferOhaServer";
inline constexpr const char* kSharedMemoryObjectPrefix = "IpcGBufferOhaSharedMemoryObject_";
inline constexpr const char* kManagedSharedMemoryPrefix = "IpcGBufferOhaManagedSharedMemory_";

// baseName + "_" + session id; session 0 is the current process's session.
std::string GetServerPipeName(const std::string& baseName, uint32_t sessionId);
// The queue of the server of processId (this process when 0), in session sessionId (0: this process's).
std::string ServerQueueName(uint32_t processId = 0, uint32_t sessionId = 0);
std::string GetSharedMemoryObjectName(uint32_t processId = 0);
std::string GetManagedSharedMemoryName(uint32_t processId = 0);
std::string GetProcessObjectName(const std::string& name);

// A name that stays a name in the shared directory: letters, digits, '_', '-' and '.', not leading with '.'.
bool IsPlainObjectName(const std::string& name);

}  // namespace GenericIpc
