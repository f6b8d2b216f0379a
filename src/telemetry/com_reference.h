#pragma once
// Owns one reference to a component-model interface and releases it once.

#include <memory>

namespace ovn::gfx::telemetry::detail {

struct ComRelease {
  template <typename Interface>
  void operator()(Interface* object) const {
    if (object) object->Release();
  }
};

template <typename Interface>
using ComReference = std::unique_ptr<Interface, ComRelease>;

}  // namespace ovn::gfx::telemetry::detail
