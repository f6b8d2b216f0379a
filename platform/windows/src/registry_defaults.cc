// The keys of a new machine: a current Windows 11 workstation, with the hardware facts that Linux knows.

#include <string>
#include <string_view>
#include <vector>

#include "registry_paths.h"
#include "registry_store.h"
#include "wide_text.h"
#include "win32/machine.h"
#include "win32/registry.h"

namespace win32::detail::registry {
namespace {

struct DefaultValue {
  std::u16string name;
  DWORD type;
  std::u16string text;  // REG_SZ
  DWORD number = 0;     // REG_DWORD
};

std::vector<uint8_t> StringBytes(std::u16string_view text) {
  std::vector<uint8_t> bytes((text.size() + 1) * sizeof(char16_t));
  for (size_t i = 0; i < text.size(); ++i) {
    bytes[2 * i] = static_cast<uint8_t>(text[i]);
    bytes[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
  }
  return bytes;
}

LSTATUS CreatePath(Store& store, std::u16string_view root, std::u16string_view path, KeyId& id) {
  bool created = false;
  if (const LSTATUS status = store.CreateChild(0, root, id, created); status != ERROR_SUCCESS) return status;
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find(u'\\', start);
    if (end == std::u16string_view::npos) end = path.size();
    if (end > start) {
      if (const LSTATUS status = store.CreateChild(id, path.substr(start, end - start), id, created);
          status != ERROR_SUCCESS)
        return status;
    }
    start = end + 1;
  }
  return ERROR_SUCCESS;
}

LSTATUS WriteAll(Store& store, std::u16string_view root, std::u16string_view path,
                 const std::vector<DefaultValue>& values) {
  KeyId key = 0;
  if (const LSTATUS status = CreatePath(store, root, path, key); status != ERROR_SUCCESS) return status;
  for (const DefaultValue& value : values) {
    LSTATUS status;
    if (value.type == REG_DWORD) {
      const uint8_t bytes[4] = {static_cast<uint8_t>(value.number), static_cast<uint8_t>(value.number >> 8),
                                static_cast<uint8_t>(value.number >> 16), static_cast<uint8_t>(value.number >> 24)};
      status = store.WriteValue(key, value.name, REG_DWORD, bytes, sizeof bytes);
    } else {
      const std::vector<uint8_t> bytes = StringBytes(value.text);
      status = store.WriteValue(key, value.name, value.type, bytes.data(), bytes.size());
    }
    if (status != ERROR_SUCCESS) return status;
  }
  return ERROR_SUCCESS;
}

std::u16string FactText(Fact fact, std::u16string_view fallback) {
  const std::string value = ReadFact(fact);
  return value.empty() ? std::u16string(fallback) : text::ToUtf16(value);
}

}  // namespace

LSTATUS SeedNewMachine(Store& store) {
  const std::vector<DefaultValue> version = {
      {u"CurrentMajorVersionNumber", REG_DWORD, {}, 10},
      {u"CurrentMinorVersionNumber", REG_DWORD, {}, 0},
      {u"CurrentBuildNumber", REG_SZ, u"26100"},
      {u"CurrentBuild", REG_SZ, u"26100"},
      {u"UBR", REG_DWORD, {}, 2605},
      {u"DisplayVersion", REG_SZ, u"24H2"},
      {u"ReleaseId", REG_SZ, u"2009"},
      {u"CurrentVersion", REG_SZ, u"6.3"},
      {u"ProductName", REG_SZ, u"Windows 11 Pro"},
      {u"EditionID", REG_SZ, u"Professional"},
      {u"InstallationType", REG_SZ, u"Client"},
      {u"CurrentType", REG_SZ, u"Multiprocessor Free"},
      {u"SystemRoot", REG_SZ, u"C:\\Windows"},
  };
  const std::u16string manufacturer = FactText(Fact::kSystemManufacturer, u"To Be Filled By O.E.M.");
  const std::u16string product = FactText(Fact::kSystemProductName, u"To Be Filled By O.E.M.");
  const std::vector<DefaultValue> systemInformation = {
      {u"SystemManufacturer", REG_SZ, manufacturer},
      {u"SystemProductName", REG_SZ, product},
  };
  const std::vector<DefaultValue> bios = {
      {u"SystemManufacturer", REG_SZ, manufacturer},
      {u"SystemProductName", REG_SZ, product},
      {u"BIOSVersion", REG_SZ, FactText(Fact::kBiosVersion, u"")},
  };
  const std::vector<DefaultValue> processor = {
      {u"ProcessorNameString", REG_SZ, FactText(Fact::kProcessorName, u"")},
  };
  const std::u16string userKey = text::ToUtf16(ReadFact(Fact::kUserSid));
  const std::u16string userSoftwareKey = userKey + u"\\Software";

  struct Seed {
    std::u16string_view root;
    std::u16string_view path;
    const std::vector<DefaultValue>* values;
  };
  const std::vector<DefaultValue> none;
  const Seed seeds[] = {
      {kLocalMachineRoot, kCurrentVersionKey, &version},
      {kLocalMachineRoot, kCurrentVersion32Key, &version},
      {kLocalMachineRoot, u"SOFTWARE\\Classes", &none},
      {kLocalMachineRoot, u"SYSTEM\\CurrentControlSet\\Control\\SystemInformation", &systemInformation},
      {kLocalMachineRoot, u"HARDWARE\\DESCRIPTION\\System\\BIOS", &bios},
      {kLocalMachineRoot, u"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", &processor},
      {kUsersRoot, userKey, &none},
      {kUsersRoot, userSoftwareKey, &none},
  };
  for (const Seed& seed : seeds) {
    if (const LSTATUS status = WriteAll(store, seed.root, seed.path, *seed.values); status != ERROR_SUCCESS)
      return status;
  }
  return ERROR_SUCCESS;
}

}  // namespace win32::detail::registry
