#pragma once
// Storage devices: "\\.\PhysicalDrive0" opened with CreateFileW is the machine's first disk, which answers the
// storage-property query with its descriptor (its serial number from Linux where it is readable).

#include "win32/types.h"

inline constexpr DWORD IOCTL_STORAGE_QUERY_PROPERTY = 0x002D1400;

enum STORAGE_PROPERTY_ID { StorageDeviceProperty = 0 };
enum STORAGE_QUERY_TYPE { PropertyStandardQuery = 0, PropertyExistsQuery = 1 };

struct STORAGE_PROPERTY_QUERY {
  STORAGE_PROPERTY_ID PropertyId;
  STORAGE_QUERY_TYPE QueryType;
  BYTE AdditionalParameters[1];
};
static_assert(sizeof(STORAGE_PROPERTY_QUERY) == 12);

struct STORAGE_DESCRIPTOR_HEADER {
  DWORD Version;
  DWORD Size;
};

struct STORAGE_DEVICE_DESCRIPTOR {
  DWORD Version;
  DWORD Size;
  BYTE DeviceType;
  BYTE DeviceTypeModifier;
  BOOLEAN RemovableMedia;
  BOOLEAN CommandQueueing;
  DWORD VendorIdOffset;
  DWORD ProductIdOffset;
  DWORD ProductRevisionOffset;
  DWORD SerialNumberOffset;
  DWORD BusType;
  DWORD RawPropertiesLength;
  BYTE RawDeviceProperties[1];
};
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, SerialNumberOffset) == 24);

extern "C" {
VDQX_PLATFORM_API BOOL DeviceIoControl(HANDLE device, DWORD controlCode, LPVOID input, DWORD inputSize, LPVOID output,
                                       DWORD outputSize, LPDWORD returned, struct OVERLAPPED* overlapped);
}

namespace win32 {
// Whether a path names a device ("\\.\NAME") rather than a file on the drive.
VDQX_PLATFORM_API bool IsDevicePath(LPCWSTR path);
// Opens a device path ("\\.\NAME"); null (ERROR_FILE_NOT_FOUND) for a device the machine does not have. CreateFileW
// hands device paths here.
VDQX_PLATFORM_API HANDLE OpenStorageDevice(LPCWSTR path);
}  // namespace win32
