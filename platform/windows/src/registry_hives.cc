// Hive files: RegSaveKeyW writes a key's tree to a file, RegLoadKeyW hangs a file's tree below HKEY_USERS or
// HKEY_LOCAL_MACHINE, and RegUnLoadKeyW writes it back and takes it away. A hive file is a registry database of its
// own (registry_store.h); the registry remembers which keys are loaded hives, so any process may unload them.

#include <filesystem>
#include <mutex>
#include <string>

#include "injected_failure.h"
#include "registry_keys.h"
#include "registry_store.h"
#include "wide_text.h"
#include "win32/files.h"
#include "win32/registry.h"

namespace win32::detail::registry {
namespace {

// The one-part name a hive is loaded under.
bool ValidHiveName(std::u16string_view name) {
  return !name.empty() && name.size() <= kRegistryMaxKeyNameLength && name.find(u'\\') == std::u16string_view::npos;
}

// Writes a tree into a hive file, replacing what it held: the file is whole or untouched if this fails.
LSTATUS WriteHive(Store& store, KeyId key, const std::string& path) {
  LSTATUS status = ERROR_SUCCESS;
  const auto hive = Store::OpenHiveFile(path, true, status);
  if (!hive) return status;
  const std::lock_guard guard(hive->lock());
  Store::Transaction transaction(*hive);
  if (transaction.status() != ERROR_SUCCESS) return transaction.status();
  KeyId root = 0;
  if ((status = hive->Root(kHiveRoot, root)) != ERROR_SUCCESS) return status;
  if ((status = hive->DeleteKey(root)) != ERROR_SUCCESS) return status;
  bool created = false;
  if ((status = hive->CreateChild(0, kHiveRoot, root, created)) != ERROR_SUCCESS) return status;
  if ((status = CopyTree(store, key, *hive, root)) != ERROR_SUCCESS) return status;
  return transaction.Commit();
}

}  // namespace
}  // namespace win32::detail::registry

using namespace win32::detail::registry;
namespace text = win32::text;

extern "C" {

LSTATUS RegSaveKeyW(HKEY key, LPCWSTR file, const void* /*security*/) {
  if (!file) return ERROR_INVALID_PARAMETER;
  if (DWORD error; win32::detail::CallFails("RegSaveKeyW", error)) return static_cast<LSTATUS>(error);
  const std::string path = win32::HostPath(file);
  if (path.empty()) return static_cast<LSTATUS>(GetLastError());
  if (std::filesystem::exists(path)) return ERROR_ALREADY_EXISTS;  // as on Windows, a hive file is never replaced
  StoreSession session;
  if (session.status() != ERROR_SUCCESS) return session.status();
  KeyId id = 0;
  if (const LSTATUS status = KeyOfHandle(session.store(), key, KEY_READ, id); status != ERROR_SUCCESS) return status;
  const LSTATUS status = WriteHive(session.store(), id, path);
  if (status != ERROR_SUCCESS) std::filesystem::remove(path);
  return status;
}

LSTATUS RegLoadKeyW(HKEY key, LPCWSTR subKey, LPCWSTR file) {
  const char16_t* root = HiveRootOf(key);
  if (!root || !subKey || !file || !ValidHiveName(subKey)) return ERROR_INVALID_PARAMETER;
  if (DWORD error; win32::detail::CallFails("RegLoadKeyW", error)) return static_cast<LSTATUS>(error);
  const std::string path = win32::HostPath(file);
  if (path.empty()) return static_cast<LSTATUS>(GetLastError());
  LSTATUS status = ERROR_SUCCESS;
  const auto hive = Store::OpenHiveFile(path, false, status);
  if (!hive) return status;
  const std::lock_guard hiveGuard(hive->lock());
  StoreSession session;
  if (session.status() != ERROR_SUCCESS) return session.status();
  Store& store = session.store();
  Store::Transaction transaction(store);
  if (transaction.status() != ERROR_SUCCESS) return transaction.status();
  KeyId rootId = 0, target = 0, source = 0;
  bool created = false;
  if ((status = store.CreateChild(0, root, rootId, created)) != ERROR_SUCCESS) return status;
  if (store.Child(rootId, subKey, target) == ERROR_SUCCESS) return ERROR_SHARING_VIOLATION;  // the name is in use
  if ((status = store.CreateChild(rootId, subKey, target, created)) != ERROR_SUCCESS) return status;
  if ((status = hive->Root(kHiveRoot, source)) != ERROR_SUCCESS) return status;
  if ((status = CopyTree(*hive, source, store, target)) != ERROR_SUCCESS) return status;
  if ((status = store.AddHive(target, path)) != ERROR_SUCCESS) return status;
  return transaction.Commit();
}

LSTATUS RegUnLoadKeyW(HKEY key, LPCWSTR subKey) {
  const char16_t* root = HiveRootOf(key);
  if (!root || !subKey || !ValidHiveName(subKey)) return ERROR_INVALID_PARAMETER;
  StoreSession session;
  if (session.status() != ERROR_SUCCESS) return session.status();
  Store& store = session.store();
  Store::Transaction transaction(store);
  if (transaction.status() != ERROR_SUCCESS) return transaction.status();
  KeyId rootId = 0, loaded = 0;
  LSTATUS status = store.Root(root, rootId);
  if (status == ERROR_SUCCESS) status = store.Child(rootId, subKey, loaded);
  if (status != ERROR_SUCCESS) return ERROR_INVALID_PARAMETER;
  std::string path;
  if ((status = store.HiveFile(loaded, path)) != ERROR_SUCCESS) return status;
  // The changes made while it was loaded go back to its file before the tree leaves the registry.
  if ((status = WriteHive(store, loaded, path)) != ERROR_SUCCESS) return status;
  if ((status = store.DeleteKey(loaded)) != ERROR_SUCCESS) return status;
  if ((status = store.RemoveHive(loaded)) != ERROR_SUCCESS) return status;
  return transaction.Commit();
}

}  // extern "C"
