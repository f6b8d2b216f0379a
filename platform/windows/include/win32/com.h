#pragma once
// The component model as the stand-ins need it: reference-counted interfaces, apartments per thread, and creation of
// the in-process classes that the stand-in itself provides.

#include <atomic>

#include "win32/types.h"

inline constexpr DWORD COINIT_MULTITHREADED = 0x0;
inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
inline constexpr DWORD COINIT_DISABLE_OLE1DDE = 0x4;
inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr HRESULT RPC_E_CHANGED_MODE = static_cast<HRESULT>(0x80010106);
inline constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110);

// {00000000-0000-0000-C000-000000000046}
inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IUnknown {
  virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

extern "C" {
VDQX_PLATFORM_API HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit);
VDQX_PLATFORM_API void CoUninitialize();
VDQX_PLATFORM_API HRESULT CoCreateInstance(REFIID classId, IUnknown* outer, DWORD context, REFIID iid, void** object);
}

namespace win32 {

// Makes an instance of a class and queries it for iid; registered by the stand-in file that implements the class.
using ComClassFactory = HRESULT (*)(REFIID iid, void** object);
VDQX_PLATFORM_API void RegisterComClass(const CLSID& classId, ComClassFactory factory);
// Whether the calling thread has entered an apartment (tests check that every CoInitializeEx was undone).
VDQX_PLATFORM_API bool ComInitializedOnThread();

// The reference count and deletion that every stand-in class shares.
template <typename Interface>
class ComObject : public Interface {
 public:
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~ComObject() = default;

 private:
  std::atomic<ULONG> references_{1};
};

}  // namespace win32
