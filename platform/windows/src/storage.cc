#include "win32/storage.h"

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "handle_table.h"
#include "identity_facts.h"
#include "injected_failure.h"

namespace {

constexpr std::u16string_view kFirstDisk = u"\\\\.\\PhysicalDrive0";
constexpr DWORD kDescriptorVersion = sizeof(STORAGE_DEVICE_DESCRIPTOR);
constexpr BYTE kDiskDeviceType = 0;  // a direct-access device

// The first disk, as opened by CreateFileW: it answers with the descriptor it had when it was opened.
struct StorageDevice final : win32::detail::KernelObject {
  std::string serialNumber;
};

std::vector<BYTE> Descriptor(const StorageDevice& device) {
  std::vector<BYTE> bytes(sizeof(STORAGE_DEVICE_DESCRIPTOR), 0);
  DWORD serialOffset = 0;
  if (!device.serialNumber.empty()) {
    serialOffset = static_cast<DWORD>(bytes.size());
    bytes.insert(bytes.end(), device.serialNumber.begin(), device.serialNumber.end());
    bytes.push_back(0);
  }
  STORAGE_DEVICE_DESCRIPTOR header{};
  header.Version = kDescriptorVersion;
  header.Size = static_cast<DWORD>(bytes.size());
  header.DeviceType = kDiskDeviceType;
  header.SerialNumberOffset = serialOffset;
  std::memcpy(bytes.data(), &header, offsetof(STORAGE_DEVICE_DESCRIPTOR, RawDeviceProperties));
  return bytes;
}

}  // namespace

namespace win32 {

bool IsDevicePath(LPCWSTR path) {
  static constexpr std::u16string_view kDevicePrefix = u"\\\\.\\";
  return path && std::u16string_view(path).starts_with(kDevicePrefix);
}

HANDLE OpenStorageDevice(LPCWSTR path) {
  const auto serial = detail::DiskSerialNumber();
  if (!path || std::u16string_view(path) != kFirstDisk || !serial) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  auto device = std::make_shared<StorageDevice>();
  device->serialNumber = *serial;
  return detail::InsertHandle(std::move(device));
}

}  // namespace win32

extern "C" {

BOOL DeviceIoControl(HANDLE handle, DWORD controlCode, LPVOID input, DWORD inputSize, LPVOID output, DWORD outputSize,
                     LPDWORD returned, OVERLAPPED*) {
  const auto device = win32::detail::Lookup<StorageDevice>(handle);
  if (!device) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (win32::detail::CallFails("DeviceIoControl")) return FALSE;
  STORAGE_PROPERTY_QUERY query{};
  if (controlCode != IOCTL_STORAGE_QUERY_PROPERTY || !input || inputSize < sizeof query || !output) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::memcpy(&query, input, sizeof query);
  if (query.PropertyId != StorageDeviceProperty || query.QueryType != PropertyStandardQuery) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  const std::vector<BYTE> descriptor = Descriptor(*device);
  // A buffer that holds the header alone learns the size; a larger one gets as much as fits.
  if (outputSize < sizeof(STORAGE_DESCRIPTOR_HEADER)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  const DWORD written = std::min<DWORD>(outputSize, static_cast<DWORD>(descriptor.size()));
  std::memcpy(output, descriptor.data(), written);
  if (returned) *returned = written;
  return TRUE;
}

}  // extern "C"
