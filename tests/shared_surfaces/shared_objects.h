#pragma once
// The named objects in the shared directory that belong to one process.

#include <sys/types.h>

#include <filesystem>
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

// Removes what a process that was killed left in the shared directory: its reader queue and its server's objects.
// (A later reader or server would remove them too, but a test leaves nothing for the next one.)
inline void RemoveObjectsOf(pid_t processId) {
  const std::string directory = gbuffer::NativeSharedDirectory();
  if (directory.empty()) return;
  for (const char* prefix : {kServiceObjectPrefix, kReaderQueuePrefix})
    for (const std::string& name : ObjectsOf(processId, prefix)) {
      std::error_code ignored;
      std::filesystem::remove(std::filesystem::path(directory) / name, ignored);
    }
}

}  // namespace surface_test
