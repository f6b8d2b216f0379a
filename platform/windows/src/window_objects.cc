#include "win32/window_objects.h"

#include <mutex>
#include <unordered_set>

namespace win32 {
namespace {

struct WindowObjects {
  std::mutex lock;
  std::unordered_set<uint64_t> live;
};

// Never destroyed: window objects may be unregistered by static destructors of other modules.
WindowObjects& Objects() {
  static WindowObjects* objects = new WindowObjects;
  return *objects;
}

uint64_t HandleOf(const void* object) {
  return reinterpret_cast<uintptr_t>(object);
}

}  // namespace

void RegisterWindowObject(const void* object) {
  if (!object) return;
  WindowObjects& objects = Objects();
  const std::lock_guard guard(objects.lock);
  objects.live.insert(HandleOf(object));
}

void UnregisterWindowObject(const void* object) {
  WindowObjects& objects = Objects();
  const std::lock_guard guard(objects.lock);
  objects.live.erase(HandleOf(object));
}

bool IsWindowObject(uint64_t handle) {
  if (handle == 0) return false;
  WindowObjects& objects = Objects();
  const std::lock_guard guard(objects.lock);
  return objects.live.contains(handle);
}

}  // namespace win32
