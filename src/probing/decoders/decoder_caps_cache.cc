#include "probing/decoders/decoder_caps_cache.h"

#include <array>
#include <new>

#include "probing/decoders/decode_param.h"
#include "probing/gpu/gpu_description.h"
#include "probing/registry_results.h"
#include "trace/trace.h"

namespace ovn::gfx::decoder {
namespace {

constexpr char kOwner[] = "ovn::gfx::decoder::DecoderCapsCache";

enum ValueIndex { kSupported, kNumberOfFrames, kDecodeTimeInMs, kFramePerSecond, kValueCount };

std::array<ResultValue, kValueCount> ValuesOf(const DecodeResult& result) {
  return {{
      {u"Supported", result.Supported ? 1u : 0u},
      {u"NumberOfFrames", result.NumberOfFrames},
      // The registry keeps the low 32 bits.
      {u"DecodeTimeInMs", static_cast<uint32_t>(result.DecodeTimeInMs)},
      {u"FramePerSecond", result.FramePerSecond},
  }};
}

}  // namespace

const std::u16string& DecoderCapsCache::GetKeyRoot() {
  static const std::u16string root = [] {
    const std::optional<std::u16string> gpu = GetGpuDescription();
    return gpu ? JoinKeyPath(kDecoderCapsKey, *gpu) : std::u16string(kDecoderCapsKey);
  }();
  return root;
}

std::u16string DecoderCapsCache::GetKeyPath(uint32_t codec, uint32_t format) {
  return JoinKeyPath(JoinKeyPath(GetKeyRoot(), Utf8ToWide(CodecIdToString(codec))),
                     Utf8ToWide(FormatIdToString(format)));
}

uint32_t DecoderCapsCache::ReadRunState() {
  return ReadRunStateValue(GetKeyRoot(), kDecoderCapsRunState);
}

bool DecoderCapsCache::WriteRunState(uint8_t state) {
  return WriteRunStateValue(GetKeyRoot(), kDecoderCapsRunState, state);
}

bool DecoderCapsCache::ReadEntry(uint32_t codec, uint32_t format, DecodeResult& result) {
  std::array<ResultValue, kValueCount> values = ValuesOf({});
  const ResultRead read = ReadResultValues(GetKeyPath(codec, format), values, kOwner);
  if (read == ResultRead::kKeyMissing)
    DVQ_TRACE(DVQ_ERROR, "%s::ReadEntry: no result for %s %s, 0x80070002", kOwner, CodecIdToString(codec),
              FormatIdToString(format));
  if (read != ResultRead::kComplete) return false;
  result.Supported = values[kSupported].value == 1;
  result.NumberOfFrames = values[kNumberOfFrames].value;
  result.DecodeTimeInMs = values[kDecodeTimeInMs].value;
  result.FramePerSecond = values[kFramePerSecond].value;
  return true;
}

bool DecoderCapsCache::SaveEntry(uint32_t codec, uint32_t format, const DecodeResult& result) {
  const std::array<ResultValue, kValueCount> values = ValuesOf(result);
  return WriteResultValues(GetKeyPath(codec, format), values, kOwner);
}

bool DecoderCapsCache::ReadDecoderSupport(DecodeResultMap& results) {
  for (const uint32_t format : kAllFormatIds)
    for (const uint32_t codec : kAllCodecIds) {
      DecodeResult result;
      if (ReadEntry(codec, format, result)) results[codec][format] = result;
    }
  return true;
}

bool DecoderCapsCache::SaveDecoderSupport(const DecodeResultMap& results) {
  for (const auto& [codec, formats] : results)
    for (const auto& [format, result] : formats)
      if (!SaveEntry(codec, format, result)) return false;
  return true;
}

std::unique_ptr<DecoderCapsCache> CreateDecoderCapsCache() {
  return std::unique_ptr<DecoderCapsCache>(new (std::nothrow) DecoderCapsCache);
}

}  // namespace ovn::gfx::decoder
