#pragma once
// An owned, dynamically loaded system library: loaded by name at construction, unloaded at destruction.

#include <string>

#include "win32/types.h"

namespace ovn::gfx::telemetry::detail {

class LibraryHandle {
 public:
  // Throws std::runtime_error when the library does not load.
  explicit LibraryHandle(const std::string& name);
  ~LibraryHandle();
  LibraryHandle(const LibraryHandle&) = delete;
  LibraryHandle& operator=(const LibraryHandle&) = delete;

  // Throws std::runtime_error when the export is missing.
  FARPROC GetProcAddress(const char* name) const;

 private:
  HMODULE module_;
};

}  // namespace ovn::gfx::telemetry::detail
