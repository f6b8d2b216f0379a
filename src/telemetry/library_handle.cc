#include "telemetry/library_handle.h"

#include <stdexcept>

#include "win32/loader.h"

namespace ovn::gfx::telemetry::detail {

LibraryHandle::LibraryHandle(const std::string& name) : module_(LoadLibraryA(name.c_str())) {
  if (!module_) throw std::runtime_error("ovn::gfx::telemetry::detail::LibraryHandle " + name + " does not load!");
}

LibraryHandle::~LibraryHandle() {
  FreeLibrary(module_);
}

FARPROC LibraryHandle::GetProcAddress(const char* name) const {
  const FARPROC function = ::GetProcAddress(module_, name);
  if (!function) {
    throw std::runtime_error(std::string("ovn::gfx::telemetry::detail::LibraryHandle::GetProcAddress ") + name +
                             " is missing!");
  }
  return function;
}

}  // namespace ovn::gfx::telemetry::detail
