#include "win32/registry.h"
#include "win32/security.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "environment.h"
#include "handle_table.h"
#include "injected_failure.h"
#include "registry_keys.h"
#include "registry_paths.h"
#include "registry_store.h"
#include "wide_text.h"
#include "win32/machine.h"

namespace win32::detail::registry {
namespace {

constexpr REGSAM kMaximumAllowed = 0x02000000;
constexpr REGSAM kViewFlags = KEY_WOW64_32KEY | KEY_WOW64_64KEY;

enum class View { kDefault, k32, k64 };

// An open key: where it is (for opening keys below it, in its view) and what its handle may do.
struct OpenKey final : KernelObject {
  KeyId id = 0;
  std::u16string root;
  std::vector<std::u16string> path;  // from the root, as stored (after redirection)
  REGSAM access = 0;
  View view = View::kDefault;
};

// Where a call starts: a predefined root or an open key.
struct KeyPlace {
  std::u16string root;
  std::vector<std::u16string> path;
  REGSAM access = KEY_ALL_ACCESS;
  View view = View::kDefault;
};

REGSAM MapGenericRights(REGSAM desired) {
  REGSAM rights = desired & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL | kMaximumAllowed);
  if (desired & (GENERIC_READ | GENERIC_EXECUTE)) rights |= KEY_READ;
  if (desired & GENERIC_WRITE) rights |= KEY_WRITE;
  if (desired & (GENERIC_ALL | kMaximumAllowed)) rights |= KEY_ALL_ACCESS;
  return rights & ~kViewFlags;
}

View ViewOf(REGSAM desired, View inherited) {
  if (desired & KEY_WOW64_32KEY) return View::k32;
  if (desired & KEY_WOW64_64KEY) return View::k64;
  return inherited;
}

bool SameName(std::u16string_view a, std::u16string_view b) {
  return text::FoldCase(a) == text::FoldCase(b);
}

std::u16string CurrentUserKeyName() {
  return text::ToUtf16(ReadFact(Fact::kUserSid));
}

LSTATUS PlaceOf(HKEY key, KeyPlace& place) {
  if (key == HKEY_LOCAL_MACHINE) {
    place = {kLocalMachineRoot, {}, KEY_ALL_ACCESS, View::kDefault};
  } else if (key == HKEY_USERS) {
    place = {kUsersRoot, {}, KEY_ALL_ACCESS, View::kDefault};
  } else if (key == HKEY_CURRENT_USER) {
    place = {kUsersRoot, {CurrentUserKeyName()}, KEY_ALL_ACCESS, View::kDefault};
  } else if (key == HKEY_CLASSES_ROOT) {
    place = {kLocalMachineRoot, {kSoftware, u"Classes"}, KEY_ALL_ACCESS, View::kDefault};
  } else {
    const auto open = Lookup<OpenKey>(reinterpret_cast<HANDLE>(key));
    if (!open) return ERROR_INVALID_HANDLE;
    place = {open->root, open->path, open->access, open->view};
  }
  return ERROR_SUCCESS;
}

// Splits a sub-key name at its backslashes. Empty parts (a trailing backslash) are dropped; a leading backslash is
// refused, as Windows does.
LSTATUS SplitSubKey(LPCWSTR subKey, std::vector<std::u16string>& parts) {
  const std::u16string_view name = text::View(subKey);
  if (!name.empty() && name.front() == u'\\') return ERROR_BAD_PATHNAME;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find(u'\\', start);
    if (end == std::u16string_view::npos) end = name.size();
    if (end - start > kRegistryMaxKeyNameLength) return ERROR_INVALID_PARAMETER;
    if (end > start) parts.emplace_back(name.substr(start, end - start));
    start = end + 1;
  }
  return ERROR_SUCCESS;
}

// The 32-bit view of HKLM\SOFTWARE is HKLM\SOFTWARE\WOW6432Node.
void Redirect(const std::u16string& root, View view, std::vector<std::u16string>& path) {
  if (view != View::k32 || root != kLocalMachineRoot || path.empty() || !SameName(path[0], kSoftware)) return;
  if (path.size() >= 2 && SameName(path[1], kWow64Node)) return;
  path.insert(path.begin() + 1, kWow64Node);
}

// Finds (or, with `create`, makes) the key of a full path. `created` tells whether the last part was made.
LSTATUS Walk(Store& store, const std::u16string& root, const std::vector<std::u16string>& path, bool create, KeyId& id,
             bool& created) {
  created = false;
  bool made = false;
  LSTATUS status = create ? store.CreateChild(0, root, id, made) : store.Root(root, id);
  for (size_t i = 0; status == ERROR_SUCCESS && i < path.size(); ++i) {
    status = create ? store.CreateChild(id, path[i], id, made) : store.Child(id, path[i], id);
    created = made;
  }
  return status;
}

struct Resolved {
  std::u16string root;
  std::vector<std::u16string> path;
  View view = View::kDefault;
  REGSAM parentAccess = 0;
};

LSTATUS Resolve(HKEY key, LPCWSTR subKey, REGSAM desired, Resolved& resolved) {
  KeyPlace place;
  if (const LSTATUS status = PlaceOf(key, place); status != ERROR_SUCCESS) return status;
  std::vector<std::u16string> parts;
  if (const LSTATUS status = SplitSubKey(subKey, parts); status != ERROR_SUCCESS) return status;
  resolved.root = place.root;
  resolved.path = place.path;
  resolved.path.insert(resolved.path.end(), parts.begin(), parts.end());
  resolved.view = ViewOf(desired, place.view);
  resolved.parentAccess = place.access;
  Redirect(resolved.root, resolved.view, resolved.path);
  return ERROR_SUCCESS;
}

// The open key of a handle, or of a predefined root, checked for the rights the call needs.
LSTATUS KeyOf(Store& store, HKEY key, REGSAM needed, KeyId& id) {
  KeyPlace place;
  if (const LSTATUS status = PlaceOf(key, place); status != ERROR_SUCCESS) return status;
  if ((place.access & needed) != needed) return ERROR_ACCESS_DENIED;
  if (const auto open = Lookup<OpenKey>(reinterpret_cast<HANDLE>(key))) {
    id = open->id;
    return store.Exists(id) ? ERROR_SUCCESS : ERROR_KEY_DELETED;
  }
  bool created = false;
  return Walk(store, place.root, place.path, true, id, created);  // HKCU and HKCR are made on first use
}

// The preamble of a call on an open key: a failure injected for the call (when it is named), then the store's
// session, held for the rest of the call, and the key of the handle, which must allow `needed`.
class KeyCall {
 public:
  KeyCall(const char* function, HKEY key, REGSAM needed) {
    if (DWORD error; function && CallFails(function, error)) {
      status_ = static_cast<LSTATUS>(error);
      return;
    }
    session_.emplace();
    status_ = session_->status();
    if (status_ == ERROR_SUCCESS) status_ = KeyOf(session_->store(), key, needed, id_);
  }
  LSTATUS status() const { return status_; }
  Store& store() { return session_->store(); }
  KeyId id() const { return id_; }

 private:
  std::optional<StoreSession> session_;
  LSTATUS status_ = ERROR_SUCCESS;
  KeyId id_ = 0;
};

// The preamble of a deletion: the store's session, a transaction that rolls back unless the caller commits it, and
// the existing key that `resolved` names.
class KeyDeletion {
 public:
  explicit KeyDeletion(const Resolved& resolved) {
    status_ = session_.status();
    if (status_ != ERROR_SUCCESS) return;
    transaction_.emplace(session_.store());
    status_ = transaction_->status();
    if (status_ != ERROR_SUCCESS) return;
    bool created = false;
    status_ = Walk(session_.store(), resolved.root, resolved.path, false, id_, created);
  }
  LSTATUS status() const { return status_; }
  Store& store() { return session_.store(); }
  KeyId id() const { return id_; }
  LSTATUS Commit() { return transaction_->Commit(); }

 private:
  StoreSession session_;
  std::optional<Store::Transaction> transaction_;  // ends before the session
  LSTATUS status_ = ERROR_SUCCESS;
  KeyId id_ = 0;
};

LSTATUS NewHandle(KeyId id, const Resolved& resolved, REGSAM desired, HKEY* result) {
  auto open = std::make_shared<OpenKey>();
  open->id = id;
  open->root = resolved.root;
  open->path = resolved.path;
  open->access = MapGenericRights(desired);
  open->view = resolved.view;
  const HANDLE handle = InsertHandle(std::move(open));
  if (!handle) return ERROR_NOT_ENOUGH_MEMORY;
  *result = reinterpret_cast<HKEY>(handle);
  return ERROR_SUCCESS;
}

bool IsStringType(DWORD type) {
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// Copies data out as RegQueryValueExW does: the size alone when there is no buffer, ERROR_MORE_DATA with the size
// needed when the buffer is too small.
LSTATUS CopyOut(const std::vector<uint8_t>& data, LPBYTE buffer, LPDWORD bytes) {
  if (buffer && !bytes) return ERROR_INVALID_PARAMETER;
  const DWORD needed = static_cast<DWORD>(data.size());
  if (!bytes) return ERROR_SUCCESS;
  const DWORD capacity = *bytes;
  *bytes = needed;
  if (!buffer) return ERROR_SUCCESS;
  if (capacity < needed) return ERROR_MORE_DATA;
  if (needed) std::memcpy(buffer, data.data(), needed);
  return ERROR_SUCCESS;
}

std::u16string StringOf(const std::vector<uint8_t>& data) {
  std::u16string text(data.size() / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  return text;
}

std::vector<uint8_t> BytesOf(std::u16string_view text) {
  std::vector<uint8_t> data(text.size() * 2);
  for (size_t i = 0; i < text.size(); ++i) {
    data[2 * i] = static_cast<uint8_t>(text[i]);
    data[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
  }
  return data;
}

// What RegGetValueW hands out for a value: strings terminated (twice for REG_MULTI_SZ), expanded unless asked not
// to, and the type checked against the restriction flags.
LSTATUS PrepareForGetValue(StoredValue& value, DWORD flags) {
  if ((flags & RRF_RT_ANY) == 0) return ERROR_INVALID_PARAMETER;
  if ((flags & RRF_RT_REG_EXPAND_SZ) && !(flags & RRF_NOEXPAND) && (flags & RRF_RT_ANY) != RRF_RT_ANY)
    return ERROR_INVALID_PARAMETER;
  if (IsStringType(value.type)) {
    std::u16string text = StringOf(value.data);
    if (value.type == REG_EXPAND_SZ && !(flags & RRF_NOEXPAND)) {
      const size_t end = text.find(u'\0');
      text = detail::ExpandEnvironment(std::u16string_view(text).substr(0, end));
      value.type = REG_SZ;
    }
    if (text.empty() || text.back() != u'\0') text.push_back(u'\0');
    if (value.type == REG_MULTI_SZ && (text.size() < 2 || text[text.size() - 2] != u'\0')) text.push_back(u'\0');
    value.data = BytesOf(text);
  }
  static constexpr struct {
    DWORD type;
    DWORD flag;
  } kTypeFlags[] = {{REG_NONE, RRF_RT_REG_NONE},           {REG_SZ, RRF_RT_REG_SZ},
                    {REG_EXPAND_SZ, RRF_RT_REG_EXPAND_SZ}, {REG_BINARY, RRF_RT_REG_BINARY},
                    {REG_DWORD, RRF_RT_REG_DWORD},         {REG_MULTI_SZ, RRF_RT_REG_MULTI_SZ},
                    {REG_QWORD, RRF_RT_REG_QWORD}};
  const DWORD restriction = flags & RRF_RT_ANY;
  if (restriction == RRF_RT_ANY) return ERROR_SUCCESS;
  const auto* match = std::find_if(std::begin(kTypeFlags), std::end(kTypeFlags),
                                   [&](const auto& entry) { return entry.type == value.type; });
  if (match == std::end(kTypeFlags) || !(restriction & match->flag)) return ERROR_UNSUPPORTED_TYPE;
  // A binary value passes a DWORD or QWORD restriction only at that size.
  const DWORD numeric = restriction & (RRF_RT_REG_BINARY | RRF_RT_REG_DWORD | RRF_RT_REG_QWORD);
  if (value.type == REG_BINARY && ((numeric == RRF_RT_DWORD && value.data.size() != sizeof(DWORD)) ||
                                   (numeric == RRF_RT_QWORD && value.data.size() != sizeof(ULONGLONG))))
    return ERROR_DATATYPE_MISMATCH;
  return ERROR_SUCCESS;
}

LSTATUS OpenKeyAt(HKEY key, LPCWSTR subKey, REGSAM desired, HKEY* result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  if (DWORD error; CallFails("RegOpenKeyExW", error)) return static_cast<LSTATUS>(error);
  Resolved resolved;
  if (const LSTATUS status = Resolve(key, subKey, desired, resolved); status != ERROR_SUCCESS) return status;
  StoreSession session;
  if (session.status() != ERROR_SUCCESS) return session.status();
  KeyId id = 0;
  bool created = false;
  const bool predefinedUserRoot = key == HKEY_CURRENT_USER || key == HKEY_CLASSES_ROOT;
  if (predefinedUserRoot) {
    // The roots behind HKCU and HKCR always exist, as on Windows.
    KeyId base = 0;
    if (const LSTATUS status = KeyOf(session.store(), key, 0, base); status != ERROR_SUCCESS) return status;
  } else if (const auto open = Lookup<OpenKey>(reinterpret_cast<HANDLE>(key));
             open && !session.store().Exists(open->id)) {
    return ERROR_KEY_DELETED;
  }
  if (const LSTATUS status = Walk(session.store(), resolved.root, resolved.path, false, id, created);
      status != ERROR_SUCCESS)
    return status;
  return NewHandle(id, resolved, desired, result);
}

LSTATUS CreateKeyAt(HKEY key, LPCWSTR subKey, REGSAM desired, HKEY* result, LPDWORD disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  if (DWORD error; CallFails("RegCreateKeyExW", error)) return static_cast<LSTATUS>(error);
  Resolved resolved;
  if (const LSTATUS status = Resolve(key, subKey, desired, resolved); status != ERROR_SUCCESS) return status;
  StoreSession session;
  if (session.status() != ERROR_SUCCESS) return session.status();
  Store& store = session.store();
  if (const auto open = Lookup<OpenKey>(reinterpret_cast<HANDLE>(key)); open && !store.Exists(open->id))
    return ERROR_KEY_DELETED;
  Store::Transaction transaction(store);
  if (transaction.status() != ERROR_SUCCESS) return transaction.status();
  KeyId id = 0;
  bool created = false;
  if (Walk(store, resolved.root, resolved.path, false, id, created) != ERROR_SUCCESS) {
    if (!(resolved.parentAccess & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
    if (const LSTATUS status = Walk(store, resolved.root, resolved.path, true, id, created); status != ERROR_SUCCESS)
      return status;
  }
  if (const LSTATUS status = transaction.Commit(); status != ERROR_SUCCESS) return status;
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return NewHandle(id, resolved, desired, result);
}

LSTATUS QueryValue(HKEY key, std::u16string_view name, LPDWORD type, LPBYTE data, LPDWORD bytes) {
  if (data && !bytes) return ERROR_INVALID_PARAMETER;
  KeyCall call("RegQueryValueExW", key, KEY_QUERY_VALUE);
  if (call.status() != ERROR_SUCCESS) return call.status();
  StoredValue value;
  if (const LSTATUS status = call.store().ReadValue(call.id(), name, value); status != ERROR_SUCCESS) return status;
  if (type) *type = value.type;
  return CopyOut(value.data, data, bytes);
}

LSTATUS SetValue(HKEY key, std::u16string_view name, DWORD type, const BYTE* data, DWORD bytes) {
  if (!data && bytes) return ERROR_INVALID_PARAMETER;
  if (name.size() > kRegistryMaxValueNameLength) return ERROR_INVALID_PARAMETER;
  KeyCall call("RegSetValueExW", key, KEY_SET_VALUE);
  if (call.status() != ERROR_SUCCESS) return call.status();
  return call.store().WriteValue(call.id(), name, type, data, bytes);
}

}  // namespace

LSTATUS KeyOfHandle(Store& store, HKEY key, REGSAM needed, KeyId& id) {
  return KeyOf(store, key, needed, id);
}

const char16_t* HiveRootOf(HKEY key) {
  if (key == HKEY_USERS) return kUsersRoot;
  if (key == HKEY_LOCAL_MACHINE) return kLocalMachineRoot;
  return nullptr;
}

}  // namespace win32::detail::registry

using namespace win32::detail::registry;
namespace text = win32::text;

extern "C" {

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD /*options*/, REGSAM desired, HKEY* result) {
  return OpenKeyAt(key, subKey, desired, result);
}

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD /*options*/, REGSAM desired, HKEY* result) {
  const std::u16string wide = text::FromAnsi(subKey ? subKey : "");
  return OpenKeyAt(key, subKey ? wide.c_str() : nullptr, desired, result);
}

LSTATUS RegOpenCurrentUser(REGSAM desired, HKEY* result) {
  // The hive of the user that the thread acts as: another user's is made on first use, as a logon would load it.
  const win32::EffectiveUser user = win32::CurrentThreadUser();
  if (user.isProcessUser) return OpenKeyAt(HKEY_CURRENT_USER, nullptr, desired, result);
  return RegCreateKeyExW(HKEY_USERS, user.sid.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, desired, nullptr, result,
                         nullptr);
}

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD /*reserved*/, LPWSTR /*keyClass*/, DWORD /*options*/,
                        REGSAM desired, const void* /*security*/, HKEY* result, LPDWORD disposition) {
  if (!subKey) return ERROR_INVALID_PARAMETER;
  return CreateKeyAt(key, subKey, desired, result, disposition);
}

LSTATUS RegCloseKey(HKEY key) {
  if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER || key == HKEY_CLASSES_ROOT || key == HKEY_USERS)
    return ERROR_SUCCESS;
  if (!win32::detail::Lookup<OpenKey>(reinterpret_cast<HANDLE>(key))) return ERROR_INVALID_HANDLE;
  win32::detail::RemoveHandle(reinterpret_cast<HANDLE>(key));
  return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD /*reserved*/, LPDWORD type, LPBYTE data,
                         LPDWORD dataBytes) {
  return QueryValue(key, text::View(valueName), type, data, dataBytes);
}

LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD /*reserved*/, LPDWORD type, LPBYTE data,
                         LPDWORD dataBytes) {
  // Strings come back as they are stored (UTF-16): the narrow form is for the name only.
  return QueryValue(key, text::FromAnsi(valueName ? valueName : ""), type, data, dataBytes);
}

LSTATUS RegGetValueW(HKEY key, LPCWSTR subKey, LPCWSTR valueName, DWORD flags, LPDWORD type, PVOID data,
                     LPDWORD dataBytes) {
  if (data && !dataBytes) return ERROR_INVALID_PARAMETER;
  auto zeroOnFailure = [&](LSTATUS status) {
    if (status != ERROR_SUCCESS && status != ERROR_MORE_DATA && (flags & RRF_ZEROONFAILURE) && data && dataBytes)
      std::memset(data, 0, *dataBytes);
    return status;
  };
  if (DWORD error; win32::detail::CallFails("RegGetValueW", error)) return zeroOnFailure(static_cast<LSTATUS>(error));
  HKEY opened = nullptr;
  if (subKey && *subKey) {
    const REGSAM view = (flags & RRF_SUBKEY_WOW6432KEY)   ? KEY_WOW64_32KEY
                        : (flags & RRF_SUBKEY_WOW6464KEY) ? KEY_WOW64_64KEY
                                                          : 0;
    if (const LSTATUS status = OpenKeyAt(key, subKey, KEY_QUERY_VALUE | view, &opened); status != ERROR_SUCCESS)
      return zeroOnFailure(status);
  }
  const win32::RegistryKey owner(opened);
  const HKEY from = opened ? opened : key;

  KeyCall call(nullptr, from, KEY_QUERY_VALUE);  // the failure injected for the call was asked for above
  if (call.status() != ERROR_SUCCESS) return zeroOnFailure(call.status());
  StoredValue value;
  if (const LSTATUS status = call.store().ReadValue(call.id(), text::View(valueName), value); status != ERROR_SUCCESS)
    return zeroOnFailure(status);
  if (const LSTATUS status = PrepareForGetValue(value, flags); status != ERROR_SUCCESS) return zeroOnFailure(status);
  if (type) *type = value.type;
  return zeroOnFailure(CopyOut(value.data, static_cast<LPBYTE>(data), dataBytes));
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD /*reserved*/, DWORD type, const BYTE* data, DWORD dataBytes) {
  return SetValue(key, text::View(valueName), type, data, dataBytes);
}

LSTATUS RegSetValueExA(HKEY key, LPCSTR valueName, DWORD /*reserved*/, DWORD type, const BYTE* data, DWORD dataBytes) {
  const std::u16string name = text::FromAnsi(valueName ? valueName : "");
  if (!IsStringType(type)) return SetValue(key, name, type, data, dataBytes);
  // Narrow strings are stored as UTF-16, as Windows does.
  const std::u16string wide =
      text::FromAnsi(std::string_view(reinterpret_cast<const char*>(data), data ? dataBytes : 0));
  const std::vector<uint8_t> bytes = BytesOf(wide);
  return SetValue(key, name, type, bytes.data(), static_cast<DWORD>(bytes.size()));
}

LSTATUS RegSetKeyValueW(HKEY key, LPCWSTR subKey, LPCWSTR valueName, DWORD type, LPCVOID data, DWORD dataBytes) {
  HKEY opened = nullptr;
  if (subKey && *subKey) {
    if (const LSTATUS status = CreateKeyAt(key, subKey, KEY_SET_VALUE, &opened, nullptr); status != ERROR_SUCCESS)
      return status;
  }
  const win32::RegistryKey owner(opened);
  return SetValue(opened ? opened : key, text::View(valueName), type, static_cast<const BYTE*>(data), dataBytes);
}

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName) {
  KeyCall call("RegDeleteValueW", key, KEY_SET_VALUE);
  if (call.status() != ERROR_SUCCESS) return call.status();
  return call.store().DeleteValue(call.id(), text::View(valueName));
}

LSTATUS RegDeleteKeyExW(HKEY key, LPCWSTR subKey, REGSAM desired, DWORD /*reserved*/) {
  if (!subKey) return ERROR_INVALID_PARAMETER;
  if (DWORD error; win32::detail::CallFails("RegDeleteKeyExW", error)) return static_cast<LSTATUS>(error);
  Resolved resolved;
  if (const LSTATUS status = Resolve(key, subKey, desired & kViewFlags, resolved); status != ERROR_SUCCESS)
    return status;
  if (resolved.path.empty()) return ERROR_ACCESS_DENIED;  // a root is never deleted
  KeyDeletion deletion(resolved);
  if (deletion.status() != ERROR_SUCCESS) return deletion.status();
  std::vector<StoredKey> children;
  if (const LSTATUS status = deletion.store().Children(deletion.id(), children); status != ERROR_SUCCESS) return status;
  if (!children.empty()) return ERROR_ACCESS_DENIED;  // RegDeleteKey removes leaves only; RegDeleteTree the rest
  if (const LSTATUS status = deletion.store().DeleteKey(deletion.id()); status != ERROR_SUCCESS) return status;
  return deletion.Commit();
}

LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
  return RegDeleteKeyExW(key, subKey, 0, 0);
}

LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR subKey) {
  if (DWORD error; win32::detail::CallFails("RegDeleteTreeW", error)) return static_cast<LSTATUS>(error);
  Resolved resolved;
  if (const LSTATUS status = Resolve(key, subKey, 0, resolved); status != ERROR_SUCCESS) return status;
  KeyDeletion deletion(resolved);
  if (deletion.status() != ERROR_SUCCESS) return deletion.status();
  Store& store = deletion.store();
  const KeyId id = deletion.id();
  if (subKey && *subKey) {
    if (resolved.path.empty()) return ERROR_ACCESS_DENIED;
    if (const LSTATUS status = store.DeleteKey(id); status != ERROR_SUCCESS) return status;
  } else {
    // Without a sub-key the key stays and loses its values and sub-keys.
    std::vector<StoredKey> children;
    std::vector<StoredValue> values;
    if (const LSTATUS status = store.Children(id, children); status != ERROR_SUCCESS) return status;
    for (const StoredKey& child : children) {
      if (const LSTATUS status = store.DeleteKey(child.id); status != ERROR_SUCCESS) return status;
    }
    if (const LSTATUS status = store.Values(id, values); status != ERROR_SUCCESS) return status;
    for (const StoredValue& value : values) {
      if (const LSTATUS status = store.DeleteValue(id, value.name); status != ERROR_SUCCESS) return status;
    }
  }
  return deletion.Commit();
}

LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD /*reserved*/, LPWSTR keyClass,
                      LPDWORD classLength, FILETIME* lastWriteTime) {
  if (!name || !nameLength) return ERROR_INVALID_PARAMETER;
  KeyCall call("RegEnumKeyExW", key, KEY_ENUMERATE_SUB_KEYS);
  if (call.status() != ERROR_SUCCESS) return call.status();
  std::vector<StoredKey> children;
  if (const LSTATUS status = call.store().Children(call.id(), children); status != ERROR_SUCCESS) return status;
  if (index >= children.size()) return ERROR_NO_MORE_ITEMS;
  const std::u16string& found = children[index].name;
  if (!text::CopyTerminated(found, name, *nameLength)) return ERROR_MORE_DATA;
  *nameLength = static_cast<DWORD>(found.size());
  if (keyClass && classLength && *classLength > 0) keyClass[0] = u'\0';
  if (classLength) *classLength = 0;
  if (lastWriteTime) {
    int64_t written = 0;
    call.store().LastWrite(children[index].id, written);
    lastWriteTime->dwLowDateTime = static_cast<DWORD>(written);
    lastWriteTime->dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(written) >> 32);
  }
  return ERROR_SUCCESS;
}

LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, LPDWORD valueNameLength, LPDWORD /*reserved*/,
                      LPDWORD type, LPBYTE data, LPDWORD dataBytes) {
  if (!valueName || !valueNameLength) return ERROR_INVALID_PARAMETER;
  KeyCall call("RegEnumValueW", key, KEY_QUERY_VALUE);
  if (call.status() != ERROR_SUCCESS) return call.status();
  std::vector<StoredValue> values;
  if (const LSTATUS status = call.store().Values(call.id(), values); status != ERROR_SUCCESS) return status;
  if (index >= values.size()) return ERROR_NO_MORE_ITEMS;
  const StoredValue& value = values[index];
  if (!text::CopyTerminated(value.name, valueName, *valueNameLength)) return ERROR_MORE_DATA;
  *valueNameLength = static_cast<DWORD>(value.name.size());
  if (type) *type = value.type;
  return CopyOut(value.data, data, dataBytes);
}

LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, LPDWORD classLength, LPDWORD /*reserved*/, LPDWORD subKeys,
                         LPDWORD maxSubKeyLength, LPDWORD maxClassLength, LPDWORD values, LPDWORD maxValueNameLength,
                         LPDWORD maxValueBytes, LPDWORD securityDescriptorBytes, FILETIME* lastWriteTime) {
  KeyCall call("RegQueryInfoKeyW", key, KEY_QUERY_VALUE);
  if (call.status() != ERROR_SUCCESS) return call.status();
  std::vector<StoredKey> children;
  std::vector<StoredValue> stored;
  if (const LSTATUS status = call.store().Children(call.id(), children); status != ERROR_SUCCESS) return status;
  if (const LSTATUS status = call.store().Values(call.id(), stored); status != ERROR_SUCCESS) return status;
  size_t longestKey = 0, longestValueName = 0, largestValue = 0;
  for (const StoredKey& child : children) longestKey = std::max(longestKey, child.name.size());
  for (const StoredValue& value : stored) {
    longestValueName = std::max(longestValueName, value.name.size());
    largestValue = std::max(largestValue, value.data.size());
  }
  if (keyClass && classLength && *classLength > 0) keyClass[0] = u'\0';
  if (classLength) *classLength = 0;
  if (subKeys) *subKeys = static_cast<DWORD>(children.size());
  if (maxSubKeyLength) *maxSubKeyLength = static_cast<DWORD>(longestKey);
  if (maxClassLength) *maxClassLength = 0;
  if (values) *values = static_cast<DWORD>(stored.size());
  if (maxValueNameLength) *maxValueNameLength = static_cast<DWORD>(longestValueName);
  if (maxValueBytes) *maxValueBytes = static_cast<DWORD>(largestValue);
  if (securityDescriptorBytes) *securityDescriptorBytes = 0;
  if (lastWriteTime) {
    int64_t written = 0;
    call.store().LastWrite(call.id(), written);
    lastWriteTime->dwLowDateTime = static_cast<DWORD>(written);
    lastWriteTime->dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(written) >> 32);
  }
  return ERROR_SUCCESS;
}

}  // extern "C"
