#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "utility/file_util.h"
#include "utility_test_machine.h"
#include "win32/files.h"

namespace {

// A provider as a caller of the file utility supplies one: MD5 from libcrypto, and a transform that flips the case
// bit of every byte (or fails, when asked to).
class TestCrypt final : public IOvnCryptApiWrapper {
 public:
  bool failCreateHash = false;
  bool failTransform = false;
  int released = 0;
  int destroyed = 0;

  BOOL AcquireContext(ULONG_PTR* provider, LPCWSTR, LPCWSTR, DWORD type, DWORD flags) override {
    if (type != kProvRsaFull || flags != kCryptVerifyContext) return FALSE;
    *provider = 1;
    return TRUE;
  }
  BOOL CreateHash(ULONG_PTR, UINT algorithm, ULONG_PTR, DWORD, ULONG_PTR* hash) override {
    if (failCreateHash || algorithm != kCalgMd5) return FALSE;
    context_.reset(EVP_MD_CTX_new());
    EVP_DigestInit_ex(context_.get(), EVP_md5(), nullptr);
    *hash = 2;
    return TRUE;
  }
  BOOL HashData(ULONG_PTR, const BYTE* data, DWORD length, DWORD) override {
    return EVP_DigestUpdate(context_.get(), data, length) == 1;
  }
  BOOL GetHashParam(ULONG_PTR, DWORD parameter, BYTE* data, DWORD* length, DWORD) override {
    unsigned written = 0;
    if (parameter != kHashValueParameter || EVP_DigestFinal_ex(context_.get(), data, &written) != 1) return FALSE;
    *length = written;
    return TRUE;
  }
  BOOL TransformBytes(const BYTE* input, DWORD inputLength, BYTE* output, DWORD* outputLength, DWORD) override {
    if (failTransform || *outputLength < inputLength) return FALSE;
    for (DWORD i = 0; i < inputLength; ++i) output[i] = input[i] ^ 0x20;
    *outputLength = inputLength;
    return TRUE;
  }
  BOOL ReleaseContext(ULONG_PTR, DWORD) override { return ++released; }
  BOOL DestroyHash(ULONG_PTR) override { return ++destroyed; }

 private:
  struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
  };
  std::unique_ptr<EVP_MD_CTX, ContextFree> context_;
};

class FileDigestTest : public UtilityTest {
 protected:
  static void Write(const std::u16string& path, const std::string& bytes) {
    const std::string host = win32::HostPath(path.c_str());
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    std::ofstream(host, std::ios::binary) << bytes;
  }

  OrvaneUtility::FileUtil files;
  TestCrypt crypt;
};

TEST_F(FileDigestTest, Md5OfAFileIsItsPublishedDigest) {
  Write(u"C:\\Work\\abc.txt", "abc");
  DWORD error = 99;
  EXPECT_EQ(files.GetFileMd5Hex(&crypt, u"C:\\Work\\abc.txt", error), u"900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(error, 0u);
  // Blocks of 1024 bytes are hashed in turn.
  Write(u"C:\\Work\\long.txt", std::string(3000, 'a'));
  EXPECT_EQ(files.GetFileMd5Hex(&crypt, u"C:\\Work\\long.txt", error).size(), 32u);
  EXPECT_EQ(crypt.released, 2);
  EXPECT_EQ(crypt.destroyed, 2);
}

TEST_F(FileDigestTest, AMissingFileOrProviderGivesNoDigest) {
  DWORD error = 0;
  SetLastError(ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(files.GetFileMd5Hex(&crypt, u"C:\\Work\\none.txt", error), u"");
  EXPECT_NE(error, 0u);
  Write(u"C:\\Work\\abc.txt", "abc");
  crypt.failCreateHash = true;
  EXPECT_EQ(files.GetFileMd5Hex(&crypt, u"C:\\Work\\abc.txt", error), u"");
  EXPECT_EQ(crypt.released, 1);
}

TEST_F(FileDigestTest, TransformedFilesAreReadAsUtf8) {
  const std::string plain =
      "Gr\xC3\xBC\xC3\x9F"
      "e";  // "Gruesse" with u-umlaut and sharp s
  std::string stored = plain;
  for (char& c : stored) c = static_cast<char>(c ^ 0x20);
  Write(u"C:\\Work\\t.bin", stored);
  DWORD error = 0;
  EXPECT_EQ(files.ReadTransformedTextFile(&crypt, u"C:\\Work\\t.bin", error), u"Gr\u00FC\u00DFe");
  crypt.failTransform = true;
  EXPECT_EQ(files.ReadTransformedTextFile(&crypt, u"C:\\Work\\t.bin", error), u"");
  crypt.failTransform = false;
  Write(u"C:\\Work\\bad.bin", std::string(1, static_cast<char>(0xFF ^ 0x20)));
  EXPECT_THROW(files.ReadTransformedTextFile(&crypt, u"C:\\Work\\bad.bin", error), std::range_error);
  EXPECT_EQ(files.ReadTransformedTextFile(&crypt, u"C:\\Work\\none.bin", error), u"");
}

}  // namespace
