#pragma once
// One video stream decoded by libavcodec, tuned for a remote screen: each access unit that completes a picture gives
// it out in the same call (slice threads, low delay, no frame threads), and taking out pictures never ends the
// stream, so its reference pictures survive. Input is copied with the padding that libavcodec reads past its end.
// Not thread-safe: its owner serialises calls.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "decoders/yuv_picture.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace decoders {

enum class VideoCodec : uint8_t { kH264, kH265, kAv1 };

enum class DecodeResult : uint8_t {
  kPicture,       // a picture came out and is now the current one
  kNeedMoreData,  // nothing to show yet
  kError,         // the data were refused; the stream goes on with the next access unit
};

// The largest picture side that is decoded, as large as a surface may be.
inline constexpr uint32_t kMaxPictureSide = 16384;

// Worker threads for a stream: one per processor that the process may run on, at most 16; none with one processor.
uint32_t SliceThreadCount();

class AvDecoder {
 public:
  // Null when libavcodec has no decoder for the codec or cannot open it. maxThreads, when not 0, caps the slice
  // threads below SliceThreadCount().
  static std::unique_ptr<AvDecoder> Create(VideoCodec codec, uint32_t maxThreads = 0);
  ~AvDecoder();
  AvDecoder(const AvDecoder&) = delete;
  AvDecoder& operator=(const AvDecoder&) = delete;

  // Feeds one access unit (H.264 data may hold several) and takes out the picture it completes, if any.
  DecodeResult Decode(std::span<const uint8_t> data);
  // Takes out a further picture that is already decoded, without new input.
  DecodeResult Drain();
  // The current picture; false when there is none, it is larger than kMaxPictureSide, or its sample format is not one
  // of 4:2:0, 4:2:2 and 4:4:4 at 8 or 10 bits.
  bool Current(YuvPicture& picture) const;

 private:
  AvDecoder() = default;
  DecodeResult DecodeUnit(std::span<const uint8_t> accessUnit);
  DecodeResult Receive();

  VideoCodec codec_ = VideoCodec::kH264;
  AVCodecContext* context_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  bool hasPicture_ = false;
  std::vector<uint8_t> padded_;
};

// Where libavcodec's log lines go: nowhere until the driver names its trace. Process-wide.
enum class LogLevel : uint8_t { kError, kWarning, kInfo };
using LogSink = void (*)(LogLevel level, const char* line);
void SetLogSink(LogSink sink);

}  // namespace decoders
