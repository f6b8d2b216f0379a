#include <cstring>
#include <memory>

#include "handle_table.h"
#include "identity_facts.h"
#include "injected_failure.h"
#include "sid_text.h"
#include "win32/process.h"
#include "win32/security.h"

namespace win32::detail {

namespace {

constexpr const char16_t* kEveryone = u"S-1-1-0";
constexpr const char16_t* kAdministrators = u"S-1-5-32-544";
constexpr DWORD kNoImpersonationToken = 1309;  // ERROR_NO_IMPERSONATION_TOKEN
constexpr DWORD kNoSuchLogonSession = 1312;    // ERROR_NO_SUCH_LOGON_SESSION

// An access token: whose it is and what it may do. Immutable once made, so handles share it freely.
struct Token final : KernelObject {
  std::u16string userName;
  std::u16string userSid;
  bool elevated = false;
  TOKEN_ELEVATION_TYPE elevationType = TokenElevationTypeDefault;
  bool administrator = false;
  TOKEN_TYPE type = TokenPrimary;
  DWORD access = 0;
  // The other half of a split administrator: the full token of a limited one and the reverse.
  std::shared_ptr<const Token> linked;
};

thread_local std::shared_ptr<const Token> t_impersonating;

std::shared_ptr<Token> TokenOfIdentity(const testing::ProcessIdentity& identity) {
  auto token = std::make_shared<Token>();
  token->userName = identity.userName;
  token->userSid = identity.userSid;
  token->elevated = identity.elevated;
  token->elevationType = static_cast<TOKEN_ELEVATION_TYPE>(identity.elevationType);
  token->administrator = identity.administrator;
  if (token->elevationType == TokenElevationTypeLimited || token->elevationType == TokenElevationTypeFull) {
    auto other = std::make_shared<Token>(*token);
    const bool otherIsFull = token->elevationType == TokenElevationTypeLimited;
    other->elevationType = otherIsFull ? TokenElevationTypeFull : TokenElevationTypeLimited;
    other->elevated = otherIsFull;
    other->administrator = true;
    token->linked = other;
  }
  return token;
}

std::shared_ptr<const Token> ProcessToken() {
  return TokenOfIdentity(IdentityOfProcess(GetCurrentProcessId()));
}

// The token that the calling thread acts with.
std::shared_ptr<const Token> EffectiveToken() {
  return t_impersonating ? t_impersonating : ProcessToken();
}

HANDLE Insert(std::shared_ptr<Token> token) {
  return InsertHandle(std::move(token));
}

bool IsMember(const Token& token, std::u16string_view sid) {
  if (sid == kEveryone || sid == token.userSid) return true;
  // A limited token holds the administrators group for denial only.
  if (sid == kAdministrators) return token.administrator && token.elevationType != TokenElevationTypeLimited;
  return false;
}

template <typename Value>
BOOL Answer(const Value& value, LPVOID information, DWORD length, DWORD* returnLength) {
  if (returnLength) *returnLength = sizeof value;
  if (!information || length < sizeof value) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(information, &value, sizeof value);
  return TRUE;
}

}  // namespace

}  // namespace win32::detail

using namespace win32::detail;

namespace win32 {

EffectiveUser CurrentThreadUser() {
  const auto token = EffectiveToken();
  const auto process = ProcessToken();
  return {token->userName, token->userSid, token->userSid == process->userSid};
}

}  // namespace win32

extern "C" {

BOOL OpenProcessToken(HANDLE process, DWORD desiredAccess, HANDLE* token) {
  if (!token) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *token = nullptr;
  if (CallFails("OpenProcessToken")) return FALSE;
  const DWORD processId = GetProcessId(process);
  if (processId == 0) return FALSE;
  if (IsForeignProcess(processId)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  auto made = TokenOfIdentity(IdentityOfProcess(processId));
  made->access = desiredAccess;
  *token = Insert(std::move(made));
  return *token != nullptr;
}

BOOL OpenThreadToken(HANDLE, DWORD desiredAccess, BOOL, HANDLE* token) {
  if (!token) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *token = nullptr;
  if (!t_impersonating) {
    SetLastError(ERROR_NO_TOKEN);
    return FALSE;
  }
  auto copy = std::make_shared<Token>(*t_impersonating);
  copy->access = desiredAccess;
  *token = Insert(std::move(copy));
  return *token != nullptr;
}

BOOL GetTokenInformation(HANDLE handle, TOKEN_INFORMATION_CLASS informationClass, LPVOID information, DWORD length,
                         DWORD* returnLength) {
  const auto token = Lookup<Token>(handle);
  if (!token) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (CallFails("GetTokenInformation")) return FALSE;
  switch (informationClass) {
    case TokenUser: {
      const auto sid = SidBytesFromText(token->userSid);
      if (!sid) {
        SetLastError(ERROR_INVALID_SID);
        return FALSE;
      }
      const DWORD needed = static_cast<DWORD>(sizeof(TOKEN_USER) + sid->size());
      if (returnLength) *returnLength = needed;
      if (!information || length < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
      }
      auto* user = static_cast<TOKEN_USER*>(information);
      BYTE* sidBytes = static_cast<BYTE*>(information) + sizeof(TOKEN_USER);
      std::memcpy(sidBytes, sid->data(), sid->size());
      user->User = {sidBytes, 0};
      return TRUE;
    }
    case TokenElevation:
      return Answer(TOKEN_ELEVATION{token->elevated ? 1u : 0u}, information, length, returnLength);
    case TokenElevationType:
      return Answer(token->elevationType, information, length, returnLength);
    case TokenType:
      return Answer(token->type, information, length, returnLength);
    case TokenLinkedToken: {
      if (!token->linked) {
        SetLastError(kNoSuchLogonSession);
        return FALSE;
      }
      if (!information || length < sizeof(TOKEN_LINKED_TOKEN))
        return Answer(TOKEN_LINKED_TOKEN{}, nullptr, 0, returnLength);
      auto linked = std::make_shared<Token>(*token->linked);
      linked->linked = std::make_shared<Token>(*token);
      linked->type = TokenPrimary;
      const HANDLE handleOfLinked = Insert(std::move(linked));
      if (!handleOfLinked) return FALSE;
      return Answer(TOKEN_LINKED_TOKEN{handleOfLinked}, information, length, returnLength);
    }
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
}

BOOL DuplicateToken(HANDLE handle, SECURITY_IMPERSONATION_LEVEL, HANDLE* duplicate) {
  const auto token = Lookup<Token>(handle);
  if (!token || !duplicate) {
    SetLastError(token ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  auto copy = std::make_shared<Token>(*token);
  copy->type = TokenImpersonation;
  *duplicate = Insert(std::move(copy));
  return *duplicate != nullptr;
}

BOOL CheckTokenMembership(HANDLE handle, PSID sid, BOOL* isMember) {
  if (!isMember || !IsValidSid(sid)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (CallFails("CheckTokenMembership")) return FALSE;
  std::shared_ptr<const Token> token;
  if (handle) {
    token = Lookup<Token>(handle);
    if (!token) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    // Only an impersonation token can be asked, as on the system.
    if (token->type != TokenImpersonation) {
      SetLastError(kNoImpersonationToken);
      return FALSE;
    }
  } else {
    token = EffectiveToken();
  }
  *isMember = IsMember(*token, SidText(sid)) ? TRUE : FALSE;
  return TRUE;
}

BOOL ImpersonateLoggedOnUser(HANDLE handle) {
  if (CallFails("ImpersonateLoggedOnUser")) return FALSE;
  const auto token = Lookup<Token>(handle);
  if (!token) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  constexpr DWORD kImpersonationRights = TOKEN_QUERY | TOKEN_DUPLICATE;
  if (token->type == TokenPrimary && (token->access & kImpersonationRights) != kImpersonationRights) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  t_impersonating = token;
  return TRUE;
}

BOOL RevertToSelf() {
  t_impersonating.reset();
  return TRUE;
}

}  // extern "C"
