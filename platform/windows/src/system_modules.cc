#include "system_modules.h"

#include <dlfcn.h>

#include <array>

#include "wide_text.h"

namespace win32::detail {

namespace {
constexpr std::array<std::u16string_view, 4> kSystemModules = {u"KERNEL32", u"KERNEL32.DLL", u"NTDLL", u"NTDLL.DLL"};
}  // namespace

HMODULE SystemModuleHandle(std::u16string_view name) {
  const std::u16string folded = text::FoldCase(name);
  bool system = false;
  for (const std::u16string_view module : kSystemModules) system = system || folded == module;
  if (!system) return nullptr;
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&SystemModuleHandle), &info) || !info.dli_fname) return nullptr;
  // The library is loaded (this code runs in it), so this only takes a reference; handles of loaded modules are
  // not counted by GetModuleHandleW, so it is given back at once.
  void* self = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  if (self) dlclose(self);
  return reinterpret_cast<HMODULE>(self);
}

}  // namespace win32::detail
