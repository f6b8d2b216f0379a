#include "utility/file_util.h"

#include "win32/com.h"
#include "win32/shortcuts.h"

namespace OrvaneUtility {

namespace {

constexpr const char16_t* kEveryoneSid = u"S-1-1-0";
constexpr DWORD kApartmentWithoutDde = COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE;

DWORD AccessMaskOfLevel(int32_t level) {
  switch (level) {
    case 0:
      return GENERIC_ALL;
    case 1:
      return GENERIC_READ;
    case 2:
      return GENERIC_WRITE;
    case 3:
      return GENERIC_EXECUTE;
    default:
      return 0;
  }
}

template <typename Interface>
struct ComReference {
  Interface* object = nullptr;
  ~ComReference() {
    if (object) object->Release();
  }
};

}  // namespace

void FileUtil::GrantEveryoneAccess(const std::u16string& path, int32_t level) {
  PACL oldAcl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &oldAcl, nullptr,
                            &descriptor) != ERROR_SUCCESS)
    return;
  PSID everyone = nullptr;
  if (ConvertStringSidToSidW(kEveryoneSid, &everyone)) {
    EXPLICIT_ACCESS_W entry{};
    entry.grfAccessPermissions = AccessMaskOfLevel(level);
    entry.grfAccessMode = SET_ACCESS;
    entry.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
    entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    entry.Trustee.TrusteeType = TRUSTEE_IS_UNKNOWN;
    entry.Trustee.ptstrName = static_cast<LPWSTR>(everyone);
    PACL newAcl = nullptr;
    if (SetEntriesInAclW(1, &entry, oldAcl, &newAcl) == ERROR_SUCCESS) {
      std::u16string name = path;
      SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, newAcl, nullptr);
      LocalFree(newAcl);
    }
    LocalFree(everyone);
  }
  LocalFree(descriptor);
}

bool FileUtil::CreateShortcut(const std::u16string& target, const std::u16string& linkFile,
                              const std::u16string& description, const std::u16string& iconPath) {
  if (files_->PathFileExistsW(linkFile.c_str())) return true;
  const HRESULT entered = CoInitializeEx(nullptr, kApartmentWithoutDde);
  bool saved = false;
  {
    ComReference<IShellLinkW> link;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link.object)))) {
      link.object->SetPath(target.c_str());
      link.object->SetDescription(description.c_str());
      link.object->SetIconLocation(iconPath.c_str(), 0);
      ComReference<IPersistFile> file;
      if (SUCCEEDED(link.object->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file.object))))
        saved = SUCCEEDED(file.object->Save(linkFile.c_str(), TRUE));
    }
  }
  if (SUCCEEDED(entered)) CoUninitialize();
  return saved;
}

}  // namespace OrvaneUtility
