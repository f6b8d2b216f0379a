#include "utility/file_util.h"

#include <stdexcept>
#include <vector>

#include "base/safe_format.h"
#include "utility/text_conversion.h"

namespace OrvaneUtility {

namespace {

constexpr size_t kVersionTextLength = 30;
constexpr DWORD kMd5DigestBytes = 16;
constexpr DWORD kDigestBlockBytes = 1024;

WORD High(DWORD word) {
  return static_cast<WORD>(word >> 16);
}
WORD Low(DWORD word) {
  return static_cast<WORD>(word & 0xFFFF);
}

// Releases the provider and the hash through the caller's wrapper, on every path.
struct CryptSession {
  IOvnCryptApiWrapper& crypt;
  ULONG_PTR provider = 0;
  ULONG_PTR hash = 0;
  ~CryptSession() {
    if (hash) crypt.DestroyHash(hash);
    if (provider) crypt.ReleaseContext(provider, 0);
  }
};

// UTF-8 that must be valid: the transformed files are written by the client itself.
std::u16string StrictUtf8ToWide(const std::string& text) {
  const std::u16string wide = ConvertUtf8ToWide(text);
  if (ConvertWideToUtf8(wide) != text) throw std::range_error("bad conversion");
  return wide;
}

}  // namespace

std::u16string FileUtil::GetFileVersionString(const char16_t* path) {
  if (!path) return {};
  DWORD handle = 0;
  const DWORD size = files_->GetFileVersionInfoSizeW(path, &handle);
  if (size == 0) return {};
  std::vector<BYTE> block(size);
  if (!files_->GetFileVersionInfoW(path, 0, size, block.data())) return {};
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!files_->VerQueryValueW(block.data(), u"\\", reinterpret_cast<LPVOID*>(&fixed), &length) || !fixed ||
      length < sizeof(VS_FIXEDFILEINFO))
    return {};
  char16_t text[kVersionTextLength] = {};
  if (SafeFormatW(text, kVersionTextLength, u"%d.%d.%d.%d", High(fixed->dwFileVersionMS), Low(fixed->dwFileVersionMS),
                  High(fixed->dwFileVersionLS), Low(fixed->dwFileVersionLS)) < 0)
    return {};
  return text;
}

std::u16string FileUtil::GetOwnVersionString() {
  char16_t path[MAX_PATH] = {};
  if (files_->GetModuleFileNameW(nullptr, path, MAX_PATH) == 0) return {};
  return GetFileVersionString(path);
}

std::u16string FileUtil::GetModuleFolder() {
  char16_t path[MAX_PATH] = {};
  const DWORD length = files_->GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (length == 0) return {};
  const std::u16string full(path, std::min<DWORD>(length, MAX_PATH));
  const size_t slash = full.rfind(u'\\');
  return slash == std::u16string::npos ? std::u16string() : full.substr(0, slash + 1);
}

std::u16string FileUtil::GetFileNameFromPath(const std::u16string& path) {
  if (!files_->PathFileExistsW(path.c_str())) return {};
  const size_t slash = path.rfind(u'\\');
  return slash == std::u16string::npos ? std::u16string() : path.substr(slash + 1);
}

std::u16string FileUtil::GetFileMd5Hex(IOvnCryptApiWrapper* crypt, const std::u16string& path, DWORD& error) {
  static constexpr char16_t kDigits[] = u"0123456789abcdef";
  error = 0;
  if (!crypt || !files_->PathFileExistsW(path.c_str())) {
    error = tokens_->GetLastError();
    return {};
  }
  const win32::UniqueHandle file = OpenForReading(path);
  CryptSession session{*crypt};
  if (!file || !crypt->AcquireContext(&session.provider, nullptr, nullptr, kProvRsaFull, kCryptVerifyContext) ||
      !crypt->CreateHash(session.provider, kCalgMd5, 0, 0, &session.hash)) {
    error = tokens_->GetLastError();
    return {};
  }
  std::vector<BYTE> block(kDigestBlockBytes);
  for (;;) {
    DWORD read = 0;
    if (!files_->ReadFile(file.get(), block.data(), kDigestBlockBytes, &read, nullptr)) {
      error = tokens_->GetLastError();
      return {};
    }
    if (read == 0) break;
    if (!crypt->HashData(session.hash, block.data(), read, 0)) {
      error = tokens_->GetLastError();
      return {};
    }
  }
  BYTE digest[kMd5DigestBytes] = {};
  DWORD length = kMd5DigestBytes;
  if (!crypt->GetHashParam(session.hash, kHashValueParameter, digest, &length, 0) || length > kMd5DigestBytes) {
    error = tokens_->GetLastError();
    return {};
  }
  std::u16string hex;
  for (DWORD i = 0; i < length; ++i) hex += FormatString(u"%c%c", kDigits[digest[i] >> 4], kDigits[digest[i] & 0xF]);
  return hex;
}

std::u16string FileUtil::ReadTransformedTextFile(IOvnCryptApiWrapper* crypt, const std::u16string& path, DWORD& error) {
  error = 0;
  const win32::UniqueHandle file =
      crypt && files_->PathFileExistsW(path.c_str()) ? OpenForReading(path) : win32::UniqueHandle();
  if (!file) {
    error = tokens_->GetLastError();
    return {};
  }
  LARGE_INTEGER size{};
  if (!files_->GetFileSizeEx(file.get(), &size) || size.QuadPart <= 0 || size.QuadPart > UINT32_MAX / 2) return {};
  std::vector<BYTE> input(static_cast<size_t>(size.QuadPart), 0);
  DWORD read = 0;
  if (!files_->ReadFile(file.get(), input.data(), static_cast<DWORD>(input.size()), &read, nullptr) || read == 0)
    return {};
  const DWORD capacity = 2 * static_cast<DWORD>(input.size());
  std::vector<BYTE> output(capacity + 1, 0);
  DWORD produced = capacity;
  if (!crypt->TransformBytes(input.data(), read, output.data(), &produced, 0)) return {};
  output[std::min(produced, capacity)] = 0;
  return StrictUtf8ToWide(std::string(reinterpret_cast<const char*>(output.data())));
}

}  // namespace OrvaneUtility
