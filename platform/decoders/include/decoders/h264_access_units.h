#pragma once
// Splits H.264 byte-stream data (start codes before each NAL unit) into its access units, so that data which carries
// several pictures is decoded one picture at a time and none of them waits for a later call.

#include <cstdint>
#include <span>
#include <vector>

namespace decoders {

struct H264AccessUnit {
  std::span<const uint8_t> bytes;
  bool hasSlice = false;  // false for parameter sets and messages alone, which make no picture
};

// The access units of data in order; data without a second picture comes back whole.
std::vector<H264AccessUnit> SplitH264AccessUnits(std::span<const uint8_t> data);

}  // namespace decoders
