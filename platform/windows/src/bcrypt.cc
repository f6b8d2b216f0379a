#include "win32/bcrypt.h"

#include <openssl/evp.h>

#include "injected_failure.h"

#include <cstring>
#include <new>
#include <string_view>

namespace {

// A provider knows its digest; the hash object lives in the caller's buffer and holds the digest context.
struct Provider {
  const EVP_MD* digest = nullptr;
};

struct HashObject {
  EVP_MD_CTX* context = nullptr;
  ULONG digestLength = 0;
};

constexpr ULONG kHashObjectLength = sizeof(HashObject);

bool Equal(LPCWSTR a, std::u16string_view b) {
  return a && std::u16string_view(a) == b;
}

}  // namespace

extern "C" {

NTSTATUS BCryptOpenAlgorithmProvider(BCRYPT_ALG_HANDLE* algorithm, LPCWSTR algorithmId, LPCWSTR implementation,
                                     ULONG flags) {
  if (!algorithm || implementation || flags != 0) return STATUS_INVALID_PARAMETER;
  *algorithm = nullptr;
  if (win32::detail::CallFails("BCryptOpenAlgorithmProvider")) return STATUS_NOT_SUPPORTED;
  if (!Equal(algorithmId, BCRYPT_SHA256_ALGORITHM)) return STATUS_NOT_FOUND;
  *algorithm = new (std::nothrow) Provider{EVP_sha256()};
  return *algorithm ? STATUS_SUCCESS : STATUS_NOT_SUPPORTED;
}

NTSTATUS BCryptCloseAlgorithmProvider(BCRYPT_ALG_HANDLE algorithm, ULONG) {
  if (!algorithm) return STATUS_INVALID_HANDLE;
  delete static_cast<Provider*>(algorithm);
  return STATUS_SUCCESS;
}

NTSTATUS BCryptGetProperty(BCRYPT_ALG_HANDLE object, LPCWSTR property, PUCHAR output, ULONG outputSize,
                           PULONG resultSize, ULONG) {
  if (!object || !resultSize) return STATUS_INVALID_PARAMETER;
  const auto* provider = static_cast<const Provider*>(object);
  ULONG value = 0;
  if (Equal(property, BCRYPT_OBJECT_LENGTH))
    value = kHashObjectLength;
  else if (Equal(property, BCRYPT_HASH_LENGTH))
    value = static_cast<ULONG>(EVP_MD_get_size(provider->digest));
  else
    return STATUS_NOT_SUPPORTED;
  *resultSize = sizeof value;
  if (!output || outputSize < sizeof value) return STATUS_BUFFER_TOO_SMALL;
  std::memcpy(output, &value, sizeof value);
  return STATUS_SUCCESS;
}

NTSTATUS BCryptCreateHash(BCRYPT_ALG_HANDLE algorithm, BCRYPT_HASH_HANDLE* hash, PUCHAR hashObject,
                          ULONG hashObjectSize, PUCHAR secret, ULONG secretSize, ULONG) {
  if (!algorithm || !hash || !hashObject || hashObjectSize < kHashObjectLength) return STATUS_INVALID_PARAMETER;
  if (secret || secretSize) return STATUS_NOT_SUPPORTED;
  const auto* provider = static_cast<const Provider*>(algorithm);
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  if (!context || EVP_DigestInit_ex(context, provider->digest, nullptr) != 1) {
    EVP_MD_CTX_free(context);
    return STATUS_NOT_SUPPORTED;
  }
  *hash = new (hashObject) HashObject{context, static_cast<ULONG>(EVP_MD_get_size(provider->digest))};
  return STATUS_SUCCESS;
}

NTSTATUS BCryptHashData(BCRYPT_HASH_HANDLE hash, PUCHAR input, ULONG inputSize, ULONG) {
  if (!hash || (!input && inputSize)) return STATUS_INVALID_PARAMETER;
  if (win32::detail::CallFails("BCryptHashData")) return STATUS_INVALID_PARAMETER;
  auto* object = static_cast<HashObject*>(hash);
  if (inputSize && EVP_DigestUpdate(object->context, input, inputSize) != 1) return STATUS_INVALID_PARAMETER;
  return STATUS_SUCCESS;
}

NTSTATUS BCryptFinishHash(BCRYPT_HASH_HANDLE hash, PUCHAR output, ULONG outputSize, ULONG) {
  if (!hash || !output) return STATUS_INVALID_PARAMETER;
  auto* object = static_cast<HashObject*>(hash);
  if (outputSize != object->digestLength) return STATUS_INVALID_PARAMETER;
  unsigned written = 0;
  return EVP_DigestFinal_ex(object->context, output, &written) == 1 ? STATUS_SUCCESS : STATUS_INVALID_PARAMETER;
}

NTSTATUS BCryptDestroyHash(BCRYPT_HASH_HANDLE hash) {
  if (!hash) return STATUS_INVALID_HANDLE;
  auto* object = static_cast<HashObject*>(hash);
  EVP_MD_CTX_free(object->context);
  object->~HashObject();
  return STATUS_SUCCESS;
}

}  // extern "C"
