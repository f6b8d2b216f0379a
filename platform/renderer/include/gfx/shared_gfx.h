#pragma once
// Shared ownership of an object of the renderer library: the last owner gives it back through its own Release.

#include <memory>

namespace ovn::gfx {

template <typename T>
std::shared_ptr<T> make_shared_gfx(T* object) {
  if (!object) return {};
  try {
    return std::shared_ptr<T>(object, [](T* o) { o->Release(); });
  } catch (...) {
    return {};  // the shared pointer has already given the object back
  }
}

// Unique ownership of the same kind.
struct GfxRelease {
  template <typename T>
  void operator()(T* object) const {
    object->Release();
  }
};
template <typename T>
using unique_gfx = std::unique_ptr<T, GfxRelease>;

template <typename T>
unique_gfx<T> make_unique_gfx(T* object) {
  return unique_gfx<T>(object);
}

}  // namespace ovn::gfx
