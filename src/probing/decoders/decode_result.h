#pragma once
// The measured result of one (codec, format) pair, and the map of all of them that the probe keeps.

#include <cstdint>
#include <unordered_map>

namespace ovn::gfx::decoder {

struct DecodeResult {
  bool Supported = false;
  uint32_t NumberOfFrames = 0;
  int64_t DecodeTimeInMs = 0;
  uint32_t FramePerSecond = 0;

  bool operator==(const DecodeResult&) const = default;
};

// codec id -> format id -> result.
using FormatResults = std::unordered_map<uint32_t, DecodeResult>;
using DecodeResultMap = std::unordered_map<uint32_t, FormatResults>;

}  // namespace ovn::gfx::decoder
