#pragma once
// An explicit access list for interprocess objects, for a creator that needs one: Authenticated Users may read,
// write and delete, Local System may do everything and, when asked, Network Service as Authenticated Users. The
// service itself creates its objects private to their owner and does not use it.

#include <memory>

#include "win32/types.h"

namespace GenericIpc {

class Permissions {
 public:
  virtual ~Permissions() = default;
  // The record to hand to the creation of an object; valid while this object lives.
  virtual SECURITY_ATTRIBUTES* GetSecurityAttributes() = 0;
};

class WinPermissions : public Permissions {
 public:
  explicit WinPermissions(SECURITY_ATTRIBUTES* attributes) : attributes_(attributes) {}
  ~WinPermissions() override;
  WinPermissions(const WinPermissions&) = delete;
  WinPermissions& operator=(const WinPermissions&) = delete;
  SECURITY_ATTRIBUTES* GetSecurityAttributes() override { return attributes_; }

 private:
  SECURITY_ATTRIBUTES* attributes_;
};

// Null when a step fails; the failing step's line is written.
std::unique_ptr<WinPermissions> GetPermissions(bool includeNetworkService);
// Frees the access list, the descriptor and the record.
void ReleasePermissions(SECURITY_ATTRIBUTES* attributes);

}  // namespace GenericIpc
