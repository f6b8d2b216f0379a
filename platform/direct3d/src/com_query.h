#pragma once
// The QueryInterface of the stand-in's objects: each answers the interfaces it implements with itself.

#include "win32/com.h"

namespace dxgi {

template <typename... Interfaces>
HRESULT QueryFor(IUnknown* self, REFIID iid, void** object, const Interfaces&... iids) {
  if (!object) return E_POINTER;
  if (iid == IID_IUnknown || ((iid == iids) || ...)) {
    self->AddRef();
    *object = self;
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

}  // namespace dxgi
