#include "win32/winrt.h"

#include <new>
#include <string>
#include <string_view>

#include "wide_text.h"
#include "win32/machine.h"

struct HSTRING__ {
  std::u16string text;
};

namespace {

class SmbiosInformationStatics final : public win32::ComObject<ISmbiosInformationStatics> {
 public:
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IInspectable || iid == IID_ISmbiosInformationStatics) {
      AddRef();
      *object = static_cast<ISmbiosInformationStatics*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT GetIids(ULONG* count, IID** iids) override {
    if (count) *count = 0;
    if (iids) *iids = nullptr;
    return S_OK;
  }
  HRESULT GetRuntimeClassName(HSTRING* name) override {
    const std::u16string_view className = RuntimeClass_SmbiosInformation;
    return WindowsCreateString(className.data(), static_cast<UINT32>(className.size()), name);
  }
  HRESULT GetTrustLevel(int* level) override {
    if (level) *level = 0;
    return S_OK;
  }
  HRESULT get_SerialNumber(HSTRING* value) override {
    if (!value) return E_POINTER;
    const std::u16string serial = win32::text::ToUtf16(win32::ReadFact(win32::Fact::kSystemSerialNumber));
    return WindowsCreateString(serial.data(), static_cast<UINT32>(serial.size()), value);
  }
};

}  // namespace

extern "C" {

HRESULT WindowsCreateString(LPCWSTR text, UINT32 length, HSTRING* string) {
  if (!string || (!text && length)) return E_INVALIDARG;
  *string = nullptr;
  if (length == 0) return S_OK;  // the empty string is the null HSTRING
  *string = new (std::nothrow) HSTRING__{std::u16string(text, length)};
  return *string ? S_OK : E_OUTOFMEMORY;
}

HRESULT WindowsDeleteString(HSTRING string) {
  delete string;
  return S_OK;
}

LPCWSTR WindowsGetStringRawBuffer(HSTRING string, UINT32* length) {
  if (length) *length = string ? static_cast<UINT32>(string->text.size()) : 0;
  return string ? string->text.c_str() : u"";
}

HRESULT RoGetActivationFactory(HSTRING classId, REFIID iid, void** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  if (!win32::ComInitializedOnThread()) return CO_E_NOTINITIALIZED;
  if (!classId || classId->text != RuntimeClass_SmbiosInformation) return REGDB_E_CLASSNOTREG;
  auto* statics = new (std::nothrow) SmbiosInformationStatics;
  if (!statics) return E_OUTOFMEMORY;
  const HRESULT result = statics->QueryInterface(iid, factory);
  statics->Release();
  return result;
}

}  // extern "C"
