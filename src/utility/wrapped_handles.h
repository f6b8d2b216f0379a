#pragma once
// Handles and keys that a seam of system calls gave out, each closed once through the same seam, on every path.

#include <utility>

#include "utility/system_api_wrappers.h"

namespace OrvaneUtility {

class WrappedHandle {
 public:
  WrappedHandle(IOvnSecurityTokenApiWrapper& api, HANDLE handle) : api_(api), handle_(handle) {}
  WrappedHandle(const WrappedHandle&) = delete;
  WrappedHandle& operator=(const WrappedHandle&) = delete;
  ~WrappedHandle() {
    if (handle_ && handle_ != INVALID_HANDLE_VALUE) api_.CloseHandle(handle_);
  }
  HANDLE get() const { return handle_; }

 private:
  IOvnSecurityTokenApiWrapper& api_;
  HANDLE handle_;
};

class WrappedKey {
 public:
  // Takes a key that is already open (or null).
  WrappedKey(IOvnRegistryUtilApiWrapper& api, HKEY key) : api_(api), key_(key) {}
  // Opens root\subKey; an empty key when that fails, with the status kept.
  WrappedKey(IOvnRegistryUtilApiWrapper& api, HKEY root, const std::u16string& subKey, REGSAM access) : api_(api) {
    status_ = api.RegOpenKeyExW(root, subKey.c_str(), 0, access, &key_);
    if (status_ != static_cast<LSTATUS>(ERROR_SUCCESS)) key_ = nullptr;
  }
  WrappedKey(const WrappedKey&) = delete;
  WrappedKey& operator=(const WrappedKey&) = delete;
  ~WrappedKey() {
    if (key_) api_.RegCloseKey(key_);
  }
  HKEY get() const { return key_; }
  LSTATUS status() const { return status_; }

 private:
  IOvnRegistryUtilApiWrapper& api_;
  HKEY key_ = nullptr;
  LSTATUS status_ = static_cast<LSTATUS>(ERROR_SUCCESS);
};

}  // namespace OrvaneUtility
