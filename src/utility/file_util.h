#pragma once
// The file and folder services that the client's modules share: small text files (optionally as the interactive
// user when the caller is a service), deletion through the shell, purging old content, shortcuts, sub-folders,
// version texts, an MD5 digest, Everyone's access, and a few text and time helpers.
// Not copied: the wrappers are shared with whoever handed them in.

#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "utility/system_api_wrappers.h"

// A cryptographic provider that callers of the digest and transformed-file operations supply. Each slot answers
// non-zero on success.
class IOvnCryptApiWrapper {
 public:
  virtual BOOL AcquireContext(ULONG_PTR* provider, LPCWSTR container, LPCWSTR providerName, DWORD providerType,
                              DWORD flags) = 0;
  virtual BOOL CreateHash(ULONG_PTR provider, UINT algorithm, ULONG_PTR key, DWORD flags, ULONG_PTR* hash) = 0;
  virtual BOOL HashData(ULONG_PTR hash, const BYTE* data, DWORD length, DWORD flags) = 0;
  virtual BOOL GetHashParam(ULONG_PTR hash, DWORD parameter, BYTE* data, DWORD* length, DWORD flags) = 0;
  virtual BOOL TransformBytes(const BYTE* input, DWORD inputLength, BYTE* output, DWORD* outputLength, DWORD flags) = 0;
  virtual BOOL ReleaseContext(ULONG_PTR provider, DWORD flags) = 0;
  virtual BOOL DestroyHash(ULONG_PTR hash) = 0;
  virtual ~IOvnCryptApiWrapper() = default;
};

inline constexpr DWORD kProvRsaFull = 1;
inline constexpr DWORD kCryptVerifyContext = 0xF0000000;
inline constexpr UINT kCalgMd5 = 0x8003;
inline constexpr DWORD kHashValueParameter = 2;

namespace OrvaneUtility {

// Status codes of PurgeFolder.
inline constexpr DWORD kPurgeFailed = 0x80004005;
inline constexpr DWORD kPurgeDeleteFailed = 4311;
inline constexpr DWORD kPurgeRemoved = 0;

class IFileUtil {
 public:
  virtual ~IFileUtil() = default;
  virtual std::u16string GetFileMd5Hex(IOvnCryptApiWrapper* crypt, const std::u16string& path, DWORD& error) = 0;
  virtual std::u16string ReadTransformedTextFile(IOvnCryptApiWrapper* crypt, const std::u16string& path,
                                                 DWORD& error) = 0;
  virtual std::u16string FormatString(const char16_t* format, ...) = 0;
  virtual std::u16string GetFileVersionString(const char16_t* path) = 0;
  virtual std::u16string GetOwnVersionString() = 0;
  virtual std::u16string GetFileNameFromPath(const std::u16string& path) = 0;
  virtual std::u16string GetModuleFolder() = 0;
  virtual void GrantEveryoneAccess(const std::u16string& path, int32_t level) = 0;
  virtual bool ReadTextFile(const std::u16string& path, std::string& out, bool asUser) = 0;
  virtual bool ReadWideTextFile(const char16_t* path, char16_t* buffer, DWORD sizeBytes, bool asUser) = 0;
  virtual bool WriteTextFile(const std::u16string& path, const std::string& text, bool asUser) = 0;
  virtual bool WriteWideTextFile(const char16_t* path, const char16_t* text, bool asUser) = 0;
  virtual bool DeletePath(const char16_t* path, bool& existed, bool permanent, bool asUser) = 0;
  virtual DWORD PurgeFolder(const std::u16string& folder, int32_t days, int32_t hours, int32_t minutes,
                            int32_t seconds) = 0;
  virtual bool CreateShortcut(const std::u16string& target, const std::u16string& linkFile,
                              const std::u16string& description, const std::u16string& iconPath) = 0;
  virtual std::list<std::u16string> EnumerateDirectories(const std::u16string& folder) = 0;
  virtual std::u16string FormatTime(int64_t secondsSince1970) = 0;
  virtual std::u16string ExtractBetween(const std::u16string& text, const std::u16string& start,
                                        const std::u16string& end) = 0;
  virtual int64_t FileTimeToUnixSeconds(const FILETIME* fileTime) = 0;
  virtual bool FileExists(const std::u16string& path) = 0;
  virtual bool CreateFolder(const std::u16string& path) = 0;
};

class FileUtil : public IFileUtil {
 public:
  FileUtil();
  // Throws "unable to create file util object" when either wrapper is null.
  FileUtil(std::shared_ptr<IOvnFileApiWrapper> files, std::shared_ptr<IOvnSecurityTokenApiWrapper> tokens);
  FileUtil(const FileUtil&) = delete;
  FileUtil& operator=(const FileUtil&) = delete;

  std::u16string GetFileMd5Hex(IOvnCryptApiWrapper* crypt, const std::u16string& path, DWORD& error) override;
  std::u16string ReadTransformedTextFile(IOvnCryptApiWrapper* crypt, const std::u16string& path, DWORD& error) override;
  std::u16string FormatString(const char16_t* format, ...) override;
  std::u16string GetFileVersionString(const char16_t* path) override;
  std::u16string GetOwnVersionString() override;
  std::u16string GetFileNameFromPath(const std::u16string& path) override;
  std::u16string GetModuleFolder() override;
  void GrantEveryoneAccess(const std::u16string& path, int32_t level) override;
  // The whole file as bytes; false (out empty) when it is missing, empty or unreadable.
  bool ReadTextFile(const std::u16string& path, std::string& out, bool asUser) override;
  // At most sizeBytes - 2 bytes, so that the text is always terminated; false when the file does not open or the
  // read fails.
  bool ReadWideTextFile(const char16_t* path, char16_t* buffer, DWORD sizeBytes, bool asUser) override;
  // Replaces the file; true only when every byte was written.
  bool WriteTextFile(const std::u16string& path, const std::string& text, bool asUser) override;
  bool WriteWideTextFile(const char16_t* path, const char16_t* text, bool asUser) override;
  bool DeletePath(const char16_t* path, bool& existed, bool permanent, bool asUser) override;
  // Deletes every file under folder and every sub-folder older than the limit, never folder itself and nothing
  // that a link inside it points at.
  DWORD PurgeFolder(const std::u16string& folder, int32_t days, int32_t hours, int32_t minutes,
                    int32_t seconds) override;
  bool CreateShortcut(const std::u16string& target, const std::u16string& linkFile, const std::u16string& description,
                      const std::u16string& iconPath) override;
  std::list<std::u16string> EnumerateDirectories(const std::u16string& folder) override;
  std::u16string FormatTime(int64_t secondsSince1970) override;
  std::u16string ExtractBetween(const std::u16string& text, const std::u16string& start,
                                const std::u16string& end) override;
  int64_t FileTimeToUnixSeconds(const FILETIME* fileTime) override;
  bool FileExists(const std::u16string& path) override;
  bool CreateFolder(const std::u16string& path) override;

  const std::shared_ptr<IOvnFileApiWrapper>& Files() const { return files_; }
  const std::shared_ptr<IOvnSecurityTokenApiWrapper>& Tokens() const { return tokens_; }

 private:
  DWORD PurgeTree(const std::u16string& folder, const std::u16string& root, int64_t limitSeconds, int64_t now);
  win32::UniqueHandle OpenForReading(const std::u16string& path);

  std::shared_ptr<IOvnFileApiWrapper> files_;
  std::shared_ptr<IOvnSecurityTokenApiWrapper> tokens_;
};

}  // namespace OrvaneUtility
