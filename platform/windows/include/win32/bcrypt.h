/*
 * Declares what a caller needs to hash data piece by piece. The order of calls is to open a
 * provider, ask it for the object and digest lengths, create a hash in a buffer of the first
 * length, feed it data, finish into a buffer of the second, then destroy the hash and close the
 * provider.
 */
#pragma once
// The hashing subset of the Windows cryptography primitives, computed by libcrypto. A provider names one algorithm;
// a hash object lives in the caller's object buffer and is destroyed by BCryptDestroyHash.

#include "win32/types.h"
#include "win32/version.h"  // STATUS_SUCCESS, STATUS_INVALID_PARAMETER

using BCRYPT_ALG_HANDLE = void*;
using BCRYPT_HASH_HANDLE = void*;
using PUCHAR = UCHAR*;
using PULONG = ULONG*;

inline constexpr NTSTATUS STATUS_INVALID_HANDLE = static_cast<NTSTATUS>(0xC0000008);
inline constexpr NTSTATUS STATUS_NOT_FOUND = static_cast<NTSTATUS>(0xC0000225);
inline constexpr NTSTATUS STATUS_BUFFER_TOO_SMALL = static_cast<NTSTATUS>(0xC0000023);
inline constexpr NTSTATUS STATUS_NOT_SUPPORTED = static_cast<NTSTATUS>(0xC00000BB);
// The test is on the sign: 0xC0000008 has its top bit set and so is negative as an NTSTATUS, while
// 0 passes.
constexpr bool BCRYPT_SUCCESS(NTSTATUS status) {
  return status >= 0;
}

inline constexpr const char16_t* BCRYPT_SHA256_ALGORITHM = u"SHA256";
inline constexpr const char16_t* BCRYPT_OBJECT_LENGTH = u"ObjectLength";
inline constexpr const char16_t* BCRYPT_HASH_LENGTH = u"HashDigestLength";

extern "C" {
VDQX_PLATFORM_API NTSTATUS BCryptOpenAlgorithmProvider(BCRYPT_ALG_HANDLE* algorithm, LPCWSTR algorithmId,
                                                       LPCWSTR implementation, ULONG flags);
VDQX_PLATFORM_API NTSTATUS BCryptCloseAlgorithmProvider(BCRYPT_ALG_HANDLE algorithm, ULONG flags);
// Both length properties are written to output as a ULONG, so the caller passes the address of one
// cast to PUCHAR.
VDQX_PLATFORM_API NTSTATUS BCryptGetProperty(BCRYPT_ALG_HANDLE object, LPCWSTR property, PUCHAR output,
                                             ULONG outputSize, PULONG resultSize, ULONG flags);
VDQX_PLATFORM_API NTSTATUS BCryptCreateHash(BCRYPT_ALG_HANDLE algorithm, BCRYPT_HASH_HANDLE* hash, PUCHAR hashObject,
                                            ULONG hashObjectSize, PUCHAR secret, ULONG secretSize, ULONG flags);
// Can be called repeatedly; the digest covers the inputs joined in call order.
VDQX_PLATFORM_API NTSTATUS BCryptHashData(BCRYPT_HASH_HANDLE hash, PUCHAR input, ULONG inputSize, ULONG flags);
VDQX_PLATFORM_API NTSTATUS BCryptFinishHash(BCRYPT_HASH_HANDLE hash, PUCHAR output, ULONG outputSize, ULONG flags);
VDQX_PLATFORM_API NTSTATUS BCryptDestroyHash(BCRYPT_HASH_HANDLE hash);
}
