#pragma once
// The vocabulary of the decoder probe: one decoder test, the codec and colour-format ids with their names and the
// decoder library's numbers for them, and the two fixed test lists with their files.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ovn::gfx::decoder {

// Codec ids are single bits, so that a set of codecs is an OR of ids.
enum CodecId : uint32_t {
  kCodecH264 = 1,
  kCodecH265 = 2,
  kCodecAv1 = 4,
  kCodecH264Software = 8,
  kCodecH265Software = 16,
  kCodecAv1Dav1d = 64,
};

enum FormatId : uint32_t {
  kFormatYuv420 = 1,
  kFormatYuv422 = 2,
  kFormatYuv444_8Bit = 4,
  kFormatYuv444_10Bit = 15,
};

// The decoder library's codec types, under the library's own name.
enum _CodecType : uint32_t {
  kCodecTypeH264 = 1,
  kCodecTypeH265 = 2,
  kCodecTypeAv1 = 3,
};

// Every codec and format id that results are kept for, in the order the registry is read.
inline constexpr uint32_t kAllCodecIds[] = {kCodecH264,         kCodecH265,         kCodecAv1,
                                            kCodecH264Software, kCodecH265Software, kCodecAv1Dav1d};
inline constexpr uint32_t kAllFormatIds[] = {kFormatYuv420, kFormatYuv422, kFormatYuv444_8Bit, kFormatYuv444_10Bit};

struct DecodeParam {
  std::string path;
  uint32_t codec = kCodecH264;
  uint32_t format = kFormatYuv420;
  uint32_t width = 0;
  uint32_t height = 0;
  bool validate = false;
  std::string referenceBitmap;
  std::string outputBitmap;
  std::string decoderName;  // empty: the codec's default
};

using DecodeParamList = std::vector<DecodeParam>;

const char* CodecIdToString(uint32_t codec);
const char* FormatIdToString(uint32_t format);
uint32_t CodecIdToCodecType(uint32_t codec);
uint32_t FormatIdToDecoderFormat(uint32_t format);
bool IsSoftwareCodec(uint32_t codec);
std::optional<std::string> GetDecoderName(uint32_t codec, const std::string& decoderName);

// The folder of the test files: "KvxGraphics\DecoderInputFiles" beside the host's executable.
const std::string& DecoderTestFolder();
// The single 4:4:4 frame, and the three Yuv420 streams in the order they are tested: H.264, H.265, AV1.
const DecodeParamList& SingleFrameTests();
const DecodeParamList& StreamTests();
void GetDecoderTestParams(DecodeParamList& singleFrames, DecodeParamList& streams);

// Whether a test's file is present; process-wide and replaceable, DecodeParamFileExists unless replaced.
using TestFilePredicate = std::function<bool(const DecodeParam&)>;
TestFilePredicate& TestFilePresent();
// True when anything, a file or a folder, is at the test's path; false also when the check itself fails.
bool DecodeParamFileExists(const DecodeParam& param);
// The file system's own path of a test file, for the libraries that open it; empty when it has none.
std::string HostFilePath(const std::string& path);
// True when every file of both lists is present.
bool ValidateInputFiles();

}  // namespace ovn::gfx::decoder
