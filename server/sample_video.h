#pragma once
// The sample session's video clip: an H.264 stream that the ffmpeg program encodes at build time, and its pictures
// one access unit each.

#include <cstdint>
#include <span>
#include <vector>

namespace server {

inline constexpr uint32_t kSampleVideoWidth = 160;
inline constexpr uint32_t kSampleVideoHeight = 96;

std::vector<std::span<const uint8_t>> SampleVideoFrames();

}  // namespace server
