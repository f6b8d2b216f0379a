#include "win32/loader.h"

#include <dlfcn.h>
#include <link.h>

#include <filesystem>
#include <string>
#include <vector>

#include "drive.h"
#include "injected_failure.h"
#include "system_modules.h"
#include "wide_text.h"

namespace win32::detail {
namespace {

constexpr std::u16string_view kWindowsExtension = u".dll";
constexpr char kLinuxExtension[] = ".so";
constexpr char kLibraryPrefix[] = "lib";
constexpr char16_t kSystemFolder[] = u"C:\\Windows\\System32";

bool EndsWithNoCase(std::u16string_view text, std::u16string_view suffix) {
  return text.size() >= suffix.size() &&
         text::FoldCase(text.substr(text.size() - suffix.size())) == text::FoldCase(suffix);
}

// "Name.dll" and "Name" are the file "Name.so"; a name with a trailing dot has no extension to add.
std::string FileNameOf(std::u16string_view name) {
  if (EndsWithNoCase(name, kWindowsExtension)) {
    name.remove_suffix(kWindowsExtension.size());
    return text::ToUtf8(name) + kLinuxExtension;
  }
  if (!name.empty() && name.back() == u'.') {
    name.remove_suffix(1);
    return text::ToUtf8(name);
  }
  const std::string narrow = text::ToUtf8(name);
  return std::filesystem::path(narrow).has_extension() ? narrow : narrow + kLinuxExtension;
}

std::string FolderOfAddress(const void* address) {
  Dl_info info{};
  if (!address || !dladdr(address, &info) || !info.dli_fname || !*info.dli_fname) return {};
  std::error_code error;
  const auto path = std::filesystem::canonical(info.dli_fname, error);
  return error ? std::string() : path.parent_path().string();
}

std::string ApplicationFolder() {
  std::error_code error;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : executable.parent_path().string();
}

std::string MachineFolderOnHost(std::u16string_view folder) {
  MachinePathParts parsed;
  DWORD error = 0;
  return ParseMachinePath(folder, parsed, error) ? HostPathOf(parsed) : std::string();
}

HMODULE TryOpen(const std::string& path) {
  return reinterpret_cast<HMODULE>(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
}

// Opens the file in a folder, as "Name.so" or "libName.so".
HMODULE OpenIn(const std::string& folder, const std::string& file) {
  if (folder.empty()) return nullptr;
  for (const std::string& candidate : {file, std::string(kLibraryPrefix) + file}) {
    const std::string path = folder + "/" + candidate;
    if (!std::filesystem::exists(path)) continue;
    if (HMODULE module = TryOpen(path)) return module;
  }
  return nullptr;
}

bool IsPath(std::u16string_view name) {
  return name.find_first_of(u"\\/") != std::u16string_view::npos || (name.size() >= 2 && name[1] == u':');
}

HMODULE Load(std::u16string_view name, const void* caller) {
  if (name.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (CallFails("LoadLibraryA")) return nullptr;
  const std::string file = FileNameOf(name);
  HMODULE module = nullptr;
  if (!name.empty() && name.front() == u'/') {
    module = TryOpen(file);  // a Linux path, as the host hands it over
  } else if (IsPath(name)) {
    // A machine path names one file; only an absolute one is accepted, so the current folder never counts.
    MachinePathParts parsed;
    DWORD error = 0;
    const bool absolute = name.size() >= 3 && name[1] == u':' && (name[2] == u'\\' || name[2] == u'/');
    if (absolute && ParseMachinePath(text::ToUtf16(file), parsed, error)) module = TryOpen(HostPathOf(parsed));
  } else {
    // The caller's folder, the application folder, then the system folder; never the current folder.
    const std::string folders[] = {FolderOfAddress(caller), ApplicationFolder(), MachineFolderOnHost(kSystemFolder)};
    for (const std::string& folder : folders) {
      if ((module = OpenIn(folder, file))) break;
    }
  }
  if (!module) SetLastError(ERROR_MOD_NOT_FOUND);
  return module;
}

std::string HostPathOfModule(HMODULE module) {
  if (!module) {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : executable.string();
  }
  link_map* map = nullptr;
  if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map) return {};
  if (!map->l_name || !*map->l_name) return HostPathOfModule(nullptr);  // the executable
  std::error_code error;
  const auto path = std::filesystem::canonical(map->l_name, error);
  return error ? std::string(map->l_name) : path.string();
}

// The machine path of a module: where its file is on the drive, or else in the application folder, where a module
// outside the drive is shown under its file name.
std::u16string MachinePathOfModule(HMODULE module) {
  const std::string host = HostPathOfModule(module);
  if (host.empty()) return {};
  std::u16string path = MachinePathOf(host);
  if (!path.empty()) return path;
  const std::u16string shown =
      std::u16string(kApplicationFolder) + u"\\" + text::ToUtf16(std::filesystem::path(host).filename().string());
  if (MapIntoDrive(host, shown)) return shown;
  path = u"\\\\?\\unix" + text::ToUtf16(host);
  for (char16_t& c : path) c = c == u'/' ? u'\\' : c;
  return path;
}

HMODULE FindLoaded(std::u16string_view name) {
  struct Search {
    std::string file;
    std::string found;
  } search{FileNameOf(name), {}};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto& search = *static_cast<Search*>(data);
        if (!info->dlpi_name || !*info->dlpi_name) return 0;
        const std::u16string base =
            text::FoldCase(text::ToUtf16(std::filesystem::path(info->dlpi_name).filename().string()));
        const std::u16string wanted = text::FoldCase(text::ToUtf16(search.file));
        if (base == wanted || base == text::FoldCase(text::ToUtf16(std::string(kLibraryPrefix) + search.file))) {
          search.found = info->dlpi_name;
          return 1;
        }
        return 0;
      },
      &search);
  if (search.found.empty()) return nullptr;
  void* handle = dlopen(search.found.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);  // GetModuleHandle does not count a load; the module stays loaded by its owner
  return reinterpret_cast<HMODULE>(handle);
}

DWORD CopyOut(const std::u16string& path, LPWSTR buffer, DWORD length) {
  if (length == 0 || !buffer) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (path.size() < length) {
    text::CopyTerminated(path, buffer, length);
    return static_cast<DWORD>(path.size());
  }
  text::CopyTerminated(std::u16string_view(path).substr(0, length - 1), buffer, length);
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return length;
}

}  // namespace
}  // namespace win32::detail

using namespace win32::detail;
namespace text = win32::text;

namespace win32 {

bool MapFolderIntoDrive(const std::string& hostFolder, const std::u16string& machineFolder) {
  return MapIntoDrive(hostFolder, machineFolder);
}

}  // namespace win32

extern "C" {

HMODULE LoadLibraryA(LPCSTR name) {
  return Load(text::FromAnsi(name ? name : ""), __builtin_return_address(0));
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  if (!module || !name) {
    SetLastError(module ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (CallFails("GetProcAddress")) return nullptr;
  void* symbol = dlsym(module, name);
  if (!symbol) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE module) {
  if (!module || dlclose(module) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

HMODULE GetModuleHandleW(LPCWSTR name) {
  if (!name) {
    void* self = dlopen(nullptr, RTLD_NOW);
    return reinterpret_cast<HMODULE>(self);
  }
  HMODULE module = win32::detail::SystemModuleHandle(text::View(name));
  if (!module) module = FindLoaded(text::View(name));
  if (!module) SetLastError(ERROR_MOD_NOT_FOUND);
  return module;
}

HMODULE GetModuleHandleA(LPCSTR name) {
  if (!name) return GetModuleHandleW(nullptr);
  const std::u16string wide = text::FromAnsi(name);
  return GetModuleHandleW(wide.c_str());
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD length) {
  const std::u16string path = MachinePathOfModule(module);
  if (path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  return CopyOut(path, buffer, length);
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD length) {
  const std::u16string path = MachinePathOfModule(module);
  if (path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  std::u16string wide(length, u'\0');
  const DWORD written = CopyOut(path, wide.data(), length);
  if (written == 0) return 0;
  const std::string narrow = text::ToAnsi(std::u16string_view(wide.data(), std::min<DWORD>(written, length - 1)));
  std::copy(narrow.begin(), narrow.end(), buffer);
  buffer[narrow.size()] = '\0';
  return written;
}

}  // extern "C"
