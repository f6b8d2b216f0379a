#include "win32/net_join.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "identity_facts.h"
#include "injected_failure.h"
#include "wide_text.h"
#include "win32/machine.h"
#include "win32/version.h"

namespace {

constexpr DWORD kWorkstationLevel = 100;

// One block that NetApiBufferFree releases: the record followed by its texts.
LPWSTR CopyText(const std::u16string& text, char16_t* into) {
  std::memcpy(into, text.c_str(), (text.size() + 1) * sizeof(char16_t));
  return into;
}

}  // namespace

extern "C" {

NET_API_STATUS NetWkstaGetInfo(LPWSTR, DWORD level, LPBYTE* buffer) {
  if (!buffer) return ERROR_INVALID_PARAMETER;
  *buffer = nullptr;
  DWORD injected = 0;
  if (win32::detail::CallFails("NetWkstaGetInfo", injected)) return injected ? injected : ERROR_NOT_SUPPORTED;
  if (level != kWorkstationLevel) return ERROR_INVALID_LEVEL;
  RTL_OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (RtlGetVersion(&version) != STATUS_SUCCESS) return ERROR_NOT_SUPPORTED;
  const std::u16string computer = win32::text::ToUtf16(win32::ReadFact(win32::Fact::kComputerName));
  const std::u16string group = win32::detail::JoinState().name;
  const size_t bytes = sizeof(WKSTA_INFO_100) + (computer.size() + group.size() + 2) * sizeof(char16_t);
  auto* block = static_cast<BYTE*>(std::calloc(1, bytes));
  if (!block) return ERROR_NOT_ENOUGH_MEMORY;
  auto* info = reinterpret_cast<WKSTA_INFO_100*>(block);
  auto* texts = reinterpret_cast<char16_t*>(block + sizeof(WKSTA_INFO_100));
  info->wki100_platform_id = PLATFORM_ID_NT;
  info->wki100_computername = CopyText(computer, texts);
  info->wki100_langroup = CopyText(group, texts + computer.size() + 1);
  info->wki100_ver_major = version.dwMajorVersion;
  info->wki100_ver_minor = version.dwMinorVersion;
  *buffer = block;
  return NERR_Success;
}

NET_API_STATUS NetApiBufferFree(LPVOID buffer) {
  std::free(buffer);
  return NERR_Success;
}

NET_API_STATUS NetGetJoinInformation(LPCWSTR, LPWSTR* name, NETSETUP_JOIN_STATUS* status) {
  if (!name || !status) return ERROR_INVALID_PARAMETER;
  *name = nullptr;
  DWORD injected = 0;
  if (win32::detail::CallFails("NetGetJoinInformation", injected)) return injected ? injected : ERROR_NOT_SUPPORTED;
  const win32::detail::JoinFacts join = win32::detail::JoinState();
  auto* text = static_cast<char16_t*>(std::malloc((join.name.size() + 1) * sizeof(char16_t)));
  if (!text) return ERROR_NOT_ENOUGH_MEMORY;
  *name = CopyText(join.name, text);
  *status = static_cast<NETSETUP_JOIN_STATUS>(join.status);
  return NERR_Success;
}

HRESULT NetGetAadJoinInformation(LPCWSTR, PDSREG_JOIN_INFO* joinInfo) {
  if (!joinInfo) return E_INVALIDARG;
  *joinInfo = nullptr;
  const win32::detail::JoinFacts join = win32::detail::JoinState();
  if (join.cloudJoinType == DSREG_UNKNOWN_JOIN) return S_OK;
  *joinInfo = new (std::nothrow) DSREG_JOIN_INFO{join.cloudJoinType, nullptr, nullptr};
  return *joinInfo ? S_OK : E_OUTOFMEMORY;
}

void NetFreeAadJoinInformation(PDSREG_JOIN_INFO joinInfo) {
  delete joinInfo;
}

}  // extern "C"
