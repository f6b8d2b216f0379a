#pragma once
// The one owner of a reference-counted interface: it takes a reference when it copies, gives it back when it goes,
// and queries for other interfaces. Empty holders are null.

#include <utility>

#include "win32/com.h"

namespace win32 {

// The interface identifier of each interface that a holder can query for, declared beside the interface.
template <typename Interface>
struct InterfaceId;

template <typename Interface>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Takes a new reference to `object`.
  ComPtr(Interface* object) : object_(object) {
    if (object_) object_->AddRef();
  }
  ComPtr(const ComPtr& other) : ComPtr(other.object_) {}
  ComPtr(ComPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  template <typename Derived>
  requires std::is_convertible_v<Derived*, Interface*> ComPtr(const ComPtr<Derived>& other)
      : ComPtr(static_cast<Interface*>(other.Get())) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~ComPtr() { Reset(); }

  // Adopts a reference that the caller already owns.
  static ComPtr Attach(Interface* object) {
    ComPtr holder;
    holder.object_ = object;
    return holder;
  }

  Interface* Get() const { return object_; }
  Interface* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  void Reset() {
    if (Interface* const old = std::exchange(object_, nullptr)) old->Release();
  }
  // Releases what was held and gives the slot for an out parameter.
  Interface** ReleaseAndGetAddressOf() {
    Reset();
    return &object_;
  }
  void** ReleaseAndGetVoidAddress() { return reinterpret_cast<void**>(ReleaseAndGetAddressOf()); }
  Interface* Detach() { return std::exchange(object_, nullptr); }

  template <typename Other>
  HRESULT As(ComPtr<Other>& other) const {
    if (!object_) {
      other.Reset();
      return E_POINTER;
    }
    return object_->QueryInterface(InterfaceId<Other>::value, other.ReleaseAndGetVoidAddress());
  }

  friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.object_ == b.object_; }

 private:
  Interface* object_ = nullptr;
};

}  // namespace win32

#define VDQX_INTERFACE_ID(Interface, iid)    \
  template <>                                \
  struct win32::InterfaceId<Interface> {     \
    static constexpr const IID& value = iid; \
  }

VDQX_INTERFACE_ID(IUnknown, IID_IUnknown);
