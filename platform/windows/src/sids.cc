#include <cstdlib>
#include <cstring>
#include <string>

#include "sid_text.h"
#include "wide_text.h"

namespace win32::detail {

namespace {

constexpr size_t kSidHeaderBytes = 8;
constexpr uint64_t kAuthorityLimit = 0xFFFFFFFFFFFFull;

bool ParseNumber(std::u16string_view text, size_t& position, uint64_t& value) {
  const size_t start = position;
  value = 0;
  while (position < text.size() && text[position] >= u'0' && text[position] <= u'9') {
    value = value * 10 + static_cast<uint64_t>(text[position++] - u'0');
    if (value > kAuthorityLimit) return false;
  }
  return position > start;
}

}  // namespace

size_t SidLength(PSID sid) {
  if (!sid) return 0;
  const auto* bytes = static_cast<const BYTE*>(sid);
  if (bytes[0] != kSidRevision || bytes[1] > kMaxSubAuthorities) return 0;
  return kSidHeaderBytes + 4u * bytes[1];
}

std::optional<std::vector<BYTE>> SidBytesFromText(std::u16string_view text) {
  if (text.size() < 4 || (text[0] != u'S' && text[0] != u's') || text[1] != u'-') return std::nullopt;
  size_t position = 2;
  uint64_t revision = 0;
  if (!ParseNumber(text, position, revision) || revision != kSidRevision) return std::nullopt;
  if (position >= text.size() || text[position++] != u'-') return std::nullopt;
  uint64_t authority = 0;
  if (!ParseNumber(text, position, authority)) return std::nullopt;
  std::vector<BYTE> bytes(kSidHeaderBytes, 0);
  bytes[0] = kSidRevision;
  for (int i = 0; i < 6; ++i) bytes[2 + i] = static_cast<BYTE>(authority >> (8 * (5 - i)));
  while (position < text.size()) {
    uint64_t sub = 0;
    if (text[position++] != u'-' || !ParseNumber(text, position, sub) || sub > 0xFFFFFFFFu ||
        bytes[1] == kMaxSubAuthorities)
      return std::nullopt;
    const auto value = static_cast<DWORD>(sub);
    const size_t at = bytes.size();
    bytes.resize(at + 4);
    std::memcpy(bytes.data() + at, &value, 4);
    ++bytes[1];
  }
  return bytes;
}

std::u16string SidText(PSID sid) {
  const size_t length = SidLength(sid);
  if (length == 0) return {};
  const auto* bytes = static_cast<const BYTE*>(sid);
  uint64_t authority = 0;
  for (int i = 0; i < 6; ++i) authority = (authority << 8) | bytes[2 + i];
  std::string text = "S-1-" + std::to_string(authority);
  for (BYTE i = 0; i < bytes[1]; ++i) {
    DWORD sub = 0;
    std::memcpy(&sub, bytes + kSidHeaderBytes + 4u * i, 4);
    text += "-" + std::to_string(sub);
  }
  return text::ToUtf16(text);
}

PSID AllocateSidCopy(const std::vector<BYTE>& bytes) {
  void* copy = std::malloc(bytes.size());
  if (copy) std::memcpy(copy, bytes.data(), bytes.size());
  return copy;
}

}  // namespace win32::detail

using namespace win32::detail;

extern "C" {

BOOL AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE count, DWORD sub0, DWORD sub1, DWORD sub2,
                              DWORD sub3, DWORD sub4, DWORD sub5, DWORD sub6, DWORD sub7, PSID* sid) {
  if (!authority || !sid || count == 0 || count > 8) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD subs[8] = {sub0, sub1, sub2, sub3, sub4, sub5, sub6, sub7};
  std::vector<BYTE> bytes(8 + 4u * count, 0);
  bytes[0] = kSidRevision;
  bytes[1] = count;
  std::memcpy(bytes.data() + 2, authority->Value, 6);
  std::memcpy(bytes.data() + 8, subs, 4u * count);
  *sid = AllocateSidCopy(bytes);
  if (!*sid) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return *sid != nullptr;
}

PVOID FreeSid(PSID sid) {
  std::free(sid);
  return nullptr;
}

BOOL CreateWellKnownSid(WELL_KNOWN_SID_TYPE type, PSID, PSID sid, DWORD* size) {
  const char16_t* text = type == WinWorldSid                   ? u"S-1-1-0"
                         : type == WinAuthenticatedUserSid     ? u"S-1-5-11"
                         : type == WinLocalSystemSid           ? u"S-1-5-18"
                         : type == WinNetworkServiceSid        ? u"S-1-5-20"
                         : type == WinBuiltinAdministratorsSid ? u"S-1-5-32-544"
                                                               : nullptr;
  const auto bytes = text ? SidBytesFromText(text) : std::nullopt;
  if (!bytes || !size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!sid || *size < bytes->size()) {
    *size = static_cast<DWORD>(bytes->size());
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(sid, bytes->data(), bytes->size());
  *size = static_cast<DWORD>(bytes->size());
  return TRUE;
}

BOOL ConvertStringSidToSidW(LPCWSTR text, PSID* sid) {
  const auto bytes = text && sid ? SidBytesFromText(text) : std::nullopt;
  if (!bytes) {
    SetLastError(ERROR_INVALID_SID);
    return FALSE;
  }
  *sid = AllocateSidCopy(*bytes);
  return *sid != nullptr;
}

BOOL ConvertSidToStringSidW(PSID sid, LPWSTR* text) {
  const std::u16string converted = SidText(sid);
  if (converted.empty() || !text) {
    SetLastError(ERROR_INVALID_SID);
    return FALSE;
  }
  auto* copy = static_cast<char16_t*>(std::malloc((converted.size() + 1) * sizeof(char16_t)));
  if (!copy) return FALSE;
  std::memcpy(copy, converted.c_str(), (converted.size() + 1) * sizeof(char16_t));
  *text = copy;
  return TRUE;
}

BOOL EqualSid(PSID a, PSID b) {
  const size_t length = SidLength(a);
  if (length == 0 || SidLength(b) == 0) {
    SetLastError(ERROR_INVALID_SID);
    return FALSE;
  }
  SetLastError(ERROR_SUCCESS);
  return length == SidLength(b) && std::memcmp(a, b, length) == 0;
}

BOOL IsValidSid(PSID sid) {
  return SidLength(sid) != 0;
}

HLOCAL LocalFree(HLOCAL memory) {
  std::free(memory);
  return nullptr;
}

}  // extern "C"
