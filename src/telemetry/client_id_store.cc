#include "telemetry/client_id_store.h"

#include <mutex>

namespace ovn::gfx::telemetry {

namespace {

struct ClientIdStore {
  std::mutex mutex;
  std::string clientId;
};

ClientIdStore& Store() {
  static ClientIdStore store;
  return store;
}

}  // namespace

std::string GetClientId() {
  ClientIdStore& store = Store();
  const std::lock_guard lock(store.mutex);
  return store.clientId;
}

void SetClientId(const std::string& clientId) {
  if (clientId.empty()) return;
  ClientIdStore& store = Store();
  const std::lock_guard lock(store.mutex);
  store.clientId = clientId;
}

}  // namespace ovn::gfx::telemetry
