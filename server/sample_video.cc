/*
 * Splits the embedded H.264 clip into access units and returns a span for each, in the splitter's
 * order, without copying the coded bytes.
 */
#include "server/sample_video.h"

#include <cstddef>

#include "decoders/h264_access_units.h"

namespace server {

extern const uint8_t kSampleVideo[];
extern const size_t kSampleVideoBytes;

std::vector<std::span<const uint8_t>> SampleVideoFrames() {
  std::vector<std::span<const uint8_t>> frames;
  for (const decoders::H264AccessUnit& unit : decoders::SplitH264AccessUnits({kSampleVideo, kSampleVideoBytes}))
    frames.push_back(unit.bytes);
  return frames;
}

}  // namespace server
