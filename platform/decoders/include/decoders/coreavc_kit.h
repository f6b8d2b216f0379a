#pragma once
// The H.264 decoder kit that the driver's software decoder is written against: a decoder with numeric results, fed
// one access unit at a time and drained without input, over the libavcodec wrapper. Draining takes out pictures that
// are already decoded and never ends the stream. Not thread-safe: its owner serialises calls.

#include <cstdint>
#include <memory>
#include <span>

#include "decoders/av_decoder.h"
#include "decoders/yuv_picture.h"

namespace coreavc {

// Results of the kit's operations.
inline constexpr int kOk = 0;
inline constexpr int kDecodeFailed = -1;
inline constexpr int kOutOfMemory = -2;
inline constexpr int kThreadLimitTooHigh = -5;
inline constexpr int kNoPicture = -6;

// The most worker threads a caller may ask for; 0 lets the kit choose (one per processor, at most 16).
inline constexpr uint32_t kMaxThreadLimit = 32;
// Decode flag: the caller will not drain after this access unit.
inline constexpr uint32_t kDecodeNoDrain = 0x20;

class KitDecoder {
 public:
  // kOk with the decoder, kThreadLimitTooHigh, or kOutOfMemory when libavcodec could not open one.
  static int Open(uint32_t threadLimit, std::unique_ptr<KitDecoder>& decoder);

  // With data: decodes the access unit. Without: drains one more picture. kOk when a picture came out, kNoPicture,
  // or kDecodeFailed.
  int Decode(std::span<const uint8_t> data, uint32_t flags);
  // The last picture that came out; false when there is none that can be described.
  bool PictureInformation(decoders::YuvPicture& picture) const;

 private:
  explicit KitDecoder(std::unique_ptr<decoders::AvDecoder> decoder) : decoder_(std::move(decoder)) {}
  std::unique_ptr<decoders::AvDecoder> decoder_;
};

}  // namespace coreavc
