#include "win32/shortcuts.h"

#include <fstream>
#include <new>
#include <sstream>
#include <string>

#include "wide_text.h"
#include "win32/files.h"

namespace {

// A shortcut file: three lines "Target=", "Description=" and "Icon=" (with ",index"), in UTF-8.
class ShellLink final : public win32::ComObject<IShellLinkW>, public IPersistFile {
 public:
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (iid == IID_IUnknown || iid == IID_IShellLinkW)
      *object = static_cast<IShellLinkW*>(this);
    else if (iid == IID_IPersistFile)
      *object = static_cast<IPersistFile*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return win32::ComObject<IShellLinkW>::AddRef(); }
  ULONG Release() override { return win32::ComObject<IShellLinkW>::Release(); }

  HRESULT GetPath(LPWSTR file, int capacity) override { return CopyOut(target_, file, capacity); }
  HRESULT SetPath(LPCWSTR file) override { return Set(target_, file); }
  HRESULT GetDescription(LPWSTR name, int capacity) override { return CopyOut(description_, name, capacity); }
  HRESULT SetDescription(LPCWSTR name) override { return Set(description_, name); }
  HRESULT GetIconLocation(LPWSTR iconPath, int capacity, int* index) override {
    if (index) *index = iconIndex_;
    return CopyOut(icon_, iconPath, capacity);
  }
  HRESULT SetIconLocation(LPCWSTR iconPath, int index) override {
    iconIndex_ = index;
    return Set(icon_, iconPath);
  }

  HRESULT Load(LPCWSTR fileName, DWORD) override {
    const std::string host = fileName ? win32::HostPath(fileName) : std::string();
    std::ifstream in(host, std::ios_base::binary);
    if (host.empty() || !in) return E_FAIL;
    for (std::string line; std::getline(in, line);) {
      const size_t equals = line.find('=');
      if (equals == std::string::npos) continue;
      const std::string key = line.substr(0, equals);
      const std::u16string value = win32::text::ToUtf16(line.substr(equals + 1));
      if (key == "Target") target_ = value;
      if (key == "Description") description_ = value;
      if (key == "Icon") {
        const size_t comma = value.rfind(u',');
        icon_ = value.substr(0, comma);
        iconIndex_ = comma == std::u16string::npos ? 0 : std::stoi(win32::text::ToUtf8(value.substr(comma + 1)));
      }
    }
    return S_OK;
  }
  HRESULT Save(LPCWSTR fileName, BOOL) override {
    const std::string host = fileName ? win32::HostPath(fileName) : std::string();
    if (host.empty()) return E_INVALIDARG;
    std::ofstream out(host, std::ios_base::binary | std::ios_base::trunc);
    out << "Target=" << win32::text::ToUtf8(target_) << "\n"
        << "Description=" << win32::text::ToUtf8(description_) << "\n"
        << "Icon=" << win32::text::ToUtf8(icon_) << "," << iconIndex_ << "\n";
    out.close();
    return out ? S_OK : E_FAIL;
  }

 private:
  static HRESULT Set(std::u16string& field, LPCWSTR text) {
    if (!text) return E_INVALIDARG;
    field = text;
    return S_OK;
  }
  static HRESULT CopyOut(const std::u16string& field, LPWSTR buffer, int capacity) {
    if (!buffer || capacity < 1) return E_INVALIDARG;
    return win32::text::CopyTerminated(field, buffer, static_cast<size_t>(capacity)) ? S_OK : E_OUTOFMEMORY;
  }

  std::u16string target_;
  std::u16string description_;
  std::u16string icon_;
  int iconIndex_ = 0;
};

HRESULT CreateShellLink(REFIID iid, void** object) {
  auto* link = new (std::nothrow) ShellLink;
  if (!link) return E_OUTOFMEMORY;
  const HRESULT result = link->QueryInterface(iid, object);
  link->Release();
  return result;
}

// The class is offered as soon as the library is loaded.
const bool kShellLinkRegistered = [] {
  win32::RegisterComClass(CLSID_ShellLink, CreateShellLink);
  return true;
}();

}  // namespace
