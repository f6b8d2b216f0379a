#include "utility/config_service_client.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <new>

#include "win32/code_pages.h"
#include "win32/loader.h"
#include "win32/registry.h"

namespace {

constexpr const char* kLibraryName = "MivoClientServiceDll.dll";
constexpr const char* kLibraryPathKey = "Software\\Orvane\\Pelorin\\Modules\\MivoClientServiceDll.dll";
constexpr REGSAM kQueryNativeView = KEY_QUERY_VALUE | KEY_WOW64_64KEY;  // 0x101
constexpr DWORD kLibraryPathBytes = 260;

// The process-wide state of the client. The instance pointer is published, complete, under the lock; the first look
// at it may be made without the lock.
struct ClientState {
  std::mutex lock;
  std::atomic<MivoClientServiceDllApi*> instance{nullptr};
  HMODULE module = nullptr;  // guarded by lock
  std::string folder;        // guarded by lock
};

ClientState& State() {
  static ClientState state;
  return state;
}

// A library is loaded only from a path that names its folder: never one relative to the current folder.
bool IsAbsolutePath(const std::string& path) {
  const bool drive = path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
                     (path[2] == '\\' || path[2] == '/');
  const bool network = path.size() >= 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/');
  return drive || network || (!path.empty() && path[0] == '/');
}

// The path stored as "X64" under subKey in one hive; empty when the key, the value or its type is wrong.
// found tells whether the read itself succeeded (an empty value ends the search). The path must fit a buffer of
// kLibraryPathBytes narrow characters with its terminator.
std::string ReadLibraryPath(HKEY root, const char* subKey, bool& found) {
  found = false;
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, subKey, 0, kQueryNativeView, &key) != ERROR_SUCCESS) return {};
  const win32::RegistryKey owned(key);
  char16_t buffer[kLibraryPathBytes] = {};
  DWORD type = REG_NONE;
  DWORD size = sizeof buffer;
  const LSTATUS status = RegQueryValueExW(key, u"X64", nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size);
  if (status != ERROR_SUCCESS || type != REG_SZ) return {};
  const size_t units = std::min<size_t>(size / sizeof(char16_t), kLibraryPathBytes);
  const std::u16string wide(buffer, std::find(buffer, buffer + units, u'\0'));
  if (wide.size() + 1 > kLibraryPathBytes) return {};
  std::string path(wide.size(), '\0');
  if (!wide.empty() && WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), path.data(),
                                           static_cast<int>(path.size()), nullptr, nullptr) <= 0)
    return {};
  found = true;
  return path;
}

HMODULE LoadFromStoredPath(const char* subKey) {
  bool found = false;
  std::string path = ReadLibraryPath(HKEY_LOCAL_MACHINE, subKey, found);
  if (!found) path = ReadLibraryPath(HKEY_CURRENT_USER, subKey, found);
  if (!found || path.empty() || !IsAbsolutePath(path)) return nullptr;
  return LoadLibraryA(path.c_str());
}

}  // namespace

MivoClientServiceDllApi* MivoClientServiceDllApi::GetInstance(const std::string& folder) {
  ClientState& state = State();
  if (MivoClientServiceDllApi* ready = state.instance.load(std::memory_order_acquire)) return ready;
  const std::lock_guard lock(state.lock);
  if (!state.instance.load(std::memory_order_relaxed)) {
    state.folder = folder;
    auto* created = new MivoClientServiceDllApi;
    if (!state.module) {
      delete created;
      created = nullptr;
    }
    state.instance.store(created, std::memory_order_release);
  }
  return state.instance.load(std::memory_order_relaxed);
}

void MivoClientServiceDllApi::Release() {
  ClientState& state = State();
  const std::lock_guard lock(state.lock);
  if (state.module) FreeLibrary(state.module);
  state.module = nullptr;
  state.folder.clear();
  delete state.instance.exchange(nullptr, std::memory_order_acq_rel);
}

HMODULE MivoClientServiceDllApi::LoadFromRegistryPath(const char* subKey) {
  if (!subKey || !*subKey) return nullptr;
  return LoadFromStoredPath(subKey);
}

// Constructed only under the state's lock (by GetInstance).
MivoClientServiceDllApi::MivoClientServiceDllApi() {
  LoadDll();
}

bool MivoClientServiceDllApi::LoadDll() {
  ClientState& state = State();
  if (state.module) return true;
  HMODULE module = nullptr;
  if (!state.folder.empty() && IsAbsolutePath(state.folder)) {
    std::string path = state.folder;
    if (path.back() != '\\' && path.back() != '/') path += '\\';
    module = LoadLibraryA((path + kLibraryName).c_str());
  }
  if (!module) module = LoadLibraryA(kLibraryName);
  if (!module) module = LoadFromStoredPath(kLibraryPathKey);
  if (!module) return false;
  state.module = module;
  if (!ResolveEntryPoints()) {
    FreeLibrary(module);
    state.module = nullptr;
    return false;
  }
  return true;
}

bool MivoClientServiceDllApi::ResolveEntryPoints() {
  const HMODULE module = State().module;
  bool complete = true;
  for (size_t entry = 0; entry < kEntryPointCount; ++entry) {
    entryPoints_[entry] = module ? GetProcAddress(module, kEntryPointNames[entry]) : nullptr;
    complete = complete && entryPoints_[entry];
  }
  return complete;
}

int32_t MivoClientServiceDllApi::Init() {
  return Forward<kInit>(kEntryPointAbsent);
}
int32_t MivoClientServiceDllApi::IsCommonMivoLibraryFlowEnabled(void* state) {
  return Forward<kIsCommonMivoLibraryFlowEnabled>(kEntryPointAbsent, state);
}
int32_t MivoClientServiceDllApi::IsOHAConfigManagerLdFeatureFlagEnabled(int32_t* enabled) {
  return Forward<kIsOHAConfigManagerLdFeatureFlagEnabled>(kEntryPointAbsent, enabled);
}
int32_t MivoClientServiceDllApi::IsAnalyticsEnabled(int32_t kind, void* enabled) {
  return Forward<kIsAnalyticsEnabled>(kEntryPointAbsent, kind, enabled);
}
int32_t MivoClientServiceDllApi::GetFeatureFlagBool(const void* name, int32_t defaultValue, void* value) {
  return Forward<kGetFeatureFlagBool>(kEntryPointAbsent, name, defaultValue, value);
}
int32_t MivoClientServiceDllApi::GetBoolSetting(const void* section, const void* setting, void* value) {
  return Forward<kGetBoolSetting>(kEntryPointAbsent, section, setting, value);
}
int32_t MivoClientServiceDllApi::GetBoolSettingAttribute(const char* section, const char* setting,
                                                         const char* attribute, int32_t* value) {
  return Forward<kGetBoolSettingAttribute>(kEntryPointAbsent, section, setting, attribute, value);
}
int32_t MivoClientServiceDllApi::GetIntSetting(const void* section, const void* setting, void* value) {
  return Forward<kGetIntSetting>(kEntryPointAbsent, section, setting, value);
}
int32_t MivoClientServiceDllApi::GetIntSettingAttribute(const void* section, const void* setting, const void* attribute,
                                                        void* value) {
  return Forward<kGetIntSettingAttribute>(kEntryPointAbsent, section, setting, attribute, value);
}
int32_t MivoClientServiceDllApi::GetStringSetting(const void* section, const void* setting, void* value,
                                                  int32_t capacity) {
  return Forward<kGetStringSetting>(kEntryPointAbsent, section, setting, value, capacity);
}
int32_t MivoClientServiceDllApi::GetStringSettingAttribute(const void* section, const void* setting,
                                                           const void* attribute, void* value, int32_t capacity) {
  return Forward<kGetStringSettingAttribute>(kEntryPointAbsent, section, setting, attribute, value, capacity);
}
int32_t MivoClientServiceDllApi::GetJsonSetting(const void* section, const void* setting, void* value, void* size) {
  return Forward<kGetJsonSetting>(kEntryPointAbsent, section, setting, value, size);
}
int32_t MivoClientServiceDllApi::GetJsonSettingAttribute(const void* section, const void* setting,
                                                         const void* attribute, void* value, void* size) {
  return Forward<kGetJsonSettingAttribute>(kEntryPointAbsent, section, setting, attribute, value, size);
}
int32_t MivoClientServiceDllApi::GetAnySettingByPath(const void* path, void* type, void* value, int32_t capacity) {
  return Forward<kGetAnySettingByPath>(kEntryPointAbsent, path, type, value, capacity);
}
int32_t MivoClientServiceDllApi::VerifyCertChainV2(const void* chain, void* result) {
  return Forward<kVerifyCertChainV2>(kCertificateCheckAbsent, chain, result);
}
int32_t MivoClientServiceDllApi::AddHybridConfiguration(const void* name, const void* content, int32_t kind,
                                                        int32_t flags, void* handle, int32_t options, void* result) {
  return Forward<kAddHybridConfiguration>(kEntryPointAbsent, name, content, kind, flags, handle, options, result);
}
int32_t MivoClientServiceDllApi::RemoveConfiguration(void* handle) {
  return Forward<kRemoveConfiguration>(kEntryPointAbsent, handle);
}
int32_t MivoClientServiceDllApi::CloseHandle(void* handle) {
  return Forward<kCloseHandle>(kEntryPointAbsent, handle);
}
