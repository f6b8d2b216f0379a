#pragma once
// The named objects in the shared directory that belong to one process.

#include <sys/types.h>

#include <string>
#include <vector>

#include "shared_surfaces/memory/shared_directory.h"
#include "win32/interprocess_directory.h"

namespace surface_test {

inline constexpr const char* kServiceObjectPrefix = "IpcGBufferOha";
inline constexpr const char* kReaderQueuePrefix = "VdqxSurfaceReader_";

// Every object whose name starts with prefix and carries processId as one of its fields.
inline std::vector<std::string> ObjectsOf(pid_t processId, const std::string& prefix = kServiceObjectPrefix) {
  std::vector<std::string> found;
  const std::string mark = "_" + std::to_string(processId);
  for (const std::string& name : win32::InterprocessObjectNames(gbuffer::NativeSharedDirectory())) {
    if (!name.starts_with(prefix)) continue;
    if (name.find(mark + "_") != std::string::npos || name.ends_with(mark)) found.push_back(name);
  }
  return found;
}

}  // namespace surface_test
