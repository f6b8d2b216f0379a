/*
 * Keeps a per-thread pointer to the innermost scope's flag, which must outlive that scope; a
 * thread without a scope is never stopping.
 */
#include "protocol/upstream/upstream_send_scope.h"

namespace {
thread_local const std::atomic<bool>* t_keepSending = nullptr;
}  // namespace

UpstreamSendScope::UpstreamSendScope(const std::atomic<bool>& keepSending) : previous_(t_keepSending) {
  t_keepSending = &keepSending;
}

UpstreamSendScope::~UpstreamSendScope() {
  t_keepSending = previous_;
}

bool UpstreamSenderStopping() {
  return t_keepSending && !t_keepSending->load();
}
