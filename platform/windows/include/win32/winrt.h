#pragma once
// The Windows Runtime as far as the system-information classes go: immutable strings, activation factories by class
// name, and the statics of the SMBIOS information class.

#include "win32/com.h"

using HSTRING = struct HSTRING__*;

// {AF86E2E0-B12D-4C6A-9C5A-D7AA65101E90}
inline constexpr IID IID_IInspectable = {0xAF86E2E0, 0xB12D, 0x4C6A, {0x9C, 0x5A, 0xD7, 0xAA, 0x65, 0x10, 0x1E, 0x90}};
// {080CCA7C-637C-48C4-B728-F9273812DB8E}
inline constexpr IID IID_ISmbiosInformationStatics = {
    0x080CCA7C, 0x637C, 0x48C4, {0xB7, 0x28, 0xF9, 0x27, 0x38, 0x12, 0xDB, 0x8E}};
inline constexpr const char16_t* RuntimeClass_SmbiosInformation =
    u"Windows.System.Profile.SystemManufacturers.SmbiosInformation";

struct IInspectable : IUnknown {
  virtual HRESULT GetIids(ULONG* count, IID** iids) = 0;
  virtual HRESULT GetRuntimeClassName(HSTRING* name) = 0;
  virtual HRESULT GetTrustLevel(int* level) = 0;

 protected:
  ~IInspectable() = default;
};

// The machine's SMBIOS facts; the serial number is the system's (the BIOS serial).
struct ISmbiosInformationStatics : IInspectable {
  virtual HRESULT get_SerialNumber(HSTRING* value) = 0;

 protected:
  ~ISmbiosInformationStatics() = default;
};

extern "C" {
VDQX_PLATFORM_API HRESULT WindowsCreateString(LPCWSTR text, UINT32 length, HSTRING* string);
VDQX_PLATFORM_API HRESULT WindowsDeleteString(HSTRING string);
VDQX_PLATFORM_API LPCWSTR WindowsGetStringRawBuffer(HSTRING string, UINT32* length);
VDQX_PLATFORM_API HRESULT RoGetActivationFactory(HSTRING classId, REFIID iid, void** factory);
}
