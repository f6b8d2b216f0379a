/*
 * Turns H.265 and AV1 access units into decoded planes and lends them out through picture_,
 * without converting a pixel. Decode yields null until Initialize has made a decoder, and again
 * after Terminate has dropped it. All three forget the planes in picture_ before they touch the
 * decoder, because those planes are the decoder's own memory.
 */
#include "video_decoder.h"

#include <new>

#include "surface_budget.h"

namespace gfxrender {
namespace {

bool StreamOf(uint32_t codec, decoders::VideoCodec& stream) {
  switch (codec) {
    case ovn::gfx::kVideoCodecH265:
      stream = decoders::VideoCodec::kH265;
      return true;
    case ovn::gfx::kVideoCodecAv1:
      stream = decoders::VideoCodec::kAv1;
      return true;
    default:
      return false;
  }
}

}  // namespace

VideoDecoder* VideoDecoder::Create(uint32_t codec) {
  decoders::VideoCodec stream{};
  if (!StreamOf(codec, stream)) return nullptr;
  // Only the codec number is checked here; the decoder itself is made in Initialize, which is
  // where its failure shows.
  return new (std::nothrow) VideoDecoder(codec, stream);
}

bool VideoDecoder::Initialize(uint32_t colorFormat, const base::Rect& rectangle, const void*,
                              ovn::gfx::IDecodeBuffer*) {
  const std::lock_guard hold(lock_);
  // A refused rectangle leaves the earlier decoder and picture as they were, whereas a failed
  // creation below has already dropped both.
  if (rectangle.IsEmpty() || rectangle.Width() > kMaxSurfaceSide || rectangle.Height() > kMaxSurfaceSide) return false;
  picture_.Forget();
  decoder_ = decoders::AvDecoder::Create(stream_);
  if (!decoder_) return false;
  colorFormat_ = colorFormat;
  rectangle_ = rectangle;
  ovn::gfx::PictureDescription description;
  description.width = uint32_t(rectangle.Width());
  description.height = uint32_t(rectangle.Height());
  description.pixelFormat = ovn::gfx::kOutputPlanes;
  picture_.SetDescription(description);
  return true;
}

bool VideoDecoder::Terminate() {
  const std::lock_guard hold(lock_);
  picture_.Forget();
  decoder_.reset();
  return true;
}

ovn::gfx::IDecodeBuffer* VideoDecoder::Decode(const uint8_t* data, uint32_t length, float,
                                              const ovn::gfx::DecodeRegion* regions, uint8_t, uint8_t flag,
                                              uint8_t* pictureReady) {
  const std::lock_guard hold(lock_);
  if (pictureReady) *pictureReady = 0;
  picture_.Forget();
  if (!decoder_ || !data || length == 0 || !regions) return nullptr;
  decoders::DecodeResult result = decoder_->Decode({data, length});
  if (result == decoders::DecodeResult::kError) return nullptr;
  // The flag asks for no draining; otherwise the newest picture already decoded is shown.
  if (!flag)
    while (decoder_->Drain() == decoders::DecodeResult::kPicture) result = decoders::DecodeResult::kPicture;
  // Without a picture the caller still gets the buffer, emptied above and with pictureReady at 0,
  // which sets this case apart from the null of an error.
  if (result != decoders::DecodeResult::kPicture) return &picture_;
  decoders::YuvPicture planes;
  if (!decoder_->Current(planes)) return nullptr;
  // The surface converts the regions where it draws them.
  picture_.Show(planes);
  if (pictureReady) *pictureReady = 1;
  return &picture_;
}

}  // namespace gfxrender
