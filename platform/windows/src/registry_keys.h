#pragma once
// The key behind an HKEY, for the registry's parts that live outside registry.cc. Called with the store's lock held.

#include "registry_store.h"
#include "win32/types.h"

namespace win32::detail::registry {

// The key of an open handle or a predefined root, when its handle has the rights `needed`.
LSTATUS KeyOfHandle(Store& store, HKEY key, REGSAM needed, KeyId& id);
// The stored root of a predefined key that hives load under (HKEY_USERS, HKEY_LOCAL_MACHINE); null otherwise.
const char16_t* HiveRootOf(HKEY key);

}  // namespace win32::detail::registry
