#pragma once
// Acting as the interactive user for one file operation of a service: the shell's token, impersonated on the
// calling thread and closed afterwards. When not asked to, nothing happens and the operation runs as the process.

#include "utility/env_checker.h"
#include "utility/scoped_impersonation.h"

namespace OrvaneUtility {

class ActingUser {
 public:
  explicit ActingUser(bool asUser)
      : token_(asUser ? EnvChecker().GetExplorerToken() : nullptr), impersonation_(token_.get()), asked_(asUser) {}
  // False only when the user was asked for and could not be impersonated.
  explicit operator bool() const { return !asked_ || static_cast<bool>(impersonation_); }

 private:
  win32::UniqueHandle token_;
  ScopedImpersonation impersonation_;
  bool asked_;
};

}  // namespace OrvaneUtility
