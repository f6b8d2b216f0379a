/*
 * Maps the kit's numeric interface onto one H.264 AvDecoder: empty input becomes a drain, and each
 * decode result becomes a result code.
 */
#include "decoders/coreavc_kit.h"

namespace coreavc {

int KitDecoder::Open(uint32_t threadLimit, std::unique_ptr<KitDecoder>& decoder) {
  if (threadLimit > kMaxThreadLimit) return kThreadLimitTooHigh;
  std::unique_ptr<decoders::AvDecoder> stream = decoders::AvDecoder::Create(decoders::VideoCodec::kH264, threadLimit);
  if (!stream) return kOutOfMemory;
  // Replaces a decoder the caller already held only once the new one is open; on failure the
  // caller's pointer stays as it was.
  decoder.reset(new KitDecoder(std::move(stream)));
  return kOk;
}

int KitDecoder::Decode(std::span<const uint8_t> data, uint32_t) {
  const decoders::DecodeResult result = data.empty() ? decoder_->Drain() : decoder_->Decode(data);
  switch (result) {
    case decoders::DecodeResult::kPicture:
      return kOk;
    case decoders::DecodeResult::kNeedMoreData:
      return kNoPicture;
    case decoders::DecodeResult::kError:
      break;
  }
  return kDecodeFailed;
}

bool KitDecoder::PictureInformation(decoders::YuvPicture& picture) const {
  return decoder_->Current(picture);
}

}  // namespace coreavc
