#include "probing/decoders/decode_param.h"

#include "probing/registry_results.h"
#include "protocol/platform_layer.h"
#include "win32/files.h"

namespace ovn::gfx::decoder {
namespace {

constexpr uint32_t kTestWidth = 3840;
constexpr uint32_t kTestHeight = 2160;
constexpr char kTestSubfolder[] = "KvxGraphics\\DecoderInputFiles";
constexpr char kDav1dDecoderName[] = "libdav1d";

struct CodecRow {
  uint32_t id;
  const char* name;
  uint32_t codecType;
  bool software;
};

constexpr CodecRow kCodecs[] = {
    {kCodecH264, "H264", kCodecTypeH264, false},
    {kCodecH265, "H265", kCodecTypeH265, false},
    {kCodecAv1, "AV1", kCodecTypeAv1, false},
    {kCodecH264Software, "H264_SW", kCodecTypeH264, true},
    {kCodecH265Software, "H265_SW", kCodecTypeH265, true},
    {kCodecAv1Dav1d, "AV1_DAV1D", kCodecTypeAv1, true},
};

struct FormatRow {
  uint32_t id;
  const char* name;
  uint32_t decoderFormat;
};

constexpr FormatRow kFormats[] = {
    {kFormatYuv420, "Yuv420", 10},
    {kFormatYuv422, "Yuv422", 11},
    {kFormatYuv444_8Bit, "Yuv444_8Bit", 13},
    {kFormatYuv444_10Bit, "Yuv444_10Bit", 14},
};

// Unknown ids stand for the first row of each table.
const CodecRow& Codec(uint32_t id) {
  for (const CodecRow& row : kCodecs)
    if (row.id == id) return row;
  return kCodecs[0];
}

const FormatRow& Format(uint32_t id) {
  for (const FormatRow& row : kFormats)
    if (row.id == id) return row;
  return kFormats[0];
}

DecodeParam TestOf(const char* file, uint32_t codec, uint32_t format) {
  DecodeParam param;
  param.path = DecoderTestFolder() + "\\" + file;
  param.codec = codec;
  param.format = format;
  param.width = kTestWidth;
  param.height = kTestHeight;
  return param;
}

}  // namespace

const char* CodecIdToString(uint32_t codec) {
  return Codec(codec).name;
}
const char* FormatIdToString(uint32_t format) {
  return Format(format).name;
}
uint32_t CodecIdToCodecType(uint32_t codec) {
  return Codec(codec).codecType;
}
uint32_t FormatIdToDecoderFormat(uint32_t format) {
  return Format(format).decoderFormat;
}

bool IsSoftwareCodec(uint32_t codec) {
  return codec == kCodecH264Software || codec == kCodecH265Software || codec == kCodecAv1Dav1d;
}

std::optional<std::string> GetDecoderName(uint32_t codec, const std::string& decoderName) {
  if (!decoderName.empty()) return decoderName;
  if (codec == kCodecAv1Dav1d) return std::string(kDav1dDecoderName);
  return std::nullopt;
}

const std::string& DecoderTestFolder() {
  static const std::string folder = GetModuleDirectoryA() + "\\" + kTestSubfolder;
  return folder;
}

const DecodeParamList& SingleFrameTests() {
  static const DecodeParamList list = {TestOf("SingleFrame4K_444_8bit.h265", kCodecH265, kFormatYuv444_8Bit)};
  return list;
}

const DecodeParamList& StreamTests() {
  static const DecodeParamList list = {
      TestOf("Stream4k.h264", kCodecH264, kFormatYuv420),
      TestOf("Stream4k.h265", kCodecH265, kFormatYuv420),
      TestOf("Stream4k.av1", kCodecAv1, kFormatYuv420),
  };
  return list;
}

void GetDecoderTestParams(DecodeParamList& singleFrames, DecodeParamList& streams) {
  singleFrames = SingleFrameTests();
  streams = StreamTests();
}

TestFilePredicate& TestFilePresent() {
  static TestFilePredicate predicate = DecodeParamFileExists;
  return predicate;
}

bool DecodeParamFileExists(const DecodeParam& param) {
  return GetFileAttributesW(reinterpret_cast<LPCWSTR>(Utf8ToWide(param.path).c_str())) != INVALID_FILE_ATTRIBUTES;
}

std::string HostFilePath(const std::string& path) {
  return win32::HostPath(Utf8ToWide(path).c_str());
}

bool ValidateInputFiles() {
  const TestFilePredicate present = TestFilePresent();
  if (!present) return false;
  for (const DecodeParamList* list : {&SingleFrameTests(), &StreamTests()})
    for (const DecodeParam& param : *list)
      if (!present(param)) return false;
  return true;
}

}  // namespace ovn::gfx::decoder
