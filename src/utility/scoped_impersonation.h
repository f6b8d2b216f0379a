#pragma once
// Acts as a token's user on the calling thread for one scope, and reverts on every path. Tests false when the
// impersonation failed: the caller then does nothing as the wrong user.

#include "win32/security.h"

namespace OrvaneUtility {

class ScopedImpersonation {
 public:
  explicit ScopedImpersonation(HANDLE token) : active_(token && ImpersonateLoggedOnUser(token)) {}
  ScopedImpersonation(const ScopedImpersonation&) = delete;
  ScopedImpersonation& operator=(const ScopedImpersonation&) = delete;
  ~ScopedImpersonation() {
    if (active_) RevertToSelf();
  }
  explicit operator bool() const { return active_; }

 private:
  bool active_;
};

}  // namespace OrvaneUtility
