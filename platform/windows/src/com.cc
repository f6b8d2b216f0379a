#include "win32/com.h"

#include <mutex>
#include <vector>

namespace {

struct ComClass {
  CLSID classId;
  win32::ComClassFactory factory;
};

struct ComClasses {
  std::mutex lock;
  std::vector<ComClass> classes;
};

ComClasses& Classes() {
  static ComClasses classes;
  return classes;
}

struct Apartment {
  int depth = 0;
  DWORD model = 0;
};
thread_local Apartment t_apartment;

constexpr DWORD kThreadingModelBits = COINIT_APARTMENTTHREADED;

}  // namespace

namespace win32 {

void RegisterComClass(const CLSID& classId, ComClassFactory factory) {
  ComClasses& registry = Classes();
  const std::lock_guard lock(registry.lock);
  registry.classes.push_back({classId, factory});
}

bool ComInitializedOnThread() {
  return t_apartment.depth > 0;
}

}  // namespace win32

extern "C" {

HRESULT CoInitializeEx(LPVOID, DWORD coInit) {
  const DWORD model = coInit & kThreadingModelBits;
  if (t_apartment.depth > 0) {
    if (t_apartment.model != model) return RPC_E_CHANGED_MODE;
    ++t_apartment.depth;
    return S_FALSE;
  }
  t_apartment = {1, model};
  return S_OK;
}

void CoUninitialize() {
  if (t_apartment.depth > 0) --t_apartment.depth;
}

HRESULT CoCreateInstance(REFIID classId, IUnknown* outer, DWORD context, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (t_apartment.depth == 0) return CO_E_NOTINITIALIZED;
  if (outer) return CLASS_E_NOAGGREGATION;
  if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  win32::ComClassFactory factory = nullptr;
  {
    ComClasses& registry = Classes();
    const std::lock_guard lock(registry.lock);
    for (const ComClass& entry : registry.classes)
      if (entry.classId == classId) factory = entry.factory;
  }
  return factory ? factory(iid, object) : REGDB_E_CLASSNOTREG;
}

}  // extern "C"
