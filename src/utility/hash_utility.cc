#include "utility/hash_utility.h"

#include <memory>
#include <vector>

#include "utility/debug_log.h"
#include "win32/bcrypt.h"

namespace OrvaneUtility::HashUtility {

namespace {

constexpr const char* kFunction = "OrvaneUtility::HashUtility::calculateSha256HashString";

struct ProviderCloser {
  void operator()(void* provider) const { BCryptCloseAlgorithmProvider(provider, 0); }
};
struct HashDestroyer {
  void operator()(void* hash) const { BCryptDestroyHash(hash); }
};

bool ReadLength(BCRYPT_ALG_HANDLE provider, const char16_t* property, ULONG& length) {
  ULONG written = 0;
  return BCRYPT_SUCCESS(
      BCryptGetProperty(provider, property, reinterpret_cast<PUCHAR>(&length), sizeof length, &written, 0));
}

std::string Hex(const std::vector<UCHAR>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const UCHAR byte : bytes) {
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0xF]);
  }
  return text;
}

}  // namespace

std::string calculateSha256HashString(const std::string& text) {
  BCRYPT_ALG_HANDLE rawProvider = nullptr;
  if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&rawProvider, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
    UtilDebugLogW(kFunction, __LINE__, u"BCryptOpenAlgorithmProvider failed\n");
    return {};
  }
  const std::unique_ptr<void, ProviderCloser> provider(rawProvider);
  ULONG objectLength = 0;
  if (!ReadLength(rawProvider, BCRYPT_OBJECT_LENGTH, objectLength)) {
    UtilDebugLogW(kFunction, __LINE__, u"BCryptGetProperty BCRYPT_OBJECT_LENGTH failed\n");
    return {};
  }
  ULONG digestLength = 0;
  if (!ReadLength(rawProvider, BCRYPT_HASH_LENGTH, digestLength)) {
    UtilDebugLogW(kFunction, __LINE__, u"BCryptGetProperty BCRYPT_HASH_LENGTH failed\n");
    return {};
  }
  std::vector<UCHAR> hashObject(objectLength);
  std::vector<UCHAR> digest(digestLength);
  BCRYPT_HASH_HANDLE rawHash = nullptr;
  if (!BCRYPT_SUCCESS(BCryptCreateHash(rawProvider, &rawHash, hashObject.data(), objectLength, nullptr, 0, 0))) {
    UtilDebugLogW(kFunction, __LINE__, u"BCryptCreateHash failed\n");
    return {};
  }
  const std::unique_ptr<void, HashDestroyer> hash(rawHash);
  auto* bytes = reinterpret_cast<PUCHAR>(const_cast<char*>(text.data()));
  if (!BCRYPT_SUCCESS(BCryptHashData(rawHash, bytes, static_cast<ULONG>(text.size()), 0))) {
    UtilDebugLogW(kFunction, __LINE__, u"BCryptHashData failed\n");
    return {};
  }
  if (!BCRYPT_SUCCESS(BCryptFinishHash(rawHash, digest.data(), digestLength, 0))) {
    UtilDebugLogW(kFunction, __LINE__, u"BCryptFinishHash failed\n");
    return {};
  }
  return Hex(digest);
}

}  // namespace OrvaneUtility::HashUtility
